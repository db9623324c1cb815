// MultiTracker MTM module: "MTM" opens the file. The length adds the tracks, the sample
// records with their data, the sequence, the pattern table and the comment to the header.
#include "engine/bytes.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::int64_t kHeader = 66;
constexpr std::int64_t kTrack = 192;  // 64 rows of 3-byte notes
constexpr std::int64_t kSampleRecord = 37;
constexpr std::int64_t kSequence = 128;
constexpr std::int64_t kPatternEntry = 32;  // counted per pattern from the last-pattern byte

class Mtm final : public Recogniser {
 public:
  Mtm()
      : Recogniser({.passes = {TextSignature("MTM")},
                    .header = kHeader,
                    .room = kHeader + 1,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    c.title = TextAt(h, 4, 20);
    // The attribute byte after the sample count is always zero in a real module.
    if (TextAt(h, 0, 3) != "MTM" || !IsPlainText(h.subspan(4, c.title.size())) || h[31] != 0)
      return Rejected();

    ScanBuffer& buf = run.buffer();
    std::int64_t len = kTrack * LE16(h, 24) + kHeader;
    const std::int64_t samples = h[30];
    for (std::int64_t i = 0; i < samples; ++i) {
      // Exact read: a module cut inside its sample records rejects the candidate.
      const Bytes rec = buf.ReadExact(kSampleRecord);
      if (!IsPlainText(rec.first(TextAt(rec, 0, 22).size()))) return Rejected();
      len += static_cast<std::int64_t>(LE32(rec, 22)) + kSampleRecord;
    }
    len += kSampleRecord * samples + kSequence + kPatternEntry * (h[26] + 1) + LE16(h, 28);
    c.size = len;
    return Found(c.e + len - 1);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 2; }
};

}  // namespace

const Recogniser& MtmRecogniser() {
  static const Mtm r;
  return r;
}

}  // namespace korvane
