/*
 * Checks the picture converter against real files in a temporary folder for each process. Name
 * building is tested as plain strings. Before each test the fixture copies a 32 x 32 sample
 * picture in as pic.png, and it removes the folder afterwards. Outputs are checked by their
 * leading bytes and by pinging them back through Magick++ for their size, and log text is compared
 * byte for byte.
 */
#include "plugins/brimvale/converter.h"

#include <Magick++.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvane::brimvale {
namespace {

namespace fs = std::filesystem;
// The sample pictures are read from this folder under the source tree.
const std::string kData = std::string(KORVANE_SOURCE_DIR) + "/common/tests/data/pe/";

std::string Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Reads four bytes as a little-endian number. The top byte is widened to 32 bits before the 24-bit
// shift, so the promoted int cannot overflow.
std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
         static_cast<unsigned char>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

class Converter : public ::testing::Test {
 protected:
  // The tests call Magick++ directly, so the library is started once for the whole suite.
  static void SetUpTestSuite() { Magick::InitializeMagick(nullptr); }
  void SetUp() override {
    // The process id keeps apart the folders of test runs in parallel processes.
    dir_ = fs::temp_directory_path() / ("korvane_brimvale_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::copy_file(kData + "grad32.png", Path("pic.png"));
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST(OutputName, DropsFourCharactersAndTakesTheName) {
  EXPECT_EQ(OutputName("/pictures/cat.png", ".jpg"), "cat_Converted.jpg");
  EXPECT_EQ(OutputName("/pictures/dog.tiff", ".jpg"), "dog._Converted.jpg");
  EXPECT_EQ(OutputName("cat.png", ".gif"), "cat_Converted.gif");
  // /a.b/xy is seven characters; four less leaves /a., whose last part is a..
  EXPECT_EQ(OutputName("/a.b/xy", ".bmp"), "a._Converted.bmp");  // the cut reaches the folder
  EXPECT_EQ(OutputPath("/pictures/cat.png", Target::Tif), "/pictures/cat_Converted.tiff");
  EXPECT_EQ(OutputPath("cat.png", Target::Icon), "cat_Converted.ico");
}

TEST_F(Converter, WritesEachTargetWithTheLogLines) {
  struct Case {
    Target target;
    const char* file;
    const char* magic;
    const char* coder;
  };
  // Each case pairs a target with its expected file name, its leading signature and the coder used
  // to ping it back.
  const Case cases[] = {
      {Target::Bmp, "pic_Converted.bmp", "BM", "BMP"},
      {Target::Jpg, "pic_Converted.jpg", "\xFF\xD8\xFF", "JPEG"},
      {Target::Png, "pic_Converted.png", "\x89PNG", "PNG"},
      {Target::Tif, "pic_Converted.tiff", "II*", "TIFF"},
      {Target::Gif, "pic_Converted.gif", "GIF8", "GIF"},
      {Target::Icon, "pic_Converted.ico", std::string("\0\0\1\0", 4).c_str(), "ICO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Log log;
    // Convert clears the log first, so this text must not appear in the result.
    log.Append("old text");
    EXPECT_TRUE(Convert(Path("pic.png"), c.target, kDefaultQuality, log));
    EXPECT_EQ(log.Text(), "-> Converting pic.png\r\n-> Image Converted successfully\r\n");
    const std::string out = Load(Path(c.file));
    // The icon signature begins with zero bytes, so it is built with an explicit length instead of
    // from the C string.
    const std::string magic = c.target == Target::Icon ? std::string("\0\0\1\0", 4) : c.magic;
    ASSERT_GE(out.size(), magic.size());
    EXPECT_EQ(out.substr(0, magic.size()), magic);
    Magick::Image back;
    // ping reads only the header, which is enough to check that the 32 x 32 size survived.
    back.ping(std::string(c.coder) + ":" + Path(c.file));
    EXPECT_EQ(back.columns(), 32u);
    EXPECT_EQ(back.rows(), 32u);
  }
  // Converting again overwrites the same file.
  Log log;
  EXPECT_TRUE(Convert(Path("pic.png"), Target::Png, kDefaultQuality, log));
  // Seven entries remain: pic.png and the six outputs. The second PNG conversion replaced its file
  // instead of adding one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 7);
}

TEST_F(Converter, QualityShapesTheJpeg) {
  fs::copy_file(kData + "big256.png", Path("big.png"));
  Log log;
  // The same picture is saved at quality 5 and at 100, and the high-quality file must be more than
  // twice the size of the low one.
  ASSERT_TRUE(Convert(Path("big.png"), Target::Jpg, 5, log));
  const auto low = fs::file_size(Path("big_Converted.jpg"));
  ASSERT_TRUE(Convert(Path("big.png"), Target::Jpg, 100, log));
  EXPECT_LT(low * 2, fs::file_size(Path("big_Converted.jpg")));
}

TEST_F(Converter, LargePictureShrinksIntoTheIcon) {
  // A 300 x 200 picture exceeds the icon limit in width only.
  Magick::Image wide(Magick::Geometry(300, 200), Magick::Color("orange"));
  wide.write("PNG:" + Path("wide.png"));
  Log log;
  ASSERT_TRUE(Convert(Path("wide.png"), Target::Icon, kDefaultQuality, log));
  const std::string ico = Load(Path("wide_Converted.ico"));
  ASSERT_GE(ico.size(), 22u);
  // Byte 7 is the entry's height, 200 * 256 / 300 rounded to 171.
  EXPECT_EQ(static_cast<unsigned char>(ico[6]), 0);  // 256 wide
  EXPECT_EQ(static_cast<unsigned char>(ico[7]), 171);
}

TEST_F(Converter, FailuresEndWithTheFailureLine) {
  { std::ofstream(Path("notes.png")) << "plain text, not a picture"; }
  { std::ofstream(Path("notes.txt")) << "plain text, not a picture"; }
  struct Case {
    std::string path;
    Target target;
    std::string log;
  };
  // notes.png has a picture name but text content, and notes.txt is text too, so both fail at the
  // signature check. missing.gif cannot be opened at all.
  const Case cases[] = {
      {Path("pic.png"), Target::Wmf, "-> Converting pic.png-> Failure, Cannot Convert Image!\r\n"},
      {Path("pic.png"), Target::Exif, "-> Converting pic.png-> Failure, Cannot Convert Image!\r\n"},
      {Path("notes.png"), Target::Png,
       "-> Converting notes.png-> Failure, Cannot Convert Image!\r\n"},
      {Path("notes.txt"), Target::Bmp,
       "-> Converting notes.txt-> Failure, Cannot Convert Image!\r\n"},
      {Path("missing.gif"), Target::Jpg,
       "-> Converting missing.gif-> Failure, Cannot Convert Image!\r\n"},
      {"", Target::Jpg, "-> Please, Select an Image first!\r\n"},
  };
  for (const Case& c : cases) {
    Log log;
    EXPECT_FALSE(Convert(c.path, c.target, kDefaultQuality, log)) << c.path;
    EXPECT_EQ(log.Text(), c.log);
  }
  // Only pic.png, notes.png and notes.txt remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 3);  // nothing written
}

TEST_F(Converter, ThumbnailIsABitmapOfThePreviewSize) {
  Log log;
  log.Append(kLogReady);
  // The fixture folder serves as the temporary folder, so the thumbnail lands beside the picture.
  EXPECT_TRUE(SelectImage(Path("pic.png"), dir_.string(), log));
  EXPECT_EQ(log.Text(), "Ready!\r\n-> Image Selected, Ready!\r\n");
  const std::string thumb = Load(Path("pThumbnail.x"));
  ASSERT_GT(thumb.size(), 26u);
  EXPECT_EQ(thumb.substr(0, 2), "BM");
  // Offsets 18 and 22 hold the width and height in the info header that follows the 14-byte file
  // header.
  EXPECT_EQ(Le32(thumb, 18), 234u);
  EXPECT_EQ(Le32(thumb, 22), 225u);
  // A file that is no picture leaves the old thumbnail and is logged all the same.
  { std::ofstream(Path("notes.png")) << "plain text"; }
  // This load fails, so the thumbnail from the first call must be unchanged byte for byte.
  EXPECT_FALSE(SelectImage(Path("notes.png"), dir_.string(), log));
  EXPECT_EQ(Load(Path("pThumbnail.x")), thumb);
  EXPECT_EQ(log.Text(), "Ready!\r\n-> Image Selected, Ready!\r\n-> Image Selected, Ready!\r\n");
}

}  // namespace
}  // namespace korvane::brimvale
