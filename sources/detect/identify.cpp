// Whole-file identification. The non-text signatures are one table, tried in order; order
// matters because several rows overlap (RMI before WAV, the Office sub-tests, the two RealMedia
// rows), so it must never be sorted or regrouped.
#include "sources/detect/identify.h"

#include <vector>

#include "engine/bytes.h"
#include "engine/hex.h"
#include "engine/text.h"

namespace korvane {
namespace {

// One test: the hex text of any alternative equals the data at the offset (counted back from
// the end of the data when fromEnd is set).
struct Test {
  // For a forward test, the index of the first byte compared; for a fromEnd test, the distance
  // from the end back to that byte. A 100-byte file under the footer test (offset 18, a 16-byte
  // text) compares bytes 82 to 97, leaving the last two bytes untested.
  std::int64_t offset;
  // Hex text, two characters per byte. The test holds when at least one alternative matches, so an
  // empty list never holds. Alternatives of different lengths are each bounds-checked on their
  // own.
  std::vector<std::string_view> anyOf;
  bool fromEnd = false;
};

// A row holds when all of its tests hold. A row with choices (the compound-document row)
// gives the result of its first holding choice, and an empty result when none holds.
struct Row {
  // Every test must hold. RowHolds fails only on a failing test, so an empty list would hold for
  // any data.
  std::vector<Test> allOf;
  std::string_view description;
  std::string_view extension;
  // Read only once allOf holds. Choices are tried in their listed order, and no later table row is
  // tried once this row has matched, even when no choice holds.
  std::vector<Row> choices = {};
};

// The table is a function-local static, built once on the first call (thread-safe under C++11
// initialization) and kept for the program's life, so references into it stay valid.
const std::vector<Row>& SignatureRows() {
  static const std::vector<Row> rows = {
      {{{0, {"457874656E646564204D6F64756C653A20"}}}, "FastTracker Module (XM)", ".xm"},
      {{{0, {"60000000", "80000000"}}}, "Farbrauch Module (V2M)", ".v2m"},
      {{{0, {"E0010000"}}}, "Farbrauch Module (V2M)", ".v2m"},
      {{{0, {"4D4F33"}}}, "MP3/OGG Compressed MOD (MO3)", ".mo3"},
      {{{0, {"494D504D"}}}, "Impulse Tracker Module (IT)", ".it"},
      {{{44, {"5343524D"}}}, "Scream Tracker Module (S3M)", ".s3m"},
      {{{0, {"534E45532D53504337303020536F756E642046696C65"}}},
       "SNES-SPC700 Sound File (SPC)",
       ".spc"},
      {{{0, {"4E45534D"}}}, "Nintendo Sound File (NSF)", ".nsf"},
      {{{1080, {"4D2E4B", "3243484E"}}}, "ProTracker Module (MOD)", ".mod"},
      {{{1080, {"3443484E", "3843484E", "31324348", "31364348"}}},
       "ProTracker Module (MOD)",
       ".mod"},
      {{{0, {"4D544D"}}}, "MultiTracker Module (MTM)", ".mtm"},
      {{{0, {"50534944"}}}, "AMIGA SID Module (SID)", ".sid"},
      {{{0, {"4D546864"}}}, "MIDI Sequence (MID)", ".mid"},
      {{{0, {"4D543230"}}}, "MadTracker Module (MT2)", ".mt2"},
      {{{0, {"52494646"}}, {8, {"524D494464617461"}}}, "RIFF Based MIDI (RMI)", ".rmi"},
      {{{0, {"457874656E64656420496E737472756D656E743A20"}}}, "Extended Instrument (XI)", ".xi"},
      {{{0, {"C1832A9E"}}, {5, {"0000000100000008000000"}}}, "Unreal Music Format (UMX)", ".umx"},
      {{{2, {"41444C49422D"}}, {20, {"0000000000000000"}}}, "Adlib Instrument Bank (BNK)", ".bnk"},
      {{{0, {"6966"}}}, "669 Extended Module (669)", ".669"},
      {{{0, {"437265617469766520566F6963652046696C651A1A00"}}},
       "Creative Voice File (VOC)",
       ".voc"},
      {{{0, {"89504E470D0A1A0A0000000D49484452"}}}, "Portable Network Graphics (PNG)", ".png"},
      {{{0, {"435753"}}}, "Shockwave Flash (SWF)", ".swf"},
      {{{0, {"465753"}}}, "Adobe Flash (SWF)", ".swf"},
      {{{6, {"4A464946", "45786966"}}}, "JPEG Image (JPG)", ".jpg"},
      {{{0, {"474946"}}}, "GIF Image (GIF)", ".gif"},
      {{{0, {"D7CDC69A"}}}, "Windows Meta File (WMF)", ".wmf"},
      {{{41, {"454D46"}}}, "Enhanced Meta File (EMF)", ".emf"},
      {{{0, {"424D"}}, {5, {"00000000003600000028000000"}}}, "Windows Bitmap (BMP)", ".bmp"},
      {{{5, {"00000000003604000028000000"}}}, "Windows Bitmap (BMP)", ".bmp"},
      // The footer "TRUEVISION-XFILE" is followed by "." and a zero byte at the very end.
      {{{18, {"54525545564953494F4E2D5846494C45"}, true}},
       "Truevision Targa Graphic File (TGA)",
       ".tga"},
      {{{0, {"464F524D"}}, {8, {"494C424D"}}}, "Interchange File Format (IFF)", ".iff"},
      {{{0, {"464F524D"}}, {8, {"41494643"}}}, "Audio Interchange File (AIF)", ".aif"},
      {{{4, {"11AF", "12AF", "30AF", "44AF"}}, {37, {"00"}}, {87, {"00"}}},
       "Autodesk Animator Pro (FLC)",
       ".flc"},
      {{{0, {"4D534346"}}}, "Windows Cabinet File (CAB)", ".cab"},
      {{{0, {"D0CF"}}},
       "",
       "",
       {
           {{{512, {"ECA5"}}}, "Microsoft Office Word (DOC)", ".doc"},
           {{{512, {"FDFFFFFF"}}, {516, {"10", "1F", "1E", "22", "23", "28", "29"}}},
            "Microsoft Office PowerPoint (PPT)",
            ".ppt"},
           {{{44, {"73"}}}, "Microsoft Installer (MSI)", ".msi"},
           {{{44, {"01"}}}, "Thumbnail Database (DB)", ".db"},
       }},
      {{{0, {"526172211A0700"}}, {9, {"73"}}, {12, {"0D00"}}, {19, {"00"}}},
       "WinRAR Archive (RAR)",
       ".rar"},
      {{{0, {"504B0304"}}}, "Zipped File (ZIP)", ".zip"},
      {{{0, {"377ABCAF271C"}}}, "7-Zip Compressed File (7Z)", ".7z"},
      {{{0, {"1F8B08"}}}, "GZIP Archive File (GZ)", ".gz"},
      {{{0, {"1F9D"}}}, "Compressed Tape Archive (TAR)", ".tar"},
      {{{0, {"1FA0"}}}, "Compressed Tape Archive (TAR)", ".tar"},
      {{{12, {"4F532F32"}}}, "True Type Font (TTF)", ".ttf"},
      {{{0, {"41503332"}}}, kAplibDescription, ""},
      {{{0, {"789C"}}}, kZlibDescription, ""},
      {{{0, {"0C064133"}}}, "Raw Sound Data (RAW)", ".raw"},
      {{{0, {"4F676753"}}}, "Ogg Vorbis (OGG)", ".ogg"},
      {{{0, {"FFFDC000", "FFFB90"}}}, "MP3 Audio File (MP3)", ".mp3"},
      {{{0, {"52494646"}}, {8, {"57415645666D74"}}}, "Windows Wave (WAV)", ".wav"},
      {{{0, {"54544131", "54544132"}}}, "True Audio (TTA)", ".tta"},
      {{{0, {"664C6143"}}}, "Free Lossless Audio Codec (FLAC)", ".flac"},
      {{{0, {"2E524D460000001200"}}}, "RealMedia File (RM)", ".rm"},
      {{{0, {"4D502B07"}}}, "Musepack Audio File (MPC)", ".mpc"},
      {{{0, {"7776706B"}}}, "WavPack Audio File (WV)", ".wv"},
      {{{0, {"4D414320"}}}, "Monkey's Audio File (APE)", ".ape"},
      {{{4, {"66747970336770"}}}, "3rd Generation Partnership Project (3GP)", ".3gp"},
      {{{8, {"415649204C495354"}}}, "Resource Interchange File (AVI)", ".avi"},
      {{{0, {"2E524D46"}}}, "RealMedia Variable Bitrate (RMVB)", ".rmvb"},
      {{{0, {"464C5601"}}}, "Flash Video File (FLV)", ".flv"},
      {{{0, {"1100000053434341"}}}, "Windows Prefetch File (PF)", ".pf"},
      {{{0, {"56697275732044617461626173652046696C650D0A"}}},
       "Avira Virus Database File (VDF)",
       ".vdf"},
      {{{0, {"DF00000F"}}}, "Delphi Compiled Unit File (DCU)", ".dcu"},
      {{{0, {"4B6F7276616E652053657474696E67732046696C65"}}},
       "Korvane Settings File (KVS)",
       ".kvs"},
      {{{0, {"4B6F7276616E6520466F726D61742046696C65"}}}, "Korvane Format File (KVF)", ".kvf"},
      {{{0, {"496E6E6F20536574757020556E696E7374616C6C204C6F67"}}},
       "Inno Setup Uninstall Log (DAT)",
       ".dat"},
      {{{0, {"800B0009", "80090007"}}}, "Borland C++ Object File (OBJ)", ".obj"},
      {{{0, {"800C000A", "80080006"}}}, "Borland C++ Object File (OBJ)", ".obj"},
      {{{0, {"071844454C5048492E4449414752414D2E504F5254464F4C494F"}}},
       "Delphi Diagram Portfolio (DDP)",
       ".ddp"},
      {{{0, {"3C3C3C2053756E205669727475616C426F78204469736B20496D616765203E3E3E"}}},
       "Sun VirtualBox Disk Image (VDI)",
       ".vdi"},
      {{{0, {"482B424544562050726F6475637473204C6963656E7365204B65792046696C65"}}},
       "Avira Products License Key File (HBEDV)",
       ".key"},
      {{{0, {"4B4C737727000D0A"}}}, "Kaspersky Lab Key File (KEY)", ".key"},
      {{{0, {"25504446"}}}, "PDF Document (PDF)", ".pdf"},
      {{{0, {"49545346"}}}, "Compiled HTML Help File (CHM)", ".chm"},
      {{{0, {"084F534341524441"}}}, "Real-DRAW Project (RDW)", ".rdw"},
      {{{0, {"38425053"}}}, "Photoshop Project File (PSD)", ".psd"},
      {{{0, {"0000000020000000FFFF0000FFFF000000000000000000000000000000000000"}}},
       "Resource File (RES)",
       ".res"},
      {{{0, {"53514C69746520666F726D6174203300"}}}, "SQLite Format 3 (DB)", ".db"},
      {{{0, {"000001"}}}, "Windows Icon File (ICO)", ".ico"},
  };
  return rows;
}

// A fromEnd test turns its offset into size minus offset. Data shorter than the offset give a
// negative position, which MatchHexAt rejects, so short files fail here instead of reading before
// the start.
bool TestHolds(Bytes data, const Test& test) {
  const std::int64_t at =
      test.fromEnd ? static_cast<std::int64_t>(data.size()) - test.offset : test.offset;
  for (std::string_view hex : test.anyOf)
    if (MatchHexAt(data, at, hex)) return true;
  return false;
}

// Stops at the first failing test. Each test does its own bounds check, so a row whose later
// offsets lie past the end of short data fails cleanly instead of reading out of range.
bool RowHolds(Bytes data, const Row& row) {
  for (const Test& t : row.allOf)
    if (!TestHolds(data, t)) return false;
  return true;
}

// Copies both views into owned strings, so the result does not depend on the table or the caller's
// views staying alive.
TMainResult Result(std::string_view description, std::string_view extension) {
  return {std::string(description), std::string(extension)};
}

// Reached only for data that IsPlainText accepted. The prefixes are checked in a fixed order and
// the first match wins; data matching none of them are named a text file.
TMainResult IdentifyText(Bytes data) {
  if (MatchHexAt(data, 0, "3C3F786D6C2076657273696F6E3D22312E30223F3E0D0A"))
    return Result("Document XML (XML)", ".xml");
  if (MatchHexAt(data, 0, "3C21444F43545950452048544D4C205055424C4943"))
    return Result("Document HTML (HTML)", ".html");
  if (MatchHexAt(data, 0, "5245474544495434")) return Result("Windows Registry File (REG)", ".reg");
  if (MatchHexAt(data, 0, "70726F6772616D20")) {
    // A project file's first line is "program Name;"; anything else stays unnamed.
    for (std::size_t i = 1; i + 1 < data.size(); ++i)
      if (data[i] == '\r' && data[i + 1] == '\n')
        return data[i - 1] == ';' ? Result("Delphi Project File (DPR)", ".dpr") : TMainResult{};
    // Text that starts with the prefix but holds no CR LF pair anywhere is left unnamed rather
    // than called a text file.
    return {};
  }
  return Result("Text File (TXT)", ".txt");
}

// Starts from Application with ".exe" and then refines it. The DLL test may switch both fields,
// but the packer patterns replace only the description, so a packed DLL keeps ".dll". The FSG
// pattern is checked first and wins when both would match.
TMainResult IdentifyExecutable(Bytes data) {
  TMainResult r = Result("Application", ".exe");
  // The new header's offset and its characteristics word; a header that the data cannot hold
  // leaves the file an application.
  if (data.size() >= 64) {
    // The 64-byte check above guarantees that bytes 60 to 63 exist. The value is held in 64 bits,
    // so pe + 24 cannot wrap even for the largest 32-bit offset.
    const std::uint64_t pe = LE32(data, 60);
    // pe + 24 <= size keeps both the four-byte signature at pe and byte pe + 23 inside the data.
    // The tested bit lies in the high byte of the little-endian characteristics word at pe + 22.
    if (pe + 24 <= data.size() && MatchHexAt(data, static_cast<std::int64_t>(pe), "50450000") &&
        (data[pe + 23] & 0x20) != 0)
      r = Result("Dynamic Library (DLL)", ".dll");
  }
  // '?' pairs skip bytes, so only the fixed bytes around them are compared. Data ending before
  // offset 453 plus the pattern's length do not match and keep the earlier result.
  if (MatchPatternAt(data, 453, "50FF5310????????????????FF630C5055FF5314"))
    r.description = "Application | FSG 2.0 -> Tolmar";
  else if (MatchPatternAt(data, 4682, "83EC??"))
    r.description = "Application | UPX 1.02 -> Endrik & Sorvel";
  return r;
}

}  // namespace

// n counts whole byte pairs, and the bound is checked in signed 64-bit arithmetic, so data shorter
// than the text make size minus n negative and every offset fails. Example: 10 bytes of data and a
// 4-character text (n = 2) can match at offsets 0 through 8; offset 9 is rejected before any byte
// is read.
bool MatchHexAt(Bytes data, std::int64_t offset, std::string_view hex) {
  const auto n = static_cast<std::int64_t>(hex.size() / 2);
  if (offset < 0 || offset > static_cast<std::int64_t>(data.size()) - n) return false;
  const std::vector<std::uint8_t> want = HexToBytes(hex);
  for (std::size_t i = 0; i < want.size(); ++i)
    if (data[static_cast<std::size_t>(offset) + i] != want[i]) return false;
  return true;
}

bool MatchPatternAt(Bytes data, std::int64_t offset, std::string_view pattern) {
  const auto n = static_cast<std::int64_t>(pattern.size() / 2);
  if (offset < 0 || offset > static_cast<std::int64_t>(data.size()) - n) return false;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::string_view pair = pattern.substr(static_cast<std::size_t>(2 * i), 2);
    if (pair[0] == '?') continue;
    if (data[static_cast<std::size_t>(offset + i)] != HexToBytes(pair)[0]) return false;
  }
  return true;
}

