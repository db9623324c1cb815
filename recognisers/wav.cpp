// RIFF WAVE sound: a "RIFF" chunk of form "WAVE" whose 16-byte "fmt " chunk is followed
// directly by the "data" chunk. The RIFF length (little-endian, after the tag) plus the
// 8-byte chunk header is the file's length.
#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

class Wav final : public Recogniser {
 public:
  Wav()
      : Recogniser({.passes = {HexSignature("52494646")},
                    .header = 40,
                    .room = 41,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    const std::int64_t riff = LE32(h, 4);
    c.size = riff;  // a rejection shows the bare RIFF length
    // Only the plain PCM layout is accepted: an 18-byte format chunk or any chunk before
    // "data" moves the "data" tag away from offset 36.
    if (!BytesAre(h, 0, "RIFF") || !BytesAre(h, 8, "WAVE") || !BytesAre(h, 12, "fmt ") ||
        LE32(h, 16) != 16 || !BytesAre(h, 36, "data") || c.e + riff + 8 > run.size())
      return Rejected();
    c.size = riff + 8;
    return Found(c.e + c.size - 1);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 7; }
};

}  // namespace

const Recogniser& WavRecogniser() {
  static const Wav r;
  return r;
}

}  // namespace korvane
