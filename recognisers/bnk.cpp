// AdLib instrument bank: "ADLIB-" stands at offset 2, after a two-byte version. The length is
// the 28-byte header plus 42 bytes (name record and data record) per instrument.
#include "engine/bytes.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

class Bnk final : public Recogniser {
 public:
  Bnk()
      : Recogniser({.passes = {TextSignature("ADLIB-")},
                    .back = 2,
                    .header = 28,
                    .room = 29,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    c.size = 42 * static_cast<std::int64_t>(LE16(h, 8)) + 28;
    if (TextAt(h, 2, 6) != "ADLIB-" || c.e + c.size > run.size() || h[20] != 0 || h[27] != 0)
      return Rejected();
    return Found(c.e + c.size - 1);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 6; }
};

}  // namespace

const Recogniser& BnkRecogniser() {
  static const Bnk r;
  return r;
}

}  // namespace korvane
