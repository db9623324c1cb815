#include <gtest/gtest.h>

#include "engine/errors.h"
#include "userformats/editor.h"
#include "userformats/tests/support.h"

namespace korvane {
namespace {

using testing::CanonicalWav;
using testing::Filler;
using testing::FormatFields;
using testing::MakeFormat;
using testing::ScanUser;

std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::vector<std::uint8_t> B(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int x : v) out.push_back(static_cast<std::uint8_t>(x));
  return out;
}

TUserFormat WavExample() {
  FormatEditor editor;
  editor.LoadWavExample();
  return editor.FillRecord();
}

TEST(UserFormatScan, WavExampleInsideOtherData) {
  const auto wav = CanonicalWav(2000);
  auto r = ScanUser({WavExample()}, Cat({Filler(101), wav, Filler(777)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 101);
  EXPECT_EQ(r.finds[0].size, 2000);
  EXPECT_EQ(r.finds[0].typeText, "Windows Wave (WAV)");
  EXPECT_EQ(r.finds[0].extension, "UserFormat.wav");
  EXPECT_EQ(r.finds[0].title, "");
  EXPECT_TRUE(r.rejections.empty());

  // Cut off before its end: a false detection with the length it claims.
  r = ScanUser({WavExample()}, Cat({Filler(100), std::vector<std::uint8_t>(wav.begin(), wav.begin() + 1990)}));
  EXPECT_TRUE(r.finds.empty());
  ASSERT_EQ(r.rejections.size(), 1u);
  EXPECT_EQ(r.rejections[0].offset, 100);
  EXPECT_EQ(r.rejections[0].size, 2000);

  // Shorter than the example's minimum of 1024 bytes.
  r = ScanUser({WavExample()}, Cat({Filler(3), CanonicalWav(1000), Filler(10)}));
  EXPECT_TRUE(r.finds.empty());
  EXPECT_EQ(r.rejections.size(), 1u);
}

TEST(UserFormatScan, LengthFieldWidthsAndByteOrders) {
  const struct {
    std::uint8_t size, lowFirst, byOffset;
    std::int32_t expected;
  } cases[] = {
      {2, 0, 1, 258},       // 01 02 most significant first
      {2, 1, 1, 513},       // least significant first
      {1, 0, 1, 1},
      {4, 0, 1, 0x01020304},
      {4, 1, 1, 0x04030201},
      {3, 1, 1, 0x030201},  // any width, least significant first
      {6, 1, 1, 0x04030201},  // ... using the first four bytes at most
      {3, 0, 1, 10},        // a width the byte order knows nothing of
      {2, 2, 1, 10},        // a byte order the editor never writes
      {2, 0, 2, 10},        // neither length mode
  };
  for (const auto& c : cases) {
    FormatFields s;
    s.lengthByOffset = c.byOffset;
    s.lengthOffset = 2;
    s.lengthSize = c.size;
    s.lowByteFirst = c.lowFirst;
    auto data = Cat({Filler(5), B({'A', 'B', 1, 2, 3, 4, 0, 0}), Filler(1000)});
    if (c.expected > 0x1000) {
      // Long lengths must fit the data: compare with a false detection instead.
      const auto r = ScanUser({MakeFormat(s)}, data);
      ASSERT_EQ(r.rejections.size(), 1u);
      EXPECT_EQ(r.rejections[0].size, c.expected);
      continue;
    }
    const auto r = ScanUser({MakeFormat(s)}, data);
    ASSERT_EQ(r.finds.size(), 1u) << int(c.size) << "/" << int(c.lowFirst);
    EXPECT_EQ(r.finds[0].size, c.expected) << int(c.size) << "/" << int(c.lowFirst);
  }
}

TEST(UserFormatScan, ExtraBytesAndLimits) {
  FormatFields s;
  s.lengthByOffset = 1;
  s.lengthOffset = 2;
  s.lengthSize = 1;
  s.extraBytes = 6;
  const auto data = Cat({B({'A', 'B', 20}), Filler(100)});
  EXPECT_EQ(ScanUser({MakeFormat(s)}, data).finds.at(0).size, 26);
  s.minLength = 27;
  EXPECT_EQ(ScanUser({MakeFormat(s)}, data).rejections.at(0).size, 26);
  s.minLength = 26;
  s.maxLength = 25;
  EXPECT_TRUE(ScanUser({MakeFormat(s)}, data).finds.empty());
  s.maxLength = 26;
  EXPECT_EQ(ScanUser({MakeFormat(s)}, data).finds.size(), 1u);
  s.lengthSize = 0;  // a zero width reads nothing and gives 0
  s.minLength = s.maxLength = 0;
  EXPECT_EQ(ScanUser({MakeFormat(s)}, data).finds.at(0).size, 6);
}

TEST(UserFormatScan, ByteTestBoundsAreInclusive) {
  for (int b = 14; b <= 18; ++b) {
    FormatFields s;
    s.byteCheckOffset = 3;
    s.byteCheckLow = 15;
    s.byteCheckHigh = 17;
    const auto r = ScanUser({MakeFormat(s)}, Cat({B({'A', 'B', 0, b}), Filler(40)}));
    EXPECT_EQ(r.finds.size(), (b >= 15 && b <= 17) ? 1u : 0u) << b;
  }
}

TEST(UserFormatScan, Verifications) {
  FormatFields s;
  s.verify1Offset = 4;
  s.verify1 = "43F";  // three digits compare one byte, 43
  const auto data = Cat({B({'A', 'B', 0, 0, 0x43, 0x99}), Filler(40)});
  EXPECT_EQ(ScanUser({MakeFormat(s)}, data).finds.size(), 1u);
  s.verify2Offset = 5;
  s.verify2 = "98";
  EXPECT_EQ(ScanUser({MakeFormat(s)}, data).rejections.size(), 1u);
  // A text longer than its area claims more bytes than it stores: never a match.
  FormatFields longText;
  longText.verify1 = "4142" + std::string(32, '0');
  EXPECT_EQ(ScanUser({MakeFormat(longText)}, Cat({B({'A', 'B'}), std::vector<std::uint8_t>(60, 0)})).finds.size(), 0u);
}

TEST(UserFormatScan, EndSignatureLength) {
  FormatFields s;
  s.lengthByOffset = 0;
  s.endSignature = "5A5A";  // "ZZ"
  // The length runs to the first byte of the end signature, searched from off + 10 on.
  auto r = ScanUser({MakeFormat(s)}, Cat({Filler(7), B({'A', 'B', 'Z', 'Z'}), Filler(20), B({'Z', 'Z'}), Filler(5)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 7);
  EXPECT_EQ(r.finds[0].size, 7 + 4 + 20 + 1 - 7);
  // Not found: the length is -off, which the find replaces by the buffer size setting.
  r = ScanUser({MakeFormat(s)}, Cat({Filler(7), B({'A', 'B'}), Filler(30)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].size, 102400);
}

TEST(UserFormatScan, SearchSteps) {
  FormatFields s;  // every "AB" is a find of length 10
  // After a find at x the next one counts from x + 17; one at x + 10 is skipped.
  auto data = Filler(80);
  for (std::size_t at : {5u, 15u, 22u, 40u}) data[at] = 'A', data[at + 1] = 'B';
  auto r = ScanUser({MakeFormat(s)}, data);
  ASSERT_EQ(r.finds.size(), 3u);
  EXPECT_EQ(r.finds[0].offset, 5);
  EXPECT_EQ(r.finds[1].offset, 22);
  EXPECT_EQ(r.finds[2].offset, 40);

  // A signature in the last five bytes is never reported, not even as a rejection.
  data = Filler(20);
  data[15] = 'A';
  data[16] = 'B';
  r = ScanUser({MakeFormat(s)}, data);
  EXPECT_TRUE(r.finds.empty() && r.rejections.empty());
}

TEST(UserFormatScan, ReadsPastTheEndRejectOnlyTheirCandidate) {
  FormatFields s;
  s.verify1Offset = 30;
  s.verify1 = "43444546";
  auto data = Filler(100);
  data[0] = 'A', data[1] = 'B';
  data[30] = 'C', data[31] = 'D', data[32] = 'E', data[33] = 'F';
  data[80] = 'A', data[81] = 'B';  // its verification would read at 110
  auto r = ScanUser({MakeFormat(s)}, data);
  ASSERT_EQ(r.finds.size(), 1u);
  ASSERT_EQ(r.rejections.size(), 1u);
  EXPECT_EQ(r.rejections[0].offset, 80);

  // The read comes first: a text that is no hex rejects instead of ending the scan ...
  FormatFields bad;
  bad.verify1Offset = 200;
  bad.verify1 = "ZZZZ";
  EXPECT_EQ(ScanUser({MakeFormat(bad), MakeFormat(s)}, data).finds.size(), 1u);
  // ... and ends it when the read succeeds.
  bad.verify1Offset = 2;
  EXPECT_THROW(ScanUser({MakeFormat(bad)}, data), ConvertError);
}

TEST(UserFormatScan, NegativeStartOffsetCannotSendTheSearchBack) {
  // Every next search would start before its match; each match is examined once instead.
  FormatFields s;
  s.startOffset = -20;
  s.byteCheckOffset = 5;  // the byte 5 after the find's start must be 0
  auto data = Filler(200);
  for (std::size_t at : {40u, 60u, 90u}) data[at] = 'A', data[at + 1] = 'B';
  data[45] = 0;  // the match at 60 starts its find at 40
  const auto r = ScanUser({MakeFormat(s)}, data);
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 40);
  ASSERT_EQ(r.rejections.size(), 2u);
  EXPECT_EQ(r.rejections[0].offset, 20);
  EXPECT_EQ(r.rejections[1].offset, 70);
}

TEST(UserFormatScan, TicksAndDeletionDecideWhatRuns) {
  FormatFields a, b, c;
  a.name = "A"; a.signature = "4141"; a.extension = ".a";
  b.name = "B"; b.signature = "4242"; b.extension = ".b";
  c.name = "C"; c.signature = "4343"; c.extension = ".c";
  UserFormatManager manager("/nonexistent/Formats.ini");
  for (const auto& s : {a, b, c}) manager.AddFormat(MakeFormat(s));
  const auto data = Cat({B({'A', 'A'}), Filler(20), B({'B', 'B'}), Filler(20), B({'C', 'C'}), Filler(20)});
  EXPECT_EQ(ScanUser(manager, data).finds.size(), 3u);

  manager.SetTicked(0, false);  // Formats.ini cannot be written here; the tick still changes
  auto r = ScanUser(manager, data);
  ASSERT_EQ(r.finds.size(), 2u);
  EXPECT_EQ(r.finds[0].extension, "UserFormat.b");

  manager.SetTicked(0, true);
  EXPECT_FALSE(manager.Delete(1).empty());  // the erase fails: the row stays
  EXPECT_EQ(manager.rows().size(), 3u);
}

TEST(UserFormatScan, EmptyManagerWithExtensionRowsFindsNothing) {
  UserFormatManager manager("/nonexistent/Formats.ini");
  UserFormatStage stage(manager);
  EXPECT_FALSE(stage.HasFormats());
  manager.AddExtensionRow({});
  EXPECT_TRUE(stage.HasFormats());
  EXPECT_TRUE(ScanUser(manager, Filler(50)).finds.empty());
}

}  // namespace
}  // namespace korvane
