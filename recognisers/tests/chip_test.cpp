#include <gtest/gtest.h>

#include "recognisers/tests/support.h"

namespace korvane::testing {
namespace {

constexpr int kV2m = 1, kSpc = 11, kBnk = 22, kPsid = 26, kNsf = 29;

const char kSpcText[] = "SNES-SPC700 Sound File Data v0.30";

std::vector<std::uint8_t> Spc(std::size_t length, std::string_view title) {
  return ByteBuilder().text(kSpcText).padTo(46).text(title).padTo(length);
}

TEST(Spc, SizeIsWhatRemainsUpToAFullDump) {
  // A full dump with more data behind it, at an odd offset.
  auto r = ScanFormat(kSpc, Concat({Junk(7), Spc(66112, "Title of the song"), Junk(500)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 7);
  EXPECT_EQ(r.finds[0].size, 66112);
  EXPECT_EQ(r.finds[0].title, "Title of the song");
  EXPECT_EQ(r.finds[0].extension, ".spc");

  // A 66048-byte file filling the buffer: the size is what there is.
  auto whole = ScanFormat(kSpc, Spc(66048, "t"));
  ASSERT_EQ(whole.finds.size(), 1u);
  EXPECT_EQ(whole.finds[0].size, 66048);

  // The title field is 32 bytes long even without a zero byte.
  auto longTitle = ScanFormat(kSpc, Spc(66112, std::string(40, 'x')));
  EXPECT_EQ(longTitle.finds.at(0).title, std::string(32, 'x'));

  // 66014 bytes from the signature on are enough; 66013 end the recogniser.
  struct Case {
    std::size_t length;
    std::size_t finds;
  } cases[] = {{66014, 1}, {66013, 0}};
  for (const auto& c : cases) {
    auto res = ScanFormat(kSpc, Concat({Junk(3), Spc(c.length, "")}));
    ASSERT_EQ(res.finds.size(), c.finds) << c.length;
    if (c.finds) {
      EXPECT_EQ(res.finds[0].size, static_cast<std::int32_t>(c.length));
      EXPECT_EQ(res.finds[0].title, "");
    }
  }
}

std::vector<std::uint8_t> Psid(std::uint8_t version, std::uint16_t dataOffset, std::uint16_t songs,
                               std::string_view name) {
  return ByteBuilder()
      .text("PSID")
      .be16(version)
      .be16(dataOffset)
      .padTo(14)
      .be16(songs)
      .padTo(22)
      .text(name)
      .padTo(124);
}

TEST(Psid, VersionTwoWithSizeFromSongCount) {
  auto r = ScanFormat(kPsid, Concat({Junk(5), Psid(2, 124, 3, "Commando"), Junk(4)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 5);
  EXPECT_EQ(r.finds[0].size, 3817 * 3 + 118);
  EXPECT_EQ(r.finds[0].title, "Commando");
  EXPECT_EQ(r.finds[0].version, 0);

  // Only the low byte of the song count counts: 256 songs give the bare header size.
  EXPECT_EQ(ScanFormat(kPsid, Psid(2, 124, 256, "x")).finds.at(0).size, 118);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  } rejected[] = {
      {"version 1", Psid(1, 76, 1, "Old one")},
      {"data offset 118", Psid(2, 118, 1, "Old one")},
  };
  for (auto& c : rejected) {
    auto res = ScanFormat(kPsid, Concat({Junk(1), c.data}));
    EXPECT_TRUE(res.finds.empty()) << c.name;
    ASSERT_EQ(res.rejections.size(), 1u) << c.name;
    EXPECT_EQ(res.rejections[0].title, "Old one") << c.name;
    EXPECT_EQ(res.rejections[0].offset, 1) << c.name;
  }
  // The header and one byte more must lie inside the data.
  EXPECT_EQ(ScanFormat(kPsid, Psid(2, 124, 1, "x")).finds.size(), 1u);
  auto shortData = Psid(2, 124, 1, "x");
  shortData.resize(119);
  EXPECT_TRUE(ScanFormat(kPsid, shortData).finds.empty());
}

std::vector<std::uint8_t> Nsf(std::string_view name) {
  return ByteBuilder().text("NESM").u8(0x1A).u8(1).u8(5).u8(1).padTo(14).text(name).padTo(128);
}

TEST(Nsf, FixedSizeAndWholeDataRule) {
  // A short NSF inside a large buffer still gets the fixed size.
  auto r = ScanFormat(kNsf, Concat({Junk(33), Nsf("Tune"), Junk(40000)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 33);
  EXPECT_EQ(r.finds[0].size, 32748);
  EXPECT_EQ(r.finds[0].title, "Tune");

  // The rule is on the whole data: 32748 bytes are enough even with the NSF at its end.
  auto edge = Concat({Junk(32748 - 128), Nsf("Edge")});
  EXPECT_EQ(ScanFormat(kNsf, edge).finds.size(), 1u);
  edge.erase(edge.begin());
  auto small = ScanFormat(kNsf, edge);
  EXPECT_TRUE(small.finds.empty());
  ASSERT_EQ(small.rejections.size(), 1u);
  EXPECT_EQ(small.rejections[0].title, "Edge");
  EXPECT_EQ(small.rejections[0].size, 32748);
}

std::vector<std::uint8_t> V2m(std::uint32_t first, std::vector<std::uint8_t> at18, std::size_t body,
                              bool marker) {
  ByteBuilder b;
  b.le32(first).padTo(18).append(at18).fill(body, 0x33);
  if (marker) b.text("!DHAX_").fill(70, 0x44);
  return b;
}

TEST(V2m, ThreePassesWithTheEndMarker) {
  const std::vector<std::uint8_t> known = {0x87, 0x72, 0x06, 0x00};
  // Marker 1000 bytes after the start: size 1076. The 480 module comes first in the data
  // but its pass runs last.
  auto a = V2m(480, {0x00, 0x54, 0x72, 0x24}, 1000 - 22, true);
  auto b = V2m(96, known, 100, true);
  auto r = ScanFormat(kV2m, Concat({Junk(3), a, Junk(5), b}));
  ASSERT_EQ(r.finds.size(), 2u);
  EXPECT_EQ(r.finds[0].offset, static_cast<std::int32_t>(3 + a.size() + 5));
  EXPECT_EQ(r.finds[0].size, 22 + 100 + 76);
  EXPECT_EQ(r.finds[1].offset, 3);
  EXPECT_EQ(r.finds[1].size, 1076);
  EXPECT_EQ(r.finds[1].title, "-");

  // Without a marker: the default rip size. An unknown value at 18 is not listed.
  auto noMarker = ScanFormat(kV2m, Concat({Junk(1), V2m(128, known, 40, false)}), "1024");
  ASSERT_EQ(noMarker.finds.size(), 1u);
  EXPECT_EQ(noMarker.finds[0].size, 1024);
  auto unknown = ScanFormat(kV2m, Concat({Junk(1), V2m(128, {1, 2, 3, 4}, 40, true)}));
  EXPECT_TRUE(unknown.finds.empty());
  EXPECT_TRUE(unknown.rejections.empty());
}

// A host that stops the scan (as the Refresh command does) at its first chance after a find.
class StopAfterFirstFind : public ScanHost {
 public:
  ScanEngine* engine = nullptr;
  int rowsAdded = 0;
  bool stopped = false;
  void RowAdded(const Find&) override { ++rowsAdded; }
  void HandlePendingMessages() override {
    if (rowsAdded > 0 && !stopped) {
      stopped = true;
      engine->ResetScan();
    }
  }
};

TEST(V2m, AStopEndsEveryPass) {
  const std::vector<std::uint8_t> known = {0x00, 0x04, 0x04, 0x08};
  auto data = Concat({V2m(96, known, 10, true), V2m(96, known, 10, true), V2m(128, known, 10, true),
                      V2m(480, known, 10, true)});
  auto run = [&](int format) {
    StopAfterFirstFind host;
    ScanOptions options;
    options.ticked.fill(false);
    options.ticked[static_cast<std::size_t>(format)] = true;
    ScanEngine engine(host, options, BuiltInRecognisers());
    host.engine = &engine;
    engine.SetMessageInterval(std::chrono::milliseconds(0));
    engine.SetBuffer(ScanBuffer::FromBytes(data));
    engine.RunScan();
    return host.rowsAdded;
  };
  EXPECT_EQ(run(kV2m), 1);
}

std::vector<std::uint8_t> Bnk(std::uint16_t instruments, std::size_t length) {
  return ByteBuilder()
      .u8(1)
      .u8(0)
      .text("ADLIB-")
      .le16(instruments)
      .padTo(28)
      .fill(length > 28 ? length - 28 : 0, 0x55);
}

TEST(Bnk, SizeFromInstrumentCountMustFit) {
  auto r = ScanFormat(kBnk, Concat({Junk(9), Bnk(3, 42 * 3 + 28), Junk(2)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 9);
  EXPECT_EQ(r.finds[0].size, 42 * 3 + 28);
  EXPECT_EQ(r.finds[0].title, "-");

  // Ending exactly at the end of the data is fine; one byte more is rejected and listed.
  auto fits = Concat({Junk(9), Bnk(3, 42 * 3 + 28)});
  EXPECT_EQ(ScanFormat(kBnk, fits).finds.size(), 1u);
  fits.pop_back();
  auto over = ScanFormat(kBnk, fits);
  EXPECT_TRUE(over.finds.empty());
  ASSERT_EQ(over.rejections.size(), 1u);
  EXPECT_EQ(over.rejections[0].size, 42 * 3 + 28);
  EXPECT_EQ(over.rejections[0].offset, 9);

  for (std::size_t at : {20, 27}) {
    auto bad = Concat({Junk(9), Bnk(1, 42 + 28)});
    bad[9 + at] = 1;  // these header bytes are always zero in a bank
    EXPECT_TRUE(ScanFormat(kBnk, bad).finds.empty()) << at;
  }

  // The next search starts at the find's last byte: a bank inside a bank is not found,
  // but one right after it is.
  auto inner = Bnk(0, 28);
  auto outer = Bnk(2, 42 * 2 + 28);
  std::copy(inner.begin(), inner.end(), outer.begin() + 40);
  auto nested = ScanFormat(kBnk, Concat({Junk(1), outer, Bnk(0, 28), Junk(4)}));
  ASSERT_EQ(nested.finds.size(), 2u);
  EXPECT_EQ(nested.finds[1].offset, static_cast<std::int32_t>(1 + outer.size()));
}

}  // namespace
}  // namespace korvane::testing
