// RIFF MIDI: a "RIFF" chunk of form "RMID" whose "data" chunk holds a standard MIDI file.
// The search looks for "RMIDdata", eight bytes into the file; the RIFF length
// (little-endian) plus the 8-byte chunk header is the file's length.
#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

class Rmi final : public Recogniser {
 public:
  Rmi()
      : Recogniser({.passes = {TextSignature("RMIDdata")},
                    .back = 8,
                    .header = 24,
                    .room = 25,
                    .minMatch = 8,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    c.size = static_cast<std::int64_t>(LE32(h, 4)) + 8;
    if (!BytesAre(h, 0, "RIFF") || !BytesAre(h, 8, "RMIDdata") || !BytesAre(h, 20, "MThd") ||
        c.e + c.size > run.size())
      return Rejected();
    return Found(c.e + c.size - 1);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 17; }
};

}  // namespace

const Recogniser& RmiRecogniser() {
  static const Rmi r;
  return r;
}

}  // namespace korvane
