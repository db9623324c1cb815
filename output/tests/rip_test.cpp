/*
 * Tests cover how rip output names are built from a pattern, how OutputFolder keeps every write
 * inside its folder, and how RipAll, SaveFindAs and DropFind act on a ScanEngine's finds. Fixture
 * loads a buffer whose byte i is i mod 256, so the bytes of a written file show which offset they
 * came from. RecordingHost stands in for the user interface: it logs status texts and dialog
 * filters, remembers the opened folder and answers save dialogs from a queue. TempDir gives each
 * test a fresh folder and removes it on destruction.
 */
#include "output/rip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "recognisers/recognisers.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using ByteVec = std::vector<std::uint8_t>;

ByteVec ReadAll(const fs::path& p) {
  // Binary mode keeps the bytes exactly as written, with no newline translation.
  std::ifstream in(p, std::ios::binary);
  return ByteVec(std::istreambuf_iterator<char>(in), {});
}

class TempDir {
 public:
  // Leftovers of an earlier run are cleared before the folder is made, so checks such as is_empty
  // and exists see only this test's files.
  explicit TempDir(const char* name) : path_(fs::path(::testing::TempDir()) / name) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(BuildOutputName, PatternsAndSafeValues) {
  struct Case {
    const char* pattern;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"", ".wav", "Korv_00001234.wav"},
      {"Korv_%offset%_%extension%", ".wav", "Korv_00001234_.wav"},
      {"%offset%-%offset%%extension%", ".png", "00001234-00001234.png"},
      {"%size%_%offset%", ".png", "500_00001234"},
      // Texts from the data cannot reach another folder, and a value holding a macro is not
      // expanded again.
      {"x%extension%", "/../../etc/passwd", "x__.__._etc_passwd"},
      {"%extension%", "..", "_."},
      {"a%extension%", "%extension%", "a%extension%"},
      {"sub/%offset%", ".bin", "sub/00001234"},
  };
  // An empty pattern still gives Korv_, the offset and the extension, without the underscore the
  // default pattern adds. %offset% may repeat, and the extension appears only where %extension%
  // stands. In expanded values each '/' becomes '_' and each '..' becomes '_.', while a slash
  // written in the pattern itself is kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(BuildOutputFileName(c.pattern, "00001234", "500", c.ext), c.expected);
  }
  RipOptions o;
  o.exportFolder = "/tmp/out";
  // Joins exportFolder with the name built from the default RipOptions pattern.
  EXPECT_EQ(BuildOutputName(o, "00000010", "5", ".bmp"), fs::path("/tmp/out/Korv_00000010_.bmp"));
}

TEST(OutputFolder, RefusesNamesOutsideTheFolder) {
  TempDir dir("korvane_output_folder");
  fs::create_directories(dir.path() / "inside");
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "inside" / "link");
  const OutputFolder folder(dir.path() / "inside");
  // Each name is refused both as a path and as a write: parent steps, absolute paths, empty or dot
  // names, a trailing slash, and a path through a directory link that leads out.
  for (const char* name : {"../x", "/tmp/x", "a/../../x", "", ".", "a/", "link/x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(folder.PathFor(name).has_value());
    EXPECT_THROW(folder.Write(name, ByteVec{1}), UnsafePathError);
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
  // A link planted under the file's own name is not followed either.
  fs::create_symlink(dir.path() / "elsewhere" / "target", dir.path() / "inside" / "planted");
  // The name passes the path check, so the refusal comes as FileError, and the link's target is
  // not created.
  EXPECT_THROW(folder.Write("planted", ByteVec{1}), FileError);
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere" / "target"));
  // A '..' inside a name is not a parent step; Write returns the full path it wrote.
  EXPECT_EQ(folder.Write("ok..name", ByteVec{7}), dir.path() / "inside" / "ok..name");
}

struct Fixture {
  ScanHost scanHost;
  ScanOptions scanOptions;
  // engine is declared after scanHost and scanOptions, so both are already constructed when they
  // are passed to it.
  ScanEngine engine{scanHost, scanOptions, BuiltInRecognisers()};

  explicit Fixture(std::size_t size) {
    ByteVec data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i);
    engine.SetBuffer(ScanBuffer::FromBytes(std::move(data)));
  }
  void Add(std::int64_t offset, const char* ext, std::int64_t size) {
    // Only offset, extension and size vary; the type text "Type" reappears in the filter
    // SaveFindAs asks for.
    engine.AddFind(offset, "Type", "-", ext, size, 0, 0, 0);
  }
};

