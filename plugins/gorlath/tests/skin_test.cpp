/*
 * Tests the Ombrix skin extractor on a sample patch program that lacks its font, and on inputs it
 * must refuse. The fixture makes one folder per process under the system temp directory, used both
 * for the extracted files and for the hand-made text file, and removes it after each test.
 */
#include "plugins/gorlath/skin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvane::gorlath {
namespace {

namespace fs = std::filesystem;
const std::string kData = std::string(KORVANE_SOURCE_DIR) + "/common/tests/data/pe/";

std::string Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OmbrixSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvane_gorlath_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    out_ = dir_.string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string out_;
};

// The patch lacks the font: six files, no Font.ttf, no message about it.
TEST_F(OmbrixSkin, WritesEachResourceUnchanged) {
  { std::ofstream(out_ + "/Exit.png") << "an older and longer file"; }
  // The folder is passed with a trailing slash; the expected paths show that no second slash is
  // added.
  const SkinOutcome o = ExtractOmbrixSkin(kData + "ombrix32.exe", out_ + "/");
  EXPECT_EQ(o.kind, SkinOutcome::Kind::Finished);
  EXPECT_EQ(o.text, "Skin Extraction Finished,\r\nPlease Check The Output Folder.");
  EXPECT_EQ(o.caption, "Message");
  EXPECT_EQ(o.written, (std::vector<std::string>{out_ + "/Frame.png", out_ + "/Patch.png",
                                                 out_ + "/Exit.png", out_ + "/Backup.png",
                                                 out_ + "/Music.png", out_ + "/Chip.v2m"}));
  EXPECT_FALSE(fs::exists(out_ + "/Font.ttf"));
  EXPECT_EQ(Load(out_ + "/Frame.png"), Load(kData + "frame.bin"));
  // Exit.png's older and longer content is replaced whole by the 4-byte resource.
  EXPECT_EQ(Load(out_ + "/Exit.png"), "exit");
  EXPECT_EQ(Load(out_ + "/Chip.v2m"), "V2M chip");
}

TEST_F(OmbrixSkin, OtherProgramsAreUnsupportedAndWriteNothing) {
  { std::ofstream(out_ + "/text.exe") << "no program"; }
  // A real program without the first piece's resource, a text file, and a path that does not
  // exist.
  for (const std::string& program :
       {kData + "quorl64.exe", out_ + "/text.exe", out_ + "/missing.exe"}) {
    const SkinOutcome o = ExtractOmbrixSkin(program, out_);
    EXPECT_EQ(o.kind, SkinOutcome::Kind::Unsupported) << program;
    EXPECT_EQ(o.text,
              "Unsupported Version of Ombrix!,\r\nPlease dont waste your time with this file.");
    EXPECT_EQ(o.caption, "Error");
    EXPECT_TRUE(o.written.empty());
  }
  // Only text.exe remains in the folder, so no refused input wrote anything.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
}

}  // namespace
}  // namespace korvane::gorlath