// The order of checks matters. Plain text is decided first, so no signature row is ever tried for
// text; then comes the registry header, then executables by their first two bytes, then the table.
// A disabled detector and empty data both give an empty result, unlike the "Unknown" result for
// data that match nothing.
TMainResult IdentifyMainFile(Bytes data, bool useFileDetector) {
  if (!useFileDetector || data.empty()) return {};
  if (IsPlainText(data)) return IdentifyText(data);
  if (MatchHexAt(data, 0,
                 "FFFE570069006E0064006F0077007300200052006500670069007300740072007900200045006400"
                 "690074006F0072002000560065007200730069006F006E00200035002E00300030"))
    return Result("Windows Registry File (REG)", ".reg");
  if (MatchHexAt(data, 0, "4D5A")) return IdentifyExecutable(data);
  for (const Row& row : SignatureRows()) {
    if (!RowHolds(data, row)) continue;
    if (row.choices.empty()) return Result(row.description, row.extension);
    for (const Row& choice : row.choices)
      if (RowHolds(data, choice)) return Result(choice.description, choice.extension);
    // A matching compound-document row with no matching choice ends the search with an empty
    // result; it does not fall through to later rows or to "Unknown".
    return {};
  }
  return Result("Unknown", ".");
}

}  // namespace korvane
