// The thirty built-in formats in their fixed order. The index is the position of the format's
// tick in the options and the order in which a scan runs the recognisers.
#pragma once

#include <array>
#include <string_view>

namespace korvane {

enum class FormatGroup { Audio, Graphics, Video, Archives };

struct FormatInfo {
  int index;
  std::string_view caption;   // text of the format's tick in the options
  std::string_view typeText;  // type reported with each find (empty: finds nothing)
  std::string_view extension;
  int progress;               // progress position set before the format runs; -1 = unchanged
  FormatGroup group;
  bool defaultTick;           // ticked in a fresh settings file
};

inline constexpr int kFormatCount = 30;
extern const std::array<FormatInfo, kFormatCount> FormatTable;

}  // namespace korvane
