// One pass over the data that finds every occurrence of a set of signatures, so that the
// recognisers' forward searches are answered from sorted lists instead of re-reading the data
// once per signature.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scan_buffer.h"

namespace korvane {

class CandidateIndex {
 public:
  // Entries the index may hold in all (4 bytes each); the signatures with the most matches
  // are dropped first, and are then searched directly, which is cheap for frequent matches.
  static constexpr std::size_t kDefaultBudget = std::size_t{8} << 20;

  // Which vector unit the filter may use; the result is the same with each.
  enum class Vectors { Best, Avx2, None };

  CandidateIndex() = default;
  CandidateIndex(Bytes data, const std::vector<std::vector<std::uint8_t>>& patterns,
                 std::size_t budget = kDefaultBudget, Vectors vectors = Vectors::Best);

  // The sorted zero-based match offsets of pattern, or nullptr when the pattern is not
  // indexed (never registered, or too frequent to keep).
  const std::vector<std::uint32_t>* Matches(const std::vector<std::uint8_t>& pattern) const;

  // First match at or after from in a list returned by Matches, or -1.
  static std::int64_t FirstFrom(const std::vector<std::uint32_t>& matches, std::int64_t from);

 private:
  struct Entry {
    std::vector<std::uint8_t> pattern;
    std::vector<std::uint32_t> matches;
  };
  std::vector<Entry> lists_;  // a few dozen signatures: a plain list is the quickest to search
};

}  // namespace korvane
