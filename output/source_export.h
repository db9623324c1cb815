// Exporting a find as a source-code array (Delphi unit or include, C header, MASM include).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scan.h"
#include "engine/scan_buffer.h"

namespace korvane {

class RipHost;

enum class ExportKind { DelphiUnit, DelphiInclude, VcHeader, MasmInclude };

// Filter description ("Delphi Unit (PAS)", ...) and extension (".pas", ...) of a kind.
std::string_view ExportKindName(ExportKind kind);
std::string_view ExportKindExtension(ExportKind kind);

// The text written for the data, byte for byte; empty data give an empty text.
std::string SourceArrayText(ExportKind kind, Bytes data);

// Creates basePath + the kind's extension (always appended) holding SourceArrayText. Empty
// data and a file that cannot be created write nothing; returns the path when written.
std::optional<std::filesystem::path> WriteSourceArray(ExportKind kind, Bytes data,
                                                      const std::filesystem::path& basePath);

// The "Save as.." items: asks the host for a base name for the find of the given row and
// exports the find's bytes (cut short at the end of the buffer).
std::optional<std::filesystem::path> ExportFind(const ScanEngine& engine, std::size_t row,
                                                ExportKind kind, RipHost& host);

}  // namespace korvane
