/*
 * Tests the Quorl skin extractor against a sample patch program and against other inputs, and
 * checks the bitmap-file header that BitmapFile puts before a packed bitmap. The fixture gives
 * each test a folder under the system temp directory, named by process id, with an "out" subfolder
 * for the extracted files, and removes it all afterwards. One test rewrites a resource in a copy
 * of the sample through the resource writer to make the font data too short.
 */
#include "plugins/dunmere/skin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/pe_resources.h"

namespace korvane::dunmere {
namespace {

namespace fs = std::filesystem;
// The sample programs, and the pictures and data they were built from, lie in the source tree,
// found through KORVANE_SOURCE_DIR given at build time.
const std::string kData = std::string(KORVANE_SOURCE_DIR) + "/common/tests/data/pe/";

// Reads a whole file as bytes; a missing file gives an empty vector, so a comparison against it
// fails rather than throws.
std::vector<std::uint8_t> Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class QuorlSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvane_dunmere_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "out");
    out_ = (dir_ / "out").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string out_;
};

// The bitmap files are the pictures the resources were made from, header and all; the font
// and the module lose their prefixes; the missing bitmap gives no file.
TEST_F(QuorlSkin, WritesEveryPieceThatIsThere) {
  { std::ofstream(out_ + "/Back.bmp") << std::string(500, 'x'); }  // overwritten
  const SkinOutcome o = ExtractQuorlSkin(kData + "quorl64.exe", out_);
  EXPECT_EQ(o.kind, SkinOutcome::Kind::Finished);
  EXPECT_EQ(o.text, "Skin Extraction Finished!,\r\nPlease Check The Output Folder.");
  EXPECT_EQ(o.caption, "Message");
  // The expected list is the table order minus "Reg OK Up.bmp", which the sample lacks: written
  // keeps table order and a missing piece is skipped silently.
  std::vector<std::string> expected;
  for (const SkinPiece& p : kQuorlSkin)
    if (std::string(p.file) != "Reg OK Up.bmp") expected.push_back(out_ + "/" + p.file);
  EXPECT_EQ(o.written, expected);
  EXPECT_FALSE(fs::exists(out_ + "/Reg OK Up.bmp"));
  // Two bitmap resources were made from the same picture, so both files equal pal8.bmp; Back.bmp's
  // 500 bytes of x must be cut off, not left past the new end.
  EXPECT_EQ(Load(out_ + "/Patch Over.bmp"), Load(kData + "pal8.bmp"));
  EXPECT_EQ(Load(out_ + "/Back.bmp"), Load(kData + "pal8.bmp"));
  EXPECT_EQ(Load(out_ + "/Exit Up.bmp"), Load(kData + "rgb24.bmp"));
  const auto font = Load(kData + "font.bin"), module = Load(kData + "module.bin");
  // The font loses its first 155 bytes and the module its first 5, the skip counts of their
  // kQuorlSkin entries.
  EXPECT_EQ(Load(out_ + "/Font.fon"), std::vector<std::uint8_t>(font.begin() + 155, font.end()));
  EXPECT_EQ(Load(out_ + "/Chip.mod"), std::vector<std::uint8_t>(module.begin() + 5, module.end()));
}

TEST_F(QuorlSkin, ShortFontGivesAnEmptyFile) {
  const std::string program = (dir_ / "patch.exe").string();
  fs::copy_file(kData + "quorl64.exe", program);
  // Replaces raw-data resource 8 (the font), language 1033, with 154 bytes, one fewer than its
  // skip of 155; the piece is still written, as an empty file.
  pe::UpdateResourcesInFile(
      program, {{pe::ResourceId::Number(pe::kTypeRawData), pe::ResourceId::Number(8), 1033,
                 std::vector<std::uint8_t>(154, 'f')}});
  EXPECT_EQ(ExtractQuorlSkin(program, out_).kind, SkinOutcome::Kind::Finished);
  EXPECT_TRUE(fs::exists(out_ + "/Font.fon"));
  EXPECT_EQ(fs::file_size(out_ + "/Font.fon"), 0u);
}

TEST_F(QuorlSkin, OtherProgramsAreUnsupportedAndWriteNothing) {
  { std::ofstream(dir_ / "text.exe") << "no program"; }
  // Two programs that are not Quorl patches, a text file and a path that does not exist; each must
  // give Unsupported with the same error text.
  for (const std::string& program :
       {kData + "ombrix32.exe", kData + "icons32.exe", (dir_ / "text.exe").string(),
        (dir_ / "missing.exe").string()}) {
    const SkinOutcome o = ExtractQuorlSkin(program, out_);
    EXPECT_EQ(o.kind, SkinOutcome::Kind::Unsupported) << program;
    EXPECT_EQ(o.text,
              "Unsupported Version of Quorl!,\r\nPlease dont waste your time with this file.");
    EXPECT_EQ(o.caption, "Error");
  }
  // The output folder stays empty: an Unsupported result writes no files at all.
  EXPECT_TRUE(fs::is_empty(out_));
}

TEST(BitmapFile, HeaderFieldsForEachKindOfPackedBitmap) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> header;
    std::uint32_t offset;
  };
  // A 40-byte info header with only its size, bits per pixel (offset 14), compression (16) and
  // used colours (32) set.
  auto info = [](std::uint16_t bpp, std::uint32_t compression, std::uint32_t used) {
    std::vector<std::uint8_t> h(40, 0);
    h[0] = 40, h[14] = static_cast<std::uint8_t>(bpp),
    h[16] = static_cast<std::uint8_t>(compression);
    h[32] = static_cast<std::uint8_t>(used);
    return h;
  };
  std::vector<std::uint8_t> core(12, 0);
  // A 12-byte core header with 1 bit per pixel at offset 10, so its table has two 3-byte entries:
  // 14 + 12 + 6 = 32.
  core[0] = 12, core[10] = 1;
  // Expected pixel offsets: 8 bits with used 0 takes the full 256 × 4 = 1024-byte table and used 3
  // takes 12; 16 bits with compression 3 has three 4-byte masks after the header; 24 bits has no
  // table; a header too short to read gives 14 plus its length.
  const Case cases[] = {
      {"core header, 2 colours of 3 bytes", core, 14 + 12 + 6},
      {"8 bits, full table", info(8, 0, 0), 14 + 40 + 1024},
      {"8 bits, 3 colours used", info(8, 0, 3), 14 + 40 + 12},
      {"16 bits with masks", info(16, 3, 0), 14 + 40 + 12},
      {"24 bits", info(24, 0, 0), 14 + 40},
      {"too short to tell", {1, 2, 3}, 14 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> packed = c.header;
    packed.resize(packed.size() + 2000, 0);
    // The padding is undone here so this input really is only three bytes long.
    if (std::string(c.what) == "too short to tell") packed = c.header;
    const auto f = BitmapFile(packed);
    // The file is the packed bytes behind a 14-byte file header: size at 2, zero reserved words at
    // 6, pixel offset at 10, all little-endian.
    ASSERT_EQ(f.size(), packed.size() + 14);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(f[2] | f[3] << 8 | f[4] << 16 | f[5] << 24, static_cast<int>(f.size()));
    EXPECT_EQ(f[6] | f[7] | f[8] | f[9], 0);
    EXPECT_EQ(static_cast<std::uint32_t>(f[10] | f[11] << 8 | f[12] << 16 | f[13] << 24), c.offset);
  }
}

}  // namespace
}  // namespace korvane::dunmere
