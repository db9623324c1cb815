// MO3 compressed module: "MO3" and a version byte open the file. Nothing in the header gives
// the length: it runs to the next "MO3" signature, or a buffer's worth past the start.
#include <algorithm>

#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

const std::vector<std::uint8_t> kMo3 = TextSignature("MO3");
constexpr int kMaxVersion = 5;

class Mo3 final : public Recogniser {
 public:
  Mo3() : Recogniser({.passes = {kMo3}, .header = 10, .room = 11, .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    if (h[3] >= kMaxVersion || h[6] >= kMaxVersion || h[7] != 0) return Rejected();
    // The size runs to the first later signature when any lies 8 bytes on or further.
    const std::int64_t x = run.FindMarker(kMo3, c.e + 3);
    const bool another = x >= c.e + 8 || (x >= 0 && run.FindMarker(kMo3, c.e + 8) >= 0);
    if (another) {
      c.size = x - c.e + 3;
    } else {
      c.size = std::min<std::int64_t>(run.DefaultRipSize(), run.size() - c.e - 1) + 5;
    }
    return Found(c.m + 3);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.m + 3; }
};

}  // namespace

const Recogniser& Mo3Recogniser() {
  static const Mo3 r;
  return r;
}

}  // namespace korvane
