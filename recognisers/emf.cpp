// Enhanced metafile: found by " EMF", the header record's signature at offset 40; the first
// record must have type 1. The length is taken from bytes 6 .. 9 of the header record.
#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

class Emf final : public Recogniser {
 public:
  Emf()
      : Recogniser({.passes = {HexSignature("454D46")},
                    .back = 41,
                    .header = 18,
                    .room = 19,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    if (c.e + 18 > run.size() || LE16(h, 0) != 1 || LE16(h, 2) != 0) return Rejected();
    c.size = BE32(h, 6);
    return Found(c.e + 49);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 49; }
};

}  // namespace

const Recogniser& EmfRecogniser() {
  static const Emf r;
  return r;
}

}  // namespace korvane
