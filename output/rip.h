// Ripping: writing the finds of the result table into the export folder under names made
// from the naming pattern, saving one find under a chosen name, and dropping finds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/results.h"
#include "engine/scan.h"
#include "output/files.h"

namespace korvane {

// The ripping options of the options window, with their defaults.
struct RipOptions {
  std::string namingPattern = "Korv_%offset%_%extension%";  // "File Naming:"
  std::filesystem::path exportFolder = "Ripped Files";      // relative: in the program folder
  std::filesystem::path programFolder;
  bool overwrite = false;             // "Overwrite file if exist."
  bool limitSize = false;             // "Do not rip file size over:"
  std::string limitMegabytes = "10";  // its number, parsed when it is needed
  bool openFolderAfterRip = true;     // "Open Export Folder after finish ripping."
};

// What ripping reports to the program that shows it.
class RipHost {
 public:
  virtual ~RipHost() = default;
  virtual std::string LanguageString(int number);  // 12 "Status:", 25, 34
  virtual void SetStatusText(const std::string& /*text*/) {}
  virtual void SetProgressMaximum(std::size_t /*maximum*/) {}
  virtual void SetProgressPosition(std::size_t /*position*/) {}
  virtual void HandlePendingMessages() {}
  virtual void OpenFolder(const std::filesystem::path& /*folder*/) {}
  virtual void PlaySoundResource(const std::string& /*name*/) {}
  // The save dialog: the chosen file name, or nothing when the user cancels.
  virtual std::optional<std::filesystem::path> ChooseSaveFile(const std::string& /*filter*/) {
    return std::nullopt;
  }
};

enum class WriteOutcome { Written, SkippedExisting, SkippedSize };

// The file name inside the export folder: the pattern with every "%offset%", "%size%" and
// "%extension%" replaced (in that order), or "Korv_" + offset + extension for an empty pattern.
// Folder separators and ".." in the values are neutralised, so data cannot steer the name.
std::string BuildOutputFileName(const std::string& pattern, const std::string& offsetText,
                                const std::string& sizeText, const std::string& extText);
// The export folder, "/" and the file name.
std::filesystem::path BuildOutputName(const RipOptions& options, const std::string& offsetText,
                                      const std::string& sizeText, const std::string& extText);

// The export folder as a writer (a relative folder lies in the program folder).
OutputFolder ExportFolderOf(const RipOptions& options);

// Writes one find unless the overwrite or size-limit options skip it; size is the find's size,
// which the size limit compares with its megabytes * 2^20. Throws FileError / UnsafePathError.
WriteOutcome WriteFind(const OutputFolder& folder, const std::string& name, Bytes data,
                       std::int64_t size, const RipOptions& options);

// The find's bytes: from its offset, as many as its size, cut short at the end of the data.
Bytes FindBytes(Bytes buffer, std::int64_t offset, std::int64_t size);

struct RipReport {
  std::vector<std::filesystem::path> written;
  std::size_t skippedExisting = 0;
  std::size_t skippedSize = 0;
};

// The "Rip" button. Fills report as it goes; an I/O error ends the loop with FileError (files
// written so far stay, the finds stay listed); otherwise the scan is reset at the end.
void RipAll(ScanEngine& engine, const RipOptions& options, RipHost& host, RipReport& report);

// "Save to..": for the find of the given row, asks the host for a file name and writes the
// find as that name + "_Korv_" + offset text + stored extension. Returns the path written.
std::optional<std::filesystem::path> SaveFindAs(const ScanEngine& engine, std::size_t row,
                                                const RipOptions& options, RipHost& host);

// "Do not rip": removes every selected row, examining rows from the top and the next row at
// the same index after a removal. removeRow removes row r from the list and its three table
// texts; stopPlayback runs before each removal.
void DropFind(std::vector<bool> selected, const std::function<void(std::size_t)>& removeRow,
              const std::function<void()>& stopPlayback = {});
// The same over a result table and its rows.
void DropFind(const std::vector<bool>& selected, ResultTable& table, std::vector<Find>& rows,
              const std::function<void()>& stopPlayback = {});

}  // namespace korvane
