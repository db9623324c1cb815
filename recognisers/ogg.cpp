// Ogg stream: pages that each begin with the capture pattern "OggS". The length is found by
// walking the pages of one logical stream, from the page that begins it (flag 2) to the page
// that ends it (flag 4), the next beginning of a stream, or anything that is not a page.
#include <algorithm>

#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::int64_t kPageHeader = 27;
constexpr std::uint8_t kBeginsStream = 2;
constexpr std::uint8_t kEndsStream = 4;

bool IsPage(Bytes page) { return BytesAre(page, 0, "OggS") && page[4] == 0; }

class Ogg final : public Recogniser {
 public:
  Ogg()
      : Recogniser({.passes = {HexSignature("4F676753")},
                    .header = kPageHeader,
                    .room = 28,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    ScanBuffer& buf = run.buffer();
    Bytes page = c.header;
    if (!IsPage(page)) return Rejected();  // an unknown structure version

    std::int64_t len = 0;
    c.size = 0;
    for (bool first = true;; first = false) {
      if (!IsPage(page)) break;
      // A page in the middle of a stream is reported with no length of its own; a second
      // beginning ends this stream where the next one starts.
      const bool begins = (page[5] & kBeginsStream) != 0;
      if (first ? !begins : begins) break;
      const std::uint8_t flags = page[5];
      const std::int64_t segments = page[26];
      // A segment table cut by the end of the data rejects this candidate (the read throws).
      const Bytes lacing = buf.ReadExact(segments);
      std::int64_t body = 0;
      for (std::uint8_t b : lacing) body += b;
      len += body + kPageHeader + segments;
      c.size = len;
      if ((flags & kEndsStream) != 0) break;
      // Clamped at the end, so the cursor only ever moves forward and the walk ends.
      buf.Seek(std::min(buf.position() + body, run.size()));
      run.HandlePendingMessages();
      if (buf.remaining() < kPageHeader) break;
      page = buf.ReadExact(kPageHeader);
    }
    return Found(c.e + len - 1);  // a size of 0 continues right after this match
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 3; }
};

}  // namespace

const Recogniser& OggRecogniser() {
  static const Ogg r;
  return r;
}

}  // namespace korvane
