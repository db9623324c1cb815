// Whole-file reads and writes of the program's own files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// The file's bytes, or nothing when it cannot be opened or read; why goes to *error.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                       std::string* error = nullptr);

// Writes the bytes to a temporary file beside path and renames it over path, so that a crash
// never leaves half a file. Returns an empty text on success, else what went wrong (naming
// the path).
std::string WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Creates the folder; an existing folder or a failure is ignored, as the program does.
void CreateFolder(const std::string& path);

bool FileExists(const std::string& path);

}  // namespace korvane
