#include "common/winapi.h"

#include <glob.h>

namespace korvane {

std::int32_t TextToInt(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Gathered unsigned and wrapped at the end, so "$FFFFFFFF" gives -1 as a 32-bit value does.
  std::uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    std::uint32_t digit = 16;
    if (c >= '0' && c <= '9')
      digit = static_cast<std::uint32_t>(c - '0');
    else if (hex && c >= 'A' && c <= 'F')
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    // A foreign character ends the number, and the sign is not applied to what was gathered.
    if (digit == 16 || (!hex && digit > 9)) return static_cast<std::int32_t>(value);
    // Further digits are taken only while the value cannot leave 32 bits.
    if (hex ? value > 0x0FFFFFFF : value > 214748364) break;
    value = value * (hex ? 16 : 10) + digit;
  }
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::string IntToText(std::int32_t value) {
  return std::to_string(value);
}

bool PathExists(const std::string& path) {
  if (path.empty()) return false;
  glob_t found{};
  // Backslashes are ordinary characters of a file name here, not escapes.
  const int rc = ::glob(path.c_str(), GLOB_NOESCAPE | GLOB_NOSORT, nullptr, &found);
  const bool exists = rc == 0 && found.gl_pathc > 0;
  ::globfree(&found);
  return exists;
}

std::string NameOfPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace korvane
