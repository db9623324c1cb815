#include "engine/prefilter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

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

bool SameBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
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
    if (pos + p.size() > data.size()) return;
    const std::uint8_t* d = data.data() + pos;
    // Chance positions mostly differ in their first bytes: no call for those.
    if (d[0] != p[0] || (p.size() > 1 && d[1] != p[1]) ||
        std::memcmp(d, p.data(), p.size()) != 0 || dropped[static_cast<std::size_t>(pattern)])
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

// Share of random positions that pass a bucket's tables: per byte, the share of low nibbles
// times the share of high nibbles that some signature of the bucket has there.
double PassRate(const std::vector<std::vector<std::uint8_t>>& patterns,
                const std::vector<int>& bucket) {
  double rate = 1;
  for (int j = 0; j < kWidth; ++j) {
    unsigned lo = 0, hi = 0;
    bool open = false;  // a signature shorter than j + 1 accepts every byte here
    for (int idx : bucket) {
      const auto& p = patterns[static_cast<std::size_t>(idx)];
      if (static_cast<std::size_t>(j) >= p.size()) {
        open = true;
        break;
      }
      lo |= 1u << (p[j] & 15);
      hi |= 1u << (p[j] >> 4);
    }
    if (!open) rate *= __builtin_popcount(lo) / 16.0 * (__builtin_popcount(hi) / 16.0);
  }
  return rate;
}

// Expected work per position: every passing position compares each signature of its bucket.
double Cost(const std::vector<std::vector<std::uint8_t>>& patterns, const std::vector<int>& bucket) {
  if (bucket.empty()) return 0;
  return PassRate(patterns, bucket) * (1 + 0.3 * static_cast<double>(bucket.size()));
}

// Puts each signature where it adds least work, shortest first (they pass the most chance
// positions and want buckets of their own), then moves single signatures while that helps.
Plan MakePlan(const std::vector<std::vector<std::uint8_t>>& patterns) {
  std::vector<int> order(patterns.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const auto la = std::min<std::size_t>(patterns[a].size(), kWidth);
    const auto lb = std::min<std::size_t>(patterns[b].size(), kWidth);
    return la != lb ? la < lb : a < b;
  });

  Plan plan;
  auto& buckets = plan.buckets;
  for (int idx : order) {
    int best = 0;
    double bestGain = 0;
    for (int b = 0; b < kBuckets; ++b) {
      auto with = buckets[b];
      with.push_back(idx);
      const double gain = Cost(patterns, with) - Cost(patterns, buckets[b]);
      if (b == 0 || gain < bestGain) {
        best = b;
        bestGain = gain;
      }
    }
    buckets[best].push_back(idx);
  }
  for (int round = 0; round < 1000; ++round) {
    bool moved = false;
    for (int from = 0; from < kBuckets && !moved; ++from) {
      for (std::size_t k = 0; k < buckets[from].size() && !moved; ++k) {
        for (int to = 0; to < kBuckets && !moved; ++to) {
          if (to == from) continue;
          auto a = buckets[from];
          a.erase(a.begin() + static_cast<std::ptrdiff_t>(k));
          auto b = buckets[to];
          b.push_back(buckets[from][k]);
          if (Cost(patterns, a) + Cost(patterns, b) <
              Cost(patterns, buckets[from]) + Cost(patterns, buckets[to]) - 1e-15) {
            buckets[from] = std::move(a);
            buckets[to] = std::move(b);
            moved = true;
          }
        }
      }
    }
    if (!moved) break;
  }

  for (int b = 0; b < kBuckets; ++b) {
    const auto bit = static_cast<std::uint8_t>(1u << b);
    for (int idx : buckets[b]) {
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

// Plans depend only on the signatures, and a run of scans (a folder of small files, say) uses
// the same set again and again: the last few plans are kept.
Plan CachedPlan(const std::vector<std::vector<std::uint8_t>>& patterns) {
  static std::mutex mutex;
  static std::vector<std::pair<std::vector<std::vector<std::uint8_t>>, Plan>> cache;
  std::lock_guard lock(mutex);
  for (const auto& [key, plan] : cache)
    if (key.size() == patterns.size() &&
        std::equal(key.begin(), key.end(), patterns.begin(), SameBytes))
      return plan;
  if (cache.size() >= 4) cache.erase(cache.begin());
  cache.emplace_back(patterns, MakePlan(patterns));
  return cache.back().second;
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
struct Tables {
  __m256i lo[kWidth], hi[kWidth];
};

// Bucket bits of the 32 positions starting at p.
__attribute__((target("avx2"), always_inline)) inline __m256i Filter(const std::uint8_t* p,
                                                                     const Tables& t) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i acc = _mm256_set1_epi8(-1);
#pragma GCC unroll 4
  for (int j = 0; j < kWidth; ++j) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j));
    const __m256i l = _mm256_shuffle_epi8(t.lo[j], _mm256_and_si256(v, nibble));
    const __m256i h =
        _mm256_shuffle_epi8(t.hi[j], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    acc = _mm256_and_si256(acc, _mm256_and_si256(l, h));
  }
  return acc;
}

