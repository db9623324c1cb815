/*
 * Moves data into the scan engine's buffer and reports on it through a LoadHost, with the options
 * deciding which optional steps run. LoadFile and DropFiles reset the scan, record the path and
 * fill the buffer. They then run AfterLoad, which identifies the buffer, fills the panels, may
 * open archive viewers and may swap the buffer for unpacked data before the size panel is filled.
 * currentPath_ must be set before AfterLoad, because the RAR viewer and AutoUnpack work from that
 * path rather than from the buffer. LoadFileForScan makes the same unpacking decisions with no
 * host and no written file.
 */
#include "sources/load.h"

#include "engine/text.h"
#include "output/files.h"
#include "output/unpack.h"

namespace korvane {

// Numbers other than 10, 11 and 17 give an empty string.
std::string LoadHost::LanguageString(int number) {
  switch (number) {
    case 10:
      return "Main File:";
    case 11:
      return "Size:";
    case 17:
      return "Extension";
    default:
      return {};
  }
}

Bytes Loader::LoadFileIntoBuffer(const std::filesystem::path& path) {
  if (!IsExistingFile(path)) return {};
  engine_.SetBuffer(ScanBuffer::FromBytes(ReadFileBytes(path)));
  host_.SetStartOffsetRange(engine_.buffer().size());
  return engine_.buffer().data();
}

TMainResult Loader::AfterLoad() {
  // Both panels first get their bare labels, so an early return for an archive leaves the size and
  // extension panels without values.
  host_.SetMainFilePanel(host_.LanguageString(10));
  host_.SetSizePanel(host_.LanguageString(11));
  const TMainResult r = IdentifyMainFile(engine_.buffer().data(), options_.useFileDetector);
  host_.SetMainFilePanel(host_.LanguageString(10) + " " + r.description);

  if (r.extension == ".rar") {
    if (options_.showArchiveList && !currentPath_.empty()) host_.ShowRarViewer(currentPath_);
    if (!options_.scanInsideArchives) return r;
  }
  if (r.extension == ".zip") {
    if (options_.showArchiveList) host_.ShowZipViewer(engine_.buffer().data());
    if (!options_.scanInsideArchives) return r;
  }
  const OutputFolder exportFolder(InProgramFolder(options_.programFolder, options_.exportFolder));
  auto unpack = [&](PackKind kind) {
    UnpackOutcome u = AutoUnpack(kind, currentPath_, exportFolder, options_.useFileDetector);
    engine_.SetBuffer(ScanBuffer::FromBytes(std::move(u.data)));
    host_.Unpacked(u.path);
  };
  // The two descriptions differ, so at most one unpack runs. The returned identification stays
  // that of the packed file, although the size panel then shows the unpacked buffer.
  if (options_.unpackZlib && r.description == kZlibDescription) unpack(PackKind::Zlib);
  if (options_.unpackAplib && r.description == kAplibDescription) unpack(PackKind::Aplib);

  host_.SetSizePanel(host_.LanguageString(11) + " " +
                     SizeText(static_cast<std::int32_t>(engine_.buffer().size())));
  host_.SetExtensionPanel(host_.LanguageString(17) + ": " + r.extension);
  return r;
}

void Loader::LoadFile(const std::filesystem::path& path) {
  engine_.ResetScan();
  currentPath_ = path;
  LoadFileIntoBuffer(path);
  AfterLoad();
  if (options_.scanOnLoad) engine_.RunScan();
}

void Loader::DropFiles(const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return;
  LoadFile(paths.front());
}

void Loader::LoadFromClipboard(const ClipboardContent& clipboard) {
  engine_.ResetScan();
  std::vector<std::uint8_t> bytes;
  if (clipboard.text && IsExistingFile(*clipboard.text)) {
    const Bytes file = LoadFileIntoBuffer(*clipboard.text);
    bytes.assign(file.begin(), file.end());
  }
  for (const ClipboardBlock& block : clipboard.blocks) {
    // Blocks that would take the buffer past what its offsets can address are left out.
    if (block.bytes.size() > static_cast<std::size_t>(kMaxBufferSize) - bytes.size()) break;
    bytes.insert(bytes.end(), block.bytes.begin(), block.bytes.end());
  }
  engine_.SetBuffer(ScanBuffer::FromBytes(std::move(bytes)));
  engine_.RunScan();
}

ScanBuffer LoadFileForScan(const std::filesystem::path& path, const LoadOptions& options) {
  ScanBuffer file(MapFileBytes(path));
  const TMainResult r = IdentifyMainFile(file.data(), options.useFileDetector);
  if ((r.extension == ".rar" || r.extension == ".zip") && !options.scanInsideArchives) return file;
  if (options.unpackZlib && r.description == kZlibDescription)
    return ScanBuffer::FromBytes(ZlibUnpackBytes(file.data(), "'" + path.string() + "'"));
  if (options.unpackAplib && r.description == kAplibDescription) {
    auto out = AplibUnpackBytes(file.data());
    return ScanBuffer::FromBytes(out ? std::move(*out) : std::vector<std::uint8_t>{});
  }
  return file;
}

}  // namespace korvane
