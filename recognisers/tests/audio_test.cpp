#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "recognisers/tests/support.h"

namespace korvane::testing {
namespace {

constexpr int kRaw = 4, kOgg = 5, kWav = 10, kMidi = 12, kRmi = 14, kAifc = 16, kVoc = 24;
constexpr int kEmf = 25;

std::int32_t Int(std::size_t n) { return static_cast<std::int32_t>(n); }

// ---------------------------------------------------------------------------------------------
// RIFF WAVE

std::vector<std::uint8_t> Wav(std::uint32_t dataLen, std::uint32_t fmtLen = 16,
                              const char* between = nullptr) {
  ByteBuilder b;
  const std::uint32_t extra = between ? 12 : 0;
  b.text("RIFF").le32(4 + 8 + fmtLen + extra + 8 + dataLen).text("WAVE");
  b.text("fmt ").le32(fmtLen).le16(1).le16(1).le32(8000).le32(8000).le16(1).le16(8);
  b.fill(fmtLen - 16);
  if (between) b.text(between).le32(4).text("abcd");
  return b.text("data").le32(dataLen).fill(dataLen, 0x80);
}

TEST(Wav, FoundBackToBackWithExactSize) {
  auto a = Wav(100), b = Wav(7);
  auto r = ScanFormat(kWav, Concat({Junk(3), a, b, Junk(2)}));
  ASSERT_EQ(r.finds.size(), 2u);
  EXPECT_EQ(r.finds[0].offset, 3);
  EXPECT_EQ(r.finds[0].size, Int(a.size()));
  EXPECT_EQ(r.finds[0].title, "-");
  EXPECT_EQ(r.finds[0].extension, ".wav");
  // The next search starts at the first find's last byte.
  EXPECT_EQ(r.finds[1].offset, Int(3 + a.size()));
  EXPECT_EQ(r.finds[1].size, Int(b.size()));
  EXPECT_TRUE(r.rejections.empty());
}

TEST(Wav, OnlyThePlainLayoutIsTakenAndRejectionsShowTheRiffLength) {
  auto past = Wav(10);
  past[4] += 2;  // two bytes longer than the data holds
  auto notWave = Wav(10);
  notWave[8] = 'X';
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {"18-byte format chunk", Wav(10, 18)},
      {"chunk before data", Wav(10, 16, "LIST")},
      {"not WAVE", notWave},
      {"length past the data", past},
  };
  for (const auto& c : cases) {
    auto r = ScanFormat(kWav, Concat({Junk(5), c.data}));
    EXPECT_TRUE(r.finds.empty()) << c.name;
    ASSERT_EQ(r.rejections.size(), 1u) << c.name;
    EXPECT_EQ(r.rejections[0].offset, 5) << c.name;
    EXPECT_EQ(r.rejections[0].size, Int(c.data[4] | (c.data[5] << 8))) << c.name;
  }
  // After a rejection the search goes on 7 bytes on: a WAV starting there is found.
  auto bad = ByteBuilder().text("RIFF").fill(3).append(Wav(20)).bytes();
  auto r = ScanFormat(kWav, Concat({Junk(1), bad}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 8);
  EXPECT_EQ(r.rejections.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Ogg

constexpr std::uint8_t kBos = 2, kEos = 4;

std::vector<std::uint8_t> OggPage(std::uint8_t flags, const std::vector<std::uint8_t>& lacing,
                                  std::uint8_t version = 0) {
  ByteBuilder b;
  b.text("OggS").u8(version).u8(flags).fill(20, 0x11).u8(static_cast<std::uint32_t>(lacing.size()));
  std::size_t body = 0;
  for (auto l : lacing) {
    b.u8(l);
    body += l;
  }
  return b.fill(body, 0x55);
}

// Three pages: 58 + 294 + 33 bytes.
std::vector<std::uint8_t> OggStream() {
  return Concat({OggPage(kBos, {30}), OggPage(0, {255, 10}), OggPage(kEos, {5})});
}

TEST(Ogg, StreamsBackToBackAreEachOneFind) {
  auto s = OggStream();
  ASSERT_EQ(s.size(), 385u);
  auto r = ScanFormat(kOgg, Concat({Junk(7), s, s, Junk(30)}));
  ASSERT_EQ(r.finds.size(), 2u);
  EXPECT_EQ(r.finds[0].offset, 7);
  EXPECT_EQ(r.finds[0].size, 385);
  EXPECT_EQ(r.finds[0].typeText, "OGG Vorbis (OGG)");
  EXPECT_EQ(r.finds[1].offset, 7 + 385);
  EXPECT_EQ(r.finds[1].size, 385);
  EXPECT_TRUE(r.rejections.empty());
}

TEST(Ogg, WalkStopsAtTheNextBeginningOrAtNoPage) {
  // Without an end-of-stream page: stops at a new beginning, which is found in turn.
  auto open = Concat({OggPage(kBos, {10}), OggPage(0, {20})});  // 38 + 48 bytes
  auto r = ScanFormat(kOgg, Concat({Junk(1), open, OggStream(), Junk(40)}));
  ASSERT_EQ(r.finds.size(), 2u);
  EXPECT_EQ(r.finds[0].size, 86);
  EXPECT_EQ(r.finds[1].offset, 87);
  EXPECT_EQ(r.finds[1].size, 385);

  // Followed by bytes that are no page, and by fewer than 27 bytes at the end.
  EXPECT_EQ(ScanFormat(kOgg, Concat({open, Junk(40)})).finds.at(0).size, 86);
  EXPECT_EQ(ScanFormat(kOgg, Concat({open, OggPage(0, {1}), Junk(26)})).finds.at(0).size,
            86 + 29);
  auto wrongVersion = Concat({open, OggPage(0, {1}, 1), Junk(3)});
  EXPECT_EQ(ScanFormat(kOgg, wrongVersion).finds.at(0).size, 86);
}

TEST(Ogg, MidStreamPageGetsTheDefaultSizeAndTheSearchGoesOn) {
  auto r = ScanFormat(kOgg, Concat({Junk(3), OggPage(0, {10}), OggStream(), Junk(30)}), "1024");
  ASSERT_EQ(r.finds.size(), 2u);
  EXPECT_EQ(r.finds[0].offset, 3);
  EXPECT_EQ(r.finds[0].size, 1024);
  EXPECT_EQ(r.finds[1].offset, 3 + 38);
  EXPECT_EQ(r.finds[1].size, 385);
}

TEST(Ogg, UnknownVersionIsAListedRejection) {
  auto r = ScanFormat(kOgg, Concat({Junk(2), OggPage(kBos, {10}, 1), OggStream(), Junk(30)}));
  ASSERT_EQ(r.rejections.size(), 1u);
  EXPECT_EQ(r.rejections[0].offset, 2);
  EXPECT_EQ(r.rejections[0].size, 0);
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 2 + 38);
}

TEST(Ogg, CutSegmentTableRejectsOnlyThatCandidate) {
  auto cutPage = OggPage(0, {10, 10, 10, 10});
  cutPage.resize(27 + 2);  // the data ends inside the segment table
  auto data = Concat({Wav(4), Junk(1), OggPage(kBos, {10}), OggPage(0, {20}), cutPage});
  auto r = ScanFormats({kOgg, kWav}, data, "1024");
  ASSERT_EQ(r.rejections.size(), 1u);
  EXPECT_EQ(r.rejections[0].offset, 49);
  EXPECT_EQ(r.rejections[0].size, 86);  // the pages walked before the cut one
  // The search goes on three bytes on: the two later pages are mid-stream finds, and the
  // WAV recogniser still runs.
  ASSERT_EQ(r.finds.size(), 3u);
  EXPECT_EQ(r.finds[0].offset, 49 + 38);
  EXPECT_EQ(r.finds[0].size, 1024);
  EXPECT_EQ(r.finds[1].offset, 49 + 86);
  EXPECT_EQ(r.finds[2].extension, ".wav");
}

// ---------------------------------------------------------------------------------------------
// AIFC

std::vector<std::uint8_t> Form(const char* type, std::uint32_t length) {
  return ByteBuilder().text("FORM").be32(length).text(type).fill(length - 4, 7);
}

TEST(Aifc, AifcOnlyAndLengthChecked) {
  auto r = ScanFormat(kAifc, Concat({Junk(9), Form("AIFC", 40), Form("AIFC", 20), Junk(1)}));
  ASSERT_EQ(r.finds.size(), 2u);
  EXPECT_EQ(r.finds[0].offset, 9);
  EXPECT_EQ(r.finds[0].size, 48);
  EXPECT_EQ(r.finds[1].offset, 9 + 48);
  EXPECT_EQ(r.finds[1].size, 28);

  auto aiff = ScanFormat(kAifc, Concat({Junk(1), Form("AIFF", 40), Junk(2)}));
  EXPECT_TRUE(aiff.finds.empty());
  ASSERT_EQ(aiff.rejections.size(), 1u);
  EXPECT_EQ(aiff.rejections[0].offset, 1);
  EXPECT_EQ(aiff.rejections[0].size, 48);

  auto cut = Concat({Form("AIFC", 40), Junk(2)});
  cut[7] = 43;  // one byte more than there is
  auto rc = ScanFormat(kAifc, cut);
  EXPECT_TRUE(rc.finds.empty());
  EXPECT_EQ(rc.rejections.at(0).size, 51);
}

// ---------------------------------------------------------------------------------------------
// Creative Voice File

std::vector<std::uint8_t> VocHeader(std::uint8_t eof = 0x1A, std::uint16_t headerSize = 26) {
  return ByteBuilder().text("Creative Voice File").u8(eof).le16(headerSize).le16(0x010A)
      .le16(0x1129);
}

std::vector<std::uint8_t> Voc(std::uint32_t blockLen) {
  return ByteBuilder().append(VocHeader()).u8(1).u8(blockLen & 0xFF).u8((blockLen >> 8) & 0xFF)
      .u8(blockLen >> 16).fill(blockLen, 0x80).u8(0);
}

TEST(Voc, FirstBlockGivesTheSize) {
  auto a = Voc(20);
  auto r = ScanFormat(kVoc, Concat({Junk(11), a, Voc(3), Junk(1)}));
  ASSERT_EQ(r.finds.size(), 2u);
  EXPECT_EQ(r.finds[0].offset, 11);
  EXPECT_EQ(r.finds[0].size, 51);
  EXPECT_EQ(r.finds[1].offset, Int(11 + a.size()));
  EXPECT_EQ(r.finds[1].size, 34);

  // The 24-bit length is taken low byte first and is not checked against the data.
  auto big = Concat({VocHeader(), ByteBuilder().u8(1).u8(0x56).u8(0x34).u8(0x12), Junk(4)});
  EXPECT_EQ(ScanFormat(kVoc, big).finds.at(0).size, 31 + 0x123456);
}

TEST(Voc, HeaderChecksAndCutBlockHeaderAreListedRejections) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {"no 1Ah", Concat({VocHeader(0x1B), Junk(10)})},
      {"header size 27", Concat({VocHeader(0x1A, 27), Junk(10)})},
      {"block header cut", Concat({VocHeader(), Junk(2)})},
  };
  // An enhanced metafile, whose recogniser runs after this one.
  const auto emf = ByteBuilder().le32(1).u8(0).u8(0).be32(74).fill(30).text(" EMF").fill(30).bytes();
  for (const auto& c : cases) {
    // The metafile before the candidate is still found: the scan was not ended.
    auto r = ScanFormats({kVoc, kEmf}, Concat({emf, Junk(3), c.data}));
    ASSERT_EQ(r.finds.size(), 1u) << c.name;
    EXPECT_EQ(r.finds[0].extension, ".emf") << c.name;
    ASSERT_EQ(r.rejections.size(), 1u) << c.name;
    EXPECT_EQ(r.rejections[0].offset, 77) << c.name;
    EXPECT_EQ(r.rejections[0].size, 0) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// MIDI and RIFF MIDI

std::vector<std::uint8_t> Midi(const std::vector<std::uint32_t>& tracks, std::uint16_t format = 1,
                               std::uint32_t headerLen = 6, int declared = -1) {
  ByteBuilder b;
  b.text("MThd").be32(headerLen).be16(format)
      .be16(declared < 0 ? static_cast<std::uint32_t>(tracks.size())
                         : static_cast<std::uint32_t>(declared))
      .be16(96);
  for (auto l : tracks) b.text("MTrk").be32(l).fill(l, 0x22);
  return b;
}

TEST(Midi, TracksAreWalkedForTheSize) {
  auto m = Midi({10, 300});
  auto r = ScanFormat(kMidi, Concat({Junk(13), m, Junk(5)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 13);
  EXPECT_EQ(r.finds[0].size, 14 + 18 + 308);
  EXPECT_EQ(r.finds[0].title, "");
  EXPECT_EQ(r.finds[0].typeText, "MIDI Sequence (MID)");

  // A record that is no track ends the walk; the declared count is not needed in full.
  auto stop = Concat({Midi({10}, 1, 6, 3), ByteBuilder().text("XTrk").be32(5), Junk(20)});
  EXPECT_EQ(ScanFormat(kMidi, stop).finds.at(0).size, 14 + 18);

  std::vector<std::uint32_t> many(256, 1);
  EXPECT_EQ(ScanFormat(kMidi, Concat({Midi(many), Junk(3)})).finds.at(0).size, 14 + 256 * 9);
}

TEST(Midi, HeaderChecksAreListedWithEmptyTitle) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {"format 3", Midi({4}, 3)},
      {"header length 7", Midi({4}, 1, 7)},
      {"no tracks", Midi({4}, 0, 6, 0)},
  };
  for (const auto& c : cases) {
    auto r = ScanFormat(kMidi, Concat({Junk(1), c.data, Junk(4)}));
    EXPECT_TRUE(r.finds.empty()) << c.name;
    ASSERT_EQ(r.rejections.size(), 1u) << c.name;
    EXPECT_EQ(r.rejections[0].offset, 1) << c.name;
    EXPECT_EQ(r.rejections[0].title, "") << c.name;
  }
  // Format 2 and a single track are fine.
  EXPECT_EQ(ScanFormat(kMidi, Concat({Midi({4}, 2), Junk(1)})).finds.size(), 1u);
}

TEST(Midi, CutTrackHeadersRejectOnlyThatCandidate) {
  // Three tracks declared, two present, and four bytes where the third header would be.
  auto cut = Concat({Midi({6, 6}, 1, 6, 3), Junk(4)});
  // A 2 GiB track length must not seek backwards (it would land on the same track header
  // again); clamped at the end, the second header cannot be read.
  auto huge = Concat({Midi({0}, 1, 6, 2), Junk(12)});
  huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0xF8;
  for (const auto& data : {cut, huge}) {
    auto r = ScanFormats({kMidi, kRmi}, Concat({Junk(3), data}));
    EXPECT_TRUE(r.finds.empty());
    ASSERT_EQ(r.rejections.size(), 1u);
    EXPECT_EQ(r.rejections[0].offset, 3);
    EXPECT_EQ(r.rejections[0].title, "");
  }
  // The scan goes on with the formats after MIDI.
  auto rmiAfter = Concat({Junk(1), ByteBuilder().text("RIFF").le32(12 + 22).text("RMIDdata")
                                       .le32(22).append(Midi({0})), cut});
  auto r = ScanFormats({kMidi, kRmi}, rmiAfter);
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].extension, ".rmi");

