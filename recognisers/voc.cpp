// Creative Voice File: the text "Creative Voice File", 1Ah and a 26-byte header at the start.
// Only the first data block is measured: header, block header, the block's 24-bit length
// and one terminator byte make the length.
#include "engine/bytes.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::string_view kMagic = "Creative Voice File";

class Voc final : public Recogniser {
 public:
  Voc()
      : Recogniser({.passes = {TextSignature(kMagic)},
                    .header = 26,
                    .room = 27,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    if (TextAt(h, 0, kMagic.size()) != kMagic || c.e + 26 > run.size() || h[19] != 0x1A ||
        LE16(h, 20) != 26)
      return Rejected();
    // A file cut inside the first block header rejects this candidate (the read throws).
    const Bytes block = run.buffer().ReadExact(4);
    const std::int64_t length = block[1] | (block[2] << 8) | (block[3] << 16);
    c.size = 31 + length;
    return Found(c.e + 5);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 6; }
};

}  // namespace

const Recogniser& VocRecogniser() {
  static const Voc r;
  return r;
}

}  // namespace korvane
