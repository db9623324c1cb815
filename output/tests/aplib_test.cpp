#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "output/unpack.h"

namespace korvane {
namespace {

using ByteVec = std::vector<std::uint8_t>;

// A test-only aPLib encoder. A tag byte's place is reserved when its first bit is written,
// which is exactly when the decoder fetches it.
class AplibWriter {
 public:
  explicit AplibWriter(std::uint8_t first) { out_.push_back(first); }

  void Literal(std::uint8_t b) {
    Bit(0);
    out_.push_back(b);
    lastWasMatch_ = false;
  }
  void Match(std::uint32_t offset, std::uint32_t length) {
    std::uint32_t coded = length;
    if (offset >= 32000) --coded;
    if (offset >= 1280) --coded;
    if (offset < 128) coded -= 2;
    Bit(1);
    Bit(0);
    Gamma((offset >> 8) + (lastWasMatch_ ? 2 : 3));
    out_.push_back(static_cast<std::uint8_t>(offset));
    Gamma(coded);
    lastWasMatch_ = true;
  }
  void Repeat(std::uint32_t length) {
    Bit(1);
    Bit(0);
    Gamma(2);
    Gamma(length);
    lastWasMatch_ = true;
  }
  void Short(std::uint32_t offset, std::uint32_t length) {
    Bit(1);
    Bit(1);
    Bit(0);
    out_.push_back(static_cast<std::uint8_t>((offset << 1) | (length - 2)));
    lastWasMatch_ = true;
  }
  void Tiny(std::uint32_t o) {
    Bit(1);
    Bit(1);
    Bit(1);
    for (int i = 3; i >= 0; --i) Bit((o >> i) & 1);
    lastWasMatch_ = false;
  }
  void Gamma(std::uint32_t v) {
    int top = 31;
    while (!((v >> top) & 1)) --top;
    for (int i = top - 1; i >= 0; --i) {
      Bit((v >> i) & 1);
      Bit(i > 0 ? 1 : 0);
    }
  }
  ByteVec End() {
    Short(0, 2);
    return out_;
  }
  bool lastWasMatch() const { return lastWasMatch_; }
  void Byte(std::uint8_t b) { out_.push_back(b); }
  void Bit(std::uint32_t b) {
    if (bits_ == 0) {
      tagAt_ = out_.size();
      out_.push_back(0);
      bits_ = 8;
    }
    --bits_;
    if (b) out_[tagAt_] |= static_cast<std::uint8_t>(1u << bits_);
  }

