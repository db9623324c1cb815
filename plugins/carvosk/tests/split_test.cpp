/*
 * Tests the splitter in a fresh folder made by mkdtemp, with an out subfolder. The pure helpers
 * are checked by value and the batch script byte for byte. SplitFile is checked by reading the
 * parts back, running the shell script and forcing write failures. Write and Read move whole byte
 * strings to and from files in the fixture folder.
 */
#include "plugins/carvosk/split.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvane::carvosk {
namespace {

namespace fs = std::filesystem;

class SplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/korvane-split-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ + "/out");
  }
  void TearDown() override {
    ::chmod((dir_ + "/locked").c_str(), 0755);
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string dir_;
};

TEST(PartSizes, AsEvenAsPossibleAndSummingToTheFile) {
  EXPECT_EQ(PartSizes(10, 2), (std::vector<std::int64_t>{5, 5}));
  EXPECT_EQ(PartSizes(10, 3), (std::vector<std::int64_t>{4, 3, 3}));
  EXPECT_EQ(PartSizes(3, 5), (std::vector<std::int64_t>{1, 1, 1, 0, 0}));
  EXPECT_EQ(PartSizes(0, 2), (std::vector<std::int64_t>{0, 0}));
}

TEST(DialogTexts, PartCountAndJoinType) {
  EXPECT_EQ(PartCountFromText("10"), 10);
  EXPECT_EQ(PartCountFromText("99"), 99);
  EXPECT_EQ(PartCountFromText(""), 0);
  EXPECT_EQ(PartCountFromText("1234"), 123);  // three characters at most
  EXPECT_EQ(JoinTypeFromText("Batch"), JoinType::Batch);
  EXPECT_EQ(JoinTypeFromText("Shell"), JoinType::Shell);
  EXPECT_EQ(JoinTypeFromText(""), JoinType::None);
}

TEST(BatchScript, ExactBytes) {
  const std::string head =
      "@ECHO OFF\r\nECHO File Splitter And Joiner\r\nECHO Made by Orvin\r\n"
      "ECHO         ________________\r\nECHO -------/                \\---------\r\nECHO Merging "
      "files...\r\n";
  const std::string tail =
      "\r\nECHO Done!\r\nECHO ----------------------------------\r\n"
      "ECHO -------\\________________/---------\r\nPause\r\ncls";
  EXPECT_EQ(BatchScript("a.bin", 3), head +
                                         "copy \"a.bin_1.spf\" \"a.bin\"\r\n"
                                         "copy /b \"a.bin\"+\"a.bin_2.spf\"+\"a.bin_3.spf\"" +
                                         tail);
  // One part: the second line ends right after the name.
  EXPECT_EQ(BatchScript("x", 1), head + "copy \"x_1.spf\" \"x\"\r\ncopy /b \"x\"" + tail);
}

TEST_F(SplitTest, PartsAndScriptsByteForByte) {
  std::string content;
  // Each value i * 37 wraps around in char, giving 1001 varied bytes that include zero and high
  // values.
  for (int i = 0; i < 1001; ++i) content += static_cast<char>(i * 37);
  // The space in the name checks that both scripts quote their names.
  const std::string source = Write("data file.bin", content);
  const std::string out = dir_ + "/out";

  SplitOutcome o = SplitFile(source, out, 3, JoinType::Batch);
  ASSERT_EQ(o.kind, SplitOutcome::Kind::Finished) << o.text;
  EXPECT_EQ(o.text, "File Spliting Finished!,\r\nPlease Check The Output Folder.");
  EXPECT_EQ(o.caption, "Message");
  // 1001 bytes in 3 parts gives 334, 334 and 333, so the cuts fall at 334 and 668.
  EXPECT_EQ(Read(out + "/data file.bin_1.spf"), content.substr(0, 334));
  EXPECT_EQ(Read(out + "/data file.bin_2.spf"), content.substr(334, 334));
  EXPECT_EQ(Read(out + "/data file.bin_3.spf"), content.substr(668));
  EXPECT_EQ(Read(out + "/Merge data file.bin.bat"), BatchScript("data file.bin", 3));
  // Four paths: the three parts and the batch script.
  EXPECT_EQ(o.written.size(), 4u);

  // The shell script joins the parts back, run from anywhere.
  o = SplitFile(source, out, 3, JoinType::Shell);
  ASSERT_EQ(o.kind, SplitOutcome::Kind::Finished) << o.text;
  // With the source removed, the rebuilt file can only come from the parts.
  fs::remove(source);
  // sh gets the script's full path and starts in the test's working folder, not the out folder.
  ASSERT_EQ(std::system(("sh '" + out + "/Merge data file.bin.sh' >/dev/null").c_str()), 0);
  EXPECT_EQ(Read(out + "/data file.bin"), content);
}

