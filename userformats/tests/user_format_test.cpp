/*
 * Tests the 240-byte user format record: the editor's WAV example is saved and compared byte for
 * byte, then read back through the accessors, and further cases cover text areas, short files,
 * refused names and folder enumeration. TempFolder gives each file-touching test a fresh folder
 * under /tmp and removes it afterwards, so every test starts from an empty folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "userformats/editor.h"
#include "userformats/tests/support.h"
#include "userformats/user_format.h"

namespace korvane {
namespace {

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so pattern then holds the created folder's path; the
    // trailing "/" matters because WriteUserFormatFile appends the name straight onto the folder.
    char pattern[] = "/tmp/korvane-uf-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = std::string(pattern) + "/";
  }
  // Removing the whole tree keeps tests independent; the is_empty check after the refused names
  // relies on the folder starting empty.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

// The editor's WAV example as its record lays out, byte by byte.
std::vector<std::uint8_t> ExpectedWavRecord() {
  // Every byte starts at zero, so unset fields, text tails and the end-signature area stay zero,
  // as SetText leaves them.
  std::vector<std::uint8_t> b(240, 0);
  auto text = [&](std::size_t at, const std::string& s) { std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(at)); };
  // Writes low byte first, the same order SetInt32 uses.
  auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  text(0, "Korvane Format File");
  b[20] = 1;
  b[21] = 1;
  // Length byte of the format name, just before its area at 23: "WAV" has 3 characters.
  b[22] = 3;
  text(23, "WAV");
  // Length byte of the 8-character signature text written next.
  b[29] = 8;
  text(30, "52494646");
  // "Windows Wave (WAV)" is 18 characters.
  b[62] = 18;
  text(63, "Windows Wave (WAV)");
  b[95] = 4;
  text(96, ".wav");
  le32(102, 0);
  b[106] = 1;
  b[107] = 1;
  le32(108, 4);
  b[112] = 4;
  b[113] = 1;
  le32(147, 8);
  le32(151, 8);
  // Length of the 16-character first verify text.
  b[155] = 16;
  text(156, "57415645666D7420");
  le32(188, 36);
  b[192] = 8;
  text(193, "64617461");
  b[229] = 16;
  b[230] = 17;
  b[231] = 15;
  le32(232, 1024);
  le32(236, 10485760);  // the maximum box keeps eight of the nine digits
  return b;
}

TEST_F(TempFolder, WavExampleSavesTheExactRecordAndReadsBack) {
  FormatEditor editor;
  editor.LoadWavExample();
  std::string path;
  // The test expects Save to return false with this settings path, yet still to fill path and
  // write the record checked below.
  EXPECT_FALSE(editor.Save(dir_, dir_ + "none.ini", &path));
  EXPECT_EQ(path, dir_ + "WAV.kvf");
  EXPECT_EQ(ReadBytes(path), ExpectedWavRecord());

  const TUserFormat f = ReadUserFormatFile(path);
  // Reading the saved file gives back all 240 bytes unchanged.
  EXPECT_EQ(std::vector<std::uint8_t>(f.bytes.begin(), f.bytes.end()), ExpectedWavRecord());
  EXPECT_EQ(f.FormatName(), "WAV");
  EXPECT_EQ(f.TypeName(), "Windows Wave (WAV)");
  EXPECT_EQ(f.MaxLength(), 10485760);
  EXPECT_EQ(f.LowByteFirst(), 1);
}

TEST(UserFormatRecord, FullAreasAndOverlongTexts) {
  testing::FormatFields s;
  s.name = "ABCDEF";                                   // fills its area, no terminator
  s.signature = "0123456789ABCDEF0123456789ABCDEF";    // 32 characters
  s.verify1 = std::string(40, 'A');                    // longer than its area
  s.verify2 = std::string(32, 'B');
  const TUserFormat f = testing::MakeFormat(s);
  EXPECT_EQ(f.FormatName(), "ABCDEF");
  EXPECT_EQ(f.SignatureHex(), s.signature);
  // A 32-character signature fills bytes 30 to 61 exactly, so byte 62 is still the type name's own
  // length byte.
  EXPECT_EQ(f.bytes[62], f.TypeName().size());  // the type's length byte follows at once
  EXPECT_EQ(f.Verify1Hex(), std::string(32, 'A'));
  // The length byte keeps 40 even though the area holds only 32 characters.
  EXPECT_EQ(f.LengthByte(TUserFormat::kVerify1Hex), 40);
  EXPECT_EQ(f.Verify2Hex(), std::string(32, 'B'));
  // A length of 300 is kept modulo 256.
  TUserFormat g;
  g.SetText(TUserFormat::kTypeName, std::string(300, 'x'));
  // 300 = 256 + 44, so only 44 is stored.
  EXPECT_EQ(g.LengthByte(TUserFormat::kTypeName), 44);
}

TEST_F(TempFolder, ShortFileIsCompletedWithZeros) {
  // 26 bytes: 19 magic characters, a zero, the bytes 1, 1 and 3, then "WAV".
  std::ofstream(dir_ + "short.kvf", std::ios::binary) << std::string("Korvane Format File\0\1\1\3WAV", 26);
  const TUserFormat f = ReadUserFormatFile(dir_ + "short.kvf");
  EXPECT_EQ(f.FormatName(), "WAV");
  for (std::size_t i = 26; i < 240; ++i) ASSERT_EQ(f.bytes[i], 0) << i;
  EXPECT_THROW(ReadUserFormatFile(dir_ + "missing.kvf"), std::runtime_error);
}

TEST_F(TempFolder, NamesThatCannotBeFileNamesAreRefused) {
  const TUserFormat f = testing::MakeFormat({});
  // The last name is built with an explicit length of 3 so its zero byte is kept.
  for (const std::string& name : {std::string("a/b"), std::string(".."), std::string(), std::string("a\0b", 3)}) {
    try {
      WriteUserFormatFile(dir_, name, f);
      ADD_FAILURE() << "saved " << name;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("cannot save the format"), std::string::npos);
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  // Windows-1252 names become UTF-8 file names.
  EXPECT_EQ(WriteUserFormatFile(dir_, "\xE9t\xE9", f), dir_ + "\xC3\xA9t\xC3\xA9.kvf");
}

TEST_F(TempFolder, EnumerationFindsKvfFilesInAnyCase) {
  std::filesystem::create_directories(dir_ + "sub");
  for (const char* name : {"a.kvf", "B.KVF", ".hidden.kvf", "sub/c.Kvf", "notes.txt"})
    std::ofstream(dir_ + name) << "x";
  const auto files = EnumerateUserFormatFiles(dir_);
  // Four names end in ".kvf" in some case but three are expected; sub/c.Kvf coming last matches
  // the folder's own files being listed before its sub-folders.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[2], dir_ + "sub/c.Kvf");
}

}  // namespace
}  // namespace korvane
