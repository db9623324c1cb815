// Windows bitmap: "BM", then the 32-bit file size and a 40-byte info header at offset 14.
// The file-size field gives the length.
#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

class Bmp final : public Recogniser {
 public:
  Bmp() : Recogniser({.passes = {HexSignature("424D")}, .header = 54, .room = 55}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    const std::int64_t fileSize = LE32(h, 2);
    if (!BytesAre(h, 0, "BM") || LE32(h, 14) != 40 || fileSize <= 14 ||
        c.e + fileSize > run.size())
      return Rejected();
    c.size = fileSize;
    c.width = Signed32(LE32(h, 18));
    c.height = Signed32(LE32(h, 22));
    return Found(c.e + 17);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 17; }
};

}  // namespace

const Recogniser& BmpRecogniser() {
  static const Bmp r;
  return r;
}

}  // namespace korvane
