// Impulse Tracker IT module: "IMPM" opens the file. Its size is where the sample data that
// starts last begins plus that sample's length field, found through the sample headers.
#include "engine/bytes.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::int64_t kHeader = 190;
constexpr std::int64_t kPointerTable = 192;  // the order list follows the fixed header here
constexpr std::int64_t kSampleHeader = 80;

class It final : public Recogniser {
 public:
  It()
      : Recogniser({.passes = {TextSignature("IMPM")},
                    .header = kHeader,
                    .room = kHeader + 1,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    c.title = TextAt(h, 4, 26);
    if (!BytesAre(h, 0, "IMPM") || !IsPlainText(h.subspan(4, c.title.size()))) return Rejected();

    ScanBuffer& buf = run.buffer();
    // The sample pointers follow the order list and the instrument pointers.
    std::int64_t p = kPointerTable + LE16(h, 32) + 4 * static_cast<std::int64_t>(LE16(h, 34));
    std::uint32_t maxPtr = 0, maxLen = 0;
    for (std::uint32_t i = 0, n = LE16(h, 36); i < n; ++i) {
      buf.Seek(c.e + p);
      if (buf.remaining() < 4) return Rejected();
      buf.Seek(c.e + LE32(buf.ReadExact(4), 0));
      if (buf.remaining() < kSampleHeader) return Rejected();
      const Bytes sample = buf.ReadExact(kSampleHeader);
      if (LE32(sample, 72) > maxPtr) {
        maxPtr = LE32(sample, 72);
        maxLen = LE32(sample, 48);
      }
      p += 4;
    }
    c.size = static_cast<std::int64_t>(maxPtr) + maxLen;
    return Found(c.e + 3);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 3; }
};

}  // namespace

const Recogniser& ItRecogniser() {
  static const It r;
  return r;
}

}  // namespace korvane
