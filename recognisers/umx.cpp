// Unreal UMX package: the package tag 9E2A83C1h stored low byte first opens the file. Its
// length is a signed field at offset 24 plus 16.
#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

const std::vector<std::uint8_t> kTag = HexSignature("C1832A9E");

class Umx final : public Recogniser {
 public:
  Umx() : Recogniser({.passes = {kTag}, .header = 28, .room = 29, .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    const std::int64_t length = Signed32(LE32(h, 24));
    // Byte 5 is the high byte of the package version, byte 15 the top byte of the name count:
    // zero in any real package.
    if (!std::equal(kTag.begin(), kTag.end(), h.begin()) || c.e + length + 16 > run.size() ||
        h[5] != 0 || h[15] != 0)
      return Rejected();
    c.size = length + 16;
    return Found(c.e + length + 15);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 3; }
};

}  // namespace

const Recogniser& UmxRecogniser() {
  static const Umx r;
  return r;
}

}  // namespace korvane
