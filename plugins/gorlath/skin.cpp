/*
 * Extracts an Ombrix patch program's skin: it reads the program's resource table once, requires
 * the raw-data resource of the table's first piece to accept the program, then writes each
 * raw-data resource of kOmbrixSkin, in table order and unchanged, into the folder.
 */
#include "plugins/gorlath/skin.h"

#include <optional>

#include "common/pe_resources.h"
#include "common/stream.h"

namespace korvane::gorlath {

SkinOutcome ExtractOmbrixSkin(const std::string& program, const std::string& folder) {
  SkinOutcome o;
  std::optional<pe::ResourceReader> reader;
  try {
    // A file that cannot be parsed throws PeError; catching it leaves reader empty, so it takes
    // the Unsupported path like a program without the resource.
    reader.emplace(pe::ResourceReader::FromFile(program));
  } catch (const pe::PeError&) {
  }
  const auto rawData = pe::ResourceId::Number(pe::kTypeRawData);
  if (!reader || !reader->Find(rawData, pe::ResourceId::Number(kOmbrixSkin[0].number))) {
    o.text = "Unsupported Version of Ombrix!,\r\nPlease dont waste your time with this file.";
    o.caption = "Error";
    return o;
  }
  for (const SkinPiece& piece : kOmbrixSkin) {
    const pe::ResourceEntry* e = reader->Find(rawData, pe::ResourceId::Number(piece.number));
    if (!e) continue;
    const auto data = reader->Data(*e);
    const std::string path =
        folder.empty() || folder.back() == '/' ? folder + piece.file : folder + "/" + piece.file;
    TFileStream out(path, TFileStream::kCreate);
    // A path is listed only when the file opened and the whole resource was written; any other
    // case is skipped without a message.
    if (out.Handle() >= 0 && out.Write(data.data(), static_cast<std::int32_t>(data.size())) ==
                                 static_cast<std::int32_t>(data.size()))
      o.written.push_back(path);
  }
  o.kind = SkinOutcome::Kind::Finished;
  o.text = "Skin Extraction Finished,\r\nPlease Check The Output Folder.";
  o.caption = "Message";
  return o;
}

}  // namespace korvane::gorlath
