// Scream Tracker S3M module: "SCRM" stands at offset 44 of the header. The length adds the
// header and its tables to every instrument record with its sample and every packed pattern,
// found through the paragraph pointers of the tables.
#include "engine/bytes.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::int64_t kMarkAt = 44;
constexpr std::int64_t kHeader = 96;
constexpr std::int64_t kInstrument = 80;
constexpr std::int64_t kParagraph = 16;  // pointers count 16-byte paragraphs

std::int64_t ToParagraph(std::int64_t n) {
  return (n + kParagraph - 1) / kParagraph * kParagraph;
}

class S3m final : public Recogniser {
 public:
  S3m()
      : Recogniser({.passes = {TextSignature("SCRM")},
                    .back = kMarkAt,
                    .header = kHeader,
                    .room = kHeader + 1,
                    .minMatch = kMarkAt - 3,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    c.title = TextAt(h, 0, 27);
    // The name's terminator, the end-of-file byte and the module type 16 (S3M) follow the name.
    if (TextAt(h, kMarkAt, 4) != "SCRM" || h[27] != 0 || h[28] != 0x1A || h[29] != 0x10)
      return Rejected();

    ScanBuffer& buf = run.buffer();
    const std::int64_t e = c.e;
    const std::int64_t ord = LE16(h, 32), ins = LE16(h, 34), pat = LE16(h, 36);
    // The walk's reads are exact: a module cut short rejects the candidate.
    std::int64_t len = kHeader + ord + 2 * ins + 2 * pat;
    std::int64_t p = kHeader + ord;
    for (std::int64_t i = 0; i < ins; ++i) {
      buf.Seek(e + p);
      const std::int64_t w = LE16(buf.ReadExact(2), 0);
      buf.Seek(e + kParagraph * w);
      const Bytes rec = buf.ReadExact(kInstrument);
      // Types 2 and up are AdLib instruments: no sample data.
      if (rec[0] >= 2)
        len += kInstrument;
      else
        len += ToParagraph(LE32(rec, 16)) + kInstrument;
      p += 2;
    }
    p = kHeader + ord + 2 * ins;
    for (std::int64_t i = 0; i < pat; ++i) {
      buf.Seek(e + p);
      const std::int64_t w = LE16(buf.ReadExact(2), 0);
      if (w > 0) {  // pointer 0 marks an empty pattern
        buf.Seek(e + kParagraph * w);
        len += ToParagraph(LE16(buf.ReadExact(2), 0)) + 2;
      }
      p += 2;
    }
    c.size = len;
    return Found(e + len - 1);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 45; }
};

}  // namespace

const Recogniser& S3mRecogniser() {
  static const S3m r;
  return r;
}

}  // namespace korvane
