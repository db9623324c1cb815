#include "engine/prefilter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/search.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korvane {
namespace {

// The filter compares the first kWidth bytes of every signature at once, sixteen nibble
// tables deep: each of eight buckets holds a few signatures, and a position passes when, for
// each of the kWidth bytes, both of its nibbles occur at that place in some signature of the
// bucket. Only positions that pass are compared in full.
constexpr int kBuckets = 8;
constexpr int kWidth = 4;

struct Collector {
  Bytes data;
  std::vector<std::vector<std::uint8_t>> patterns;
  std::vector<std::vector<std::uint32_t>> lists;
  std::vector<bool> dropped;
  std::size_t budget;
  std::size_t total = 0;

  void Verify(std::size_t pos, int pattern) {
    const auto& p = patterns[static_cast<std::size_t>(pattern)];
    if (dropped[static_cast<std::size_t>(pattern)] || pos + p.size() > data.size() ||
        std::memcmp(data.data() + pos, p.data(), p.size()) != 0)
      return;
    lists[static_cast<std::size_t>(pattern)].push_back(static_cast<std::uint32_t>(pos));
    if (++total > budget) DropLargest();
  }

  // Gives up the list with the most entries: that signature is frequent enough that searching
  // it directly costs little.
  void DropLargest() {
    std::size_t largest = 0;
    for (std::size_t i = 1; i < lists.size(); ++i)
      if (lists[i].size() > lists[largest].size()) largest = i;
    total -= lists[largest].size();
    std::vector<std::uint32_t>().swap(lists[largest]);
    dropped[largest] = true;
  }
};

struct Plan {
  std::array<std::vector<int>, kBuckets> buckets;
  alignas(16) std::uint8_t lo[kWidth][16] = {};
  alignas(16) std::uint8_t hi[kWidth][16] = {};
};

// Signatures shorter than the filter's width leave the rest of their bucket's tables open, so
// they are kept apart from the longer ones, and the short classes get more buckets per
// signature: they pass more chance positions.
Plan MakePlan(const std::vector<std::vector<std::uint8_t>>& patterns) {
  std::array<std::vector<int>, 3> classes;  // lengths up to 2, 3, and 4 or more
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::size_t n = std::min<std::size_t>(patterns[i].size(), kWidth);
    classes[n <= 2 ? 0 : n - 2].push_back(static_cast<int>(i));
  }
  const int weight[3] = {16, 4, 1};
  std::array<int, 3> count{};
  int used = 0;
  for (int c = 0; c < 3; ++c)
    if (!classes[c].empty()) {
      count[c] = 1;
      ++used;
    }
  while (used < kBuckets) {
    int best = -1;
    double load = 0;
    for (int c = 0; c < 3; ++c) {
      if (count[c] == 0 || count[c] >= static_cast<int>(classes[c].size())) continue;
      const double l = weight[c] * static_cast<double>(classes[c].size()) / count[c];
      if (l > load) {
        load = l;
        best = c;
      }
    }
    if (best < 0) break;
    ++count[best];
    ++used;
  }

  Plan plan;
  int bucket = 0;
  for (int c = 0; c < 3; ++c) {
    auto& members = classes[c];
    // Neighbours in sorted order share leading bytes, and so nibbles.
    std::sort(members.begin(), members.end(),
              [&](int a, int b) { return patterns[a] < patterns[b]; });
    for (int k = 0; k < count[c]; ++k) {
      const std::size_t from = members.size() * k / count[c];
      const std::size_t to = members.size() * (k + 1) / count[c];
      for (std::size_t m = from; m < to; ++m) plan.buckets[bucket].push_back(members[m]);
      ++bucket;
    }
  }
  for (int b = 0; b < kBuckets; ++b) {
    const auto bit = static_cast<std::uint8_t>(1u << b);
    for (int idx : plan.buckets[b]) {
      const auto& p = patterns[static_cast<std::size_t>(idx)];
      for (int j = 0; j < kWidth; ++j) {
        if (static_cast<std::size_t>(j) < p.size()) {
          plan.lo[j][p[j] & 15] |= bit;
          plan.hi[j][p[j] >> 4] |= bit;
        } else {
          for (int n = 0; n < 16; ++n) {
            plan.lo[j][n] |= bit;
            plan.hi[j][n] |= bit;
          }
        }
      }
    }
  }
  return plan;
}

