// Text and number conversion, existence of a path, and the file name of a path: the small
// helpers that the detector library and the plug-ins call instead of a full class library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// Never fails. Leading spaces, an optional sign, then "$", "x", "X", "0x" or "0X" for hex or
// decimal digits; parsing stops at the end, at a NUL byte or at the first non-digit. A number
// cut short by a foreign character loses its sign ("-12x" gives 12). A digit is taken only
// while the value gathered so far is at most 214748364 (hex: 0x0FFFFFFF); the value is then
// taken as 32 bits, so "$FFFFFFFF" gives -1.
std::int32_t TextToInt(std::string_view text);

// Decimal, "-" for negatives, no padding.
std::string IntToText(std::int32_t value);

// True when a file-system search for the path finds an entry: files and folders alike, and
// wildcards ("*", "?", "[...]") match as they do in a search.
bool PathExists(const std::string& path);

// The characters after the last "/"; the whole text when there is none.
std::string NameOfPath(std::string_view path);

}  // namespace korvane
