// Compressed Flash movie: "CWS" opens the file (uncompressed "FWS" movies are not looked for).
// The length is half the uncompressed file length that the header declares.
#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

class Swf final : public Recogniser {
 public:
  Swf()
      : Recogniser(
            {.passes = {TextSignature("CWS")}, .header = 30, .room = 31, .listsRejections = true}) {
  }

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    // The compressed movie is taken to be about half as long as its declared full length.
    const std::int64_t half = LE32(h, 4) >> 1;
    c.size = half;
    const std::uint8_t version = h[3];
    if (version < 1 || version > 11 || half > run.size() - 100 || h[24] == 0 || LE32(h, 26) == 0)
      return Rejected();
    c.version = version;
    return Found(c.m + 3);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.m + 3; }
};

}  // namespace

const Recogniser& SwfRecogniser() {
  static const Swf r;
  return r;
}

}  // namespace korvane
