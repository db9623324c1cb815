// ProTracker MOD module: a four-letter tag naming the channel count stands at offset 1080,
// after the title, 31 sample records and the order table. The length adds the sample data
// and one 64-row pattern per song position to those 1084 bytes.
#include "engine/bytes.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::int64_t kTagAt = 1080;
constexpr std::int64_t kTitle = 20;
constexpr int kSamples = 31;
constexpr std::int64_t kSampleRecord = 30;
constexpr std::int64_t kSongRecord = 134;         // song length, restart, 128 orders, tag
constexpr std::int64_t kPatternPerChannel = 256;  // 64 rows of 4-byte notes

// MODType: one signature pass per tag, in the order the passes run.
struct ModType {
  const char* tag;
  std::int64_t channels;
};
constexpr ModType kModTypes[] = {{"M.K.", 4}, {"2CHN", 2},  {"4CHN", 4},
                                 {"8CHN", 8}, {"12CH", 12}, {"16CH", 16}};

std::vector<std::vector<std::uint8_t>> ModPasses() {
  std::vector<std::vector<std::uint8_t>> passes;
  for (const ModType& t : kModTypes) passes.push_back(TextSignature(t.tag));
  return passes;
}

class Mod final : public Recogniser {
 public:
  Mod()
      : Recogniser({.passes = ModPasses(),
                    .back = kTagAt,
                    .header = 0,
                    .room = 21,
                    .minMatch = kTagAt,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    // The room rule keeps every read below inside the data: they end at the tag's end.
    ScanBuffer& buf = run.buffer();
    c.title = TextAt(buf.ReadExact(kTitle), 0, kTitle);
    c.size = kTitle;
    for (int i = 0; i < kSamples; ++i) {
      const Bytes rec = buf.ReadExact(kSampleRecord);
      // Finetune is a 4-bit value; anything above means this is no sample table.
      if ((rec[24] & 0xF0) != 0) return Rejected();
      c.size += 2 * static_cast<std::int64_t>(BE16(rec, 22)) + kSampleRecord;
    }
    const ModType& type = kModTypes[c.pass];
    const Bytes song = buf.ReadExact(kSongRecord);
    // The song length stands in for the pattern count.
    c.size += kPatternPerChannel * song[0] * type.channels + kSongRecord;
    if (TextAt(song, 130, 4) != type.tag) return Rejected();
    return Found(c.e + c.size - 1);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + kTagAt + 1; }
};

}  // namespace

const Recogniser& ModRecogniser() {
  static const Mod r;
  return r;
}

}  // namespace korvane
