// TrueType font: found by the tag "OS/2", taken to be the first entry of the table directory,
// so the font starts 12 bytes before it. The title is the family name from the naming table;
// the length is estimated from where that name was read.
#include <algorithm>
#include <array>
#include <cctype>

#include "engine/bytes.h"
#include "engine/text.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

// Beyond this many name records the naming table is not searched for a family name.
constexpr std::uint16_t kMaxNameRecords = 100;
// Family names are read up to this many bytes.
constexpr std::size_t kMaxNameLength = 1025;
constexpr std::uint16_t kFamilyNameId = 1;

// A plain read into a fresh zeroed buffer: what a short read cannot deliver stays zero.
template <std::size_t N>
std::array<std::uint8_t, N> ReadZeroed(ScanBuffer& buf, std::size_t n = N) {
  std::array<std::uint8_t, N> out{};
  buf.ReadPlain(out.data(), static_cast<std::int64_t>(std::min(n, N)));
  return out;
}

bool IsNameTag(std::string tag) {
  for (char& ch : tag) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return tag == "name";
}

class Ttf final : public Recogniser {
 public:
  Ttf() : Recogniser({.passes = {TextSignature("OS/2")}, .back = 12, .header = 16, .room = 17}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    ScanBuffer& buf = run.buffer();
    const std::int64_t f = c.e;
    buf.Seek(f);
    const auto offsetTable = ReadZeroed<12>(buf);
    const Bytes table(offsetTable);
    // Entry selector 3 and a range shift below 256: a directory of 8 to 15 tables.
    const std::int64_t version = BE16(table, 0) * 10 + BE16(table, 2);
    if (table[8] != 0x00 || table[9] != 0x03 || table[10] != 0x00 || version != 10)
      return Ignored(c.m + 2);

    // The directory follows the offset table; its "name" record locates the naming table.
    std::int64_t nameOffset = -1;
    for (std::uint32_t i = 0, n = BE16(table, 4); i < n; ++i) {
      const auto record = ReadZeroed<16>(buf);
      const Bytes r(record);
      c.title = TextAt(r, 0, 4);
      if (IsNameTag(c.title)) {
        nameOffset = BE32(r, 8);
        break;
      }
    }
    if (nameOffset < 0) return Ignored(c.m + 1);

    buf.Seek(f + nameOffset);
    const auto nameHeader = ReadZeroed<6>(buf);
    const std::uint16_t count = BE16(nameHeader, 2);
    const std::uint16_t storage = BE16(nameHeader, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (count > kMaxNameRecords) {
        c.size = run.DefaultRipSize();  // the title stays the naming table's tag
        return Found(c.m + 2);
      }
      const auto record = ReadZeroed<12>(buf);
      if (BE16(record, 6) != kFamilyNameId) continue;
      const std::uint16_t length = BE16(record, 8);
      const std::uint16_t stringOffset = BE16(record, 10);
      const std::int64_t next = buf.position();
      buf.Seek(f + nameOffset + storage + stringOffset);
      const auto name = ReadZeroed<kMaxNameLength>(buf, length);
      // UTF-16 names (Windows platform) begin with a zero byte and give no title.
      std::string title = TextAt(name, 0, name.size());
      if (!title.empty()) {
        c.title = std::move(title);
        c.size = (buf.position() + 100 - f) * 1024;
        c.version = static_cast<std::int32_t>(version);
        return Found(c.m + 2);
      }
      buf.Seek(next);
    }
    return Ignored(c.m + 1);
  }
  // Only the first exact read can fail, and the room rule keeps it inside the data.
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.m + 2; }
};

}  // namespace

const Recogniser& TtfRecogniser() {
  static const Ttf r;
  return r;
}

}  // namespace korvane
