// NES sound file: "NESM", 1Ah and version 1 open the 128-byte header.
// The length is not measured: every find gets the fixed size 32748.
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::int64_t kNsfSize = 32748;

class Nsf final : public Recogniser {
 public:
  Nsf()
      : Recogniser({.passes = {HexSignature("4E45534D1A01")},
                    .header = 110,
                    .room = 111,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    c.title = TextAt(c.header, 14, 32);  // the song name
    c.size = kNsfSize;
    // Measured against the whole data, not against what follows the candidate.
    if (run.size() < kNsfSize) return Rejected();
    return Found(c.e + 17);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 17; }
};

}  // namespace

const Recogniser& NsfRecogniser() {
  static const Nsf r;
  return r;
}

}  // namespace korvane
