/*
 * Extracts a program's skin pieces from its PE resources into a folder. ExtractQuorlSkin opens the
 * program with pe::ResourceReader and checks that the first entry of kQuorlSkin exists as a named
 * bitmap. It then saves each piece. Bitmap resources hold a packed bitmap with no file header, so
 * BitmapFile adds the 14-byte header, using the pixel offset from PixelOffset. Other pieces are
 * raw data, written after dropping their first skip bytes.
 */
#include "plugins/dunmere/skin.h"

#include <algorithm>
#include <optional>

#include "common/pe_resources.h"
#include "common/stream.h"

namespace korvane::dunmere {
namespace {

std::uint32_t Le(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint32_t v = 0;
  // Builds the number from the highest byte down, so bytes 01 02 with n 2 give 0x0201.
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

// Where the pixel rows start inside a packed bitmap: after the header, the colour masks of
// a 40-byte header with bit fields, and the colour table.
std::uint64_t PixelOffset(std::span<const std::uint8_t> dib) {
  // Too short to read a header: the offset is the end of the data, which BitmapFile also clamps
  // to.
  if (dib.size() < 16) return dib.size();
  const std::uint32_t header = Le(dib, 0, 4);
  if (header == 12) {  // the old core header: three bytes per colour
    const std::uint32_t bpp = Le(dib, 10, 2);
    // An 8-bit core bitmap has 256 colours of 3 bytes each, so its pixels start at 12 + 768 = 780.
    return 12 + (bpp <= 8 ? 3ull << bpp : 0);
  }
  if (dib.size() < 36) return dib.size();
  const std::uint32_t bpp = Le(dib, 14, 2), compression = Le(dib, 16, 4), used = Le(dib, 32, 4);
  std::uint64_t masks = 0;
  // Compression 3 and 6 add three or four 4-byte masks after a 40-byte header. Larger headers hold
  // their masks inside.
  if (header == 40 && compression == 3) masks = 12;
  if (header == 40 && compression == 6) masks = 16;
  // A used count of 0 means the full table for 8 bits or less, so an 8-bit bitmap with a 40-byte
  // header starts its pixels at 40 + 1024 = 1064.
  const std::uint64_t colours = used ? used : bpp <= 8 ? 1ull << bpp : 0;
  return std::uint64_t{header} + masks + 4 * colours;
}

std::string Join(const std::string& folder, const char* name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::vector<std::uint8_t> BitmapFile(std::span<const std::uint8_t> packed) {
  const std::uint64_t size = 14 + packed.size();
  // The offset never passes the end of the file. A 1000-byte packed 24-bit bitmap with a 40-byte
  // header gives size 1014 and offset 54.
  const std::uint64_t offset = std::min<std::uint64_t>(14 + PixelOffset(packed), size);
  std::vector<std::uint8_t> out = {'B', 'M'};
  for (std::uint64_t v : {size, std::uint64_t{0}, offset})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

SkinOutcome ExtractQuorlSkin(const std::string& program, const std::string& folder) {
  SkinOutcome o;
  std::optional<pe::ResourceReader> reader;
  try {
    // A file that is not a readable PE leaves reader empty and ends in the unsupported-version
    // message.
    reader.emplace(pe::ResourceReader::FromFile(program));
  } catch (const pe::PeError&) {
  }
  const auto bitmap = pe::ResourceId::Number(pe::kTypeBitmap);
  if (!reader || !reader->Find(bitmap, pe::ResourceId::Named(kQuorlSkin[0].name))) {
    o.text = "Unsupported Version of Quorl!,\r\nPlease dont waste your time with this file.";
    o.caption = "Error";
    return o;
  }
  for (const SkinPiece& piece : kQuorlSkin) {
    const std::string path = Join(folder, piece.file);
    const pe::ResourceEntry* e = piece.bitmap
                                     ? reader->Find(bitmap, pe::ResourceId::Named(piece.name))
                                     : reader->Find(pe::ResourceId::Number(pe::kTypeRawData),
                                                    pe::ResourceId::Number(piece.number));
    // A missing piece is skipped and does not fail the extraction.
    if (!e) continue;
    const auto data = reader->Data(*e);
    bool ok;
    if (piece.bitmap) {
      const std::vector<std::uint8_t> file = BitmapFile(data);
      TMemoryStream stream;
      stream.SetSize(static_cast<std::int32_t>(file.size()));
      stream.WriteExactly(file.data(), static_cast<std::int32_t>(file.size()));
      // The bitmap goes through a memory stream sized to the file before SaveToFile writes it out.
      ok = stream.SaveToFile(path);
    } else {
      // A resource shorter than its prefix gives an empty file.
      const auto kept = data.subspan(std::min<std::size_t>(piece.skip, data.size()));
      TFileStream out(path, TFileStream::kCreate);
      ok = out.Handle() >= 0 && out.Write(kept.data(), static_cast<std::int32_t>(kept.size())) ==
                                    static_cast<std::int32_t>(kept.size());
    }
    // Only pieces saved in full are listed, and the outcome is Finished even when some pieces were
    // skipped or failed.
    if (ok) o.written.push_back(path);
  }
  o.kind = SkinOutcome::Kind::Finished;
  o.text = "Skin Extraction Finished!,\r\nPlease Check The Output Folder.";
  o.caption = "Message";
  return o;
}

}  // namespace korvane::dunmere