class RecordingHost : public RipHost {
 public:
  void SetStatusText(const std::string& t) override { status.push_back(t); }
  void OpenFolder(const fs::path& f) override { opened = f; }
  std::optional<fs::path> ChooseSaveFile(const std::string& filter) override {
    filters.push_back(filter);
    // An empty queue answers like a cancelled dialog.
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  std::vector<std::string> status;
  std::vector<std::string> filters;
  std::vector<std::optional<fs::path>> answers;
  fs::path opened;
};

TEST(RipAll, WritesEveryFindAndResets) {
  TempDir dir("korvane_rip_all");
  Fixture f(1000);
  f.Add(10, ".bmp", 20);
  f.Add(990, ".wav", 50);              // runs past the end: cut short
  f.Add(100, "UserFormat.abc", 5);     // named with the format's own extension
  f.Add(200, "UserFormat../../x", 5);  // an extension from a format file cannot escape
  RipOptions o;
  o.exportFolder = dir.path();
  RecordingHost host;
  RipReport report;
  RipAll(f.engine, o, host, report);

  // All four finds are written, including the one cut at the buffer end: 1000 - 990 leaves 10
  // bytes.
  ASSERT_EQ(report.written.size(), 4u);
  EXPECT_EQ(
      ReadAll(dir.path() / "Korv_00000010_.bmp"),
      ByteVec({10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
  EXPECT_EQ(ReadAll(dir.path() / "Korv_00000990_.wav").size(), 10u);
  EXPECT_EQ(ReadAll(dir.path() / "Korv_00000100_.abc").size(), 5u);
  // A UserFormat extension keeps its text after the prefix, sanitised like any value, so "../../x"
  // becomes "_.__._x".
  EXPECT_TRUE(fs::exists(dir.path() / "Korv_00000200__.__._x"));
  // A successful run clears the result table, and the export folder is then opened.
  EXPECT_TRUE(f.engine.resultTable().empty());
  EXPECT_EQ(host.status,
            (std::vector<std::string>{"Status: Ripping...", "Status: Ripping finished."}));
  EXPECT_EQ(host.opened, dir.path());
}

TEST(RipAll, OverwriteAndSizeLimit) {
  TempDir dir("korvane_rip_options");
  RipOptions o;
  o.exportFolder = dir.path();
  o.namingPattern = "%offset%%extension%";
  RecordingHost host;
  {
    Fixture f(100);
    f.Add(0, ".a", 4);
    RipReport r;
    RipAll(f.engine, o, host, r);
  }
  {
    Fixture f(100);
    f.Add(0, ".a", 8);  // same name, overwrite off: the first file stays
    RipReport r;
    RipAll(f.engine, o, host, r);
    // With overwrite off, a taken name is counted as skipped and the file on disk keeps its 4
    // bytes.
    EXPECT_EQ(r.skippedExisting, 1u);
    EXPECT_EQ(fs::file_size(dir.path() / "00000000.a"), 4u);
    EXPECT_TRUE(f.engine.resultTable().empty());  // skipped finds are gone too
  }
  o.overwrite = true;
  o.limitSize = true;
  // The limit is a text in megabytes; 1 means 1048576 bytes, and a find of exactly that size still
  // passes.
  o.limitMegabytes = "1";
  {
    Fixture f(100);
    f.Add(0, ".a", 8);
    f.Add(1, ".b", 1048577);  // above 1 MB: skipped
    f.Add(2, ".c", 1048576);  // exactly the limit: written
    RipReport r;
    RipAll(f.engine, o, host, r);
    EXPECT_EQ(r.written.size(), 2u);
    EXPECT_EQ(r.skippedSize, 1u);
    EXPECT_EQ(fs::file_size(dir.path() / "00000000.a"), 8u);
    EXPECT_FALSE(fs::exists(dir.path() / "00000001.b"));
    // The limit is judged on the find's listed size, not on the bytes written: 1048576 from offset
    // 2 in a 100-byte buffer writes 98 bytes.
    EXPECT_EQ(fs::file_size(dir.path() / "00000002.c"), 98u);
  }
}

TEST(RipAll, AnIoErrorEndsTheLoopAndKeepsTheFinds) {
  TempDir dir("korvane_rip_error");
  RipOptions o;
  o.exportFolder = dir.path();
  o.overwrite = true;
  fs::create_directory(dir.path() / "Korv_00000002_.b");  // the second file cannot be created
  Fixture f(10);
  f.Add(1, ".a", 1);
  f.Add(2, ".b", 1);
  f.Add(3, ".c", 1);
  RecordingHost host;
  RipReport report;
  try {
    RipAll(f.engine, o, host, report);
    FAIL();
  } catch (const FileError& e) {
    // The error text names the file that could not be written.
    EXPECT_NE(std::string(e.what()).find("Korv_00000002_.b"), std::string::npos);
  }
  // The first file stays written, the third is never tried, and all three finds stay in the table.
  EXPECT_EQ(report.written.size(), 1u);
  EXPECT_TRUE(fs::exists(dir.path() / "Korv_00000001_.a"));
  EXPECT_FALSE(fs::exists(dir.path() / "Korv_00000003_.c"));
  EXPECT_EQ(f.engine.resultTable().findCount(), 3u);

  // A pattern that climbs out of the export folder is refused the same way.
  Fixture g(10);
  g.Add(1, ".a", 1);
  o.namingPattern = "../%offset%";
  RipReport r2;
  EXPECT_THROW(RipAll(g.engine, o, host, r2), UnsafePathError);
  // Nothing is created in the parent of the export folder.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "00000001"));
}

TEST(SaveFindAs, NamesTheFileAfterTheChosenName) {
  TempDir dir("korvane_save_as");
  Fixture f(100);
  f.Add(5, ".bmp", 3);
  f.Add(7, "UserFormat.xy", 2);
  RipOptions o;
  RecordingHost host;
  // The queued answer becomes the path the user chose.
  host.answers = {dir.path() / "mine"};
  const auto written = SaveFindAs(f.engine, 1, o, host);
  ASSERT_TRUE(written.has_value());
  // The chosen name gets "_Korv_", the offset and the find's whole extension text appended,
  // "UserFormat" included.
  EXPECT_EQ(*written, dir.path() / "mine_Korv_00000007UserFormat.xy");
  EXPECT_EQ(ReadAll(*written), ByteVec({7, 8}));
  // The filter is the type text, then a wildcard on the extension from its dot.
  EXPECT_EQ(host.filters, std::vector<std::string>{"Type|*.xy"});
  // Saving a single find leaves the table unchanged, and a cancelled dialog writes nothing.
  EXPECT_EQ(f.engine.resultTable().findCount(), 2u);
  host.answers = {std::nullopt};
  EXPECT_FALSE(SaveFindAs(f.engine, 0, o, host).has_value());
}

TEST(DropFind, RemovesSelectedRowsKeepingOrder) {
  ResultTable table;
  std::vector<Find> rows;
  for (int i = 0; i < 5; ++i) {
    Find f;
    f.offset = i;
    f.extension = ".x";
    f.size = 1;
    table.Add(f);
    rows.push_back(f);
  }
  int stops = 0;
  // The flags mark rows to drop, and the callback runs once for each dropped row, three here. The
  // rows that remain keep their order in both the vector and the table.
  DropFind({true, true, false, true, false}, table, rows, [&] { ++stops; });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].offset, 2);
  EXPECT_EQ(rows[1].offset, 4);
  // entries() lists each row as offset text, extension and size, in turn.
  EXPECT_EQ(table.entries(),
            (std::vector<std::string>{"00000002", ".x", "1", "00000004", ".x", "1"}));
  EXPECT_EQ(stops, 3);
}

}  // namespace
}  // namespace korvane