TEST_F(SplitTest, ShortFileIntoManyPartsAndNoScript) {
  const std::string source = Write("tiny", "abc");
  // Three bytes in 99 parts gives parts 1 to 3 one byte each and leaves the other 96 empty.
  SplitOutcome o = SplitFile(source, dir_ + "/out", 99, JoinType::None);
  ASSERT_EQ(o.kind, SplitOutcome::Kind::Finished) << o.text;
  ASSERT_EQ(o.written.size(), 99u);  // every part exists, most of them empty
  std::string joined;
  for (int k = 1; k <= 99; ++k) {
    const std::string part = dir_ + "/out/tiny_" + std::to_string(k) + ".spf";
    ASSERT_TRUE(fs::exists(part)) << k;
    joined += Read(part);
  }
  EXPECT_EQ(joined, "abc");
  EXPECT_FALSE(fs::exists(dir_ + "/out/Merge tiny.bat"));
  // Splitting again overwrites the parts.
  Write("tiny", "z");
  // Two parts of a one-byte file are z and an empty part, and both replace the earlier files.
  ASSERT_EQ(SplitFile(source, dir_ + "/out", 2, JoinType::None).kind, SplitOutcome::Kind::Finished);
  EXPECT_EQ(Read(dir_ + "/out/tiny_1.spf"), "z");
  EXPECT_EQ(Read(dir_ + "/out/tiny_2.spf"), "");
}

TEST_F(SplitTest, FailuresAreNamedAndNeverReportedAsSuccess) {
  // A part count of 0 gives Nothing even for a missing source, since the count is checked first.
  EXPECT_EQ(SplitFile(dir_ + "/missing", dir_ + "/out", 0, JoinType::Batch).kind,
            SplitOutcome::Kind::Nothing);

  SplitOutcome o = SplitFile(dir_ + "/missing", dir_ + "/out", 2, JoinType::Batch);
  EXPECT_EQ(o.kind, SplitOutcome::Kind::Error);
  EXPECT_EQ(o.text, dir_ + "/missing,\r\nThe File Could not be found!.");
  EXPECT_EQ(o.caption, "Error");
  // A missing source writes nothing.
  EXPECT_TRUE(fs::is_empty(dir_ + "/out"));

  const std::string source = Write("f", "0123456789");
  // The first part cannot be opened in a folder that does not exist, and the strerror text ends
  // the message.
  o = SplitFile(source, dir_ + "/no/such/folder", 2, JoinType::Batch);
  EXPECT_EQ(o.kind, SplitOutcome::Kind::Error);
  EXPECT_EQ(o.text,
            "Cannot write \"" + dir_ + "/no/such/folder/f_1.spf\": No such file or directory");

  // A script that cannot be written fails the split, after the parts.
  fs::create_directories(dir_ + "/out/Merge f.bat");
  o = SplitFile(source, dir_ + "/out", 2, JoinType::Batch);
  EXPECT_EQ(o.kind, SplitOutcome::Kind::Error);
  EXPECT_NE(o.text.find("Merge f.bat"), std::string::npos) << o.text;
  // Both parts were written before the failure, and the outcome still lists them.
  EXPECT_EQ(o.written.size(), 2u);
}

}  // namespace
}  // namespace korvane::carvosk
