// AIFC sound: a "FORM" chunk of type "AIFC" (plain AIFF is not taken). The chunk length
// (big-endian, after the tag) plus the 8-byte chunk header is the file's length.
#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

class Aifc final : public Recogniser {
 public:
  Aifc()
      : Recogniser({.passes = {TextSignature("FORM")},
                    .header = 16,
                    .room = 17,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    c.size = static_cast<std::int64_t>(BE32(h, 4)) + 8;
    if (!BytesAre(h, 0, "FORM") || !BytesAre(h, 8, "AIFC") || c.e + c.size > run.size())
      return Rejected();
    return Found(c.e + c.size - 1);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 17; }
};

}  // namespace

const Recogniser& AifcRecogniser() {
  static const Aifc r;
  return r;
}

}  // namespace korvane
