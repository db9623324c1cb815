/*
 * Builds small byte streams for six image formats with ByteBuilder, embeds them between filler
 * bytes with Concat, and scans each with only its own format ticked through ScanFormat. Each test
 * checks the offset, size and fields of what is found. It also checks which malformed headers are
 * silently dropped and which are listed as rejections. Where no size can be determined, the size
 * comes back as the buffer size option: "102400" unless a test passes another.
 */
#include <gtest/gtest.h>

#include "recognisers/tests/support.h"

namespace korvane::testing {
namespace {

// Indices into ScanOptions::ticked; ScanFormat ticks only the one given, so each test runs a
// single recogniser.
constexpr int kPng = 2, kBmp = 3, kJpeg = 13, kIff = 15, kFlc = 17, kEmf = 25;

// Lays out "BM", the file size, a zero word, 54, the info header size, then width and height as
// two's-complement words. It zero-pads to the file size but never below 54 bytes, so Bmp(14) still
// holds a full header whose size field says 14. The size field sits at bytes 2 to 5.
std::vector<std::uint8_t> Bmp(std::uint32_t fileSize, std::int32_t w = 3, std::int32_t h = -2,
                              std::uint32_t info = 40) {
  return ByteBuilder()
      .text("BM").le32(fileSize).le32(0).le32(54).le32(info)
      .le32(static_cast<std::uint32_t>(w)).le32(static_cast<std::uint32_t>(h))
      .padTo(fileSize < 54 ? 54 : fileSize);
}

TEST(Bmp, FoundWithSignedDimensionsAndChecked) {
  // Five filler bytes come before a 60-byte bitmap and three after: the find starts at 5 and spans
  // exactly the size field, and the height written as -2 comes back negative.
  auto r = ScanFormat(kBmp, Concat({Junk(5), Bmp(60), Junk(3)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 5);
  EXPECT_EQ(r.finds[0].size, 60);
  EXPECT_EQ(r.finds[0].width, 3);
  EXPECT_EQ(r.finds[0].height, -2);
  // The title of a bitmap find reads "-".
  EXPECT_EQ(r.finds[0].title, "-");

  // Ends exactly at the end of the data (plus the room byte the rule needs).
  EXPECT_EQ(ScanFormat(kBmp, Concat({Bmp(60), Junk(1)})).finds.size(), 1u);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  } rejected[] = {
      {"file size past the data", Concat({Bmp(60), Junk(1)}) /* patched below */},
      {"info header not 40", Concat({Bmp(60, 3, 2, 12), Junk(2)})},
      {"file size 14", Concat({Bmp(14), Junk(2)})},
  };
  // Only the low byte of the little-endian size field changes, turning 60 into 62.
  rejected[0].data[2] = 62;  // file size 62 > the 61 bytes there are
  for (auto& c : rejected) {
    auto res = ScanFormat(kBmp, c.data);
    EXPECT_TRUE(res.finds.empty()) << c.name;
    EXPECT_TRUE(res.rejections.empty()) << c.name;  // bitmap rejections are not listed
  }
  // The 54-byte header ending within one byte of the end ends the recogniser.
  EXPECT_TRUE(ScanFormat(kBmp, Bmp(54)).finds.empty());
}

// The 16-byte signature, body bytes of 1, a zero word and an 8-byte trailer, so Png(n) is 28 + n
// bytes long and a find must include the trailer.
std::vector<std::uint8_t> Png(std::size_t body) {
  return ByteBuilder()
      .append(HexSignature("89504E470D0A1A0A0000000D49484452"))
      .fill(body, 1)
      .le32(0)
      .append(HexSignature("49454E44AE426082"));
}

TEST(Png, RunsToTheEndOfIendAndDefaultsWithoutIt) {
  auto a = Png(20), b = Png(40);
  // With a = 48 and b = 68 bytes back to back, the second find starts at 3 + 48 = 51, so the first
  // does not swallow the second.
  auto r = ScanFormat(kPng, Concat({Junk(3), a, b, Junk(9)}));
  ASSERT_EQ(r.finds.size(), 2u);
  EXPECT_EQ(r.finds[0].offset, 3);
  EXPECT_EQ(r.finds[0].size, static_cast<std::int32_t>(a.size()));
  EXPECT_EQ(r.finds[1].offset, static_cast<std::int32_t>(3 + a.size()));
  EXPECT_EQ(r.finds[1].size, static_cast<std::int32_t>(b.size()));

  // The signature has no trailer anywhere after it, so the size falls back to the buffer size
  // option, 102400 here, though only 116 bytes exist.
  auto noEnd = ScanFormat(kPng, Concat({HexSignature("89504E470D0A1A0A0000000D49484452"),
                                        Junk(100)}));
  ASSERT_EQ(noEnd.finds.size(), 1u);
  EXPECT_EQ(noEnd.finds[0].size, 102400);
}

TEST(Png, ManySignaturesWithoutIendStayLinear) {
  // Each candidate would otherwise search to the end of the data again.
  std::vector<std::uint8_t> data;
  const auto sig = HexSignature("89504E470D0A1A0A0000000D49484452");
  for (int i = 0; i < 20000; ++i) {
    data.insert(data.end(), sig.begin(), sig.end());
    data.push_back(0);  // the next search starts 17 bytes on
  }
  // A megabyte of zeros after the last signature gives every candidate a long stretch with no
  // trailer in it.
  data.resize(data.size() + 1000000, 0);
  // Buffer size "1024" makes each find the default 1024 bytes, checked on the last one.
  auto r = ScanFormat(kPng, data, "1024");
  EXPECT_EQ(r.finds.size(), 20000u);
  EXPECT_EQ(r.finds.back().size, 1024);
}

// FF D8 FF, the APP byte, a big-endian 16, the four-character id and a zero, the body, then FF D9;
// with a four-character id that is 13 + body bytes.
std::vector<std::uint8_t> Jpeg(const char* id, std::size_t body, std::uint8_t app = 0xE0) {
  return ByteBuilder().u8(0xFF).u8(0xD8).u8(0xFF).u8(app).be16(16).text(id).u8(0)
      .fill(body, 0x11).u8(0xFF).u8(0xD9);
}

TEST(Jpeg, BothPassesAndTheirRejections) {
  auto jfif = Jpeg("JFIF", 30);
  auto r = ScanFormat(kJpeg, Concat({Junk(7), jfif, Junk(4)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 7);
  // A 30-byte body gives 43 bytes: the find ends at FF D9 and leaves the four trailing filler
  // bytes out.
  EXPECT_EQ(r.finds[0].size, static_cast<std::int32_t>(jfif.size()));
  EXPECT_EQ(r.finds[0].typeText, "JPEG File Interchange (JPG)");

  // Exif behind APP0 is found by the second pass; behind APP1 (FF E1) by neither, listed once.
  auto exif0 = ScanFormat(kJpeg, Concat({Junk(2), Jpeg("Exif", 10), Junk(4)}));
  EXPECT_EQ(exif0.finds.size(), 1u);
  auto exif1 = ScanFormat(kJpeg, Concat({Junk(2), Jpeg("Exif", 10, 0xE1), Junk(4)}));
  EXPECT_TRUE(exif1.finds.empty());
  ASSERT_EQ(exif1.rejections.size(), 1u);
  // The rejection sits at the FF D8 bytes, just after the two filler bytes.
  EXPECT_EQ(exif1.rejections[0].offset, 2);
  EXPECT_EQ(exif1.rejections[0].extension, ".jpg");
}

TEST(Jpeg, CutAtTheFirstEndMarkerAndNegativeStart) {
  auto data = Concat({Jpeg("JFIF", 10), Junk(5)});
  // Bytes 12 and 13 are the first two body bytes, so the find stops after byte 13 rather than at
  // the final end marker.
  data[12] = 0xFF;  // an end marker inside the data, as in a thumbnail
  data[13] = 0xD9;
  auto r = ScanFormat(kJpeg, data);
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].size, 14);

  // An identifier three bytes into the data: e = -3, the header is read at 0.
  auto neg = ScanFormat(kJpeg, Concat({ByteBuilder().u8(0xFF).u8(0xD8).u8(0xFF).text("JFIF").u8(0),
                                       Junk(20)}));
  ASSERT_EQ(neg.rejections.size(), 1u);
  EXPECT_EQ(neg.rejections[0].offset, -3);
}

TEST(Emf, HeaderRecordAndSizeField) {
  // Record type 1 with " EMF" 40 bytes in; this layout yields a size of 200 although the header is
  // only 74 bytes long.
  auto emf = ByteBuilder().le32(1).u8(0).u8(0).be32(200).fill(30).text(" EMF").fill(30);
  auto r = ScanFormat(kEmf, Concat({Junk(10), emf}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 10);
  EXPECT_EQ(r.finds[0].size, 200);

  // The same record type and " EMF" position with different bytes between them give no size, so
  // the buffer size "1024" is used.
  auto common = ByteBuilder().le32(1).le32(132).fill(32).text(" EMF").fill(30);
  EXPECT_EQ(ScanFormat(kEmf, common, "1024").finds.at(0).size, 1024);

  // Record type 2 is rejected and, unlike a bitmap, listed.
  auto bad = ByteBuilder().le32(2).fill(36).text(" EMF").fill(30);
  auto rb = ScanFormat(kEmf, bad);
  EXPECT_TRUE(rb.finds.empty());
  EXPECT_EQ(rb.rejections.size(), 1u);
}

// FORM, a big-endian length, the four-character type and length - 4 filler bytes: 8 + length bytes
// in all, which is the size reported.
std::vector<std::uint8_t> Form(const char* type, std::uint32_t length) {
  return ByteBuilder().text("FORM").be32(length).text(type).fill(length - 4, 7);
}

TEST(Iff, IlbmOnlyAndLengthChecked) {
  auto r = ScanFormat(kIff, Concat({Junk(1), Form("ILBM", 40), Junk(2)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].size, 48);
  EXPECT_EQ(r.finds[0].offset, 1);

  // A type other than ILBM is listed as a rejection, still with its 48-byte size.
  auto aiff = ScanFormat(kIff, Concat({Form("AIFC", 40), Junk(2)}));
  EXPECT_TRUE(aiff.finds.empty());
  ASSERT_EQ(aiff.rejections.size(), 1u);
  EXPECT_EQ(aiff.rejections[0].size, 48);

  auto cut = Concat({Form("ILBM", 40), Junk(2)});
  // Byte 7 is the low byte of the big-endian length, making it 100; the rejection reports 8 + 100
  // = 108.
  cut[7] = 100;  // longer than the data
  auto rc = ScanFormat(kIff, cut);
  EXPECT_TRUE(rc.finds.empty());
  EXPECT_EQ(rc.rejections.at(0).size, 108);
}

// A little-endian size word, the 0xAF12 type, the frame count, 320 by 200 and the depth,
// zero-padded to 80, then a 128, then padded to size.
std::vector<std::uint8_t> Flc(std::uint32_t size, std::uint16_t frames = 10,
                              std::uint16_t depth = 8) {
  return ByteBuilder().le32(size).le16(0xAF12).le16(frames).le16(320).le16(200).le16(depth)
      .padTo(80).le32(128).padTo(size);
}

TEST(Flc, FoundAndEachCheckRejects) {
  auto r = ScanFormat(kFlc, Concat({Junk(6), Flc(300), Junk(1)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 6);
  EXPECT_EQ(r.finds[0].size, 300);
  // Width is reported as 0 even though 320 is written.
  EXPECT_EQ(r.finds[0].width, 0);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  } rejected[] = {
      {"4001 frames", Flc(300, 4001)}, {"depth 24", Flc(300, 10, 24)}, {"size 128", Flc(128)}};
  for (auto& c : rejected) {
    // Two hundred extra zeros, so each case fails on its own field and not on the end of the data.
    c.data.resize(c.data.size() + 200, 0);
    EXPECT_TRUE(ScanFormat(kFlc, Concat({Junk(6), c.data})).finds.empty()) << c.name;
  }
  // The type at offset 4 of the data's first bytes: m < 4 ends the recogniser.
  EXPECT_TRUE(ScanFormat(kFlc, ByteBuilder().u8(0x12).u8(0xAF).fill(300)).finds.empty());
}

}  // namespace
}  // namespace korvane::testing
