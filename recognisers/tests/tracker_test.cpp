#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/text.h"
#include "recognisers/tests/support.h"

namespace korvane::testing {
namespace {

constexpr int kXm = 0, kMo3 = 6, kIt = 9, kMod = 18, kS3m = 19, kMtm = 20, kUmx = 21, k669 = 23,
              kFc14 = 27;

std::vector<std::uint8_t> Text(std::string_view s, std::size_t width) {
  std::vector<std::uint8_t> out(s.begin(), s.end());
  out.resize(width, 0);
  return out;
}

// ---- XM ----------------------------------------------------------------------------------

struct XmSample {
  std::uint32_t length;
};
struct XmInstrument {
  std::uint32_t size = 243;  // the 29 + 214 bytes the walk reads
  std::vector<XmSample> samples;
};

// Header size 276 puts the first pattern right after the 336 header bytes. Samples are laid
// out header then data, one after the other, which is where the walk looks for them.
ByteBuilder XmHeader(std::string_view title, std::string_view tracker, std::uint32_t headerSize,
                     std::uint16_t patterns, std::uint16_t instruments) {
  ByteBuilder b;
  b.text("Extended Module: ")
      .append(Text(title, 20))
      .u8(0x1A)
      .append(Text(tracker, 20))
      .le16(0x104)
      .le32(headerSize)
      .le16(1)
      .le16(0)
      .le16(4)
      .le16(patterns)
      .le16(instruments)
      .padTo(336);
  return b;
}

std::vector<std::uint8_t> Xm(std::vector<std::uint16_t> packedSizes,
                             std::vector<XmInstrument> instruments, std::string_view title = "Song",
                             std::string_view tracker = "Tracker") {
  ByteBuilder b = XmHeader(title, tracker, 276, static_cast<std::uint16_t>(packedSizes.size()),
                           static_cast<std::uint16_t>(instruments.size()));
  for (std::uint16_t packed : packedSizes) b.le32(9).u8(0).le16(64).le16(packed).fill(packed, 0x80);
  for (const XmInstrument& in : instruments) {
    b.le32(in.size).fill(22, 'i').u8(0).le16(static_cast<std::uint16_t>(in.samples.size()));
    if (!in.samples.empty()) b.le32(40).fill(210);
    for (const XmSample& s : in.samples) b.le32(s.length).fill(36).fill(s.length, 0x11);
  }
  return b;
}

TEST(Xm, LengthWalkTitleAndNextSearch) {
  auto xm = Xm({10, 0}, {{243, {{20}}}, {243, {{5}, {7}}}});
  // 336 + 2 patterns (9 + 10, 9) + instruments (243 + 40 + 20, 243 + 40 + 5 + 40 + 7)
  ASSERT_EQ(xm.size(), 336u + 19 + 9 + 303 + 335);
  auto r = ScanFormat(kXm, Concat({Junk(7), xm, Junk(3)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 7);
  EXPECT_EQ(r.finds[0].size, static_cast<std::int32_t>(xm.size()));
  EXPECT_EQ(r.finds[0].title, "Song");
  EXPECT_EQ(r.finds[0].extension, ".xm");

  // The next search starts 17 bytes on, so a module inside the first one's patterns is found.
  auto outer = Xm({400}, {});
  auto inner = Xm({}, {}, "Inner");
  std::copy(inner.begin(), inner.end(), outer.begin() + 345);
  auto both = ScanFormat(kXm, Concat({outer, Junk(2)}));
  ASSERT_EQ(both.finds.size(), 2u);
  EXPECT_EQ(both.finds[0].size, 745);
  EXPECT_EQ(both.finds[1].offset, 345);
  EXPECT_EQ(both.finds[1].title, "Inner");
}

TEST(Xm, WalkEndsAtShortTablesAndIsCappedAtTheEnd) {
  // The instrument record says 29 bytes and one sample, but fewer than 214 bytes follow:
  // the instrument walk stops, keeping the size it had added.
  auto cut = XmHeader("Cut", "", 276, 0, 1).le32(29).fill(22).u8(0).le16(1).fill(100).bytes();
  auto r = ScanFormat(kXm, Concat({Junk(1), cut}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].size, 336 + 29);
  EXPECT_EQ(r.finds[0].title, "Cut");

  // A packed size running past the data, and a header size field near 4 GiB (which would wrap
  // to a small size in 32-bit arithmetic): both give the rest of the data.
  auto big = Xm({0xFFFF}, {});
  big.resize(600);
  auto huge = XmHeader("Huge", "", 0xFFFFFFFF, 0, 0).fill(10).bytes();
  for (const auto& data : {big, huge}) {
    auto res = ScanFormat(kXm, Concat({Junk(5), data}));
    ASSERT_EQ(res.finds.size(), 1u);
    EXPECT_EQ(res.finds[0].size, static_cast<std::int32_t>(data.size()));
  }
}

TEST(Xm, EndlessLookingWalkEndsQuickly) {
  // 65535 instruments of size 0 with 65535 samples each, all of size 0: every step reads the
  // same bytes again. The walk must end without running all 4 billion steps.
  auto data = XmHeader("Loop", "", 276, 0, 0xFFFF)
                  .le32(0)
                  .fill(22)
                  .u8(0)
                  .le16(0xFFFF)
                  .le32(0)
                  .fill(300)
                  .bytes();
  auto r = ScanFormat(kXm, data);
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].size, 336);
}

TEST(Xm, HeaderChecksRejectWithTheTitle) {
  auto control = Xm({}, {}, "Bad", "Fast\x01Tracker");
  auto noEof = Xm({}, {}, "NoEof");
  noEof[37] = 0x1B;
  for (const auto& data : {control, noEof}) {
    auto r = ScanFormat(kXm, Concat({Junk(3), data, Junk(4)}));
    EXPECT_TRUE(r.finds.empty());
    ASSERT_EQ(r.rejections.size(), 1u);
    EXPECT_EQ(r.rejections[0].offset, 3);
    EXPECT_EQ(r.rejections[0].title, TextAt(data, 17, 20));
  }
  // An empty tracker name is plain text; a control byte after its end does not count.
  auto empty = Xm({}, {}, "E", "");
  empty[45] = 0x01;
  EXPECT_EQ(ScanFormat(kXm, Concat({empty, Junk(2)})).finds.size(), 1u);
}

// ---- IT ----------------------------------------------------------------------------------

struct ItSample {
  std::uint32_t pointer;  // sample data offset
  std::uint32_t length;
};

// Orders 3, instruments 1: the sample pointer table starts at 192 + 3 + 4 = 199.
std::vector<std::uint8_t> It(std::vector<ItSample> samples, std::string_view title = "Impulse") {
  ByteBuilder b;
  b.text("IMPM")
      .append(Text(title, 26))
      .le16(0)
      .le16(3)
      .le16(1)
      .le16(static_cast<std::uint16_t>(samples.size()))
      .padTo(199);
  const std::size_t headers = 199 + 4 * samples.size();
  for (std::size_t i = 0; i < samples.size(); ++i)
    b.le32(static_cast<std::uint32_t>(headers + 80 * i));
  for (const ItSample& s : samples)
    b.text("IMPS").fill(44).le32(s.length).fill(20).le32(s.pointer).fill(4);
  return b;
}

TEST(It, SizeIsTheLastStartingSampleAndItsLength) {
  struct Case {
    const char* name;
    std::vector<ItSample> samples;
    std::int32_t size;
  } cases[] = {
      {"highest pointer wins, not the sum", {{400, 100}, {300, 1000}}, 500},
      {"pointers compare unsigned", {{100, 5}, {0xFFFFFF00, 0x200}}, 256},
      {"no samples", {}, 1024},
  };
  for (const Case& c : cases) {
    auto r = ScanFormat(kIt, Concat({Junk(5), It(c.samples), Junk(2)}), "1024");
    ASSERT_EQ(r.finds.size(), 1u) << c.name;
    EXPECT_EQ(r.finds[0].offset, 5) << c.name;
    EXPECT_EQ(r.finds[0].size, c.size) << c.name;
    EXPECT_EQ(r.finds[0].title, "Impulse") << c.name;
  }
}

TEST(It, ShortTablesAndControlBytesReject) {
  auto noTable = It({{400, 100}});
  noTable.resize(201);  // the pointer table has only two of its four bytes
  auto farHeader = It({{400, 100}});
  farHeader[199] = 0xF0;  // the sample header lies past the end
  auto control = It({}, "Bad\x02Name");
  for (const auto& data : {noTable, farHeader, control}) {
    auto r = ScanFormat(kIt, Concat({Junk(1), data}));
    EXPECT_TRUE(r.finds.empty());
    ASSERT_EQ(r.rejections.size(), 1u);
    EXPECT_EQ(r.rejections[0].title, TextAt(data, 4, 26));
  }
}

// ---- S3M ---------------------------------------------------------------------------------

// Two orders, two instruments (a sample of 33 bytes, an AdLib one), two patterns of which
// the first is empty. Pointers count paragraphs of 16 bytes.
ByteBuilder S3m(std::string_view title = "Scream", std::uint16_t secondPattern = 17) {
  ByteBuilder b;
  b.append(Text(title, 27))
      .u8(0)
      .u8(0x1A)
      .u8(0x10)
      .le16(0)
      .le16(2)
      .le16(2)
      .le16(2)
      .padTo(44)
      .text("SCRM")
      .padTo(96);
  b.u8(0).u8(1).le16(7).le16(12).le16(0).le16(secondPattern).padTo(112);
  b.u8(1).fill(15).le32(33).padTo(192);  // sample instrument at paragraph 7
  b.u8(2).padTo(272);                    // AdLib instrument at paragraph 12
  b.le16(30).padTo(348);                 // packed pattern at paragraph 17
  return b;
}

TEST(S3m, LengthWalkWithRoundedSizesAndEmptyPatterns) {
  // 96 + 2 + 4 + 4, sample 48 + 80, AdLib 80, pattern 32 + 2; the empty pattern still moves on.
  auto r = ScanFormat(kS3m, Concat({Junk(7), S3m(), Junk(3)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 7);
  EXPECT_EQ(r.finds[0].size, 348);
  EXPECT_EQ(r.finds[0].title, "Scream");
}

TEST(S3m, CutWalkRejectsOnlyThatCandidate) {
  // A pattern pointer past the end of the data rejects the first module (listed, with its
  // title and no size); the scan goes on and finds the second.
  auto broken = S3m("Broken", 0xFFFF).bytes();
  auto r = ScanFormat(kS3m, Concat({Junk(3), broken, S3m().bytes(), Junk(1)}));
  ASSERT_EQ(r.rejections.size(), 1u);
  EXPECT_EQ(r.rejections[0].offset, 3);
  EXPECT_EQ(r.rejections[0].title, "Broken");
  EXPECT_EQ(r.rejections[0].size, 0);
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, static_cast<std::int32_t>(3 + broken.size()));
}

TEST(S3m, MarkNearTheStart) {
  // At offset 42 the examined offset is -2: read from 0, rejected, reported at -2; the search
  // goes on. At offset 40 the recogniser ends, missing the module behind it.
  auto at42 = ScanFormat(
      kS3m, Concat({ByteBuilder().fill(42, 1).text("SCRM").fill(60, 1), S3m().bytes(), Junk(1)}));
  ASSERT_EQ(at42.rejections.size(), 1u);
  EXPECT_EQ(at42.rejections[0].offset, -2);
  EXPECT_EQ(at42.finds.size(), 1u);

  auto at40 = ScanFormat(
      kS3m, Concat({ByteBuilder().fill(40, 1).text("SCRM").fill(60, 1), S3m().bytes(), Junk(1)}));
  EXPECT_TRUE(at40.finds.empty());
  EXPECT_TRUE(at40.rejections.empty());
}

// ---- MOD ---------------------------------------------------------------------------------

// One sample of 256 words (length bytes 01 00), song length 2.
ByteBuilder Mod(std::string_view tag, std::string_view title = "ProSong") {
  ByteBuilder b;
  b.append(Text(title, 20));
  for (int i = 0; i < 31; ++i) {
    b.fill(22, 'n').be16(i == 0 ? 0x100 : 0).u8(0).u8(64).be16(0).be16(1);
  }
  b.u8(2).u8(0x7F).u8(0).u8(1).fill(126).text(tag);
  return b;
}

TEST(Mod, EveryPassWithItsChannelCount) {
  struct Case {
    const char* tag;
    int channels;
  } cases[] = {{"M.K.", 4}, {"2CHN", 2}, {"4CHN", 4}, {"8CHN", 8}, {"12CH", 12}, {"16CH", 16}};
  for (const Case& c : cases) {
    auto r = ScanFormat(kMod, Concat({Junk(3), Mod(c.tag), Junk(40)}));
    ASSERT_EQ(r.finds.size(), 1u) << c.tag;
    EXPECT_EQ(r.finds[0].offset, 3) << c.tag;
    EXPECT_EQ(r.finds[0].size, 1084 + 2 * 256 + 256 * 2 * c.channels) << c.tag;
    EXPECT_EQ(r.finds[0].title, "ProSong") << c.tag;
  }
}

TEST(Mod, FinetuneRejectionKeepsTheLengthReached) {
  auto bad = Mod("M.K.", "Tuned").bytes();
  bad[20 + 30 + 24] = 0x10;  // second sample record
  auto r = ScanFormat(kMod, Concat({Junk(1), bad, Junk(30)}));
  EXPECT_TRUE(r.finds.empty());
  ASSERT_EQ(r.rejections.size(), 1u);
  EXPECT_EQ(r.rejections[0].offset, 1);
  EXPECT_EQ(r.rejections[0].size, 20 + 30 + 512);
  EXPECT_EQ(r.rejections[0].title, "Tuned");
}

TEST(Mod, EarlyTagEndsOnlyItsOwnPass) {
  auto data = Concat({ByteBuilder().fill(500, 1).text("M.K.").fill(100, 1), Mod("M.K.").bytes(),
                      Mod("4CHN").bytes(), Junk(40)});
  auto r = ScanFormat(kMod, data);
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 604 + 1084);
}

// ---- MTM ---------------------------------------------------------------------------------

ByteBuilder Mtm(std::vector<std::uint32_t> sampleLengths, std::string_view title = "Multi",
                std::string_view sampleName = "smp") {
  ByteBuilder b;
  b.text("MTM")
      .u8(0x10)
      .append(Text(title, 20))
      .le16(2)
      .u8(1)
      .u8(0)
      .le16(10)
      .u8(static_cast<std::uint8_t>(sampleLengths.size()))
      .u8(0)
      .u8(0)
      .u8(4)
      .padTo(66);
  for (std::uint32_t len : sampleLengths) b.append(Text(sampleName, 22)).le32(len).fill(11);
  return b;
}

TEST(Mtm, LengthCountsSampleRecordsTwice) {
  // 66 + 2 tracks * 192, samples (100 + 37) (50 + 37), then 2 * 37 + 128 + 32 * 2 + 10.
  auto mtm = Mtm({100, 50}).fill(400).bytes();
  auto r = ScanFormat(kMtm, Concat({Junk(9), mtm}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 9);
  EXPECT_EQ(r.finds[0].size, 950);
  EXPECT_EQ(r.finds[0].title, "Multi");

  auto badName = ScanFormat(kMtm, Concat({Mtm({1}, "Named", "s\x03").fill(10).bytes()}));
  EXPECT_TRUE(badName.finds.empty());
  ASSERT_EQ(badName.rejections.size(), 1u);
  EXPECT_EQ(badName.rejections[0].title, "Named");
}

TEST(MtmAndS3m, TruncatedWalkDoesNotEndTheScan) {
  // The MTM's third sample record is cut by the end of the data. Its rejection is listed and
  // the recognisers after it in table order (UMX here) still run.
  auto umx = ByteBuilder().append(HexSignature("C1832A9E")).fill(20).le32(20).fill(20).bytes();
  auto cut = Mtm({1, 2, 3}, "Cut").bytes();
  cut.resize(cut.size() - 10);
  auto r = ScanFormats({kMtm, kUmx}, Concat({Junk(2), umx, cut}));
  ASSERT_EQ(r.rejections.size(), 1u);
  EXPECT_EQ(r.rejections[0].typeText, "MultiTracker Module (MTM)");
  EXPECT_EQ(r.rejections[0].title, "Cut");
  EXPECT_EQ(r.rejections[0].size, 0);
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].extension, ".umx");
}

// ---- 669 ---------------------------------------------------------------------------------

ByteBuilder Mod669(int samples, int patterns, std::uint32_t length = 100) {
  ByteBuilder b;
  b.text("if")
      .append(Text("A song message", 108))
      .u8(static_cast<std::uint8_t>(samples))
      .u8(static_cast<std::uint8_t>(patterns))
      .padTo(497);
  for (int i = 0; i < samples; ++i)
    b.append(Text("SAMPLE.SAM", 13)).le32(length + i).le32(0).le32(0);
  return b;
}

TEST(Mod669, LengthCountsTheHeaderTwice) {
  // 497 + (100 + 101) + 2 * 25 + 497 + 3 * 1536
  auto r = ScanFormat(k669, Concat({Junk(5), Mod669(2, 3).fill(300).bytes()}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 5);
  EXPECT_EQ(r.finds[0].size, 497 + 201 + 50 + 497 + 4608);
  EXPECT_EQ(r.finds[0].title, "-");
}

TEST(Mod669, BadCountsAndSamplesAreNotFoundNorListed) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {"no samples", Mod669(0, 1).fill(300).bytes()},
      {"65 samples", Mod669(65, 1).fill(300).bytes()},
      {"129 patterns", Mod669(1, 129).fill(300).bytes()},
      {"sample longer than the data", Mod669(1, 1, 5000).fill(300).bytes()},
      {"sample records cut short", Mod669(2, 1).bytes()},
  };
  cases[4].data.resize(497 + 40);
  cases[4].data.push_back(0);
  for (auto& c : cases) {
    auto r = ScanFormat(k669, c.data);
    EXPECT_TRUE(r.finds.empty()) << c.name;
    EXPECT_TRUE(r.rejections.empty()) << c.name;
  }
}

