// Small text helpers of the result list, and the plain-text test used on names and whole files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scan_buffer.h"

namespace korvane {

enum class ViewStyle { List, Icon };

std::string OffsetText(std::int32_t n);    // at least eight digits, zero-padded
std::string SizeText(std::int32_t n);      // "N Byte", "N KB" or "N MB", n taken unsigned
std::string NumberOrDash(std::int32_t n);  // "-" for 0
int FindImageIndex(std::string_view extension, ViewStyle style);

// Image index of rows whose extension the list table does not name (user formats).
inline constexpr int kOtherListImage = 3;

bool IsTextByte(std::uint8_t b);
bool IsPlainText(Bytes data);

// Texts of fixed-width fields end before their first zero byte.
std::string TextAt(Bytes bytes, std::size_t offset, std::size_t length);

// Texts of stored data are Windows-1252; the five unassigned bytes (81, 8D, 8F, 90, 9D hex)
// become the code points of the same number.
std::string Cp1252ToUtf8(std::string_view text);

}  // namespace korvane