  // A header with no more than 14 bytes to the end of the data ends the recogniser unlisted.
  auto tail = ScanFormat(kMidi, Concat({Junk(2), Midi({}, 1, 6, 1)}));
  EXPECT_TRUE(tail.finds.empty());
  EXPECT_TRUE(tail.rejections.empty());
}

std::vector<std::uint8_t> Rmi(const std::vector<std::uint8_t>& midi) {
  return ByteBuilder().text("RIFF").le32(static_cast<std::uint32_t>(12 + midi.size()))
      .text("RMIDdata").le32(static_cast<std::uint32_t>(midi.size())).append(midi);
}

TEST(Rmi, MidiInsideIsOneRmiFindAndOneMidiRejection) {
  auto m = Midi({40});
  auto rmi = Rmi(m);
  auto r = ScanFormats({kMidi, kRmi}, Concat({Junk(5), rmi, Junk(3)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 5);
  EXPECT_EQ(r.finds[0].size, Int(rmi.size()));
  EXPECT_EQ(r.finds[0].title, "-");
  EXPECT_EQ(r.finds[0].typeText, "RIFF Based MIDI (RMI)");
  ASSERT_EQ(r.rejections.size(), 1u);
  EXPECT_EQ(r.rejections[0].offset, 5 + 20 - 2);  // two bytes before "MThd"
  EXPECT_EQ(r.rejections[0].extension, ".mid");
  EXPECT_EQ(r.rejections[0].title, "");
}

TEST(Rmi, ChecksAndEarlySignature) {
  auto noMidi = Rmi(Midi({40}));
  noMidi[20] = 'X';
  auto r = ScanFormat(kRmi, Concat({Junk(2), noMidi, Junk(1)}));
  EXPECT_TRUE(r.finds.empty());
  ASSERT_EQ(r.rejections.size(), 1u);
  EXPECT_EQ(r.rejections[0].offset, 2);
  EXPECT_EQ(r.rejections[0].size, Int(noMidi.size()));

  auto past = Rmi(Midi({40}));
  past[4] += 1;
  EXPECT_EQ(ScanFormat(kRmi, Concat({past, Junk(0)})).rejections.at(0).size,
            Int(past.size() + 1));

  // "RMIDdata" in the first eight bytes ends the recogniser: the RMI after it is not found.
  auto early = ScanFormat(kRmi, Concat({Junk(7), TextSignature("RMIDdata"), Rmi(Midi({4})),
                                        Junk(2)}));
  EXPECT_TRUE(early.finds.empty());
  EXPECT_TRUE(early.rejections.empty());
  EXPECT_EQ(ScanFormat(kRmi, Concat({Junk(8), Rmi(Midi({4}))})).finds.size(), 1u);
}

TEST(Raw, FindsNothing) {
  EXPECT_EQ(BuiltInRecognisers()[kRaw], nullptr);
  auto r = ScanFormat(kRaw, Concat({Wav(10), Junk(100)}));
  EXPECT_TRUE(r.finds.empty());
  EXPECT_TRUE(r.rejections.empty());
}

// ---------------------------------------------------------------------------------------------
// Genuine files made with real tools, embedded in other data.

std::vector<std::uint8_t> ReadTestFile(const std::string& name) {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/tests/data/recognisers/" + name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AudioFiles, GenuineFilesAreFoundAtTheirOffsets) {
  struct Item {
    std::string file;  // empty: the bytes are made here
    std::vector<std::uint8_t> bytes;
    std::size_t gap;
    std::string extension;
  };
  // A two-track type-1 MIDI file (tempo, then a note on and off), written as bytes.
  const auto midi = ByteBuilder().text("MThd").be32(6).be16(1).be16(2).be16(480)
      .text("MTrk").be32(11).append({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00})
      .text("MTrk").be32(13)
      .append({0x00, 0x90, 0x45, 0x64, 0x83, 0x60, 0x80, 0x45, 0x40, 0x00, 0xFF, 0x2F, 0x00})
      .bytes();
  std::vector<Item> items = {
      {"sox_tone.wav", {}, 17, ".wav"}, {"sox_tone.ogg", {}, 3, ".ogg"},
      {"sox_tone.aifc", {}, 101, ".aif"}, {"sox_tone.voc", {}, 9, ".voc"},
      {"", midi, 33, ".mid"},           {"", Rmi(midi), 5, ".rmi"},
  };
  std::vector<std::uint8_t> data;
  for (auto& it : items) {
    if (!it.file.empty()) it.bytes = ReadTestFile(it.file);
    ASSERT_FALSE(it.bytes.empty()) << it.file;
    data.insert(data.end(), it.gap, 0xEE);
    it.gap = data.size();  // from here on: the item's offset
    data.insert(data.end(), it.bytes.begin(), it.bytes.end());
  }
  data.insert(data.end(), 31, 0xEE);

  auto r = ScanFormats({kOgg, kWav, kMidi, kRmi, kAifc, kVoc}, data);
  for (const auto& it : items) {
    int count = 0;
    for (const auto& f : r.finds) {
      if (f.extension != it.extension) continue;
      ++count;
      EXPECT_EQ(f.offset, Int(it.gap)) << it.extension;
      EXPECT_EQ(f.size, Int(it.bytes.size())) << it.extension;
    }
    EXPECT_EQ(count, 1) << it.extension;
  }
  // Of the MIDI headers, only the one inside the RIFF MIDI file is turned down.
  std::vector<std::int32_t> midiRejections;
  for (const auto& f : r.rejections)
    if (f.extension == ".mid") midiRejections.push_back(f.offset);
  EXPECT_EQ(midiRejections, std::vector<std::int32_t>{Int(items[5].gap + 18)});
}

}  // namespace
}  // namespace korvane::testing
