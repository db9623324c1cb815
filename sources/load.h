// Bringing data into the scan buffer from a file, a dropped file or the clipboard, and the
// steps after a file load: identification, status texts, archive viewers, automatic unpacking.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/scan.h"
#include "sources/detect/identify.h"

namespace korvane {

// The load options of the options window, with their defaults.
struct LoadOptions {
  bool scanOnLoad = true;                               // "Scan On Load."
  bool showArchiveList = true;                          // "Show file List if archive detected."
  bool scanInsideArchives = true;                       // "Scan Inside Archives."
  bool unpackZlib = true;                               // "UnPack zLib if detected."
  bool unpackAplib = true;                              // "UnPack aPlib if detected."
  bool useFileDetector = true;                          // "Use File Detector"
  std::filesystem::path exportFolder = "Ripped Files";  // relative: in the program folder
  std::filesystem::path programFolder;
};

// What a load reports to the program that shows it. The archive viewers are the desktop
// program's; the defaults do nothing.
class LoadHost {
 public:
  virtual ~LoadHost() = default;
  virtual std::string LanguageString(int number);  // 10 "Main File:", 11 "Size:", 17
  virtual void SetMainFilePanel(const std::string& /*text*/) {}
  virtual void SetSizePanel(const std::string& /*text*/) {}
  virtual void SetExtensionPanel(const std::string& /*text*/) {}
  // The start-offset scroll bar: position 0, this maximum.
  virtual void SetStartOffsetRange(std::int64_t /*maximum*/) {}
  virtual void ShowRarViewer(const std::filesystem::path& /*archive*/) {}
  virtual void ShowZipViewer(Bytes /*data*/) {}
  // Automatic unpacking wrote this file, which now is the scan buffer.
  virtual void Unpacked(const std::filesystem::path& /*path*/) {}
};

// What the clipboard offers: blocks of data in the platform's order, and its text if any.
struct ClipboardBlock {
  std::string format;
  std::vector<std::uint8_t> bytes;
};
struct ClipboardContent {
  std::optional<std::string> text;
  std::vector<ClipboardBlock> blocks;
};

class Loader {
 public:
  Loader(ScanEngine& engine, LoadHost& host, LoadOptions& options)
      : engine_(engine), host_(host), options_(options) {}

  // Replaces the scan buffer with the file and returns its bytes; a path that names no file
  // returns empty data and changes nothing. A file that cannot be read throws FileError.
  Bytes LoadFileIntoBuffer(const std::filesystem::path& path);
  // The steps after a file load, over the scan buffer's content. Returns the identification.
  TMainResult AfterLoad();

  // "Load" (after the dialog) and a drop (the first file only): reset, load, after-load
  // steps, and a scan when "Scan On Load." is set.
  void LoadFile(const std::filesystem::path& path);
  void DropFiles(const std::vector<std::filesystem::path>& paths);
  // "Load From Clipboard": a file named by the text, then every block in order; without a file
  // the blocks start a fresh buffer. Always scans; nothing is identified.
  void LoadFromClipboard(const ClipboardContent& clipboard);

  const std::filesystem::path& currentPath() const { return currentPath_; }
  void SetCurrentPath(std::filesystem::path path) { currentPath_ = std::move(path); }

 private:
  ScanEngine& engine_;
  LoadHost& host_;
  LoadOptions& options_;
  std::filesystem::path currentPath_;
};

// A file ready to scan, as a load with automatic unpacking leaves the scan buffer: zlib and
// aPLib files (as identification names them) are unpacked in memory, nothing is written;
// any other file is mapped, not copied. A damaged zlib file throws UnpackError; damaged aPLib
// data give empty data.
ScanBuffer LoadFileForScan(const std::filesystem::path& path, const LoadOptions& options = {});

}  // namespace korvane
