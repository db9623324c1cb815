/*
 * Exercises the icon extractor end to end against sample programs and icon files from the source
 * tree's test data. Each test works in its own scratch folder under the system temporary
 * directory. The tests check file naming, the byte layout of each generated single-image icon
 * against the decoded source images, export order and selection, and the messages for unusable
 * programs. They also check that icon replacement writes the expected resources, while invalid
 * input leaves every file untouched.
 */
#include "plugins/pellico/pellico.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/pe_resources.h"

namespace korvane::pellico {
namespace {

namespace fs = std::filesystem;
// KORVANE_SOURCE_DIR must come from the build; the sample programs and icon files are read from
// below it.
const std::string kData = std::string(KORVANE_SOURCE_DIR) + "/common/tests/data/pe/";

// Gives an empty vector when the file cannot be opened, so a missing file compares as empty.
std::vector<std::uint8_t> Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Reads n bytes at position at as a little-endian number, starting from the highest byte; e.g.
// bytes 0x16, 0x00 give 22.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

class PellicoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrently running test binaries out of each other's folders.
    // TearDown removes the folder and everything written into it.
    dir_ = fs::temp_directory_path() / ("korvane_pellico_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "temp");
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(PellicoTest, NamesOfTheTemporaryAndExportedFiles) {
  // Covers a folder without and with a trailing slash, and a program path with and without a
  // directory part.
  EXPECT_EQ(TemporaryIconPath("/tmp", "/x/app.exe", 3), "/tmp/app.exe-3-Icon.ico");
  EXPECT_EQ(TemporaryIconPath("/tmp/", "app.exe", 0), "/tmp/app.exe-0-Icon.ico");
  const char* expected[] = {"/o/16x16-app.exe-0-Icon.ico", "/o/32x32-app.exe-1-Icon.ico",
                            "/o/48x48-app.exe-2-Icon.ico", "/o/256x256-app.exe-3-Icon.ico"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(ExportedIconPath("/o", "/x/app.exe", kIconSizes[i]), expected[i]);
}

// The first group in directory order is the named one (16 px 2 colours, 32 px 32-bit, 256 px
// PNG); 48 px is scaled from the nearest image, 32 px, never taken from the second group.
TEST_F(PellicoTest, ExtractsTheShellIconAtFourSizes) {
  for (const char* program : {"icons32.exe", "icons64.exe"}) {
    SCOPED_TRACE(program);
    const auto temp = MakeTemporaryIcons(kData + program, Path("temp"));
    // One file per entry of kIconSizes, in table order: 16, 32, 48, 256.
    ASSERT_EQ(temp.size(), 4u);
    struct Want {
      int pixels, widthByte, colours, bits;
    };
    // Width byte 0 stands for 256. The 16-pixel image keeps its own 2-colour, 1-bit format because
    // it is an exact match. The scaled 48 is written at 32 bits.
    const Want want[] = {{16, 16, 2, 1}, {32, 32, 0, 32}, {48, 48, 0, 32}, {256, 0, 0, 32}};
    const auto source = ProgramIcon(kData + program);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(want[i].pixels);
      const auto f = Load(temp[i]);
      // 62 bytes are the 22 bytes of header and directory entry plus the 40-byte information
      // header checked below.
      ASSERT_GT(f.size(), 62u);
      // Standard layout: reserved, type 1, one image; width, height, colours, reserved,
      // planes 1, bit count, size, offset 22.
      EXPECT_EQ(Le(f, 0, 2), 0u);
      EXPECT_EQ(Le(f, 2, 2), 1u);
      EXPECT_EQ(Le(f, 4, 2), 1u);
      EXPECT_EQ(f[6], want[i].widthByte);
      EXPECT_EQ(f[7], want[i].widthByte);
      EXPECT_EQ(f[8], want[i].colours);
      EXPECT_EQ(f[9], 0);
      EXPECT_EQ(Le(f, 10, 2), 1u);
      EXPECT_EQ(Le(f, 12, 2), static_cast<std::uint32_t>(want[i].bits));
      // The entry's size must cover everything after the first 22 bytes, i.e. exactly the one
      // image.
      EXPECT_EQ(Le(f, 14, 4), f.size() - 22);
      EXPECT_EQ(Le(f, 18, 4), 22u);
      EXPECT_EQ(Le(f, 22, 4), 40u);
      EXPECT_EQ(Le(f, 26, 4), static_cast<std::uint32_t>(want[i].pixels));
      // An icon bitmap's height counts both colour rows and mask rows, hence twice the side.
      EXPECT_EQ(Le(f, 30, 4), static_cast<std::uint32_t>(2 * want[i].pixels));
      const auto image = ReadIcoFile(f);
      const auto picture = DecodeIconImage(image[0].data);
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->width, want[i].pixels);
      // Same pixels as the group's image of that size (the 48 one is a scaled 32).
      const Picture* same = nullptr;
      for (const auto& g : source)
        if (g.picture.width == (want[i].pixels == 48 ? 32 : want[i].pixels)) same = &g.picture;
      ASSERT_NE(same, nullptr);
      const Picture expected = same->width == want[i].pixels ? *same : Scale(*same, 48, 48);
      EXPECT_EQ(picture->pixels, expected.pixels);
    }
  }
}

TEST_F(PellicoTest, ExportCopiesTheCheckedSizesInOrder) {
  MakeTemporaryIcons(kData + "icons32.exe", Path("temp"));
  const auto out = Path("out");
  // The program path's directory does not matter; only its file name selects the temporary files.
  EXPECT_EQ(ExportIcons("/somewhere/icons32.exe", Path("temp"), out, kAllSizes),
            (std::vector<std::string>{
                out + "/256x256-icons32.exe-3-Icon.ico", out + "/48x48-icons32.exe-2-Icon.ico",
                out + "/32x32-icons32.exe-1-Icon.ico", out + "/16x16-icons32.exe-0-Icon.ico"}));
  // Export is a byte-for-byte copy of the temporary file.
  EXPECT_EQ(Load(out + "/48x48-icons32.exe-2-Icon.ico"), Load(Path("temp/icons32.exe-2-Icon.ico")));
  // 128 and 64 select nothing.
  EXPECT_TRUE(
      ExportIcons("icons32.exe", Path("temp"), out, {false, true, true, false, false, false})
          .empty());
  // A program that Open never made icons for exports nothing.
  EXPECT_TRUE(ExportIcons("other.exe", Path("temp"), out, kAllSizes).empty());
}

TEST_F(PellicoTest, ProgramsWithoutIconGiveAMessage) {
  { std::ofstream(Path("text.exe")) << "no program"; }
  // Covers programs without an icon group, a text file and a path that does not exist, each
  // expected to give a message containing the given text.
  for (const auto& [program, message] : std::vector<std::pair<std::string, std::string>>{
           {kData + "plain32.exe", "has no icon"},
           {kData + "ombrix32.exe", "has no icon"},
           {Path("text.exe"), "is not a Windows program"},
           {Path("missing.exe"), "cannot open"}}) {
    try {
      MakeTemporaryIcons(program, Path("temp"));
      ADD_FAILURE() << program;
    } catch (const IconError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  // Nothing may be written for a failing program, because ProgramIcon throws before any file is
  // created.
  EXPECT_TRUE(fs::is_empty(Path("temp")));
}

// Group icon 1 and icons 1..3 in language 1033, laid out from the icon file; the program's
// other resources stay, and an independent reader rebuilds the icon file from them.
TEST_F(PellicoTest, ReplaceWritesGroupAndImagesIntoTheProgram) {
  // Works on a copy so the shared test data stays untouched.
  const std::string program = Path("app.exe");
  fs::copy_file(kData + "icons64.exe", program);
  const auto ico = Load(kData + "three.ico");
  ASSERT_EQ(ReplaceIcon(program, kData + "three.ico"), 3);

  const pe::ResourceReader r = pe::ResourceReader::FromFile(program);
  const auto* group =
      r.Find(pe::ResourceId::Number(pe::kTypeGroupIcon), pe::ResourceId::Number(1), 1033);
  ASSERT_NE(group, nullptr);
  std::vector<std::uint8_t> expected = {0, 0, 1, 0, 3, 0};
  for (int k = 0; k < 3; ++k) {
    // Each expected group entry is the first 12 bytes of the icon file's 16-byte directory entry,
    // followed by the resource number k + 1 as two bytes.
    expected.insert(expected.end(), ico.begin() + 6 + 16 * k, ico.begin() + 6 + 16 * k + 12);
    expected.push_back(static_cast<std::uint8_t>(k + 1));
    expected.push_back(0);
    const auto* icon =
        r.Find(pe::ResourceId::Number(pe::kTypeIcon), pe::ResourceId::Number(k + 1), 1033);
    ASSERT_NE(icon, nullptr);
    const auto data = r.Data(*icon);
    // Bytes 12-15 of a directory entry hold the image's offset in the icon file; the resource data
    // must match the bytes found there.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), ico.begin() + Le(ico, 6 + 16 * k + 12, 4)));
  }
  const auto g = r.Data(*group);
  EXPECT_EQ(std::vector<std::uint8_t>(g.begin(), g.end()), expected);
  // Icon 4, the named group and group 2 were already in the program and must survive the
  // replacement.
  EXPECT_NE(r.Find(pe::ResourceId::Number(pe::kTypeIcon), pe::ResourceId::Number(4)), nullptr);
  EXPECT_NE(r.Find(pe::ResourceId::Number(pe::kTypeGroupIcon), pe::ResourceId::Named("MAINICON")),
            nullptr);
  EXPECT_NE(r.Find(pe::ResourceId::Number(pe::kTypeGroupIcon), pe::ResourceId::Number(2)), nullptr);

  // Runs only when the external tool is installed. It extracts group icon 1 (type 14) as an icon
  // file, which must begin with the original icon file's bytes.
  if (std::system("command -v wrestool >/dev/null") == 0) {
    const std::string out = Path("rebuilt.ico");
    ASSERT_EQ(
        std::system(("wrestool -x --type=14 --name=1 -o '" + out + "' '" + program + "'").c_str()),
        0);
    // wrestool adds a few bytes of its own after the images.
    const auto rebuilt = Load(out);
    ASSERT_GE(rebuilt.size(), ico.size());
    EXPECT_TRUE(std::equal(ico.begin(), ico.end(), rebuilt.begin()));
  }
}

TEST_F(PellicoTest, InvalidIconFileOrProgramLeavesTheProgramUnchanged) {
  const std::string program = Path("app.exe");
  fs::copy_file(kData + "icons32.exe", program);
  const auto before = Load(program);
  auto ico = Load(kData + "three.ico");
  auto wrongType = ico;
  wrongType[2] = 2;  // a cursor file
  auto noImages = ico;
  // An image count of 0.
  noImages[4] = 0;
  auto outside = ico;
  // Variant whose third directory entry has the low two bytes of its size field set to 0xFF;
  // ReadIcoFile is expected to reject it.
  outside[6 + 16 * 2 + 8] = 0xFF, outside[6 + 16 * 2 + 9] = 0xFF;
  auto garbage = ico;
  // Overwrites the first 16 bytes of the first image, whose offset is read from bytes 18-21,
  // leaving the header and directory intact.
  std::fill(garbage.begin() + Le(ico, 18, 4), garbage.begin() + Le(ico, 18, 4) + 16, 0x55);
  // An empty file and a truncated 3-byte header are tried as well.
  const std::vector<std::vector<std::uint8_t>> bad = {{},       {0, 0, 1}, wrongType,
                                                      noImages, outside,   garbage};
  for (std::size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    {
      std::ofstream out(Path("bad.ico"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(bad[i].data()),
                static_cast<std::streamsize>(bad[i].size()));
    }
    try {
      ReplaceIcon(program, Path("bad.ico"));
      ADD_FAILURE();
    } catch (const IconError& e) {
      EXPECT_NE(std::string(e.what()).find("is not a valid icon file"), std::string::npos)
          << e.what();
    }
  }
  // After all six failures the program's bytes must be unchanged.
  EXPECT_EQ(Load(program), before);
  { std::ofstream(Path("text.exe")) << "no program"; }
  // Replacing the icon of a non-program must throw and leave that file's bytes intact.
  EXPECT_THROW(ReplaceIcon(Path("text.exe"), kData + "three.ico"), IconError);
  EXPECT_EQ(Load(Path("text.exe")),
            std::vector<std::uint8_t>({'n', 'o', ' ', 'p', 'r', 'o', 'g', 'r', 'a', 'm'}));
  // Shows that the failed replacements left no extra files in the scratch folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 5);  // temp, out, app, bad, text
}

}  // namespace
}  // namespace korvane::pellico
