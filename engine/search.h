// The forward search that every recogniser uses to find its next candidate.
#pragma once

#include <cstdint>

#include "engine/scan_buffer.h"

namespace korvane {

// Searches pattern in data from the one-based position start (anything below 1 starts at the
// first byte). Returns the one-based position of the first match, or 0 when there is none.
// The data is searched in place, without copies or allocation.
std::int32_t FindForward(Bytes pattern, Bytes data, std::int32_t start);

// Zero-based offset of the first match at or after from, or -1. Same search, plainer terms.
std::int64_t FindFrom(Bytes pattern, Bytes data, std::int64_t from);

}  // namespace korvane
