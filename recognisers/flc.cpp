// Autodesk Animator Pro FLC: the file type AF12h stands at offset 4 after the 32-bit file
// size, which gives the length. The other checks weed out chance matches of two bytes.
#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::uint16_t kFlcType = 0xAF12;
constexpr std::uint16_t kMaxFrames = 4000;  // more frames than any real animation holds

class Flc final : public Recogniser {
 public:
  Flc()
      : Recogniser({.passes = {HexSignature("12AF")},
                    .back = 4,
                    .header = 128,
                    .room = 129,
                    .minMatch = 4}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    const std::uint32_t fileSize = LE32(h, 0);
    const std::uint16_t depth = LE16(h, 12);
    if (LE16(h, 4) != kFlcType || LE16(h, 6) > kMaxFrames || c.e + fileSize > run.size() ||
        Signed32(fileSize) <= 128 || (depth != 8 && depth != 16) || Signed32(LE32(h, 80)) <= 0 ||
        LE16(h, 20) != 0 || h[42] != 0 || h[88] != 0)
      return Rejected();
    c.size = fileSize;
    return Found(c.e + c.size - 1);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 17; }
};

}  // namespace

const Recogniser& FlcRecogniser() {
  static const Flc r;
  return r;
}

}  // namespace korvane
