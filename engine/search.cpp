/*
 * Finds the first occurrence of a byte pattern in a byte range in place. FindFrom does the search
 * on zero-based offsets and returns -1 for no match, and FindForward wraps it in one-based
 * positions with 0 for none. A one-byte pattern goes straight to memchr. Longer patterns first
 * pass through an SSE2 prefilter on the pattern's first and last bytes, sixteen offsets at a time
 * where SSE2 is built in, and then a memchr-driven loop covers the remaining offsets.
 */
#include "engine/search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

std::int64_t FindFrom(Bytes pattern, Bytes data, std::int64_t from) {
  const std::size_t n = pattern.size();
  if (n == 0 || data.size() < n) return -1;
  if (from < 0) from = 0;
  const std::size_t last = data.size() - n;  // last offset at which a match fits
  std::size_t k = static_cast<std::size_t>(from);
  // A from beyond the last fitting offset finds nothing: with 5 data bytes and a 2-byte pattern,
  // last is 3, so from 4 returns -1.
  if (k > last) return -1;
  const std::uint8_t* base = data.data();
  const std::uint8_t first = pattern[0];

  if (n == 1) {
    const void* hit = std::memchr(base + k, first, last - k + 1);
    return hit ? static_cast<const std::uint8_t*>(hit) - base : -1;
  }

  const std::uint8_t tail = pattern[n - 1];
#if defined(__SSE2__)
  // Compare the first and the last byte of the pattern at sixteen offsets at once; only
  // offsets where both agree are compared in full.
  const __m128i vfirst = _mm_set1_epi8(static_cast<char>(first));
  const __m128i vtail = _mm_set1_epi8(static_cast<char>(tail));
  // Offsets k..k+15 must all be at most last, so the second load ends at byte k+n+14, which is at
  // most size-1. Example: 20 bytes and a 4-byte pattern give last 16, so only the block at k=0
  // runs.
  while (k + 16 <= last + 1) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k + n - 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, vfirst), _mm_cmpeq_epi8(b, vtail))));
    while (mask != 0) {
      // The lowest set bit is the smallest candidate offset, so the first full match returned is
      // the earliest one in the block.
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      const std::size_t at = k + bit;
      // The first and last bytes already agree, so only the n-2 inner bytes are compared; for n=2
      // this compares nothing and matches.
      if (std::memcmp(base + at + 1, pattern.data() + 1, n - 2) == 0)
        return static_cast<std::int64_t>(at);
      mask &= mask - 1;
    }
    k += 16;
  }
#endif
  // Covers the fewer than sixteen offsets the block loop left over, or every offset when SSE2 is
  // absent.
  for (; k <= last; ++k) {
    const void* hit = std::memchr(base + k, first, last - k + 1);
    if (!hit) return -1;
    // Jumps to the next occurrence of the first byte; the loop's ++k then resumes one past it if
    // that candidate fails.
    k = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
    if (base[k + n - 1] == tail && std::memcmp(base + k + 1, pattern.data() + 1, n - 2) == 0)
      return static_cast<std::int64_t>(k);
  }
  return -1;
}

std::int32_t FindForward(Bytes pattern, Bytes data, std::int32_t start) {
  if (pattern.empty() || data.empty()) return 0;
  // Starts 0 and 1 both map to offset 0, and start 3 maps to offset 2.
  const std::int64_t from = start < 1 ? 0 : static_cast<std::int64_t>(start) - 1;
  const std::int64_t at = FindFrom(pattern, data, from);
  return at < 0 ? 0 : static_cast<std::int32_t>(at + 1);
}

}  // namespace korvane
