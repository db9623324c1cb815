/*
 * Converts signature texts made of hexadecimal digit pairs to bytes and back, and rejects a
 * malformed pair with ConvertError.
 */
#include "engine/hex.h"

#include "engine/errors.h"

namespace korvane {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::vector<std::uint8_t> HexToBytes(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  // The loop needs a whole pair, so "ABC" gives the single byte 0xAB.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = HexDigit(text[i]);
    const int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) throw ConvertError("$" + std::string(text.substr(i, 2)));
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::string BytesToHex(Bytes bytes, bool spaced) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (spaced && i > 0) out += ' ';
    // The high nibble comes first: the byte 0x3C becomes "3C", and with spacing the bytes 3C 0A
    // print as "3C 0A".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace korvane
