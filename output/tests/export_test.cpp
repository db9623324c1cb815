/*
 * Tests pin down the exact text SourceArrayText gives for each export kind, how the values split
 * into lines of sixteen, and how WriteSourceArray names and writes its file. Count builds an
 * ascending byte run, so the expected texts can be written out by hand. Each table case runs under
 * SCOPED_TRACE, so a failure names its case. The file test works in a fresh folder under the test
 * temp dir and removes it at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "output/source_export.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using ByteVec = std::vector<std::uint8_t>;

// Fills n bytes with first, first+1 and so on, wrapping past 255 as uint8_t; Count(17, 0xF0) ends
// 0xFE, 0xFF, 0x00, which the "h 17" case relies on.
ByteVec Count(std::size_t n, std::uint8_t first = 0) {
  ByteVec b(n);
  std::iota(b.begin(), b.end(), first);
  return b;
}

TEST(SourceArrayText, ExactTextsOfTheFourKinds) {
  struct Case {
    const char* name;
    ExportKind kind;
    ByteVec data;
    std::string expected;
  };
  // The first full line shared by the 17- and 33-byte Delphi cases: a full line ends in a comma,
  // while the last line closes the array instead.
  const std::string line16inc =
      " $00, $01, $02, $03, $04, $05, $06, $07, $08, $09, $0A, $0B, $0C, $0D, $0E, $0F,\r\n";
  // Each kind has its own frame and hex style: $XX for Pascal, 0xXX for C, and 0XXh for MASM, with
  // no spaces and no trailing comma on a db line. Sixteen bytes fill one line exactly, so a 17th
  // value moves to a line of its own.
  const std::vector<Case> cases = {
      {"inc 16", ExportKind::DelphiInclude, Count(16),
       "Const\r\n FileData : Array [1..16] of Byte=(\r\n"
       " $00, $01, $02, $03, $04, $05, $06, $07, $08, $09, $0A, $0B, $0C, $0D, $0E, $0F );\r\n"},
      {"inc 17", ExportKind::DelphiInclude, Count(17),
       "Const\r\n FileData : Array [1..17] of Byte=(\r\n" + line16inc + " $10 );\r\n"},
      {"inc 33", ExportKind::DelphiInclude, Count(33),
       "Const\r\n FileData : Array [1..33] of Byte=(\r\n" + line16inc +
           " $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $1A, $1B, $1C, $1D, $1E, $1F,\r\n"
           " $20 );\r\n"},
      {"pas 1", ExportKind::DelphiUnit, ByteVec{0xAB},
       "Unit FileData;\r\n\r\nInterface\r\n\r\nVar Data: Array [1..1] of Byte=(\r\n"
       " $AB );\r\n\r\nImplementation\r\n\r\nend."},
      {"h 2", ExportKind::VcHeader, ByteVec{0xFF, 0x05},
       "unsigned char Data [2] = {\r\n 0xFF, 0x05 };\r\n"},
      {"h 17", ExportKind::VcHeader, Count(17, 0xF0),
       "unsigned char Data [17] = {\r\n"
       " 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, "
       "0xFE, 0xFF,\r\n 0x00 };\r\n"},
      {"masm 2", ExportKind::MasmInclude, ByteVec{0xFF, 0x05},
       "Dat_Length EQU 2\r\nDat_Data LABEL BYTE\r\n  db 0FFh,005h\r\n"},
      {"masm 17", ExportKind::MasmInclude, Count(17),
       "Dat_Length EQU 17\r\nDat_Data LABEL BYTE\r\n"
       "  db 000h,001h,002h,003h,004h,005h,006h,007h,008h,009h,00Ah,00Bh,00Ch,00Dh,00Eh,00Fh\r\n"
       "  db 010h\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SourceArrayText(c.kind, c.data), c.expected);
  }
}

TEST(SourceArrayText, LineCountsFromOneToThirtyThreeBytes) {
  // Full lines while more than 16 values remain; the rest, 1 to 16 values, is the last line.
  for (std::size_t n = 1; n <= 33; ++n) {
    const std::string text = SourceArrayText(ExportKind::VcHeader, Count(n));
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    // One header line plus one line per started group of sixteen: n = 17 gives 1 + 32/16 = 3
    // CRLFs.
    EXPECT_EQ(lines, 1 + (n + 15) / 16) << n;
    std::size_t values = 0;
    // In the C style every value is preceded by a space, so counting " 0x" counts the values.
    for (std::size_t at = 0; (at = text.find(" 0x", at)) != std::string::npos; ++at) ++values;
    EXPECT_EQ(values, n);
    EXPECT_TRUE(text.ends_with(" };\r\n"));
  }
  // Empty data gives empty text, not a frame with zero values.
  EXPECT_TRUE(SourceArrayText(ExportKind::MasmInclude, {}).empty());
}

TEST(WriteSourceArray, AppendsTheExtensionAndSkipsEmptyData) {
  const fs::path dir = fs::path(::testing::TempDir()) / "korvane_export";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The name passed in already ends in .pas, yet the kind's extension is still appended.
  const auto written = WriteSourceArray(ExportKind::DelphiUnit, Count(3), dir / "unit.pas");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, dir / "unit.pas.pas");
  std::ifstream in(*written, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, SourceArrayText(ExportKind::DelphiUnit, Count(3)));

  // Empty data writes no file and returns no path, and a target in a folder that does not exist
  // also returns no path rather than throwing.
  EXPECT_FALSE(WriteSourceArray(ExportKind::VcHeader, {}, dir / "empty").has_value());
  EXPECT_FALSE(fs::exists(dir / "empty.h"));
  EXPECT_FALSE(WriteSourceArray(ExportKind::VcHeader, Count(3), dir / "missing" / "x").has_value());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane
