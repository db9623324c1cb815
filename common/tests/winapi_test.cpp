/*
 * Checks the common helpers against fixed cases: number parsing and printing, the name part of a
 * path, path existence with wildcards, and the CRC-32 of a buffer and of a file. The tests that
 * touch the file system share TempFolder, which gives each test a fresh folder under /tmp and
 * deletes it afterwards.
 */
#include "common/winapi.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/crc32.h"

namespace korvane {
namespace {

// Each case pairs a text with its expected value: "X10" takes the X as a hex prefix and reads 1
// then 0 as 16, and the blanks before "42" are skipped.
TEST(TextToInt, NumberRules) {
  const struct {
    std::string text;
    std::int32_t value;
  } cases[] = {
      {"10", 10},
      {"$1F", 31},
      {"12x", 12},
      {"-12x", 12},  // a number cut short loses its sign
      {"-12", -12},
      {"+7", 7},
      {"", 0},
      {"abc", 0},
      {"   42", 42},
      {"0x1f", 31},
      {"X10", 16},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"99999999999", 999999999},  // the tenth digit would leave 32 bits: not taken
      {std::string("12\0"
                   "34",
                   5),
       12},
      {"10 parts", 10},
      {"3.5", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(IntToText, Decimal) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-45), "-45");
  // The lowest int32 is written as -2147483647 - 1 because the literal 2147483648 does not fit an
  // int.
  EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
}

TEST(NameOfPath, PartAfterTheLastSlash) {
  EXPECT_EQ(NameOfPath("/a/b/movie.exe"), "movie.exe");
  EXPECT_EQ(NameOfPath("movie.exe"), "movie.exe");
  EXPECT_EQ(NameOfPath("/a/b/"), "");
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-common-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // remove_all deletes the folder together with every file the test wrote into it.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string dir_;
};

using PathExistsTest = TempFolder;

TEST_F(PathExistsTest, FilesFoldersAndWildcards) {
  Write("one.bin", "x");
  Write("back\\slash", "y");
  EXPECT_TRUE(PathExists(dir_ + "/one.bin"));
  EXPECT_TRUE(PathExists(dir_));
  EXPECT_TRUE(PathExists(dir_ + "/*.bin"));
  EXPECT_TRUE(PathExists(dir_ + "/on?.bin"));
  // The test writes a file whose name holds a backslash, so a match shows the backslash was taken
  // as a plain character.
  EXPECT_TRUE(PathExists(dir_ + "/back\\slash"));  // a backslash is part of the name
  EXPECT_FALSE(PathExists(dir_ + "/*.txt"));
  EXPECT_FALSE(PathExists(dir_ + "/two.bin"));
  EXPECT_FALSE(PathExists(""));
}

using Crc32Test = TempFolder;

TEST_F(Crc32Test, StandardValueOfBufferAndFile) {
  // The check value of the standard CRC-32.
  EXPECT_EQ(Crc32OfBuffer("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32OfBuffer("", 0), 0u);
  std::string big(200000, '\0');
  // The fill varies with the index so the data is not uniform, and equal checksums from the file
  // and from the buffer mean the same bytes were covered in the same order.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 300);
  Write("big.bin", big);
  EXPECT_EQ(Crc32OfFile(dir_ + "/big.bin"), Crc32OfBuffer(big.data(), big.size()));
  EXPECT_THROW(Crc32OfFile(dir_ + "/missing"), std::system_error);
}

}  // namespace
}  // namespace korvane
