#include "userformats/recogniser.h"

#include <algorithm>

#include "engine/errors.h"
#include "engine/hex.h"
#include "engine/search.h"

namespace korvane {
namespace {

// The initial length of every candidate, kept when no length mode applies.
constexpr std::int32_t kInitialLength = 10;
// The search after a find resumes this many bytes (one-based) after its offset.
constexpr std::int64_t kStepAfterCandidate = 18;

std::int32_t Wrap32(std::int64_t v) { return Low32(v); }

// The length field's value; widths and byte orders the editor never writes leave it at 10.
std::int64_t LengthFieldValue(Bytes b, std::uint8_t lowByteFirst) {
  if (lowByteFirst == 1) {
    std::uint32_t v = 0;
    const std::size_t n = std::min<std::size_t>(b.size(), 4);
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(b[i]) << (8 * i);
    return static_cast<std::int64_t>(v);
  }
  if (lowByteFirst == 0) {
    switch (b.size()) {
      case 1: return b[0];
      case 2: return b[0] * 256 + b[1];
      case 4:
        return (static_cast<std::int64_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
      default: break;
    }
  }
  return kInitialLength;
}

// A verification string: (length byte div 2) bytes at off + at must equal the text's bytes.
// The read comes before the conversion, so a read past the end rejects before a text that is
// not hexadecimal can raise its error.
bool Verified(ScanBuffer& buf, std::int64_t off, std::int32_t at, const TUserFormat& f,
              TextField field) {
  const std::string text = f.Text(field);
  if (text.empty()) return true;
  buf.Seek(off + at);
  const Bytes got = buf.ReadExact(f.LengthByte(field) / 2);
  const std::vector<std::uint8_t> want = HexToBytes(text);
  return std::equal(got.begin(), got.end(), want.begin(), want.end());
}

}  // namespace

void ScanUserFormat(ScanEngine& engine, const TUserFormat& f) {
  SearchState& state = engine.state();
  const std::vector<std::uint8_t> sig = HexToBytes(f.SignatureHex());
  state.scanRunning = true;
  state.searchPos = static_cast<std::int64_t>(engine.options().startOffset) + 1;
  ScanBuffer buf = engine.buffer();  // own cursor over the same bytes
  const std::int64_t n = buf.size();
  const std::string type = f.TypeName();
  const std::string marker = std::string(kUserFormatMarker) + f.Extension();

  while (state.scanRunning) {
    engine.HandlePendingMessages();
    if (!state.scanRunning) break;
    const std::int32_t p = FindForward(sig, buf.data(), Low32(state.searchPos));
    // A signature in the last five bytes ends the search for this format.
    if (p == 0 || static_cast<std::int64_t>(p) + 4 >= n) break;
    const std::int64_t off = static_cast<std::int64_t>(p) - 1 + f.StartOffset();
    std::int32_t len = kInitialLength;

    bool accepted = false;
    try {
      accepted = [&] {
        if (f.LengthByOffset() == 1) {
          buf.Seek(off + f.LengthOffset());
          const std::int64_t value = LengthFieldValue(buf.ReadExact(f.LengthSize()), f.LowByteFirst());
          len = Wrap32(value + f.ExtraBytes());
          if (f.MinLength() > 0 && len < f.MinLength()) return false;
          if (f.MaxLength() > 0 && len > f.MaxLength()) return false;
        } else if (f.LengthByOffset() == 0) {
          const std::vector<std::uint8_t> end = HexToBytes(f.EndSignatureHex());
          const std::int32_t e = FindForward(end, buf.data(), Low32(f.StartOffset() + off + 10));
          len = Wrap32(static_cast<std::int64_t>(e) - off);
        }
        if (!Verified(buf, off, f.Verify1Offset(), f, TUserFormat::kVerify1Hex)) return false;
        if (!Verified(buf, off, f.Verify2Offset(), f, TUserFormat::kVerify2Hex)) return false;
        if (f.ByteCheckOffset() != 0) {
          buf.Seek(off + f.ByteCheckOffset());
          const std::uint8_t b = buf.ReadExact(1)[0];
          if (b > f.ByteCheckHigh() || b < f.ByteCheckLow()) return false;
        }
        return off + len <= n;
      }();
    } catch (const StreamReadError&) {
      accepted = false;  // a read past the end rejects this candidate only
    }

    std::int64_t next = 0;
    if (accepted) {
      engine.AddFind(off, type, "", marker, len, 0, 0, 0);
      next = off + kStepAfterCandidate;
    } else {
      engine.AddFalseDetection(off, type, "", marker, len);
      next = off + f.StartOffset() + kStepAfterCandidate;
    }
    // A next search at or before this match would find it again (a negative start offset
    // can point there) and never end: it starts right after the match instead.
    if (Low32(next) <= p) next = static_cast<std::int64_t>(p) + 1;
    state.searchPos = next;
  }
}

void UserFormatStage::Run(ScanEngine& engine) {
  // Rows are read by index each turn: a host command during the scan may untick or delete.
  for (std::size_t i = 0; i < manager_.rows().size(); ++i) {
    if (!manager_.rows()[i].ticked) continue;
    const TUserFormat format = manager_.rows()[i].format;
    ScanUserFormat(engine, format);
  }
}

}  // namespace korvane
