/*
 * Lists a ZIP's local headers and copies out stored entries. ListZipEntries walks forward from
 * offset 0: it reads each 30-byte header, takes the name that follows it, and records the method,
 * the sizes and the data position, then skips the extra field and the packed data. ExtractZipEntry
 * takes such an entry and writes bytes from its data position into a folder through OutputFolder.
 * Positions in an entry are offsets into the data that was listed, so extraction must be given
 * that same data.
 */
#include "tools/zip_listing.h"

#include <algorithm>

#include "engine/bytes.h"
#include "output/files.h"

namespace korvane {
namespace {

// The fixed part of a local header; the fields are read from offsets 8, 18, 22, 26 and 28 inside
// it.
constexpr std::size_t kLocalHeaderSize = 30;

}  // namespace

// Every method above 6 falls to "Imploding", including 8, as the tests expect.
std::string ZipMethodName(std::uint16_t method) {
  switch (method) {
    case 0:
      return "Stored";
    case 1:
      return "Shrunk";
    case 2:
      return "Reduced-1";
    case 3:
      return "Reduced-2";
    case 4:
      return "Reduced-3";
    case 5:
      return "Reduced-4";
    case 6:
      return "Imploded";
    default:
      return "Imploding";
  }
}

ZipListing ListZipEntries(Bytes data) {
  ZipListing out;
  std::uint64_t pos = 0;
  // pos never passes data.size(): the name is checked against what remains, and the skip below is
  // clamped. So this unsigned subtraction cannot wrap.
  while (data.size() - pos >= kLocalHeaderSize) {
    const Bytes h = data.subspan(pos, kLocalHeaderSize);
    // A central-directory header ends the walk just as any unknown signature does.
    if (BytesAre(h, 0, "PK\x01\x02")) break;
    if (!BytesAre(h, 0, "PK\x03\x04")) break;
    pos += kLocalHeaderSize;
    const std::uint16_t n = LE16(h, 26);
    const std::uint16_t e = LE16(h, 28);
    // Only the name length is checked here. The extra length may point dataPosition past the end,
    // which ExtractZipEntry clamps. For example, n=5, e=2 and a packed size of 3 at offset 0 give
    // a name at 30..34, dataPosition 37, and the next header at 40.
    if (n > data.size() - pos) {
      out.error = "Stream read error: the name of entry " + std::to_string(out.entries.size() + 1) +
                  " runs past the end of the data";
      break;
    }
    ZipEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(data.data() + pos), n);
    pos += n;
    entry.method = LE16(h, 8);
    entry.compressedSize = LE32(h, 18);
    entry.uncompressedSize = LE32(h, 22);
    entry.dataPosition = static_cast<std::int64_t>(pos + e);
    out.entries.push_back(std::move(entry));
    // The skip is taken as the unsigned distance it is: a size with its top bit set must not
    // send the walk backwards (and round forever); past the end simply ends the listing.
    pos = std::min<std::uint64_t>(pos + e + LE32(h, 18), data.size());
  }
  return out;
}

std::filesystem::path ExtractZipEntry(Bytes data, const ZipEntry& entry,
                                      const std::filesystem::path& folder) {
  const std::string& name = entry.name;
  if (entry.method != 0)
    throw ZipExtractError("'" + name + "' is " + ZipMethodName(entry.method) +
                          "; only stored entries can be extracted");
  // Refuses an empty name, ".", any "..", a slash, a backslash, a NUL, or ':' as the second
  // character, so even "x..y" is refused.
  if (name.empty() || name == "." || name.find("..") != std::string::npos ||
      name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos || (name.size() >= 2 && name[1] == ':'))
    throw ZipExtractError("refusing to extract '" + name +
                          "': entry names with folders, '..' or absolute paths could write "
                          "outside the target folder");
  // Both ends are clamped. An entry that declares 10 bytes with only 4 present writes 4 bytes.
  const auto from =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(entry.dataPosition), data.size());
  const auto n = std::min<std::uint64_t>(entry.uncompressedSize, data.size() - from);
  return OutputFolder(folder).Write(name, data.subspan(from, n));
}

}  // namespace korvane
