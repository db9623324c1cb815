// ZIP archive: found by a local file header "PK\3\4". The length is walked through the local
// entries and the central directory to the end record, plus a constant 456 bytes.
#include "engine/bytes.h"
#include "recognisers/recognisers.h"

namespace korvane {
namespace {

constexpr std::string_view kLocal = "PK\x03\x04";
constexpr std::string_view kCentral = "PK\x01\x02";
constexpr std::string_view kEnd = "PK\x05\x06";

constexpr std::int64_t kLocalHeader = 30;
constexpr std::int64_t kCentralHeader = 46;
constexpr std::int64_t kEndRecord = 22;
// Bytes after the end record's signature up to which the end record is counted: the 18 of
// the record itself and 8 more.
constexpr std::int64_t kEndRoom = 26;
// Added to every archive's length.
constexpr std::int64_t kSlack = 456;

class Zip final : public Recogniser {
 public:
  Zip()
      : Recogniser({.passes = {HexSignature("504B0304")},
                    .header = kLocalHeader,
                    .room = 31,
                    .listsRejections = true}) {}

  Verdict Examine(ScanRun& run, Candidate& c) const override {
    ScanBuffer& buf = run.buffer();
    c.title.clear();
    Bytes local = c.header;
    std::int64_t len = 0;
    c.size = len;
    if (!BytesAre(local, 0, kLocal) || CompressedSize(local) > run.size() ||
        CompressedSize(local) > Signed32(LE32(local, 22)))
      return Rejected();

    // Local entries, each header followed by its name, extra field and data.
    for (;;) {
      const std::int64_t k = CompressedSize(local);
      // A negative size is the only step that could move the walk backwards.
      if (k < 0) return Rejected();
      len += LE16(local, 26) + kLocalHeader + LE16(local, 28) + k;
      c.size = len;
      if (buf.remaining() < kLocalHeader) break;
      if (!SeekForward(run, c.e + len)) return Rejected();
      const Bytes sig = buf.ReadExact(4);
      buf.Seek(-4, ScanBuffer::Origin::Current);
      if (BytesAre(sig, 0, kCentral)) break;
      if (!BytesAre(sig, 0, kLocal)) return Rejected();
      local = buf.ReadExact(kLocalHeader);
    }

    // Central directory, up to the end record.
    for (;;) {
      const Bytes sig = buf.ReadExact(4);
      if (BytesAre(sig, 0, kEnd)) break;
      if (!BytesAre(sig, 0, kCentral)) return Rejected();
      buf.Seek(-4, ScanBuffer::Origin::Current);
      const Bytes h = buf.ReadExact(kCentralHeader);
      len += LE16(h, 28) + kCentralHeader + LE16(h, 30) + LE16(h, 32);
      c.size = len;
      if (!SeekForward(run, c.e + len)) return Rejected();
    }

    // The end record counts only when little or nothing follows it.
    if (buf.remaining() <= kEndRoom) {
      buf.Seek(-4, ScanBuffer::Origin::Current);
      const Bytes end = buf.ReadExact(kEndRecord);
      len += kEndRecord + LE16(end, 20);
    }
    c.size = len + kSlack;
    return Found(c.e + c.size - 1);
  }
  std::int64_t NextAfterRejection(const Candidate& c) const override { return c.e + 9; }

 private:
  static std::int64_t CompressedSize(Bytes header) { return Signed32(LE32(header, 18)); }

  // A position past the end of the data could only be reached by wrapping around the 32-bit
  // positions, back into data already walked; such a walk fails like a read past the end.
  static bool SeekForward(ScanRun& run, std::int64_t to) {
    if (to > run.size()) return false;
    run.buffer().Seek(to);
    return true;
  }
};

}  // namespace

const Recogniser& ZipRecogniser() {
  static const Zip r;
  return r;
}

}  // namespace korvane
