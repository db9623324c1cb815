// Future Composer 1.4 module: "FC14" opens the file. The header's offset table ends with the
// offset of the wave tables at 36; the module is taken to run 1344 bytes past that offset.
#include "engine/bytes.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::int64_t kWaveTail = 1344;

class Fc14 final : public Recogniser {
 public:
  Fc14()
      : Recogniser({.passes = {TextSignature("FC14")},
                    .header = 40,
                    .room = 41,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun&, Candidate& c) const override {
    const Bytes h = c.header;
    c.title.clear();
    const std::uint32_t last = BE32(h, 36);
    // The tables lie in order: each earlier offset must stand before the last one. The
    // differences are taken as signed 32-bit numbers.
    auto before = [&](std::size_t at) { return Signed32(last - BE32(h, at)) > 0; };
    if (!BytesAre(h, 0, "FC14") || !before(8) || !before(16) || !before(24) || !before(32))
      return Rejected();
    c.size = static_cast<std::int64_t>(last) + kWaveTail;
    return Found(c.e + 9);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 9; }
};

}  // namespace

const Recogniser& Fc14Recogniser() {
  static const Fc14 r;
  return r;
}

}  // namespace korvane
