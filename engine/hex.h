// Signature texts: byte patterns written as pairs of hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan_buffer.h"

namespace korvane {

// Pairs of hex digits to bytes; an odd last digit is ignored. A pair that is not two hex
// digits throws ConvertError quoting it with its "$" prefix.
std::vector<std::uint8_t> HexToBytes(std::string_view text);

// Two upper-case hex digits per byte, separated by one blank when spaced.
std::string BytesToHex(Bytes bytes, bool spaced);

}  // namespace korvane
