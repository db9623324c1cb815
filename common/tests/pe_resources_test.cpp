/*
 * Checks the PE resource reader and writer against fixture programs in the source tree. The reader
 * must list 32- and 64-bit directories in the system's search order and match names without regard
 * to case. Both reader and writer must reject truncated or malformed input. The writer must
 * replace, add and keep resources whether it rewrites the last section or adds one. The icoutils
 * tool wrestool must read what UpdateResourcesInFile wrote, and a failed file update must leave
 * the program unchanged.
 */
#include "common/pe_resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace korvane::pe {
namespace {

const std::string kData = std::string(KORVANE_SOURCE_DIR) + "/common/tests/data/pe/";

std::vector<std::uint8_t> Load(const std::string& name) {
  std::ifstream in(kData + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// Joins type/name/language of each entry in directory order, so one string comparison checks both
// content and order.
std::string Keys(const ResourceReader& r) {
  std::string out;
  for (const ResourceEntry& e : r.Entries())
    out += e.type.Text() + "/" + e.name.Text() + "/" + std::to_string(e.language) + " ";
  return out;
}

// Runs a command and returns what it printed.
std::string Shell(const std::string& command) {
  std::string out;
  // pclose serves as the deleter, so the pipe is closed even when an assertion returns early; a
  // failed popen yields an empty string.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}

TEST(PeResources, ReadsTheDirectoryOf32And64BitPrograms) {
  for (const char* name : {"icons32.exe", "icons64.exe"}) {
    SCOPED_TRACE(name);
    const ResourceReader r(Load(name));
    EXPECT_EQ(r.Is64Bit(), std::string(name) == "icons64.exe");
    // Types ascend by number; within type 14 the named MAINICON comes before the numbered #2.
    EXPECT_EQ(Keys(r),
              "#3/#1/1033 #3/#2/1033 #3/#3/1033 #3/#4/1033 #10/#5/1033 "
              "#14/MAINICON/1033 #14/#2/1033 ");
    const ResourceEntry* text = r.Find(ResourceId::Number(kTypeRawData), ResourceId::Number(5));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(r.Data(*text).begin(), r.Data(*text).end()),
              Bytes({"hello\0", 6}));
    EXPECT_EQ(r.First(ResourceId::Number(kTypeGroupIcon))->name.Text(), "MAINICON");
    // Lookup ignores ASCII case, but a prefix of the name does not match.
    EXPECT_NE(r.Find(ResourceId::Number(kTypeGroupIcon), ResourceId::Named("mainIcon")), nullptr);
    EXPECT_EQ(r.Find(ResourceId::Number(kTypeGroupIcon), ResourceId::Named("MAINICO")), nullptr);
  }
  EXPECT_TRUE(ResourceReader(Load("plain32.exe")).Entries().empty());
}

TEST(PeResources, RejectsWhatIsNoSoundPeFile) {
  std::vector<std::uint8_t> icons = Load("icons32.exe");
  std::vector<std::vector<std::uint8_t>> bad = {
      {},
      Bytes("MZ just some text that is long enough to have a header field at 0x3C......"),
      std::vector<std::uint8_t>(icons.begin(), icons.begin() + 0x300),   // section table only
      std::vector<std::uint8_t>(icons.begin(), icons.begin() + 0x1000),  // data cut off
  };
  // A PE header offset far beyond the end.
  bad.push_back(icons);
  // The comma operator sets two bytes of the 32-bit little-endian header offset at 0x3C.
  bad.back()[0x3C] = 0xFF, bad.back()[0x3F] = 0x7F;
  for (std::size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(ResourceReader{bad[i]}, PeError);
    // Even an empty update list makes the writer parse the file and throw.
    EXPECT_THROW(UpdateResources(bad[i], {}), PeError);
  }
}

// The writer keeps every other resource and the rest of the file, both when it rewrites the
// last section (icons32) and when it adds a section after .reloc (icons64) or to a program
// without resources (plain32); appended data stays at the end.
TEST(PeResources, WriterReplacesAndAddsAndKeepsTheRest) {
  const std::string tail = "appended data that follows the sections";
  for (const char* name : {"icons32.exe", "icons64.exe", "plain32.exe"}) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> original = Load(name);
    const std::size_t sectionsEnd = original.size();
    original.insert(original.end(), tail.begin(), tail.end());
    const ResourceReader before(original);

    const std::vector<NewResource> updates = {
        {ResourceId::Number(kTypeRawData), ResourceId::Number(5), 1033, Bytes("replaced")},
        {ResourceId::Number(kTypeRawData), ResourceId::Number(5), 1031, Bytes("German")},
        {ResourceId::Named("SKIN"), ResourceId::Named("BACK"), 0, Bytes("named type")},
        {ResourceId::Number(kTypeRawData), ResourceId::Number(300), 1033, {}},
    };
    const std::vector<std::uint8_t> written = UpdateResources(original, updates);
    const ResourceReader after(written);

    for (const NewResource& u : updates) {
      const ResourceEntry* e = after.Find(u.type, u.name, u.language);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->language, u.language);
      EXPECT_EQ(std::vector<std::uint8_t>(after.Data(*e).begin(), after.Data(*e).end()), u.data);
    }
    for (const ResourceEntry& old : before.Entries()) {
      if (old.type == ResourceId::Number(kTypeRawData)) continue;
      const ResourceEntry* e = after.Find(old.type, old.name, old.language);
      ASSERT_NE(e, nullptr) << old.name.Text();
      EXPECT_TRUE(std::ranges::equal(before.Data(old), after.Data(*e)));
    }
    // Besides the replaced #5/1033, three keys are new; plain32 has no resources, so all four
    // updates are new there.
    EXPECT_EQ(after.Entries().size(), before.Entries().size() + (before.Entries().empty() ? 4 : 3));
    EXPECT_EQ(after.Entries().front().type.Text(), "SKIN");  // named types come first
    // Code and data before the resources are untouched; the appended data still ends the file.
    EXPECT_TRUE(
        std::equal(original.begin() + 0x400, original.begin() + 0xA00, written.begin() + 0x400));
    EXPECT_EQ(std::string(written.end() - static_cast<std::ptrdiff_t>(tail.size()), written.end()),
              tail);
    if (std::string(name) != "icons32.exe") {  // a new section: everything before it stays
      EXPECT_TRUE(std::equal(original.begin() + 0x400,
                             original.begin() + static_cast<std::ptrdiff_t>(sectionsEnd),
                             written.begin() + 0x400));
    }
    // A second update of the written program works on what the first one left.
    const ResourceReader again(UpdateResources(
        written,
        {{ResourceId::Number(kTypeRawData), ResourceId::Number(5), 1033, Bytes("twice")}}));
    // Replacing an existing key adds no entry, so the count stays the same.
    EXPECT_EQ(again.Entries().size(), after.Entries().size());
  }
}

// An independent reader (icoutils' wrestool) lists and extracts what the writer wrote.
TEST(PeResources, WrestoolReadsTheWrittenProgram) {
  // An empty output from command -v means the tool is missing, and the test is skipped.
  if (Shell("command -v wrestool").empty()) GTEST_SKIP() << "wrestool (icoutils) is not installed";
  const auto dir =
      std::filesystem::temp_directory_path() / ("korvane_pe_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"icons32.exe", "icons64.exe", "plain32.exe"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    std::filesystem::copy_file(kData + name, path,
                               std::filesystem::copy_options::overwrite_existing);
    UpdateResourcesInFile(
        path, {{ResourceId::Number(kTypeRawData), ResourceId::Number(5), 1033, Bytes("replaced")},
               {ResourceId::Number(kTypeRawData), ResourceId::Number(7), 1033, Bytes("added")}});
    EXPECT_EQ(Shell("wrestool -x --raw --type=10 --name=5 --language=1033 '" + path + "'"),
              "replaced");
    EXPECT_EQ(Shell("wrestool -x --raw --type=10 --name=7 '" + path + "'"), "added");
    const std::string listing = Shell("wrestool -l '" + path + "'");
    if (std::string(name) != "plain32.exe") {
      EXPECT_NE(listing.find("--type=14 --name='MAINICON' --language=1033"), std::string::npos)
          << listing;
      // wc -c counts the bytes of the extracted group icon #2, which must be 20 bytes long.
      EXPECT_EQ(Shell("wrestool -x --raw --type=14 --name=2 '" + path + "' | wc -c"), "20\n");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
  }
  // No temporary file is left beside the programs.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);
  std::filesystem::remove_all(dir);
}

TEST(PeResources, FailedFileUpdateLeavesTheProgramAlone) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("korvane_pe_text_" + std::to_string(::getpid()) + ".exe");
  { std::ofstream(path) << "plain text, no program"; }
  // The file holds plain text, so parsing throws before anything is written; the read-back then
  // shows the content unchanged.
  EXPECT_THROW(UpdateResourcesInFile(path.string(), {}), PeError);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "plain text, no program");
  std::filesystem::remove(path);
  // The file has now been removed, so the update must also throw PeError for an unreadable path.
  EXPECT_THROW(UpdateResourcesInFile(path.string(), {}), PeError);
}

}  // namespace
}  // namespace korvane::pe