__attribute__((target("avx2"))) void VerifyBlock(Collector& out, const Plan& plan,
                                                 std::size_t at, const __m256i& acc) {
  auto mask = ~static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(acc, _mm256_setzero_si256())));
  if (mask == 0) return;
  alignas(32) std::uint8_t bits[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(bits), acc);
  while (mask != 0) {
    const int k = __builtin_ctz(mask);
    mask &= mask - 1;
    VerifyBuckets(out, plan, at + static_cast<std::size_t>(k), bits[k]);
  }
}

__attribute__((target("avx2"))) std::size_t ScanAvx2(Collector& out, const Plan& plan) {
  const std::uint8_t* base = out.data.data();
  const std::size_t n = out.data.size();
  Tables t;
  for (int j = 0; j < kWidth; ++j) {
    t.lo[j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(plan.lo[j])));
    t.hi[j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(plan.hi[j])));
  }
  std::size_t i = 0;
  // Two blocks per turn, so that the common case of no candidate costs one test.
  for (; i + 64 + kWidth - 1 <= n; i += 64) {
    const __m256i a = Filter(base + i, t);
    const __m256i b = Filter(base + i + 32, t);
    const __m256i any = _mm256_or_si256(a, b);
    if (_mm256_testz_si256(any, any)) continue;
    VerifyBlock(out, plan, i, a);
    VerifyBlock(out, plan, i + 32, b);
  }
  for (; i + 32 + kWidth - 1 <= n; i += 32) VerifyBlock(out, plan, i, Filter(base + i, t));
  return i;
}

// The same filter over 64 positions per vector.
__attribute__((target("avx512bw"))) std::size_t ScanAvx512(Collector& out, const Plan& plan) {
  const std::uint8_t* base = out.data.data();
  const std::size_t n = out.data.size();
  __m512i lo[kWidth], hi[kWidth];
  for (int j = 0; j < kWidth; ++j) {  // each table in all four 128-bit lanes
    alignas(64) std::uint8_t l[64], h[64];
    for (int k = 0; k < 64; k += 16) {
      std::memcpy(l + k, plan.lo[j], 16);
      std::memcpy(h + k, plan.hi[j], 16);
    }
    lo[j] = _mm512_load_si512(l);
    hi[j] = _mm512_load_si512(h);
  }
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i + 64 + kWidth - 1 <= n; i += 64) {
    __m512i acc = _mm512_set1_epi8(-1);
#pragma GCC unroll 4
    for (int j = 0; j < kWidth; ++j) {
      const __m512i v = _mm512_loadu_si512(base + i + j);
      const __m512i l = _mm512_shuffle_epi8(lo[j], _mm512_and_si512(v, nibble));
      const __m512i h =
          _mm512_shuffle_epi8(hi[j], _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble));
      acc = _mm512_and_si512(acc, _mm512_and_si512(l, h));
    }
    std::uint64_t mask = _mm512_test_epi8_mask(acc, acc);
    if (mask == 0) continue;
    alignas(64) std::uint8_t bits[64];
    _mm512_store_si512(bits, acc);
    while (mask != 0) {
      const int k = __builtin_ctzll(mask);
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
                               std::size_t budget, Vectors vectors) {
  Collector out{data, {}, {}, {}, budget};
  for (const auto& p : patterns)
    if (!p.empty() && std::none_of(out.patterns.begin(), out.patterns.end(),
                                   [&](const auto& q) { return SameBytes(p, q); }))
      out.patterns.push_back(p);
  out.lists.resize(out.patterns.size());
  out.dropped.assign(out.patterns.size(), false);
  if (out.patterns.empty()) return;

#if defined(__x86_64__)
  const bool avx512 = vectors == Vectors::Best && __builtin_cpu_supports("avx512bw");
  const bool avx2 = vectors != Vectors::None && __builtin_cpu_supports("avx2");
  if (avx512 || avx2) {
    const Plan plan = CachedPlan(out.patterns);
    ScanTail(out, plan, avx512 ? ScanAvx512(out, plan) : ScanAvx2(out, plan));
  } else {
    ScanEachPattern(out);
  }
#else
  (void)vectors;
  ScanEachPattern(out);
#endif
  for (std::size_t i = 0; i < out.patterns.size(); ++i)
    if (!out.dropped[i]) lists_.push_back({std::move(out.patterns[i]), std::move(out.lists[i])});
}

const std::vector<std::uint32_t>* CandidateIndex::Matches(
    const std::vector<std::uint8_t>& pattern) const {
  for (const Entry& e : lists_)
    if (SameBytes(e.pattern, pattern)) return &e.matches;
  return nullptr;
}

std::int64_t CandidateIndex::FirstFrom(const std::vector<std::uint32_t>& matches,
                                       std::int64_t from) {
  if (from < 0) from = 0;
  const auto it = std::lower_bound(matches.begin(), matches.end(), from,
                                   [](std::uint32_t m, std::int64_t f) { return m < f; });
  return it == matches.end() ? -1 : static_cast<std::int64_t>(*it);
}

}  // namespace korvane
