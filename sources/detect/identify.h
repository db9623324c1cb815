// Naming the type of loaded data as a whole: the text chain, the executable refinements and a
// fixed table of whole-file signatures. Shared by the program and the detector library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scan_buffer.h"

namespace korvane {

// Description and extension (with its leading dot) of the loaded data; both empty when
// nothing was identified.
struct TMainResult {
  std::string description;
  std::string extension;
  bool operator==(const TMainResult&) const = default;
};

// True when the bytes from offset on equal the bytes the hex text denotes; data too short to
// hold them all (or a negative offset) simply do not match.
bool MatchHexAt(Bytes data, std::int64_t offset, std::string_view hex);

// Like MatchHexAt, but a pair whose first character is '?' matches any byte. Data too short
// for the pattern do not match (an executable cut short is still an executable).
bool MatchPatternAt(Bytes data, std::int64_t offset, std::string_view pattern);

// Never fails: every read that would pass the end of the data is a test that does not hold.
// useFileDetector mirrors the option "Use File Detector"; off gives an empty result.
TMainResult IdentifyMainFile(Bytes data, bool useFileDetector = true);

// Descriptions that the loader and the unpacking tools act upon.
inline constexpr std::string_view kZlibDescription = "zLib Compressed File";
inline constexpr std::string_view kAplibDescription = "aPlib Compressed File";

}  // namespace korvane
