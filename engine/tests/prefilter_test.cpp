#include <gtest/gtest.h>

#include <random>

#include "engine/prefilter.h"
#include "engine/search.h"

namespace korvane {
namespace {

std::vector<std::uint32_t> Naive(const std::vector<std::uint8_t>& p,
                                 const std::vector<std::uint8_t>& data) {
  std::vector<std::uint32_t> out;
  for (std::int64_t at = FindFrom(p, data, 0); at >= 0; at = FindFrom(p, data, at + 1))
    out.push_back(static_cast<std::uint32_t>(at));
  return out;
}

// Every kept list must be exactly the matches a plain search finds, on small alphabets where
// matches are dense, with patterns shorter and longer than the filter's width, duplicates,
// matches in the last bytes, and budgets that force lists to be dropped.
TEST(CandidateIndex, ListsEqualPlainSearch) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    const int alphabet = 2 + static_cast<int>(rng() % 5);
    std::vector<std::uint8_t> data(rng() % 3000);
    for (auto& b : data) b = static_cast<std::uint8_t>(0x40 + rng() % alphabet);
    std::vector<std::vector<std::uint8_t>> patterns(1 + rng() % 20);
    for (auto& p : patterns) {
      p.resize(1 + rng() % 6);
      for (auto& b : p) b = static_cast<std::uint8_t>(0x40 + rng() % alphabet);
    }
    const std::size_t budget = round % 3 == 0 ? 1 + rng() % 200 : CandidateIndex::kDefaultBudget;
    const auto vectors = static_cast<CandidateIndex::Vectors>(round % 3);  // each filter
    const CandidateIndex index(data, patterns, budget, vectors);
    std::size_t kept = 0;
    std::vector<const std::vector<std::uint32_t>*> seen;
    for (const auto& p : patterns) {
      const auto* list = index.Matches(p);
      if (list == nullptr) continue;
      if (std::find(seen.begin(), seen.end(), list) == seen.end()) {
        seen.push_back(list);
        kept += list->size();
      }
      ASSERT_EQ(*list, Naive(p, data)) << "round " << round;
    }
    EXPECT_LE(kept, budget);
    EXPECT_EQ(index.Matches({0x01, 0x02}), nullptr);
  }
}

TEST(CandidateIndex, FirstFrom) {
  const std::vector<std::uint32_t> m = {3, 9, 20};
  EXPECT_EQ(CandidateIndex::FirstFrom(m, -5), 3);
  EXPECT_EQ(CandidateIndex::FirstFrom(m, 3), 3);
  EXPECT_EQ(CandidateIndex::FirstFrom(m, 4), 9);
  EXPECT_EQ(CandidateIndex::FirstFrom(m, 21), -1);
}

}  // namespace
}  // namespace korvane
