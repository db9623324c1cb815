/*
 * Checks how the scan buffer clamps seeks and reads, hex text conversion in both directions, and
 * FindForward's one-based positions, the last against a naive search over random data.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/errors.h"
#include "engine/hex.h"
#include "engine/scan_buffer.h"
#include "engine/search.h"

namespace korvane {
namespace {

std::vector<std::uint8_t> B(std::initializer_list<int> v) {
  return std::vector<std::uint8_t>(v.begin(), v.end());
}

// Each case first seeks to start, so Current offsets count from it; the End cases expect size
// minus offset, so End 2 gives 3 and End -2 gives 7, clamped to 5.
TEST(ScanBuffer, SeeksClampAndTakeLow32Bits) {
  ScanBuffer buf = ScanBuffer::FromBytes(B({1, 2, 3, 4, 5}));
  struct Case {
    std::int64_t start, offset;
    ScanBuffer::Origin origin;
    std::int64_t expected;
  } cases[] = {
      {0, 3, ScanBuffer::Origin::Begin, 3},     {0, -2, ScanBuffer::Origin::Begin, 0},
      {0, 99, ScanBuffer::Origin::Begin, 5},    {3, -1, ScanBuffer::Origin::Current, 2},
      {3, -9, ScanBuffer::Origin::Current, 0},  {3, 9, ScanBuffer::Origin::Current, 5},
      {0, 2, ScanBuffer::Origin::End, 3},       {0, -2, ScanBuffer::Origin::End, 5},
      {0, (1LL << 32) + 2, ScanBuffer::Origin::Begin, 2},  // only the low 32 bits count
      {0, 0x80000000LL, ScanBuffer::Origin::Begin, 0},     // ... taken as signed
  };
  for (const Case& c : cases) {
    buf.Seek(c.start);
    buf.Seek(c.offset, c.origin);
    EXPECT_EQ(buf.position(), c.expected) << c.offset;
  }
}

TEST(ScanBuffer, PlainReadsShortenExactReadsFail) {
  ScanBuffer buf = ScanBuffer::FromBytes(B({1, 2, 3, 4, 5}));
  std::uint8_t out[8] = {};
  buf.Seek(3);
  // From position 3 only two of five bytes remain, so the plain read returns 2 and stops at the
  // end.
  EXPECT_EQ(buf.ReadPlain(out, 8), 2);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(buf.position(), 5);
  EXPECT_EQ(buf.ReadPlain(out, 8), 0);

  buf.Seek(2);
  Bytes got = buf.ReadExact(3);
  EXPECT_EQ(got[2], 5);
  buf.Seek(2);
  // Only three bytes remain after position 2, so asking for four throws StreamReadError instead of
  // shortening.
  EXPECT_THROW(buf.ReadExact(4), StreamReadError);
  EXPECT_EQ(buf.position(), 2);  // a failed read moves nothing
}

TEST(HexToBytes, PairsCaseAndErrors) {
  // A trailing odd digit is dropped, and lower-case digits are accepted.
  EXPECT_EQ(HexToBytes("4d5"), B({0x4D}));
  EXPECT_EQ(HexToBytes(""), B({}));
  EXPECT_EQ(HexToBytes("89504e47"), B({0x89, 0x50, 0x4E, 0x47}));
  try {
    HexToBytes("414G");
    FAIL() << "no error for a bad pair";
  } catch (const ConvertError& e) {
    // The error text quotes the bad pair "4G" with a '$' before it.
    EXPECT_STREQ(e.what(), "'$4G' is not a valid integer value");
  }
}

TEST(BytesToHex, SpacedAndJoined) {
  const auto b = B({0x0A, 0xFF});
  // Digits come out upper-case; true separates bytes with one space.
  EXPECT_EQ(BytesToHex(b, true), "0A FF");
  EXPECT_EQ(BytesToHex(b, false), "0AFF");
  EXPECT_EQ(BytesToHex({}, true), "");
}

TEST(FindForward, PositionsAreOneBased) {
  const auto data = B({0x00, 0x42, 0x4D});
  const auto bm = HexToBytes("424D");
  struct Case {
    std::int32_t start, expected;
  } cases[] = {{1, 2}, {0, 2}, {-7, 2}, {2, 2}, {3, 0}, {4, 0}, {1000, 0}};
  for (const Case& c : cases) EXPECT_EQ(FindForward(bm, data, c.start), c.expected) << c.start;

  EXPECT_EQ(FindForward(B({1, 2, 3, 4}), data, 1), 0);  // pattern longer than the data
  EXPECT_EQ(FindForward({}, data, 1), 0);
  EXPECT_EQ(FindForward(bm, {}, 1), 0);
  EXPECT_EQ(FindForward(B({0x4D}), data, 1), 3);  // a match ending at the last byte
}

// The fast search must agree with a naive one everywhere, including across its 16-byte
// blocks and near the end of the data.
TEST(FindForward, AgreesWithNaiveSearch) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> data(rng() % 200);
    // A three-value alphabet makes matches and near-matches dense, so candidate bits within blocks
    // and the tail loop both get exercised.
    for (auto& b : data) b = static_cast<std::uint8_t>(rng() % 3);
    std::vector<std::uint8_t> pat(1 + rng() % 5);
    for (auto& b : pat) b = static_cast<std::uint8_t>(rng() % 3);
    // Starts run one past the data size, so starts beyond the end are checked too.
    for (std::int32_t start = 0; start <= static_cast<std::int32_t>(data.size()) + 1; ++start) {
      std::int32_t naive = 0;
      // The reference scans every offset from the same zero-based start and gives the same
      // one-based answer, or 0 for none.
      for (std::size_t k = start < 1 ? 0 : start - 1; k + pat.size() <= data.size(); ++k)
        if (std::equal(pat.begin(), pat.end(), data.begin() + static_cast<std::ptrdiff_t>(k))) {
          naive = static_cast<std::int32_t>(k + 1);
          break;
        }
      ASSERT_EQ(FindForward(pat, data, start), naive);
    }
  }
}

}  // namespace
}  // namespace korvane
