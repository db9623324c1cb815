// C64 PSID file: "PSID" opens the header, followed by a big-endian version and data offset.
// The length is an estimate from the song count: 3817 bytes a song plus the 118-byte header.
#include "engine/bytes.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

class Psid final : public Recogniser {
 public:
  Psid()
      : Recogniser({.passes = {TextSignature("PSID")},
                    .header = 118,
                    .room = 119,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun&, Candidate& c) const override {
    const Bytes h = c.header;
    c.title = TextAt(h, 22, 32);  // the name field
    // Only version 2 headers, whose data starts at 124 (read little-endian: 7C00h).
    if (TextAt(h, 0, 4) != "PSID" || h[5] != 2 || LE16(h, 6) != 0x7C00) return Rejected();
    c.size = 3817 * static_cast<std::int64_t>(h[15]) + 118;  // low byte of the song count
    return Found(c.e + 9);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 9; }
};

}  // namespace

const Recogniser& PsidRecogniser() {
  static const Psid r;
  return r;
}

}  // namespace korvane
