/*
 * Tests the SWF, TrueType and ZIP recognisers by building byte images, scanning them with
 * ScanFormat for one format, and checking the finds and rejections it reports: offset, size,
 * title, version and extension. ByteBuilder-based helpers (Cws, Font, LocalHeader, CentralHeader,
 * EndRecord, Zip) write each header field by field, and Junk around them puts the candidates at
 * non-zero offsets and controls how much data follows. ExamineTtf skips the scan loop and hands
 * one TrueType candidate to the recogniser directly, so tests can read its Verdict and the next
 * search position. The last tests read fixture archives from the source tree and installed system
 * fonts, skipping when the fonts are absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/errors.h"
#include "recognisers/tests/support.h"

namespace korvane::testing {
namespace {

// Format numbers handed to ScanFormat to select the one recogniser a scan runs.
constexpr int kSwf = 7, kTtf = 8, kZip = 28;

// Builds a 40-byte "CWS" header: version at byte 3, little-endian length at 4, a byte at 24, zero
// at 25 and a 32-bit field at 26. The defaults 1 and 5 are values the rejection cases below show
// to be accepted.
std::vector<std::uint8_t> Cws(std::uint8_t version, std::uint32_t length, std::uint8_t at24 = 1,
                              std::uint32_t at26 = 5) {
  return ByteBuilder()
      .text("CWS")
      .u8(version)
      .le32(length)
      .padTo(24)
      .u8(at24)
      .u8(0)
      .le32(at26)
      .padTo(40);
}

// The size is half the declared length, rounded down: 2001 gives 1000. The 1100 junk bytes keep
// that half within the limit tested below.
TEST(Swf, HalfTheDeclaredLengthAndChecks) {
  auto r = ScanFormat(kSwf, Concat({Junk(11), Cws(10, 2001), Junk(1100)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 11);
  EXPECT_EQ(r.finds[0].size, 1000);
  EXPECT_EQ(r.finds[0].version, 10);
  EXPECT_EQ(r.finds[0].title, "-");

  // Half the length may reach Size - 100 but not beyond.
  auto edge = Concat({Cws(9, 0), Junk(160)});
  // The data is 40 + 160 = 200 bytes, so the limit is 100 and the declared length is 200.
  const auto limit = static_cast<std::uint32_t>(edge.size() - 100);
  // Only the low two bytes of the length are set; the upper two stay zero from Cws(9, 0).
  edge[4] = static_cast<std::uint8_t>(2 * limit);
  edge[5] = static_cast<std::uint8_t>((2 * limit) >> 8);
  EXPECT_EQ(ScanFormat(kSwf, edge).finds.at(0).size, static_cast<std::int32_t>(limit));
  // A length of 202 halves to 101, one past the limit, so nothing is found.
  edge[4] += 2;
  EXPECT_TRUE(ScanFormat(kSwf, edge).finds.empty());

  // Each case is still listed as a rejection at its offset, carrying half the declared length as
  // its size and "-" as its title.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::int32_t size;
  } rejected[] = {
      {"version 12", Cws(12, 2000000), 1000000},
      {"version 0", Cws(0, 200), 100},
      {"byte 24 zero", Cws(5, 200, 0), 100},
      {"field at 26 zero", Cws(5, 200, 1, 0), 100},
  };
  for (auto& c : rejected) {
    auto res = ScanFormat(kSwf, Concat({Junk(3), c.data, Junk(200)}));
    EXPECT_TRUE(res.finds.empty()) << c.name;
    ASSERT_EQ(res.rejections.size(), 1u) << c.name;
    EXPECT_EQ(res.rejections[0].offset, 3) << c.name;
    EXPECT_EQ(res.rejections[0].size, c.size) << c.name;
    EXPECT_EQ(res.rejections[0].title, "-") << c.name;
  }

  // Uncompressed movies are not looked for.
  auto fws = Concat({Cws(10, 200), Junk(200)});
  // With 'F' the signature becomes "FWS", which gives neither a find nor, as checked, any find at
  // all.
  fws[0] = 'F';
  EXPECT_TRUE(ScanFormat(kSwf, fws).finds.empty());
}

// ---- TrueType -------------------------------------------------------------------------

constexpr std::uint16_t kMac = 1, kWindows = 3;

// One naming-table record: platform ID, name ID and the raw bytes stored as its string.
struct NameRecord {
  std::uint16_t platform;
  std::uint16_t id;
  std::string text;
};

// Puts a zero byte before each char, so "Sample" becomes 12 bytes; only ASCII text comes out as
// proper UTF-16BE.
std::string Utf16Be(std::string_view s) {
  std::string out;
  for (char ch : s) out += std::string(1, '\0') + ch;
  return out;
}

// Offset table, a directory of OS/2 and the naming table, and the naming table at 44.
struct FontLayout {
  std::vector<NameRecord> names;
  std::string nameTag = "name";
  // Entry selector 3 is accepted; the cases below show 4 is ignored.
  std::uint16_t entrySelector = 3;
  // Major version 1 is accepted; 2 is ignored.
  std::uint16_t majorVersion = 1;
  int count = -1;  // the name record count as stored, when it differs from names.size()
};
// 12 bytes of offset table plus two 16-byte directory entries: the naming table directly follows
// the directory.
constexpr std::size_t kNamingTable = 44;

// Layout: offset table (version, 0, two tables, search range 32, entry selector, 0), the OS/2
// entry, the entry for nameTag pointing at 44, the naming table header (format 0, count, storage
// offset), one 12-byte record per name, then the strings in order.
std::vector<std::uint8_t> Font(const FontLayout& layout) {
  const auto n = static_cast<std::uint16_t>(layout.names.size());
  // Strings start right after the records, relative to the naming table: one record gives 18.
  const std::uint16_t storage = static_cast<std::uint16_t>(6 + 12 * n);
  ByteBuilder b;
  b.be16(layout.majorVersion).be16(0).be16(2).be16(32).be16(layout.entrySelector).be16(0);
  b.text("OS/2").be32(0).be32(1000).be32(96);
  b.text(layout.nameTag).be32(0).be32(kNamingTable).be32(500);
  b.be16(0).be16(layout.count < 0 ? n : static_cast<std::uint16_t>(layout.count)).be16(storage);
  // Each record's string offset is the sum of the earlier lengths, so strings are packed in record
  // order.
  std::uint16_t offset = 0;
  for (const auto& r : layout.names) {
    b.be16(r.platform)
        .be16(0)
        .be16(0)
        .be16(r.id)
        .be16(static_cast<std::uint16_t>(r.text.size()))
        .be16(offset);
    offset = static_cast<std::uint16_t>(offset + r.text.size());
  }
  for (const auto& r : layout.names) b.text(r.text);
  return b;
}

// Where the name of record k ends, from the font's start: the size is measured from there.
std::int32_t SizeAfterName(const FontLayout& layout, std::size_t k) {
  // Counts the naming header, all records and the strings up to and including k, then adds 100 and
  // scales by 1024. For the first Mac test: 44 + 6 + 48 = 98, plus 9 + 12 + 11 = 130, and (130 +
  // 100) * 1024 = 235520.
  std::size_t end = kNamingTable + 6 + 12 * layout.names.size();
  for (std::size_t i = 0; i <= k; ++i) end += layout.names[i].text.size();
  return static_cast<std::int32_t>((end + 100) * 1024);
}

// Examines the candidate at match m directly, to see where the next search would start.
Verdict ExamineTtf(const std::vector<std::uint8_t>& data, std::int64_t m) {
  // A default host and options are enough, since only the verdict is read.
  ScanHost host;
  ScanOptions options;
  ScanEngine engine(host, options, BuiltInRecognisers());
  ScanRun run(engine, ScanBuffer::FromBytes(data));
  const Recogniser& ttf = TtfRecogniser();
  Candidate c;
  c.m = m;
  // The recogniser turns the match into the offset it reads from; the header of traits().header
  // bytes is then read there before Examine runs.
  c.e = ttf.ExaminedOffset(run.data(), m, 0);
  run.buffer().Seek(c.e);
  c.header = run.buffer().ReadExact(ttf.traits().header);
  return ttf.Examine(run, c);
}

// Only the first Mac record with name ID 1 gives the title: the Mac ID 4 and Windows ID 1 records
// before it and the later "Second" are passed over, and the size ends at "Sample Sans".
TEST(Ttf, MacintoshFamilyNameGivesTitleAndSize) {
  FontLayout layout;
  layout.names = {{kMac, 4, "Full Name"},
                  {kWindows, 1, Utf16Be("Sample")},
                  {kMac, 1, "Sample Sans"},
                  {kMac, 1, "Second"}};
  auto r = ScanFormat(kTtf, Concat({Junk(13), Font(layout), Junk(30)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 13);
  EXPECT_EQ(r.finds[0].title, "Sample Sans");
  EXPECT_EQ(r.finds[0].size, SizeAfterName(layout, 2));
  EXPECT_EQ(r.finds[0].version, 10);
  EXPECT_EQ(r.finds[0].extension, ".ttf");
  EXPECT_TRUE(r.rejections.empty());
  // The "OS/2" tag sits 12 bytes into the font, so at 25 after 13 junk bytes; the next search
  // starts two bytes after that match.
  EXPECT_EQ(ExamineTtf(Concat({Junk(13), Font(layout), Junk(30)}), 25).next, 27);
}

TEST(Ttf, WithoutUsableFamilyNameNothingIsFound) {
  FontLayout windowsOnly;
  windowsOnly.names = {{kWindows, 1, Utf16Be("Sample")}, {kMac, 2, "Regular"}};
  FontLayout noNaming;
  noNaming.names = {{kMac, 1, "Sample"}};
  noNaming.nameTag = "cmap";
  FontLayout noRecords;
  FontLayout badSelector;
  badSelector.names = {{kMac, 1, "Sample"}};
  badSelector.entrySelector = 4;
  FontLayout version2;
  version2.names = {{kMac, 1, "Sample"}};
  version2.majorVersion = 2;

  // The name-related failures resume one byte past the match, the header-related ones two bytes
  // past it.
  struct Case {
    const char* name;
    FontLayout layout;
    std::int64_t next;  // from the match, for a match at 12
  } cases[] = {
      {"only a Windows family name", windowsOnly, 1},
      {"no naming table", noNaming, 1},
      {"no name records", noRecords, 1},
      {"entry selector 4", badSelector, 2},
      {"version 2.0", version2, 2},
  };
  for (const auto& c : cases) {
    auto font = Concat({Font(c.layout), Junk(30)});
    auto r = ScanFormat(kTtf, font);
    EXPECT_TRUE(r.finds.empty()) << c.name;
    EXPECT_TRUE(r.rejections.empty()) << c.name;
    // Without leading junk the "OS/2" tag of Font's output is at 12.
    const Verdict v = ExamineTtf(font, 12);
    EXPECT_EQ(v.kind, Verdict::Kind::Ignored) << c.name;
    EXPECT_EQ(v.next, 12 + c.next) << c.name;
  }
}

// A count above 100 gives no record reading: the title is the tag, the size is the 1024 passed to
// ScanFormat and the version is 0.
TEST(Ttf, MoreThanAHundredNameRecordsTakeTheTag) {
  FontLayout layout;
  layout.names = {{kMac, 1, "Sample"}};
  layout.nameTag = "NAME";  // matched in any case, reported as written
  layout.count = 101;
  auto r = ScanFormat(kTtf, Concat({Junk(5), Font(layout), Junk(30)}), "1024");
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 5);
  EXPECT_EQ(r.finds[0].title, "NAME");
  EXPECT_EQ(r.finds[0].size, 1024);
  EXPECT_EQ(r.finds[0].version, 0);

  // At exactly 100 the records are read.
  layout.count = 100;  // read as usual: the one record there is gives the title
  EXPECT_EQ(ScanFormat(kTtf, Concat({Font(layout), Junk(30)})).finds.at(0).title, "Sample");
}

TEST(Ttf, TagNearTheStartGivesANegativeOffset) {
  // "OS/2" four bytes in: the font would start at -8 and the offset table is read at 0.
  auto data = ByteBuilder()
                  .be16(1)
                  .be16(0)
                  .text("OS/2")
                  .be16(3)
                  .be16(0)
                  .text("name")
                  .be32(0)
                  .be32(36)
                  .be32(0)  // naming table at -8 + 36 = 28
                  .be16(0)
                  .be16(1)
                  .be16(18)
                  .be16(kMac)
                  .be16(0)
                  .be16(0)
                  .be16(1)
                  .be16(4)
                  .be16(0)
                  .text("Tiny")
                  .fill(20, 0xEE)
                  .bytes();
  // Read at 0, the offset table shows version 1 and entry selector 3 at byte 8. The name entry
  // gives offset 36 from the font start -8, so the naming table is at 28, and its one Mac record
  // (length 4, storage 18) puts "Tiny" at 46.
  auto r = ScanFormat(kTtf, data);
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, -8);
  EXPECT_EQ(r.finds[0].title, "Tiny");
  // Measured from -8: 46 + 4 + 100 + 8 = 158, times 1024.
  EXPECT_EQ(r.finds[0].size, (28 + 18 + 4 + 100 - (-8)) * 1024);
}

TEST(Ttf, ShortReadsAtTheEndGiveZeros) {
  // The second record is cut after its name identifier: its length and offset must read
  // as zero, not as the first record's, so no title comes from it.
  auto build = [](bool complete) {
    ByteBuilder b;
    b.be16(1).be16(0).be16(2).be16(32).be16(3).be16(0);
    b.text("OS/2").be32(0).be32(1000).be32(96);
    b.text("name").be32(0).be32(kNamingTable).be32(500);
    // Storage offset 6 makes the first record's own bytes the string storage.
    b.be16(0).be16(2).be16(6);  // strings from the first record on
    // The first record's platform field holds "Ab"; it is neither Mac nor Windows, but those two
    // bytes are the string the second record names.
    b.text("Ab").be16(0).be16(0).be16(4).be16(2).be16(0);
    b.be16(kMac).be16(0).be16(0).be16(1);
    // The cut image ends right after the second record's name ID.
    if (complete) b.be16(2).be16(0);
    return b.bytes();
  };
  auto cut = ScanFormat(kTtf, build(false));
  EXPECT_TRUE(cut.finds.empty());
  auto whole = ScanFormat(kTtf, build(true));
  ASSERT_EQ(whole.finds.size(), 1u);
  EXPECT_EQ(whole.finds[0].title, "Ab");
  // The name ends at 44 + 6 + 0 + 2; the overlapping records add nothing.
  EXPECT_EQ(whole.finds[0].size, (kNamingTable + 6 + 2 + 100) * 1024);
}

// The title and the size stop at 1025 bytes of the 1500-byte name: (44 + 18 + 1025 + 100) * 1024.
TEST(Ttf, LongFamilyNameReadUpTo1025Bytes) {
  FontLayout layout;
  layout.names = {{kMac, 1, std::string(1500, 'L')}};
  auto r = ScanFormat(kTtf, Concat({Font(layout), Junk(30)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].title, std::string(1025, 'L'));
  EXPECT_EQ(r.finds[0].size, static_cast<std::int32_t>((kNamingTable + 18 + 1025 + 100) * 1024));
}

// ---- ZIP ------------------------------------------------------------------------------

struct ZipEntry {
  std::string name;
  std::vector<std::uint8_t> data;
  // Number of 0xAA bytes after the name in the local header; centralExtra counts 0xBB bytes in the
  // central one.
  std::size_t localExtra = 0;
  std::size_t centralExtra = 0;
  std::string fileComment;
  std::optional<std::uint32_t> compressed;  // the stored compressed size, when not data.size()
};

// Positional shorthand for ZipEntry; the defaults give no extras, no comment and a compressed size
// equal to the data length.
ZipEntry Entry(std::string name, std::vector<std::uint8_t> data, std::size_t localExtra = 0,
               std::size_t centralExtra = 0, std::string fileComment = "",
               std::optional<std::uint32_t> compressed = std::nullopt) {
  return {std::move(name), std::move(data),        localExtra,
          centralExtra,    std::move(fileComment), compressed};
}

// 30-byte fixed header, stored method, zero time, date and CRC; the compressed size sits at bytes
// 18-21 and the uncompressed at 22-25. The data appended is always data.size() bytes, whatever
// size is stored.
std::vector<std::uint8_t> LocalHeader(const ZipEntry& e) {
  const auto k = e.compressed.value_or(static_cast<std::uint32_t>(e.data.size()));
  return ByteBuilder()
      .text("PK\x03\x04")
      .le16(10)
      .le16(0)
      .le16(0)
      .le32(0)
      .le32(0)
      .le32(k)
      .le32(static_cast<std::uint32_t>(e.data.size()))
      .le16(static_cast<std::uint32_t>(e.name.size()))
      .le16(static_cast<std::uint32_t>(e.localExtra))
      .text(e.name)
      .fill(e.localExtra, 0xAA)
      .append(e.data);
}

// 46-byte central header; it always stores data.size() for both sizes and ends with name, 0xBB
// extras and the file comment.
std::vector<std::uint8_t> CentralHeader(const ZipEntry& e, std::uint32_t localOffset) {
  return ByteBuilder()
      .text("PK\x01\x02")
      .le16(20)
      .le16(10)
      .le16(0)
      .le16(0)
      .le32(0)
      .le32(0)
      .le32(static_cast<std::uint32_t>(e.data.size()))
      .le32(static_cast<std::uint32_t>(e.data.size()))
      .le16(static_cast<std::uint32_t>(e.name.size()))
      .le16(static_cast<std::uint32_t>(e.centralExtra))
      .le16(static_cast<std::uint32_t>(e.fileComment.size()))
      .le16(0)
      .le16(0)
      .le32(0)
      .le32(localOffset)
      .text(e.name)
      .fill(e.centralExtra, 0xBB)
      .text(e.fileComment);
}

// 22-byte end record with equal entry counts, zero directory size and offset, and the comment
// length at bytes 20-21.
std::vector<std::uint8_t> EndRecord(std::uint16_t entries, std::string_view comment) {
  return ByteBuilder()
      .text("PK\x05\x06")
      .le16(0)
      .le16(0)
      .le16(entries)
      .le16(entries)
      .le32(0)
      .le32(0)
      .le16(static_cast<std::uint32_t>(comment.size()))
      .text(comment);
}

std::vector<std::uint8_t> Zip(const std::vector<ZipEntry>& entries, std::string_view comment = "") {
  std::vector<std::uint8_t> local, central;
  for (const auto& e : entries) {
    // The offset is taken before this entry's local header is appended, so it points at that
    // header from the archive's start.
    central = Concat({central, CentralHeader(e, static_cast<std::uint32_t>(local.size()))});
    local = Concat({local, LocalHeader(e)});
  }
  return Concat({local, central, EndRecord(static_cast<std::uint16_t>(entries.size()), comment)});
}

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t v = 0x5A) {
  return std::vector<std::uint8_t>(n, v);
}

TEST(Zip, OneStoredEntryWithTheEndRecordAtTheEnd) {
  const ZipEntry e = Entry("a.txt", Bytes(10), 4, 8, "abc");
  auto r = ScanFormat(kZip, Concat({Junk(17), Zip({e})}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 17);
  // Local 30 + 5 + 4 + 10, central 46 + 5 + 8 + 3, end record 22; every ZIP size here also carries
  // 456.
  EXPECT_EQ(r.finds[0].size, 30 + 5 + 4 + 10 + 46 + 5 + 8 + 3 + 22 + 456);
  EXPECT_EQ(r.finds[0].title, "");
  EXPECT_EQ(r.finds[0].extension, ".zip");
}

TEST(Zip, EndRecordCountsOnlyWithLittleBehindIt) {
  const ZipEntry e = Entry("b", Bytes(3));
  // One local header (30 + 1 + 3) and one central header (46 + 1): 81.
  const std::int32_t body = 30 + 1 + 3 + 46 + 1;
  struct Case {
    const char* name;
    std::string comment;
    std::size_t trailing;
    std::int32_t size;
  } cases[] = {
      {"record and comment then 3 bytes", "hello", 3, body + 22 + 5 + 456},
      {"record and comment then 4 bytes", "hello", 4, body + 456},
      {"record then 8 bytes", "", 8, body + 22 + 456},
      {"record then 9 bytes", "", 9, body + 456},
  };
  // The end record is counted, with its comment, only when at most 8 bytes follow its fixed 22
  // bytes: comment 5 plus 3 passes, 5 plus 4 does not.
  for (const auto& c : cases) {
    auto r = ScanFormat(kZip, Concat({Junk(1), Zip({e}, c.comment), Junk(c.trailing)}));
    ASSERT_EQ(r.finds.size(), 1u) << c.name;
    EXPECT_EQ(r.finds[0].size, c.size) << c.name;
  }
  // A record cut inside its own 22 bytes fails the read of the record.
  auto cut = Zip({e});
  // Keeps 17 of the record's 22 bytes at the very end of the data; the rejection carries 81, the
  // length reached.
  cut.resize(cut.size() - 5);
  auto rc = ScanFormat(kZip, Concat({Junk(1), cut}));
  EXPECT_TRUE(rc.finds.empty());
  ASSERT_EQ(rc.rejections.size(), 1u);
  EXPECT_EQ(rc.rejections[0].size, body);
}

TEST(Zip, SeveralEntriesAndTheNextSearch) {
  // The second entry holds a whole archive: the next search starts past the outer one.
  auto inner = Zip({Entry("in", Bytes(7))});
  const ZipEntry first = Entry("one.bin", Bytes(20));
  const ZipEntry second = Entry("zip", inner, 2, 0, "c");
  auto r = ScanFormat(kZip, Concat({Junk(2), Zip({first, second}), Junk(30)}));
  ASSERT_EQ(r.finds.size(), 1u);
  EXPECT_EQ(r.finds[0].offset, 2);
  // No 22 for the end record: 30 junk bytes follow it. The archive inside the second entry is
  // covered by the outer find.
  EXPECT_EQ(r.finds[0].size, static_cast<std::int32_t>(30 + 7 + 20 + 30 + 3 + 2 + inner.size() +
                                                       46 + 7 + 46 + 3 + 1 + 456));

  // A local entry followed by fewer than 30 bytes: the directory is read right after its
  // header, where the end record stands here.
  auto tight = Concat({LocalHeader(Entry("", {})), EndRecord(1, "")});
  // The local header is 30 bytes and the end record only 22, so the next signature is read
  // directly after the header.
  auto rt = ScanFormat(kZip, Concat({Junk(3), tight}));
  ASSERT_EQ(rt.finds.size(), 1u);
  EXPECT_EQ(rt.finds[0].size, 30 + 22 + 456);
}

TEST(Zip, RejectionsAreListedWithTheLengthReached) {
  const ZipEntry e = Entry("n.txt", Bytes(12));
  const std::int32_t localLen = 30 + 5 + 12;
  auto garbageAfterLocal = Concat({LocalHeader(e), Junk(60)});
  auto cutCentral = Zip({e});
  cutCentral.resize(static_cast<std::size_t>(localLen) + 40);
  auto garbageInCentral = Zip({e});
  // The central header with its name is 51 bytes, so this overwrites the third byte of the end
  // signature.
  garbageInCentral[static_cast<std::size_t>(localLen) + 51 + 2] = 'X';  // the end signature
  auto hugeK = LocalHeader(e);
  // Sets the top byte of both stored sizes, making each 0x0100000C.
  hugeK[21] = 0x01;  // compressed size beyond the data
  hugeK[25] = 0x01;
  auto kAboveUncompressed = Concat({LocalHeader(e), Junk(40)});
  // Compressed 13 against uncompressed 12.
  kAboveUncompressed[18] = 13;

  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::int32_t size;
  } cases[] = {
      {"no signature after the local entry", garbageAfterLocal, localLen},
      {"central directory cut", cutCentral, localLen},
      {"no end record", garbageInCentral, localLen + 46 + 5},
      {"compressed size beyond the data", Concat({hugeK, Junk(40)}), 0},
      {"compressed above uncompressed", kAboveUncompressed, 0},
  };
  auto good = Zip({e});
  const auto at = static_cast<std::int32_t>(5 + good.size() + 600);
  // Each image has a good archive and 600 junk bytes before the bad one, so the rejection sits at
  // 5 + good.size() + 600 and the good archive is still found.
  for (const auto& c : cases) {
    // The bad archive ends the data; the scan reports it and what was found before it.
    auto r = ScanFormat(kZip, Concat({Junk(5), good, Junk(600), c.data}));
    ASSERT_EQ(r.rejections.size(), 1u) << c.name;
    EXPECT_EQ(r.rejections[0].offset, at) << c.name;
    EXPECT_EQ(r.rejections[0].size, c.size) << c.name;
    EXPECT_EQ(r.rejections[0].title, "") << c.name;
    ASSERT_EQ(r.finds.size(), 1u) << c.name;
  }
}

TEST(Zip, NegativeCompressedSizeRejectsAtOnce) {
  const ZipEntry good = Entry("g.txt", Bytes(9));
  const ZipEntry negative = Entry("x", {}, 0, 0, "", 0xFFFFFFFBu);  // -5

  // In the first header: rejected before any length is added.
  auto first = ScanFormat(kZip, Concat({Junk(3), LocalHeader(negative), Junk(60)}));
  EXPECT_TRUE(first.finds.empty());
  ASSERT_EQ(first.rejections.size(), 1u);
  // A first header this bad gives a rejection of size 0.
  EXPECT_EQ(first.rejections[0].size, 0);

  // In a later header: rejected with the first entry's length; that header, examined on
  // its own, is rejected too.
  auto later = ScanFormat(
      kZip, Concat({Junk(3), LocalHeader(good), LocalHeader(negative), Junk(60), Zip({good})}));
  // The scan carries on: after the two rejections the good archive behind the junk is found.
  ASSERT_EQ(later.rejections.size(), 2u);
  EXPECT_EQ(later.rejections[0].offset, 3);
  EXPECT_EQ(later.rejections[0].size, 30 + 5 + 9);
  EXPECT_EQ(later.rejections[1].offset, 3 + 30 + 5 + 9);
  EXPECT_EQ(later.rejections[1].size, 0);
  EXPECT_EQ(later.finds.size(), 1u);
}

TEST(Zip, LengthBeyondTheDataEndsTheWalk) {
  // A huge size in a later header must not wrap the walk back to the archive's start.
  const ZipEntry empty = Entry("", {});
  const ZipEntry huge = Entry("", {}, 0, 0, "", 0x7FFFFFF0);
  auto r = ScanFormat(kZip, Concat({LocalHeader(empty), LocalHeader(huge), Junk(64)}));
  EXPECT_TRUE(r.finds.empty());
  ASSERT_EQ(r.rejections.size(), 2u);
  // Two 30-byte headers give 60, and the expected size is Low32 of 60 plus the stored 0x7FFFFFF0.
  EXPECT_EQ(r.rejections[0].size, Low32(std::int64_t{60} + 0x7FFFFFF0));
}

// ---- Real files -------------------------------------------------------------------------

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> TestFile(const char* name) {
  // Fixtures are looked up under the source directory the build defines; an empty result fails the
  // test but is still returned.
  auto bytes = ReadFile(std::string(KORVANE_SOURCE_DIR) + "/tests/data/recognisers/" + name);
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

TEST(RealFiles, ZipArchivesAtOddOffsets) {
  // Made with the zip tool: a 27-byte archive comment keeps the end record uncounted.
  auto withComment = TestFile("zip_two_entries.zip");
  // Made with Python's zipfile: nothing follows the end record, so it counts.
  auto plain = TestFile("zip_python_deflated.zip");
  ASSERT_EQ(withComment.size(), 373u);
  ASSERT_EQ(plain.size(), 271u);
  const std::size_t second = 7 + withComment.size() + 901;
  auto r = ScanFormat(kZip, Concat({Junk(7), withComment, Junk(901), plain, Junk(3)}));
  ASSERT_EQ(r.finds.size(), 2u);
  EXPECT_EQ(r.finds[0].offset, 7);
  // The 22-byte end record and its 27-byte comment are left out of the size.
  EXPECT_EQ(r.finds[0].size, 373 - 22 - 27 + 456);
  EXPECT_EQ(r.finds[0].title, "");
  EXPECT_EQ(r.finds[1].offset, static_cast<std::int32_t>(second));
  // Only 3 junk bytes follow this archive, so its end record is counted and the size is the whole
  // file.
  EXPECT_EQ(r.finds[1].size, 271 + 456);
  EXPECT_TRUE(r.rejections.empty());
}

// Only fonts present on the machine are scanned; each must give no find.
TEST(RealFiles, InstalledFontsWhoseDirectoryDoesNotStartWithOs2) {
  // Debian's DejaVu fonts list OS/2 after FFTM, GDEF and others, and Noto Mono names its
  // family only on the Windows platform: neither is found.
  const char* fonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                         "/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf"};
  int tried = 0;
  for (const char* path : fonts) {
    if (!std::filesystem::exists(path)) continue;
    ++tried;
    auto r = ScanFormat(kTtf, Concat({Junk(3), ReadFile(path), Junk(100)}));
    EXPECT_TRUE(r.finds.empty()) << path;
  }
  // Skips only when neither font exists.
  if (tried == 0) GTEST_SKIP() << "fonts-dejavu-core and fonts-noto-mono are not installed";
}

}  // namespace
}  // namespace korvane::testing
