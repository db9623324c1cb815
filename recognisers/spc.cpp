// SNES SPC700 sound file: the 33-byte text "SNES-SPC700 Sound File Data v0.30" opens the file.
// The length is not measured: a find covers the 66112 bytes of a full dump, or what remains.
#include "engine/bytes.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

const std::vector<std::uint8_t> kSignature =
    HexSignature("534E45532D53504337303020536F756E642046696C6520446174612076302E3330");

// Header, RAM, DSP registers and the extra RAM of a complete dump.
constexpr std::int64_t kDumpSize = 66112;

class Spc final : public Recogniser {
 public:
  // 66013 = 66112 - 100 + 1: a dump cut by more than 99 bytes is not looked at.
  Spc() : Recogniser({.passes = {kSignature}, .room = 66013, .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const std::int64_t n = std::min(run.size() - c.e, kDumpSize);
    const Bytes dump = run.buffer().ReadExact(n);
    c.size = n;
    c.title = TextAt(dump, 46, 32);  // the song title
    for (std::size_t i = 0; i < kSignature.size(); ++i)
      if (dump[i] != kSignature[i]) return Rejected();
    return Found(c.e + 17);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 17; }
};

}  // namespace

const Recogniser& SpcRecogniser() {
  static const Spc r;
  return r;
}

}  // namespace korvane
