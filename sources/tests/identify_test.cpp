/*
 * Tests the file-type detector. IdentifyMainFile takes a byte buffer and returns a TMainResult
 * that holds a description and an extension. MatchHexAt and MatchPatternAt test whether given
 * bytes occur at an offset. The helpers Sig, Text, Executable and PutHex build synthetic buffers
 * with chosen bytes at chosen offsets. Each table test loops over Case rows and tags failures with
 * SCOPED_TRACE, so the failing row is named. Together the tests cover one case per signature row,
 * overlapping data where the order of rules decides, the text chain, executable headers with
 * trailing patterns, empty input, a switched-off detector and the bounds of the matchers.
 */
#include "sources/detect/identify.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/hex.h"

namespace korvane {
namespace {

using Part = std::pair<std::size_t, std::string>;  // offset, hex text

// Zeros with each hex part at its offset and one zero byte after the last, so the data are
// never plain text and no other row's bytes appear by accident.
std::vector<std::uint8_t> Sig(std::vector<Part> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& [at, hex] : parts) {
    const auto b = HexToBytes(hex);
    // The resize keeps one zero after each part and never shrinks the buffer, so parts may come in
    // any order. For example, three bytes at 1080 give a buffer of 1080 + 3 + 1 = 1084 bytes that
    // is zero everywhere else.
    if (out.size() < at + b.size() + 1) out.resize(at + b.size() + 1, 0);
    // Iterator arithmetic takes a signed distance, hence the cast from the size_t offset.
    std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}

// Copies the characters as they are, with no terminator added, so the buffer can be judged as
// text.
std::vector<std::uint8_t> Text(std::string_view s) {
  return {s.begin(), s.end()};
}

// One table row: a label for the trace, the input bytes, and the expected description and
// extension. Data that no row matches expect "Unknown" and ".".
struct Case {
  const char* name;
  std::vector<std::uint8_t> data;
  const char* description;
  const char* extension;
};

TEST(IdentifyMainFile, EveryRowOfTheSignatureTable) {
  // Built by hand rather than with Sig: 40 zeros, the 17-byte footer text, then one zero, which
  // makes 58 bytes in all.
  std::vector<std::uint8_t> tga(40, 0);
  const std::string footer = "TRUEVISION-XFILE.";
  tga.insert(tga.end(), footer.begin(), footer.end());
  tga.push_back(0);

  // Rows with a letter suffix reach one description through different bytes. Each marker sits at
  // the offset the detector reads, for example 44 for row 6 and 1080 for rows 9a to 10d, and every
  // other byte is zero.
  const std::vector<Case> cases = {
      {"1", Sig({{0, "457874656E646564204D6F64756C653A20"}}), "FastTracker Module (XM)", ".xm"},
      {"2a", Sig({{0, "60000000"}}), "Farbrauch Module (V2M)", ".v2m"},
      {"2b", Sig({{0, "80000000"}}), "Farbrauch Module (V2M)", ".v2m"},
      {"3", Sig({{0, "E0010000"}}), "Farbrauch Module (V2M)", ".v2m"},
      {"4", Sig({{0, "4D4F33"}}), "MP3/OGG Compressed MOD (MO3)", ".mo3"},
      {"5", Sig({{0, "494D504D"}}), "Impulse Tracker Module (IT)", ".it"},
      {"6", Sig({{44, "5343524D"}}), "Scream Tracker Module (S3M)", ".s3m"},
      {"7", Sig({{0, "534E45532D53504337303020536F756E642046696C65"}}),
       "SNES-SPC700 Sound File (SPC)", ".spc"},
      {"8", Sig({{0, "4E45534D"}}), "Nintendo Sound File (NSF)", ".nsf"},
      {"9a", Sig({{1080, "4D2E4B"}}), "ProTracker Module (MOD)", ".mod"},
      {"9b", Sig({{1080, "3243484E"}}), "ProTracker Module (MOD)", ".mod"},
      {"10a", Sig({{1080, "3443484E"}}), "ProTracker Module (MOD)", ".mod"},
      {"10b", Sig({{1080, "3843484E"}}), "ProTracker Module (MOD)", ".mod"},
      {"10c", Sig({{1080, "31324348"}}), "ProTracker Module (MOD)", ".mod"},
      {"10d", Sig({{1080, "31364348"}}), "ProTracker Module (MOD)", ".mod"},
      {"11", Sig({{0, "4D544D"}}), "MultiTracker Module (MTM)", ".mtm"},
      {"12", Sig({{0, "50534944"}}), "AMIGA SID Module (SID)", ".sid"},
      {"13", Sig({{0, "4D546864"}}), "MIDI Sequence (MID)", ".mid"},
      {"14", Sig({{0, "4D543230"}}), "MadTracker Module (MT2)", ".mt2"},
      {"15", Sig({{0, "52494646"}, {8, "524D494464617461"}}), "RIFF Based MIDI (RMI)", ".rmi"},
      {"16", Sig({{0, "457874656E64656420496E737472756D656E743A20"}}), "Extended Instrument (XI)",
       ".xi"},
      {"17", Sig({{0, "C1832A9E"}, {5, "0000000100000008000000"}}), "Unreal Music Format (UMX)",
       ".umx"},
      {"18", Sig({{2, "41444C49422D"}, {20, "0000000000000000"}}), "Adlib Instrument Bank (BNK)",
       ".bnk"},
      {"19", Sig({{0, "6966"}}), "669 Extended Module (669)", ".669"},
      {"20", Sig({{0, "437265617469766520566F6963652046696C651A1A00"}}),
       "Creative Voice File (VOC)", ".voc"},
      {"21", Sig({{0, "89504E470D0A1A0A0000000D49484452"}}), "Portable Network Graphics (PNG)",
       ".png"},
      {"22", Sig({{0, "435753"}}), "Shockwave Flash (SWF)", ".swf"},
      {"23", Sig({{0, "465753"}}), "Adobe Flash (SWF)", ".swf"},
      {"24a", Sig({{6, "4A464946"}}), "JPEG Image (JPG)", ".jpg"},
      {"24b", Sig({{6, "45786966"}}), "JPEG Image (JPG)", ".jpg"},
      {"25", Sig({{0, "474946"}}), "GIF Image (GIF)", ".gif"},
      {"26", Sig({{0, "D7CDC69A"}}), "Windows Meta File (WMF)", ".wmf"},
      {"27", Sig({{41, "454D46"}}), "Enhanced Meta File (EMF)", ".emf"},
      {"28", Sig({{0, "424D"}, {5, "00000000003600000028000000"}}), "Windows Bitmap (BMP)", ".bmp"},
      {"29", Sig({{5, "00000000003604000028000000"}}), "Windows Bitmap (BMP)", ".bmp"},
      {"30", tga, "Truevision Targa Graphic File (TGA)", ".tga"},
      {"31", Sig({{0, "464F524D"}, {8, "494C424D"}}), "Interchange File Format (IFF)", ".iff"},
      {"32", Sig({{0, "464F524D"}, {8, "41494643"}}), "Audio Interchange File (AIF)", ".aif"},
      {"33a", Sig({{4, "11AF"}, {87, "00"}}), "Autodesk Animator Pro (FLC)", ".flc"},
      {"33b", Sig({{4, "12AF"}, {87, "00"}}), "Autodesk Animator Pro (FLC)", ".flc"},
      {"33c", Sig({{4, "30AF"}, {87, "00"}}), "Autodesk Animator Pro (FLC)", ".flc"},
      {"33d", Sig({{4, "44AF"}, {87, "00"}}), "Autodesk Animator Pro (FLC)", ".flc"},
      {"34", Sig({{0, "4D534346"}}), "Windows Cabinet File (CAB)", ".cab"},
      {"35 doc", Sig({{0, "D0CF"}, {512, "ECA5"}}), "Microsoft Office Word (DOC)", ".doc"},
      {"35 ppt", Sig({{0, "D0CF"}, {512, "FDFFFFFF"}, {516, "1F"}}),
       "Microsoft Office PowerPoint (PPT)", ".ppt"},
      {"35 ppt last", Sig({{0, "D0CF"}, {512, "FDFFFFFF"}, {516, "29"}}),
       "Microsoft Office PowerPoint (PPT)", ".ppt"},
      {"35 msi", Sig({{0, "D0CF"}, {44, "73"}, {512, "00"}}), "Microsoft Installer (MSI)", ".msi"},
      {"35 db", Sig({{0, "D0CF"}, {44, "01"}}), "Thumbnail Database (DB)", ".db"},
      {"36", Sig({{0, "526172211A0700"}, {9, "73"}, {12, "0D00"}, {19, "00"}}),
       "WinRAR Archive (RAR)", ".rar"},
      {"37", Sig({{0, "504B0304"}}), "Zipped File (ZIP)", ".zip"},
      {"38", Sig({{0, "377ABCAF271C"}}), "7-Zip Compressed File (7Z)", ".7z"},
      {"39", Sig({{0, "1F8B08"}}), "GZIP Archive File (GZ)", ".gz"},
      {"40", Sig({{0, "1F9D"}}), "Compressed Tape Archive (TAR)", ".tar"},
      {"41", Sig({{0, "1FA0"}}), "Compressed Tape Archive (TAR)", ".tar"},
      {"42", Sig({{12, "4F532F32"}}), "True Type Font (TTF)", ".ttf"},
      {"43", Sig({{0, "41503332"}}), "aPlib Compressed File", ""},
      {"44", Sig({{0, "789C"}}), "zLib Compressed File", ""},
      {"45", Sig({{0, "0C064133"}}), "Raw Sound Data (RAW)", ".raw"},
      {"46", Sig({{0, "4F676753"}}), "Ogg Vorbis (OGG)", ".ogg"},
      {"47a", Sig({{0, "FFFDC000"}}), "MP3 Audio File (MP3)", ".mp3"},
      {"47b", Sig({{0, "FFFB90"}}), "MP3 Audio File (MP3)", ".mp3"},
      {"48", Sig({{0, "52494646"}, {8, "57415645666D74"}}), "Windows Wave (WAV)", ".wav"},
      {"49a", Sig({{0, "54544131"}}), "True Audio (TTA)", ".tta"},
      {"49b", Sig({{0, "54544132"}}), "True Audio (TTA)", ".tta"},
      {"50", Sig({{0, "664C6143"}}), "Free Lossless Audio Codec (FLAC)", ".flac"},
      {"51", Sig({{0, "2E524D460000001200"}}), "RealMedia File (RM)", ".rm"},
      {"52", Sig({{0, "4D502B07"}}), "Musepack Audio File (MPC)", ".mpc"},
      {"53", Sig({{0, "7776706B"}}), "WavPack Audio File (WV)", ".wv"},
      {"54", Sig({{0, "4D414320"}}), "Monkey's Audio File (APE)", ".ape"},
      {"55", Sig({{4, "66747970336770"}}), "3rd Generation Partnership Project (3GP)", ".3gp"},
      {"56", Sig({{8, "415649204C495354"}}), "Resource Interchange File (AVI)", ".avi"},
      {"57", Sig({{0, "2E524D46"}}), "RealMedia Variable Bitrate (RMVB)", ".rmvb"},
      {"58", Sig({{0, "464C5601"}}), "Flash Video File (FLV)", ".flv"},
      {"59", Sig({{0, "1100000053434341"}}), "Windows Prefetch File (PF)", ".pf"},
      {"60", Sig({{0, "56697275732044617461626173652046696C650D0A"}}),
       "Avira Virus Database File (VDF)", ".vdf"},
      {"61", Sig({{0, "DF00000F"}}), "Delphi Compiled Unit File (DCU)", ".dcu"},
      {"62", Sig({{0, "4B6F7276616E652053657474696E67732046696C65"}}),
       "Korvane Settings File (KVS)", ".kvs"},
      {"63", Sig({{0, "4B6F7276616E6520466F726D61742046696C65"}}), "Korvane Format File (KVF)",
       ".kvf"},
      {"64", Sig({{0, "496E6E6F20536574757020556E696E7374616C6C204C6F67"}}),
       "Inno Setup Uninstall Log (DAT)", ".dat"},
      {"65a", Sig({{0, "800B0009"}}), "Borland C++ Object File (OBJ)", ".obj"},
      {"65b", Sig({{0, "80090007"}}), "Borland C++ Object File (OBJ)", ".obj"},
      {"66a", Sig({{0, "800C000A"}}), "Borland C++ Object File (OBJ)", ".obj"},
      {"66b", Sig({{0, "80080006"}}), "Borland C++ Object File (OBJ)", ".obj"},
      {"67", Sig({{0, "071844454C5048492E4449414752414D2E504F5254464F4C494F"}}),
       "Delphi Diagram Portfolio (DDP)", ".ddp"},
      {"68", Sig({{0, "3C3C3C2053756E205669727475616C426F78204469736B20496D616765203E3E3E"}}),
       "Sun VirtualBox Disk Image (VDI)", ".vdi"},
      {"69", Sig({{0, "482B424544562050726F6475637473204C6963656E7365204B65792046696C65"}}),
       "Avira Products License Key File (HBEDV)", ".key"},
      {"70", Sig({{0, "4B4C737727000D0A"}}), "Kaspersky Lab Key File (KEY)", ".key"},
      {"71", Sig({{0, "25504446"}}), "PDF Document (PDF)", ".pdf"},
      {"72", Sig({{0, "49545346"}}), "Compiled HTML Help File (CHM)", ".chm"},
      {"73", Sig({{0, "084F534341524441"}}), "Real-DRAW Project (RDW)", ".rdw"},
      {"74", Sig({{0, "38425053"}}), "Photoshop Project File (PSD)", ".psd"},
      {"75", Sig({{0, "0000000020000000FFFF0000FFFF000000000000000000000000000000000000"}}),
       "Resource File (RES)", ".res"},
      {"76", Sig({{0, "53514C69746520666F726D6174203300"}}), "SQLite Format 3 (DB)", ".db"},
      {"77", Sig({{0, "000001"}}), "Windows Icon File (ICO)", ".ico"},
      {"no row", Sig({{0, "0102030405"}}), "Unknown", "."},
  };
  // EXPECT_EQ does not stop the loop, so every row is checked even after a failure, and the trace
  // tells which row failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("row ") + c.name);
    const TMainResult r = IdentifyMainFile(c.data);
    EXPECT_EQ(r.description, c.description);
    EXPECT_EQ(r.extension, c.extension);
  }
}

// Each input here could satisfy more than one rule or only part of a rule, so the expected result
// shows which rule wins or which extra condition is enforced.
TEST(IdentifyMainFile, OrderAndOverlaps) {
  const std::vector<Case> cases = {
      // RMI is tried before WAV; an earlier row beats "OggS"; the two RealMedia rows.
      {"riff wave", Sig({{0, "52494646"}, {8, "57415645666D74"}}), "Windows Wave (WAV)", ".wav"},
      {"ogg with s3m mark", Sig({{0, "4F676753"}, {44, "5343524D"}}), "Scream Tracker Module (S3M)",
       ".s3m"},
      {"ogg as text", Text("OggS is all text here"), "Text File (TXT)", ".txt"},
      {"rmvb", Sig({{0, "2E524D4600000013"}}), "RealMedia Variable Bitrate (RMVB)", ".rmvb"},
      // A compound document that none of its sub-tests names gives an empty result.
      {"compound unnamed", Sig({{0, "D0CF"}, {44, "02"}}), "", ""},
      // FLC needs a zero byte at 87 as well.
      {"flc without zeros", Sig({{4, "11AF"}, {87, "01"}}), "Unknown", "."},
      // TGA's footer must end exactly two bytes before the end.
      {"tga shifted", Sig({{10, "54525545564953494F4E2D5846494C452E0000"}}), "Unknown", "."},
      {"text with a zero", Sig({{0, "48656C6C6F"}, {6, "576F726C64"}}), "Unknown", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMainResult r = IdentifyMainFile(c.data);
    EXPECT_EQ(r.description, c.description);
    EXPECT_EQ(r.extension, c.extension);
  }
}

TEST(IdentifyMainFile, TextChain) {
  // A program header without its semicolon or its line break gives an empty description, not
  // "Unknown". Tab, 0x1A and 0xE9 still count as plain text, and "MZA" is read as text rather than
  // as an executable.
  const std::vector<Case> cases = {
      {"xml", Text("<?xml version=\"1.0\"?>\r\n<a/>"), "Document XML (XML)", ".xml"},
      {"html", Text("<!DOCTYPE HTML PUBLIC \"-//W3C\">"), "Document HTML (HTML)", ".html"},
      {"reg", Text("REGEDIT4\r\n[HKEY]"), "Windows Registry File (REG)", ".reg"},
      {"dpr", Text("program Demo;\r\nbegin end."), "Delphi Project File (DPR)", ".dpr"},
      {"dpr without semicolon", Text("program Demo\r\nbegin end."), "", ""},
      {"dpr without line break", Text("program Demo;"), "", ""},
      {"plain", Text("hello\tworld\x1A\xE9"), "Text File (TXT)", ".txt"},
      {"mz then text", Text("MZA"), "Text File (TXT)", ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMainResult r = IdentifyMainFile(c.data);
    EXPECT_EQ(r.description, c.description);
    EXPECT_EQ(r.extension, c.extension);
  }
  // The registry export in 16-bit text is not plain text.
  const auto reg16 =
      Sig({{0,
            "FFFE570069006E0064006F0077007300200052006500670069007300740072007900200045006400690074"
            "006F0072002000560065007200730069006F006E00200035002E00300030"}});
  // The braces build the expected TMainResult as description then extension. The outer parentheses
  // keep the comma out of the macro's argument list.
  EXPECT_EQ(IdentifyMainFile(reg16), (TMainResult{"Windows Registry File (REG)", ".reg"}));
}

// An executable with its new header at 0x80: PE signature, then the file header whose last
// byte is the high byte of the characteristics.
std::vector<std::uint8_t> Executable(std::size_t size, bool dll) {
  // Byte 60 holds the new-header offset 0x80, and byte 0x80 + 23 is the last byte of the file
  // header. The values 0x21 and 0x01 differ only in the 0x20 bit, which the tests expect to turn
  // "Application" into "Dynamic Library (DLL)". The size must exceed 0x80 + 23 for these writes to
  // stay in bounds.
  std::vector<std::uint8_t> b(size, 0);
  b[0] = 'M';
  b[1] = 'Z';
  b[60] = 0x80;
  b[0x80] = 'P';
  b[0x81] = 'E';
  b[0x80 + 23] = dll ? 0x21 : 0x01;
  return b;
}

// Overwrites bytes in place without growing the vector, so at plus the byte length of hex must not
// exceed the vector's size.
void PutHex(std::vector<std::uint8_t>& b, std::size_t at, std::string_view hex) {
  const auto bytes = HexToBytes(hex);
  std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(IdentifyMainFile, Executables) {
  EXPECT_EQ(IdentifyMainFile(Executable(512, false)), (TMainResult{"Application", ".exe"}));
  EXPECT_EQ(IdentifyMainFile(Executable(512, true)),
            (TMainResult{"Dynamic Library (DLL)", ".dll"}));

  // Too short for any later read: still an application, and no error.
  const std::vector<std::uint8_t> tiny = {'M', 'Z', 0x00};
  // Only three bytes, so no header offset can be read, yet the result is still an application.
  EXPECT_EQ(IdentifyMainFile(tiny), (TMainResult{"Application", ".exe"}));
  auto farHeader = Executable(200, true);
  // Filling bytes 60 to 63 makes the header offset point far past the 200-byte buffer, so the
  // library flag is never read.
  farHeader[60] = 0xF0;  // the new header would lie past the end
  farHeader[61] = 0xFF;
  farHeader[62] = 0xFF;
  farHeader[63] = 0xFF;
  EXPECT_EQ(IdentifyMainFile(farHeader), (TMainResult{"Application", ".exe"}));
  // The 148 bytes hold the signature at 0x80 but end before byte 0x80 + 23, so the default
  // application result stands.
  auto cutHeader = Executable(0x80 + 20, true);  // PE found but the file header is cut
  EXPECT_EQ(IdentifyMainFile(cutHeader), (TMainResult{"Application", ".exe"}));

  // FSG: the eight bytes between the two halves are free; a DLL keeps its extension.
  auto fsg = Executable(473, true);
  PutHex(fsg, 453, "50FF5310");
  PutHex(fsg, 457, "123456789ABCDEF0");
  PutHex(fsg, 465, "FF630C5055FF5314");
  EXPECT_EQ(IdentifyMainFile(fsg), (TMainResult{"Application | FSG 2.0 -> Tolmar", ".dll"}));
  auto broken = fsg;
  // Byte 470 lies inside the last part (465 to 472), so one flipped bit breaks the pattern and
  // only the plain library result remains.
  broken[470] ^= 1;
  EXPECT_EQ(IdentifyMainFile(broken), (TMainResult{"Dynamic Library (DLL)", ".dll"}));
  // One byte short of the FSG pattern: no match, no error.
  fsg.pop_back();
  // With 472 bytes the pattern's final byte would fall past the end.
  EXPECT_EQ(IdentifyMainFile(fsg), (TMainResult{"Dynamic Library (DLL)", ".dll"}));

  auto upx = Executable(4685, false);
  // 4682 + 3 = 4685, so the three-byte pattern ends on the last byte. After pop_back it would end
  // one byte past the data.
  PutHex(upx, 4682, "83EC7F");
  EXPECT_EQ(IdentifyMainFile(upx),
            (TMainResult{"Application | UPX 1.02 -> Endrik & Sorvel", ".exe"}));
  upx.pop_back();
  EXPECT_EQ(IdentifyMainFile(upx), (TMainResult{"Application", ".exe"}));
}

TEST(IdentifyMainFile, EmptyDataAndDetectorOff) {
  // Empty input, and a false second argument even with a ZIP signature present, both yield a
  // default-constructed result.
  EXPECT_EQ(IdentifyMainFile({}), TMainResult{});
  EXPECT_EQ(IdentifyMainFile(Sig({{0, "504B0304"}}), false), TMainResult{});
}

TEST(MatchAt, ShortDataAndWildcards) {
  const std::vector<std::uint8_t> d = {0x50, 0x4B, 0x03, 0x04};
  // MatchHexAt succeeds only when every byte of the hex lies inside the data from the offset.
  // Three bytes from offset 2 would run past a 4-byte buffer, so that call fails rather than
  // giving a partial match.
  EXPECT_TRUE(MatchHexAt(d, 0, "504B0304"));
  EXPECT_TRUE(MatchHexAt(d, 2, "0304"));
  EXPECT_FALSE(MatchHexAt(d, 2, "030405"));
  // A negative offset fails. Offset 5 also fails even with empty hex, because it lies past the
  // 4-byte buffer.
  EXPECT_FALSE(MatchHexAt(d, -1, "50"));
  EXPECT_FALSE(MatchHexAt(d, 5, ""));
  EXPECT_TRUE(MatchPatternAt(d, 0, "50??03?F"));
  EXPECT_FALSE(MatchPatternAt(d, 0, "51??03??"));
  EXPECT_FALSE(MatchPatternAt(d, 1, "????????"));
}

}  // namespace
}  // namespace korvane