// ---- UMX ---------------------------------------------------------------------------------

std::vector<std::uint8_t> Umx(std::int32_t length, std::size_t body) {
  return ByteBuilder()
      .append(HexSignature("C1832A9E"))
      .le16(61)
      .le16(0)
      .fill(16)
      .le32(static_cast<std::uint32_t>(length))
      .fill(body, 0x55);
}

TEST(Umx, SignedLengthAndNextSearch) {
  // Size 100 + 16; the next search starts at its last byte, past the package inside it.
  auto outer = Umx(100, 100);
  auto inner = Umx(10, 0);
  std::copy(inner.begin(), inner.end(), outer.begin() + 50);
  auto r = ScanFormat(kUmx, Concat({Junk(9), outer, Junk(5)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 9);
  EXPECT_EQ(r.finds[0].size, 116);
  EXPECT_EQ(r.finds[0].title, "-");

  // -16 gives size 0 (the default size) and a next search behind the match: the search goes
  // on after it and finds the next package.
  auto minus = ScanFormat(kUmx, Concat({Junk(3), Umx(-16, 10), Umx(20, 20)}), "1024");
  ASSERT_EQ(minus.finds.size(), 2u);
  EXPECT_EQ(minus.finds[0].size, 1024);
  EXPECT_EQ(minus.finds[1].offset, 3 + 38);
  EXPECT_EQ(minus.finds[1].size, 36);
}

TEST(Umx, Rejections) {
  auto tooLong = Umx(100, 50);
  auto version = Umx(10, 20);
  version[5] = 1;
  for (const auto& data : {tooLong, version}) {
    auto r = ScanFormat(kUmx, Concat({Junk(1), data}));
    EXPECT_TRUE(r.finds.empty());
    ASSERT_EQ(r.rejections.size(), 1u);
    EXPECT_EQ(r.rejections[0].offset, 1);
    EXPECT_EQ(r.rejections[0].title, "-");
  }
}

// ---- MO3 ---------------------------------------------------------------------------------

std::vector<std::uint8_t> Mo3(std::uint8_t version = 3) {
  return ByteBuilder().text("MO3").u8(version).u8(0x20).u8(0x20).u8(1).u8(0).u8(9).u8(9);
}

TEST(Mo3, SizeRunsToTheNextSignatureOrTheDefault) {
  auto data = Concat({Junk(11), Mo3(), Junk(90), Mo3(), Junk(20)});
  auto r = ScanFormat(kMo3, data, "16");
  ASSERT_EQ(r.finds.size(), 2u);
  EXPECT_EQ(r.finds[0].offset, 11);
  EXPECT_EQ(r.finds[0].size, 103);
  EXPECT_EQ(r.finds[0].title, "-");
  // The last one: min(16, 30 - 1) + 5.
  EXPECT_EQ(r.finds[1].offset, 111);
  EXPECT_EQ(r.finds[1].size, 21);
  // Near the end of the data the rest of it counts instead: min(102400, 29) + 5.
  EXPECT_EQ(ScanFormat(kMo3, Concat({Mo3(), Junk(20)})).finds.at(0).size, 34);

  auto bad = ScanFormat(kMo3, Concat({Junk(4), Mo3(5), Junk(20)}));
  EXPECT_TRUE(bad.finds.empty());
  ASSERT_EQ(bad.rejections.size(), 1u);
  EXPECT_EQ(bad.rejections[0].offset, 4);
  EXPECT_EQ(bad.rejections[0].title, "-");
}

// ---- FC14 --------------------------------------------------------------------------------

std::vector<std::uint8_t> Fc14(std::uint32_t waves, std::uint32_t patterns) {
  return ByteBuilder()
      .text("FC14")
      .be32(0)
      .be32(patterns)
      .be32(0)
      .be32(100)
      .be32(0)
      .be32(200)
      .be32(0)
      .be32(300)
      .be32(waves)
      .fill(30);
}

TEST(Fc14, SignedDifferencesAndSize) {
  auto r = ScanFormat(kFc14, Concat({Junk(7), Fc14(1000, 50)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 7);
  EXPECT_EQ(r.finds[0].size, 1000 + 1344);
  EXPECT_EQ(r.finds[0].title, "");

  // 1000 - 90000000h is positive as a signed 32-bit difference.
  EXPECT_EQ(ScanFormat(kFc14, Fc14(1000, 0x90000000)).finds.size(), 1u);
  // 80000000h - 0 is negative as a signed 32-bit difference (positive in wider arithmetic).
  auto wide = ScanFormat(kFc14, Fc14(0x80000000, 0));
  EXPECT_TRUE(wide.finds.empty());
  ASSERT_EQ(wide.rejections.size(), 1u);
  EXPECT_EQ(wide.rejections[0].title, "");
  EXPECT_EQ(ScanFormat(kFc14, Fc14(300, 50)).finds.size(), 0u);  // equal is not before
}

// ---- Real modules --------------------------------------------------------------------------

std::vector<std::uint8_t> ReadTestFile(const std::string& name) {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/tests/data/recognisers/" + name,
                   std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(RealModules, EmbeddedAtOddOffsets) {
  struct Case {
    const char* file;
    int format;
    std::size_t bytes;
    std::int32_t size;  // what the length walk makes of the module
    const char* title;
  } cases[] = {
      {"gweled_autonom.s3m", kS3m, 57944, 57966, "Autonomus"},
      {"tecnoballz_high-score.mod", kMod, 29864, 34984, "high-score"},
  };
  for (const Case& c : cases) {
    auto file = ReadTestFile(c.file);
    ASSERT_EQ(file.size(), c.bytes) << c.file;
    auto r = ScanFormat(c.format, Concat({Junk(13), file, Junk(101)}));
    ASSERT_EQ(r.finds.size(), 1u) << c.file;
    EXPECT_EQ(r.finds[0].offset, 13) << c.file;
    EXPECT_EQ(r.finds[0].size, c.size) << c.file;
    EXPECT_EQ(r.finds[0].title, c.title) << c.file;
    EXPECT_TRUE(r.rejections.empty()) << c.file;
  }
}

}  // namespace
}  // namespace korvane::testing
