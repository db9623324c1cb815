// JPEG: found by its JFIF or Exif identifier, six bytes after the start-of-image and APP
// markers. The image runs to the first end-of-image marker FF D9.
#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

const std::vector<std::uint8_t> kEndOfImage = HexSignature("FFD9");

class Jpeg final : public Recogniser {
 public:
  Jpeg()
      : Recogniser({.passes = {HexSignature("4A46494600"), HexSignature("4578696600")},
                    .markers = {kEndOfImage},
                    .back = 6,
                    .header = 20,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    // Both passes expect an APP0 segment right after the start-of-image marker.
    if (c.header[0] != 0xFF || c.header[1] != 0xD8 || c.header[2] != 0xFF || c.header[3] != 0xE0)
      return Rejected();
    const std::int64_t x = run.FindMarker(kEndOfImage, c.e);
    c.size = x < 0 ? 0 : x - c.e + 2;
    return Found(c.e + 9);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 7; }
};

}  // namespace

const Recogniser& JpegRecogniser() {
  static const Jpeg r;
  return r;
}

}  // namespace korvane
