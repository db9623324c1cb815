// PNG: the 8-byte signature followed by the IHDR chunk header. The image runs to the end of
// its IEND chunk, found by the chunk type and the first bytes of IEND's constant CRC.
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

const std::vector<std::uint8_t> kIend = HexSignature("49454E44AE4260");

class Png final : public Recogniser {
 public:
  Png()
      : Recogniser(
            {.passes = {HexSignature("89504E470D0A1A0A0000000D49484452")}, .markers = {kIend}}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const std::int64_t x = run.FindMarker(kIend, c.e + 7);
    c.size = x < 0 ? 0 : x - c.e + 8;  // through the end of the IEND chunk's CRC
    return Found(c.e + 17);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 17; }
};

}  // namespace

const Recogniser& PngRecogniser() {
  static const Png r;
  return r;
}

}  // namespace korvane