void VerifyBuckets(Collector& out, const Plan& plan, std::size_t pos, unsigned bits) {
  while (bits != 0) {
    const int b = __builtin_ctz(bits);
    bits &= bits - 1;
    for (int idx : plan.buckets[b]) out.Verify(pos, idx);
  }
}

// Positions the vector loop does not reach: every bucket is tried.
void ScanTail(Collector& out, const Plan& plan, std::size_t from) {
  for (std::size_t pos = from; pos < out.data.size(); ++pos) VerifyBuckets(out, plan, pos, 0xFF);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t ScanAvx2(Collector& out, const Plan& plan) {
  const std::uint8_t* base = out.data.data();
  const std::size_t n = out.data.size();
  __m256i lo[kWidth], hi[kWidth];
  for (int j = 0; j < kWidth; ++j) {
    lo[j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(plan.lo[j])));
    hi[j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(plan.hi[j])));
  }
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 + kWidth - 1 <= n; i += 32) {
    __m256i acc = _mm256_set1_epi8(-1);
    for (int j = 0; j < kWidth; ++j) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i + j));
      const __m256i l = _mm256_shuffle_epi8(lo[j], _mm256_and_si256(v, nibble));
      const __m256i h =
          _mm256_shuffle_epi8(hi[j], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
      acc = _mm256_and_si256(acc, _mm256_and_si256(l, h));
    }
    auto mask = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(acc, zero)));
    if (mask == 0) continue;
    alignas(32) std::uint8_t bits[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bits), acc);
    while (mask != 0) {
      const int k = __builtin_ctz(mask);
      mask &= mask - 1;
      VerifyBuckets(out, plan, i + static_cast<std::size_t>(k), bits[k]);
    }
  }
  return i;
}
#endif

// Without the vector unit: each signature searched on its own, with the same result.
void ScanEachPattern(Collector& out) {
  for (std::size_t idx = 0; idx < out.patterns.size(); ++idx) {
    for (std::int64_t at = FindFrom(out.patterns[idx], out.data, 0); at >= 0;
         at = FindFrom(out.patterns[idx], out.data, at + 1)) {
      out.Verify(static_cast<std::size_t>(at), static_cast<int>(idx));
      if (out.dropped[idx]) break;
    }
  }
}

}  // namespace

CandidateIndex::CandidateIndex(Bytes data, const std::vector<std::vector<std::uint8_t>>& patterns,
                               std::size_t budget) {
  Collector out{data, {}, {}, {}, budget};
  for (const auto& p : patterns)
    if (!p.empty() && std::find(out.patterns.begin(), out.patterns.end(), p) == out.patterns.end())
      out.patterns.push_back(p);
  out.lists.resize(out.patterns.size());
  out.dropped.assign(out.patterns.size(), false);
  if (out.patterns.empty()) return;

#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) {
    const Plan plan = MakePlan(out.patterns);
    ScanTail(out, plan, ScanAvx2(out, plan));
  } else {
    ScanEachPattern(out);
  }
#else
  ScanEachPattern(out);
#endif
  for (std::size_t i = 0; i < out.patterns.size(); ++i)
    if (!out.dropped[i]) lists_.emplace(std::move(out.patterns[i]), std::move(out.lists[i]));
}

const std::vector<std::uint32_t>* CandidateIndex::Matches(
    const std::vector<std::uint8_t>& pattern) const {
  const auto it = lists_.find(pattern);
  return it == lists_.end() ? nullptr : &it->second;
}

std::int64_t CandidateIndex::FirstFrom(const std::vector<std::uint32_t>& matches,
                                       std::int64_t from) {
  if (from < 0) from = 0;
  const auto it = std::lower_bound(matches.begin(), matches.end(), from,
                                   [](std::uint32_t m, std::int64_t f) { return m < f; });
  return it == matches.end() ? -1 : static_cast<std::int64_t>(*it);
}

}  // namespace korvane
