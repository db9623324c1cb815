/*
 * Converts UTF-8 text to Windows-1252 bytes, one code point at a time. Each sequence is decoded
 * from its lead byte and its continuation bytes. Code points below 80h and from A0h to FFh become
 * the byte of the same number; the rest are looked up in kHigh, which holds what the bytes
 * 80h..9Fh stand for. Any malformed input, or any character with no Windows-1252 byte, fails the
 * whole conversion.
 */
#include "app/text_codec.h"

#include <cstdint>

namespace korvane {
namespace {

// Code points of 80h .. 9Fh; zero marks the unassigned bytes.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::optional<std::string> Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    unsigned cp = 0;
    std::size_t n = 0;
    if (b < 0x80) {
      cp = b;
      n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      n = 4;
    } else {
      return std::nullopt;
    }
    // A sequence cut off by the end of the text, or a continuation byte not of the form 10xxxxxx,
    // fails the whole conversion.
    if (i + n > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    i += n;
    // Example: "é" is C3 A9, decoded as (0x03 << 6) | 0x29 = 0xE9 and written as the byte E9.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    bool found = false;
    // Example: U+20AC matches kHigh[0] and becomes byte 80h; U+0081 matches the zero at index 1
    // and becomes 81h.
    for (unsigned k = 0; k < 32; ++k) {
      // An unassigned byte round-trips through its own number.
      if ((kHigh[k] == cp) || (kHigh[k] == 0 && cp == 0x80 + k)) {
        out += static_cast<char>(0x80 + k);
        found = true;
        break;
      }
    }
    // Any other code point, such as U+4E2D, has no Windows-1252 byte.
    if (!found) return std::nullopt;
  }
  return out;
}

}  // namespace korvane
