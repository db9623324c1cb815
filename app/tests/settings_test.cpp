/*
 * Tests the settings file through its public functions. The default file must match byte for byte,
 * saved values must load back and re-save identically, and short or odd files and unwritable paths
 * are handled. The scan options, the base folder, FindFiles ordering and XDG file association are
 * checked as well. RecordingHost collects what the host would show. ExpectedDefaultFile builds the
 * default bytes on its own with Le16 and Le32, so an error in EncodeSettings cannot match itself.
 */
#include <sys/stat.h>

#include <algorithm>

#include "app/file_types.h"
#include "app/folders.h"
#include "app/settings.h"
#include "app/tests/support.h"

namespace korvane {
namespace {

using testing::TempHome;

// Each warning is stored with its path in front so tests can search for the path.
struct RecordingHost : SettingsHost {
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  void HeaderWarning(const std::string& path, const std::string& detail) override {
    warnings.push_back(path + ": " + detail);
  }
  void FileError(const std::string& detail) override { errors.push_back(detail); }
};

// Takes size_t so string sizes pass straight in; only the low 16 bits are kept.
void Le16(std::vector<std::uint8_t>& b, std::size_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Le32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The default file, byte by byte as its layout defines it.
std::vector<std::uint8_t> ExpectedDefaultFile(const std::string& exportFolder) {
  std::vector<std::uint8_t> b;
  for (char c : std::string("Korvane Settings File")) b.push_back(static_cast<std::uint8_t>(c));
  b.push_back(1);
  // Thirty format tick bytes at 22..51, one per format.
  for (int f : {1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
    b.push_back(static_cast<std::uint8_t>(f));
  for (int i = 0; i < 5; ++i) b.push_back(1);  // 52..56
  Le32(b, 102400);
  // String lengths: 7 for "English", the export folder's size, 4 for "Logo", 25 for the naming
  // pattern.
  Le16(b, 7);
  Le16(b, exportFolder.size());
  Le16(b, 4);
  Le16(b, 25);
  Le32(b, 0x00838383);  // 8618883: red, green and blue 131
  // The twenty later flags at 73..92; 89 and 90 (overwrite, size limit) are off.
  for (int f : {1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1}) b.push_back(static_cast<std::uint8_t>(f));
  const int widths[8] = {100, 200, 60, 60, 140, 60, 60, 60};
  // Columns at 93 + 3c: a visible byte, then a 16-bit width; the first five are visible.
  for (int c = 0; c < 8; ++c) {
    b.push_back(c < 5 ? 1 : 0);
    Le16(b, static_cast<std::size_t>(widths[c]));
  }
  // Checked before the strings so a layout error shows as a wrong block size.
  EXPECT_EQ(b.size(), 117u);
  for (const std::string& s : {std::string("English"), exportFolder, std::string("Logo"),
                               std::string("Korv_%offset%_%extension%")})
    b.insert(b.end(), s.begin(), s.end());
  return b;
}

class SettingsTest : public TempHome {
 protected:
  // Points at the temporary home and loads nothing.
  Options Fresh() {
    Options o;
    o.baseFolder = base_;
    return o;
  }
  bool IsFolder(const std::string& name) {
    struct stat st {};
    return ::stat((base_ + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
};

// No file exists, so loading writes the defaults and succeeds without any message.
TEST_F(SettingsTest, FirstStartWritesTheDefaultFileAndFolders) {
  Options o = Fresh();
  RecordingHost host;
  ASSERT_TRUE(LoadSettings(o, host));
  const std::string exportFolder = base_ + "Ripped Files";
  const auto bytes = ReadBytes(base_ + "Settings.kvs");
  EXPECT_EQ(bytes.size(), 117 + 7 + exportFolder.size() + 4 + 25);
  EXPECT_EQ(bytes, ExpectedDefaultFile(exportFolder));
  for (const char* folder : kWorkingFolders) EXPECT_TRUE(IsFolder(folder)) << folder;
  // Extensions is not one of the working folders.
  EXPECT_FALSE(IsFolder("Extensions"));
  EXPECT_EQ(o.exportFolder, exportFolder);
  EXPECT_EQ(o.languageFile, base_ + "Languages/English.ini");
  EXPECT_TRUE(o.record.iconView);
  // Column 5 (Version) is stored hidden with its width kept.
  EXPECT_FALSE(o.record.columns[5].visible);
  EXPECT_EQ(o.record.columns[5].width, 60);
  EXPECT_TRUE(host.warnings.empty() && host.errors.empty());
}

TEST_F(SettingsTest, SavedValuesComeBackAndRewriteTheSameBytes) {
  Options o = Fresh();
  RecordingHost host;
  ASSERT_TRUE(LoadSettings(o, host));
  o.record.formats[4] = true;
  o.record.formats[0] = false;
  o.record.columns[6] = {false, 0};  // a column saved while hidden
  o.record.textColour = 0x00112233;
  o.record.sizeLimit = true;
  // A list entry, so loading restores it; a size outside the list would not be.
  o.bufferSizeText = "1024000";
  o.languageName = "Deutsch";
  // A non-ASCII byte, stored as it is.
  o.exportFolder = "/data/r\xE9sultats";
  o.namingPattern = "%offset%";
  ASSERT_TRUE(SaveSettings(o, host));
  const auto saved = ReadBytes(base_ + "Settings.kvs");

  Options again = Fresh();
  ASSERT_TRUE(LoadSettings(again, host));
  EXPECT_TRUE(again.record.formats[4]);
  EXPECT_FALSE(again.record.formats[0]);
  EXPECT_FALSE(again.record.columns[6].visible);
  EXPECT_EQ(again.record.columns[6].width, 0);
  EXPECT_EQ(again.record.textColour, 0x00112233u);
  EXPECT_TRUE(again.record.sizeLimit);
  EXPECT_EQ(again.bufferSizeText, "1024000");
  EXPECT_EQ(again.languageFile, base_ + "Languages/Deutsch.ini");
  EXPECT_EQ(again.exportFolder, "/data/r\xE9sultats");
  EXPECT_EQ(again.namingPattern, "%offset%");
  ASSERT_TRUE(SaveSettings(again, host));
  // Decoding then encoding the same values gives identical bytes.
  EXPECT_EQ(ReadBytes(base_ + "Settings.kvs"), saved);
  EXPECT_TRUE(host.warnings.empty());
}

// 116 bytes, one short of the block: replaced by defaults with no header warning.
TEST_F(SettingsTest, ShortFileIsReplacedByDefaults) {
  WriteFile(base_ + "Settings.kvs", std::string(116, '\0'));
  Options o = Fresh();
  RecordingHost host;
  ASSERT_TRUE(LoadSettings(o, host));
  EXPECT_EQ(ReadBytes(base_ + "Settings.kvs"), ExpectedDefaultFile(base_ + "Ripped Files"));
  EXPECT_TRUE(o.record.scanOnLoad);
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(SettingsTest, OddStoredValues) {
  auto bytes = ExpectedDefaultFile("");
  bytes[0] = 'k';                // wrong header text
  bytes[21] = 2;                 // wrong version
  bytes[75] = 0;                 // Scan On Load. off
  bytes[92] = 7;                 // any non-zero byte counts as set
  bytes[57] = 0x88; bytes[58] = 0x13; bytes[59] = 0; bytes[60] = 0;  // buffer size 5000
  bytes[67] = 200;               // string 4 claims more than the file holds
  WriteFile(base_ + "Settings.kvs", std::string(bytes.begin(), bytes.end()));

  Options o = Fresh();
  RecordingHost host;
  ASSERT_TRUE(LoadSettings(o, host));
  ASSERT_EQ(host.warnings.size(), 1u);
  // One warning carries both the header and version faults.
  EXPECT_NE(host.warnings[0].find(base_ + "Settings.kvs"), std::string::npos);
  EXPECT_NE(host.warnings[0].find("version is 2"), std::string::npos);
  EXPECT_FALSE(o.record.scanOnLoad);
  EXPECT_TRUE(o.record.enumerateFalseDetections);
  // 5000 is not in the drop-down list, so the text keeps its default.
  EXPECT_EQ(o.bufferSizeText, "102400");
  // The stored length now claims 200, but only the 25 bytes present are taken.
  EXPECT_EQ(o.namingPattern, "Korv_%offset%_%extension%");  // taken as far as the file goes
  EXPECT_EQ(o.exportFolder, base_ + "Ripped Files");       // an empty stored folder

  // The next save writes a proper header and one-byte booleans.
  ASSERT_TRUE(SaveSettings(o, host));
  const auto saved = ReadBytes(base_ + "Settings.kvs");
  EXPECT_EQ(saved[0], 'K');
  EXPECT_EQ(saved[21], 1);
  // The stored 7 is written back as 1.
  EXPECT_EQ(saved[92], 1);
}

TEST_F(SettingsTest, UnwritableFileIsReportedWithItsPath) {
  WriteFile(base_ + "plain-file", "x");
  Options o = Fresh();
  o.baseFolder = base_ + "plain-file/";  // a folder below a file can never be created
  RecordingHost host;
  EXPECT_FALSE(SaveSettings(o, host));
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_NE(host.errors[0].find(base_ + "plain-file/Settings.kvs"), std::string::npos);
  // The file is missing there, so loading tries to write the defaults and fails.
  EXPECT_FALSE(LoadSettings(o, host));  // nor can the defaults be written
}

TEST_F(SettingsTest, ScanOptionsFollowTheSettings) {
  Options o = Fresh();
  o.record.formats.fill(false);
  o.record.formats[13] = true;
  o.record.enumerateFalseDetections = false;
  o.record.overrideLengthOverflow = false;
  o.bufferSizeText = "10240";
  // The scan receives the format ticks, the buffer size text and both flags unchanged.
  const ScanOptions s = ToScanOptions(o);
  EXPECT_EQ(s.ticked, o.record.formats);
  EXPECT_EQ(s.bufferSize, "10240");
  EXPECT_FALSE(s.enumerateFalseDetections);
  EXPECT_FALSE(s.overrideLengthOverflow);
}

// The shipped language files are copied in, but an existing edited copy is not overwritten.
TEST_F(SettingsTest, BaseFolderIsKorvaneHomeWithTheShippedLanguages) {
  EXPECT_EQ(BaseFolder(), base_);
  EXPECT_FALSE(ReadBytes(base_ + "Languages/English.ini").empty());
  EXPECT_FALSE(ReadBytes(base_ + "Languages/Deutsch.ini").empty());
  // A user's edited copy is kept.
  WriteFile(base_ + "Languages/English.ini", "[Main]\n1=Mine\n");
  BaseFolder();
  const auto kept = ReadBytes(base_ + "Languages/English.ini");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "[Main]\n1=Mine\n");
}

TEST_F(SettingsTest, FindFilesOrderAndCase) {
  for (const char* f : {"A.KVF", "b.kvf.bak", ".hidden.kvf", "notes.txt", "sub/c.kvf",
                        "sub/deeper/d.Kvf", "sub/.e.kvf", ".hiddendir/f.kvf", "z.kvf"})
    WriteFile(base_ + f, "x");
  std::vector<std::string> found;
  FindFiles(base_, ".kvf", found);
  // Hidden files and hidden folders are skipped; "b.kvf.bak" and mixed-case names still count.
  ASSERT_EQ(found.size(), 5u);
  // The order within one folder is not fixed, so the top level is sorted before comparing.
  std::vector<std::string> top(found.begin(), found.begin() + 3);
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{base_ + "A.KVF", base_ + "b.kvf.bak", base_ + "z.kvf"}));
  EXPECT_EQ(found[3], base_ + "sub/c.kvf");  // a folder's own files before its sub-folders
  EXPECT_EQ(found[4], base_ + "sub/deeper/d.Kvf");
}

TEST_F(SettingsTest, FileAssociationThroughXdgFiles) {
  // Points the XDG data folder at the test directory so no real user files are touched.
  const std::string data = dir_ + "/xdg";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  Options o = Fresh();
  ApplyFileAssociation(o.record, "/opt/korvane/korvane");
  const std::string kvs = MimePackagePath("kvs");
  ASSERT_EQ(kvs, data + "/mime/packages/korvane-kvs.xml");
  const auto mime = ReadBytes(kvs);
  const std::string text(mime.begin(), mime.end());
  EXPECT_NE(text.find("<glob pattern=\"*.kvs\"/>"), std::string::npos);
  EXPECT_NE(text.find("<comment>kvsKorvane Settings File</comment>"), std::string::npos);
  const std::string desktop = DesktopEntryPath("kvf", "Korvane Format File");
  const auto entry = ReadBytes(desktop);
  const std::string entryText(entry.begin(), entry.end());
  EXPECT_NE(entryText.find("Exec=\"/opt/korvane/korvane\" %f"), std::string::npos);
  // The icon entry names the executable and image index 2.
  EXPECT_NE(entryText.find("X-Korvane-DefaultIcon=/opt/korvane/korvane,2"), std::string::npos);

  // An existing entry is left as it is.
  WriteFile(kvs, "mine");
  RegisterFileType("kvs", "Korvane Settings File", "/elsewhere", "1");
  EXPECT_EQ(ReadBytes(kvs), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));

  // Unticking removes the extensions' entries but keeps the type names' entries.
  o.record.associate = false;
  ApplyFileAssociation(o.record, "/opt/korvane/korvane");
  EXPECT_FALSE(std::filesystem::exists(kvs));
  EXPECT_FALSE(std::filesystem::exists(MimePackagePath("kvf")));
  EXPECT_TRUE(std::filesystem::exists(desktop));
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace korvane
