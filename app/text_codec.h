// The stored files (settings, user formats, language files) hold Windows-1252 bytes; names
// on disk and the command line speak UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/text.h"  // Cp1252ToUtf8

namespace korvane {

// Nothing when the text holds a character that Windows-1252 cannot write, or is no UTF-8.
std::optional<std::string> Utf8ToCp1252(std::string_view text);

}  // namespace korvane