 private:
  ByteVec out_;
  std::size_t tagAt_ = 0;
  int bits_ = 0;
  bool lastWasMatch_ = false;
};

// Greedy compression that uses every code kind, so a round trip exercises the whole decoder.
// Candidates come from chains of earlier positions with the same three bytes, plus the 15
// nearest offsets.
ByteVec Compress(const ByteVec& in) {
  AplibWriter w(in[0]);
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> chains;
  auto key = [&](std::size_t p) {
    return static_cast<std::uint32_t>(in[p] | (in[p + 1] << 8) | (in[p + 2] << 16));
  };
  std::size_t hashed = 0;
  std::size_t pos = 1;
  std::uint32_t r0 = 0;
  while (pos < in.size()) {
    for (; hashed < pos && hashed + 2 < in.size(); ++hashed) chains[key(hashed)].push_back(hashed);
    std::vector<std::size_t> offsets;
    for (std::size_t off = 1; off <= std::min<std::size_t>(pos, 15); ++off) offsets.push_back(off);
    if (pos + 2 < in.size()) {
      const auto& chain = chains[key(pos)];
      for (std::size_t i = chain.size(); i-- > 0 && chain.size() - i <= 16;)
        offsets.push_back(pos - chain[i]);
    }
    std::uint32_t bestLen = 0, bestOff = 0;
    for (std::size_t off : offsets) {
      std::uint32_t len = 0;
      while (pos + len < in.size() && in[pos + len] == in[pos + len - off] && len < 300) ++len;
      if (len > bestLen) bestLen = len, bestOff = static_cast<std::uint32_t>(off);
    }
    const std::uint32_t minNormal = bestOff < 128 || bestOff >= 32000 ? 4 : bestOff >= 1280 ? 3 : 2;
    if (bestLen >= 2 && !w.lastWasMatch() && bestOff == r0) {
      w.Repeat(bestLen);
    } else if (bestLen >= minNormal) {
      w.Match(bestOff, bestLen);
      r0 = bestOff;
    } else if (bestLen >= 2 && bestOff < 128) {
      bestLen = std::min<std::uint32_t>(bestLen, 3);
      w.Short(bestOff, bestLen);
      r0 = bestOff;
    } else {
      bestLen = 1;
      if (in[pos] == 0) {
        w.Tiny(0);
      } else if (bestOff > 0 && bestOff < 16) {
        w.Tiny(bestOff);
      } else {
        w.Literal(in[pos]);
      }
    }
    pos += bestLen;
  }
  return w.End();
}

std::uint32_t Crc(const ByteVec& b) {
  return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

void Put32(ByteVec& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

ByteVec WithHeader(const ByteVec& packed, const ByteVec& original) {
  ByteVec f = {'A', 'P', '3', '2'};
  Put32(f, 24);
  Put32(f, static_cast<std::uint32_t>(packed.size()));
  Put32(f, Crc(packed));
  Put32(f, static_cast<std::uint32_t>(original.size()));
  Put32(f, Crc(original));
  f.insert(f.end(), packed.begin(), packed.end());
  return f;
}

std::int64_t Depack(const ByteVec& packed, ByteVec& out) {
  return AplibDepack(packed.data(), packed.size(), out.data(), out.size());
}

ByteVec Sample(std::size_t n) {
  std::mt19937 rng(7);
  ByteVec b;
  const std::string words[] = {"alpha ", "beta ", "gamma ", std::string(3, '\0'), "delta-delta "};
  while (b.size() < n) {
    const auto& w = words[rng() % 5];
    b.insert(b.end(), w.begin(), w.end());
    if (rng() % 7 == 0) b.push_back(static_cast<std::uint8_t>(rng()));
  }
  b.resize(n);
  // A long-distance repeat for the larger offset classes.
  if (n > 40000) std::copy(b.begin(), b.begin() + 200, b.end() - 300);
  return b;
}

TEST(Aplib, RoundTripsThroughEveryCodeKind) {
  for (std::size_t n : {1u, 2u, 17u, 300u, 5000u, 45000u}) {
    SCOPED_TRACE(n);
    const ByteVec original = Sample(n);
    const ByteVec file = WithHeader(Compress(original), original);
    EXPECT_EQ(AplibOriginalSize(file), static_cast<std::int64_t>(n));
    ByteVec out(n);
    ASSERT_EQ(AplibSafeDepack(file.data(), file.size(), out.data(), out.size()),
              static_cast<std::int64_t>(n));
    EXPECT_EQ(out, original);
    const auto bytes = AplibUnpackBytes(file);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, original);
  }
}

TEST(Aplib, HandBuiltStreams) {
  // One literal, a tag whose first bits are 1 1 0, and a zero byte: exactly one byte.
  ByteVec out(8);
  EXPECT_EQ(Depack({0x41, 0xC0, 0x00}, out), 1);
  EXPECT_EQ(out[0], 0x41);

  // Eight literals use up the first tag byte; the next tag byte is read only when the ninth
  // code needs it, after the eighth literal.
  AplibWriter w('a');
  for (char c : std::string("bcdefghi")) w.Literal(static_cast<std::uint8_t>(c));
  const ByteVec packed = w.End();
  ASSERT_EQ(packed[1], 0x00);
  ASSERT_EQ(packed[10], 0xC0);  // the second tag byte stands after literal 'i'
  ByteVec text(9);
  EXPECT_EQ(Depack(packed, text), 9);
  EXPECT_EQ(std::string(text.begin(), text.end()), "abcdefghi");

  // Copies overlap the bytes they produce: "ab" and 3 bytes from 2 back give "ababa".
  AplibWriter m('a');
  m.Literal('b');
  m.Short(2, 3);
  ByteVec mout(16);
  ASSERT_EQ(Depack(m.End(), mout), 5);
  EXPECT_EQ(std::string(mout.begin(), mout.begin() + 5), "ababa");
}

TEST(Aplib, DamagedDataFail) {
  const ByteVec original = Sample(3000);
  const ByteVec packed = Compress(original);
  const ByteVec file = WithHeader(packed, original);
  ByteVec out(original.size());

  ByteVec flipped = file;
  flipped[30] ^= 0x10;  // the packed CRC no longer holds
  EXPECT_EQ(AplibSafeDepack(flipped.data(), flipped.size(), out.data(), out.size()), -1);
  EXPECT_FALSE(AplibUnpackBytes(flipped).has_value());

  EXPECT_EQ(AplibSafeDepack(file.data(), file.size(), out.data(), out.size() - 1), -1);
  EXPECT_EQ(AplibSafeDepack(file.data(), file.size() - 1, out.data(), out.size()), -1);
  EXPECT_EQ(AplibSafeDepack(nullptr, file.size(), out.data(), out.size()), -1);

  ByteVec badHeader = file;
  badHeader[4] = 23;  // header size below 24
  EXPECT_EQ(AplibOriginalSize(badHeader), -1);
  EXPECT_EQ(AplibSafeDepack(badHeader.data(), badHeader.size(), out.data(), out.size()), -1);
  EXPECT_EQ(AplibOriginalSize(ByteVec(file.begin(), file.begin() + 23)), -1);

  ByteVec wrongOriginal = original;
  wrongOriginal[5] ^= 1;  // the unpacked CRC no longer holds
  const ByteVec f2 = WithHeader(packed, wrongOriginal);
  EXPECT_EQ(AplibSafeDepack(f2.data(), f2.size(), out.data(), out.size()), -1);

  // Every truncation of the packed data fails cleanly (never reads past the input).
  for (std::size_t cut = 0; cut < packed.size(); ++cut) {
    ByteVec part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
    ByteVec o(original.size());
    EXPECT_EQ(Depack(part, o), -1) << cut;
  }
  // Too small an output area fails instead of writing past it.
  ByteVec small(original.size() / 2);
  EXPECT_EQ(Depack(packed, small), -1);
}

TEST(Aplib, HostileCodes) {
  ByteVec out(64);
  // A repeat match before any match.
  AplibWriter r('x');
  r.Repeat(4);
  EXPECT_EQ(Depack(r.End(), out), -1);
  // A match reaching before the start of the output.
  AplibWriter m('x');
  m.Short(5, 2);
  EXPECT_EQ(Depack(m.End(), out), -1);
  AplibWriter t('x');
  t.Tiny(3);
  EXPECT_EQ(Depack(t.End(), out), -1);
  // A normal match of offset 0 refers to no produced byte.
  AplibWriter z('x');
  z.Literal('y');
  z.Bit(1);
  z.Bit(0);
  z.Gamma(3);
  z.Byte(0);  // the offset's low byte
  z.Gamma(2);
  EXPECT_EQ(Depack(z.End(), out), -1);
  // The high part of an offset of 2^24 or more.
  AplibWriter h('x');
  h.Bit(1);
  h.Bit(0);
  h.Gamma((1u << 24) + 3);
  EXPECT_EQ(Depack(h.End(), out), -1);
  // A gamma number that overflows 32 bits: 33 continuation pairs.
  AplibWriter g('x');
  g.Bit(1);
  g.Bit(0);
  for (int i = 0; i < 33; ++i) {
    g.Bit(1);
    g.Bit(1);
  }
  EXPECT_EQ(Depack(g.End(), out), -1);
  // A huge length from a tiny input fails at the output's capacity.
  AplibWriter big('x');
  big.Literal('y');
  big.Short(1, 2);
  big.Literal('z');
  big.Match(1, 0x7FFFFFFF);
  EXPECT_EQ(Depack(big.End(), out), -1);
  // No input, no output area.
  EXPECT_EQ(AplibDepack(out.data(), 0, out.data(), out.size()), -1);
  EXPECT_EQ(AplibDepack(out.data(), 3, out.data(), 0), -1);
}

}  // namespace
}  // namespace korvane
