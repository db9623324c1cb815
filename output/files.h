// Reading whole files and the one writer for ripped, unpacked and exported files. The writer
// works inside a chosen folder and refuses any name that would put a file outside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan_buffer.h"

namespace korvane {

// A file that cannot be opened, read, created or written; the message names the file.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A name that would place a file outside the chosen folder.
class UnsafePathError : public FileError {
 public:
  using FileError::FileError;
};

// The whole file, at most kMaxBufferSize bytes. Throws FileError.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
// The same file mapped read-only into memory instead of copied, for data that nothing
// changes afterwards. The file must not be cut short by another program while it is mapped.
std::shared_ptr<const ByteStore> MapFileBytes(const std::filesystem::path& path);

// True when path names an existing regular file (not a folder).
bool IsExistingFile(const std::filesystem::path& path);

// A relative path is taken relative to the program's folder (an empty program folder leaves
// it relative to the working folder).
std::filesystem::path InProgramFolder(const std::filesystem::path& programFolder,
                                      const std::filesystem::path& path);

class OutputFolder {
 public:
  explicit OutputFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
  const std::filesystem::path& folder() const { return folder_; }

  // The full path of name inside the folder, or nothing when name is empty, absolute, holds a
  // ".." component, names the folder itself, or leads through a link to somewhere outside.
  std::optional<std::filesystem::path> PathFor(std::string_view name) const;

  bool Exists(std::string_view name) const;
  // Creates or replaces the file. Throws UnsafePathError or FileError (naming the file).
  std::filesystem::path Write(std::string_view name, Bytes data) const;
  // Renames inside the folder; does nothing when the target exists or either name is unsafe.
  bool RenameNoReplace(std::string_view from, std::string_view to) const;
  // Removes the file when it exists; failures are ignored.
  void Remove(std::string_view name) const;

 private:
  std::filesystem::path Checked(std::string_view name) const;
  std::filesystem::path folder_;
};

// A text from scanned data made harmless inside a file name: no folder separators, no "..".
std::string NeutralisedNamePart(std::string_view text);

}  // namespace korvane
