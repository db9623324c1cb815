// Farbrauch V2 module: starts with the little-endian value 96, 128 or 480 (one pass each) and
// carries one of a few known values at offset 18. It ends 76 bytes after the text "!DHAX_".
#include <algorithm>
#include <array>

#include "recognisers/recognisers.h"

namespace korvane {
namespace {

const std::vector<std::uint8_t> kEndMarker = HexSignature("21444841585F");

// The four bytes at offset 18 of the modules the player is known to handle.
constexpr std::array<std::array<std::uint8_t, 4>, 11> kKnownAt18 = {{
    {0x00, 0x04, 0x04, 0x08},
    {0x06, 0x06, 0x00, 0x00},
    {0x87, 0x72, 0x06, 0x00},
    {0x1E, 0x1E, 0x1E, 0x1E},
    {0xAF, 0x52, 0x08, 0x00},
    {0x00, 0x05, 0x00, 0x1B},
    {0xAD, 0xDE, 0x04, 0x00},
    {0xCA, 0xD9, 0x00, 0x00},
    {0x24, 0x1E, 0x00, 0x00},
    {0xE0, 0x93, 0x04, 0x00},
    {0x00, 0x54, 0x72, 0x24},
}};

// The tail that the end marker begins.
constexpr std::int64_t kTailSize = 76;

class V2m final : public Recogniser {
 public:
  V2m()
      : Recogniser({.passes = {HexSignature("60000000"), HexSignature("80000000"),
                               HexSignature("E0010000")},
                    .markers = {kEndMarker},
                    .header = 22,
                    .room = 23,
                    .oneRunningFlag = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    const Bytes h = c.header;
    const bool known = std::any_of(kKnownAt18.begin(), kKnownAt18.end(), [&](const auto& v) {
      return std::equal(v.begin(), v.end(), h.begin() + 18);
    });
    if (!known) return Ignored(c.m + 4);
    const std::int64_t x = run.FindMarker(kEndMarker, c.e);
    c.size = x < 0 ? 0 : x - c.e + kTailSize;
    return Found(c.m + 4);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.m + 4; }
};

}  // namespace

const Recogniser& V2mRecogniser() {
  static const V2m r;
  return r;
}

}  // namespace korvane
