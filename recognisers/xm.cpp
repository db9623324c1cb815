// FastTracker XM module: the text "Extended Module: " opens the file. The length adds the
// header size to the pattern, instrument and sample sizes of the tables behind it, and is
// capped at the end of the data.
#include "engine/bytes.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::int64_t kHeader = 336;          // fixed header with the 256-entry order table
constexpr std::int64_t kPatternRecord = 9;     // header length, packing, rows, packed size
constexpr std::int64_t kInstrumentHead = 29;   // size, name, type, sample count
constexpr std::int64_t kInstrumentRest = 214;  // sample header size, maps and envelopes
constexpr std::int64_t kSampleHeader = 40;

class Xm final : public Recogniser {
 public:
  Xm()
      : Recogniser({.passes = {TextSignature("Extended Module: ")},
                    .header = kHeader,
                    .room = kHeader + 1,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    c.title = TextAt(h, 17, 20);
    if (!BytesAre(h, 0, "Extended Module: ") || h[37] != 0x1A) return Rejected();
    // Trackers write their name at 38; control bytes there mean a chance match.
    if (!IsPlainText(h.subspan(38, TextAt(h, 38, 20).size()))) return Rejected();

    c.size = Walk(run, c.e, h);
    return Found(c.e + 17);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 17; }

 private:
  // Every field is unsigned, so len only grows: once it passes the end of the data the
  // result is the cap whatever the rest of the walk adds, and the walk stops there. A step
  // that moves neither len nor the cursor would repeat itself unchanged, so it ends its loop.
  static std::int64_t Walk(ScanRun& run, std::int64_t e, Bytes h) {
    ScanBuffer& buf = run.buffer();
    const std::int64_t cap = run.size() - e;
    std::int64_t len = static_cast<std::int64_t>(LE32(h, 60)) + 60;
    auto capped = [&] { return len > cap; };
    auto seekLen = [&] { buf.Seek(e + len); };

    if (capped()) return cap;
    for (std::uint32_t i = 0, n = LE16(h, 70); i < n; ++i) {
      const std::int64_t before = len, at = buf.position();
      if (buf.remaining() < kPatternRecord) break;
      const Bytes rec = buf.ReadExact(kPatternRecord);
      len += static_cast<std::int64_t>(LE32(rec, 0)) + LE16(rec, 7);
      if (capped()) return cap;
      seekLen();
      if (len == before && buf.position() == at) break;
    }

    for (std::uint32_t i = 0, n = LE16(h, 72); i < n; ++i) {
      const std::int64_t before = len, at = buf.position();
      if (buf.remaining() < kInstrumentHead) break;
      const Bytes rec = buf.ReadExact(kInstrumentHead);
      len += LE32(rec, 0);
      if (capped()) return cap;
      const std::uint32_t samples = LE16(rec, 27);
      if (samples > 0) {
        if (buf.remaining() < kInstrumentRest) break;
        const std::int64_t sampleHeaderSize = LE32(buf.ReadExact(kInstrumentRest), 0);
        seekLen();
        for (std::uint32_t s = 0; s < samples; ++s) {
          const std::int64_t sampleStart = len;
          len += sampleHeaderSize;
          if (capped()) return cap;
          if (buf.remaining() < kSampleHeader) break;
          len += LE32(buf.ReadExact(kSampleHeader), 0);
          if (capped()) return cap;
          seekLen();
          if (len == sampleStart) break;
        }
      }
      seekLen();
      if (len == before && buf.position() == at) break;
    }
    return len;
  }
};

}  // namespace

const Recogniser& XmRecogniser() {
  static const Xm r;
  return r;
}

}  // namespace korvane
