/*
 * Helpers shared by the commands: option matching on Args, integer parsing that accepts decimal or
 * 0x hex, JSON string quoting, and whole-file reads. A file read turns FileError into Failure,
 * which main reports with status 1.
 */
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "engine/scan_buffer.h"
#include "output/files.h"

namespace korvane::cli {

bool TakeOption(Args& args, std::string_view name, std::string* value) {
  if (args.empty()) return false;
  const std::string& a = args.peek();
  // An exact match takes the following argument as the value even when it starts with "-".
  if (a == name) {
    args.next();
    if (value != nullptr) {
      if (args.empty()) throw UsageError("option " + std::string(name) + " needs a value");
      *value = args.next();
    }
    return true;
  }
  // The "--name=value" form is accepted only when a value is wanted; "--size=" gives an empty
  // value, which ParseInteger then rejects.
  if (value != nullptr && a.size() > name.size() && a.compare(0, name.size(), name) == 0 &&
      a[name.size()] == '=') {
    *value = a.substr(name.size() + 1);
    args.next();
    return true;
  }
  return false;
}

std::int64_t ParseInteger(const std::string& text, const std::string& what) {
  std::int64_t v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  int base = 10;
  // Only a 0x prefix followed by digits is hex. "0x" alone stays base 10 and fails; "-5" parses as
  // decimal, while "-0x10" fails.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    first += 2;
    base = 16;
  }
  auto [end, ec] = std::from_chars(first, last, v, base);
  // Rejects empty text, trailing characters and values outside int64_t, since from_chars reports
  // those as result_out_of_range.
  if (ec != std::errc() || end != last || first == last)
    throw UsageError(what + " must be an integer, not '" + text + "'");
  return v;
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  try {
    return ReadFileBytes(path);
  } catch (const FileError& e) {
    throw Failure(e.what());
  }
}

}  // namespace korvane::cli
