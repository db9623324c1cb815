// Fixed-width fields of a header that was read in full: the caller has already checked its
// length (an exact read), so these only assemble bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/scan_buffer.h"

namespace korvane {

inline std::uint16_t LE16(Bytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t LE32(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint16_t BE16(Bytes b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
inline std::uint32_t BE32(Bytes b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
         (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}
inline std::int32_t Signed32(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// True when the bytes at `at` equal the ASCII text.
inline bool BytesAre(Bytes b, std::size_t at, std::string_view text) {
  if (at + text.size() > b.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (b[at + i] != static_cast<std::uint8_t>(text[i])) return false;
  return true;
}

}  // namespace korvane
