// Standard MIDI file: "MThd" and its 14-byte header at the start, then "MTrk" track chunks.
// The length adds each declared track's 8-byte header and big-endian length to the header;
// a header inside a RIFF MIDI file is left to that format.
#include <algorithm>

#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::int64_t kHeader = 14;

class Midi final : public Recogniser {
 public:
  Midi()
      : Recogniser({.passes = {TextSignature("MThd")},
                    .header = kHeader,
                    .listsRejections = true}) {}

  // Inside a RIFF MIDI file the examined offset moves two bytes back, so that the header
  // check fails and the candidate is listed as a rejection instead of a second find.
  std::int64_t ExaminedOffset(Bytes data, std::int64_t m, int) const override {
    if (m >= 12 && BytesAre(data, static_cast<std::size_t>(m - 12), "RMIDdata")) return m - 2;
    return m;
  }
  bool Ends(std::int64_t, std::int64_t e, std::int64_t size) const override {
    return size - e <= kHeader;
  }

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    c.title = "";
    if (!BytesAre(h, 0, "MThd") || BE16(h, 8) >= 3 || BE32(h, 4) != 6 || BE16(h, 10) == 0)
      return Rejected();
    ScanBuffer& buf = run.buffer();
    std::int64_t len = kHeader;
    c.size = len;
    for (int track = 0, tracks = BE16(h, 10); track < tracks; ++track) {
      // A track header cut by the end of the data rejects this candidate (the read throws).
      const Bytes t = buf.ReadExact(8);
      if (!BytesAre(t, 0, "MTrk")) break;
      const std::int64_t length = BE32(t, 4);
      len += length + 8;
      c.size = len;
      // Clamped at the end: a length of 2 GiB or more must not turn into a backward seek.
      buf.Seek(std::min(buf.position() + length, run.size()));
    }
    return Found(c.e + len - 1);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 17; }
};

}  // namespace

const Recogniser& MidiRecogniser() {
  static const Midi r;
  return r;
}

}  // namespace korvane
