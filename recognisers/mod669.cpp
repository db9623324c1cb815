// 669 module: the two letters "if" open the file, so the header checks weed out text. The
// length adds the sample data, the sample records and the 1536-byte patterns to the header
// (which is counted twice).
#include "engine/bytes.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::int64_t kHeader = 497;  // signature, message, counts, orders, tempos, breaks
constexpr std::int64_t kSampleRecord = 25;
constexpr std::int64_t kPattern = 1536;  // 64 rows of 8 channels of 3-byte notes
constexpr int kMaxSamples = 64;
constexpr int kMaxPatterns = 128;

class Mod669 final : public Recogniser {
 public:
  Mod669()
      : Recogniser({.passes = {TextSignature("if")}, .header = kHeader, .room = kHeader + 1}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    const std::int64_t dataSize = run.size();
    const int samples = h[110], patterns = h[111];
    if (TextAt(h, 0, 2) != "if" || c.e + kHeader > dataSize || samples < 1 ||
        samples > kMaxSamples || patterns < 1 || patterns > kMaxPatterns ||
        !IsPlainText(h.subspan(2, TextAt(h, 2, 108).size())))
      return Rejected();

    ScanBuffer& buf = run.buffer();
    std::int64_t len = kHeader;
    for (int i = 0; i < samples; ++i) {
      if (buf.remaining() < kSampleRecord) return Rejected();
      const Bytes rec = buf.ReadExact(kSampleRecord);
      const std::uint32_t length = LE32(rec, 13);
      len += length;
      // Lengths and loop starts beyond the data, or a control byte in the sample's file
      // name, mean this is no sample table.
      if (length > dataSize || LE32(rec, 17) > dataSize ||
          !IsPlainText(rec.first(TextAt(rec, 0, 13).size())))
        return Rejected();
    }
    len += kSampleRecord * samples + kHeader + kPattern * patterns;
    c.size = len;
    return Found(c.e + 5);
  }
  // Rejections are never listed.
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 6; }
};

}  // namespace

const Recogniser& Mod669Recogniser() {
  static const Mod669 r;
  return r;
}

}  // namespace korvane
