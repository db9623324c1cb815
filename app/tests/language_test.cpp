/*
 * Tests language handling. ReadLanguageValue is checked against the profile reading rules, and
 * LanguageString must re-read a changed file. CountryImageIndex maps names to flag images.
 * BuildLanguageMenu and ChooseLanguage are checked over a Languages folder, and the shipped
 * English and German files are checked for every key. Each fixture test writes its files below the
 * TempHome base_ folder.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "app/folders.h"
#include "app/language.h"
#include "app/profile.h"
#include "app/tests/support.h"

namespace korvane {
namespace {

using testing::TempHome;

class LanguageTest : public TempHome {};

// One file holds one case for each rule; the expected values show what the reader keeps and what
// it drops.
TEST_F(LanguageTest, ProfileReadingRules) {
  const std::string file = base_ + "Languages/Test.ini";
  // Keys before any section and keys of another section are not seen. The header in blanks and
  // lower case still matches, and the later [MAIN] is ignored because the first matching section
  // wins.
  WriteFile(file,
            "1=before any section\r\n"
            "[Other]\r\n"
            "2=other section\r\n"
            "  [ main ]  \r\n"
            "  Language = Test  \r\n"
            "3=\"  quoted keeps blanks  \"\r\n"
            "4='single'\r\n"
            "5=\"unmatched'\r\n"
            "6=first\r\n"
            "6=second\r\n"
            "7=" + std::string(3000, 'x') + "\r\n"
            "8=a=b\r\n"
            "9=\r\n"
            "[MAIN]\r\n"
            "10=a second [Main] is never read\r\n");
  // Key 1 lies before any section and key 2 lies in another section. Lower-case "language" finds
  // Language, and quotes are stripped only when they match at both ends. Key 6 keeps its first
  // value and key 7 is cut to 2047 characters. Key 8 splits at the first "=", key 10 sits in the
  // ignored second section, and key 11 does not exist.
  const struct {
    const char* key;
    std::string value;
  } cases[] = {
      {"1", ""},
      {"2", ""},
      {"LANGUAGE", "Test"},
      {"language", "Test"},
      {"3", "  quoted keeps blanks  "},
      {"4", "single"},
      {"5", "\"unmatched'"},
      {"6", "first"},
      {"7", std::string(2047, 'x')},
      {"8", "a=b"},
      {"9", ""},
      {"10", ""},
      {"11", ""},
  };
  // The key is streamed into a failure so the broken rule is named.
  for (const auto& c : cases) EXPECT_EQ(ReadLanguageValue(file, c.key), c.value) << c.key;
  // A missing file gives empty text, not an error.
  EXPECT_EQ(ReadLanguageValue(base_ + "Languages/Missing.ini", "1"), "");
}

TEST_F(LanguageTest, ChangedFileIsReadAgain) {
  const std::string file = base_ + "Languages/Test.ini";
  WriteFile(file, "[Main]\n70=old text\n");
  EXPECT_EQ(LanguageString(file, 70), "old text");
  WriteFile(file, "[Main]\n70=new text\n");  // same size: only the time tells
  // UTIME_OMIT leaves the access time alone; the modification time jumps to 2000000000 seconds, so
  // the changed time alone triggers the re-read.
  const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
  EXPECT_EQ(LanguageString(file, 70), "new text");
  // After removal the cached old value must not come back.
  std::filesystem::remove(file);
  EXPECT_EQ(LanguageString(file, 70), "");
}

// Names are matched byte for byte, case and Windows-1252 bytes included. A lower-case name gives
// the same 239 as an empty one.
TEST_F(LanguageTest, CountryImageIndex) {
  EXPECT_EQ(CountryImageIndex("Andorra"), 0);
  EXPECT_EQ(CountryImageIndex("England"), 64);
  EXPECT_EQ(CountryImageIndex("england"), 239);
  EXPECT_EQ(CountryImageIndex("Macedonia"), 73);  // the first of its two rows
  EXPECT_EQ(CountryImageIndex("C\xF4te dIvoire"), 41);
  EXPECT_EQ(CountryImageIndex("Sa~o Tom\xE9 and Principe"), 198);
  EXPECT_EQ(CountryImageIndex("Zimbabwe"), 238);
  EXPECT_EQ(CountryImageIndex(""), 239);
}

// The extension is matched in any case, sub-folders are searched and the .txt file is skipped,
// giving three files.
TEST_F(LanguageTest, MenuSkipsOtherLanguagesButKeepsTheirPositionsAsTags) {
  WriteFile(base_ + "Languages/English.ini",
            "[Main]\nLanguage=English\nCountry=England\nTranslator=T\n98=Installed Languages...\n");
  WriteFile(base_ + "Languages/Deutsch.INI", "[Main]\nLanguage=Deutsch\nCountry=Germany\n");
  WriteFile(base_ + "Languages/more/English (US).ini",
            "[Main]\nLanguage=English\nCountry=United States\n");
  WriteFile(base_ + "Languages/readme.txt", "not a language");
  std::vector<std::string> files;
  FindFiles(base_ + "Languages/", ".ini", files);
  ASSERT_EQ(files.size(), 3u);

  Options o;
  o.baseFolder = base_;
  o.languageFile = base_ + "Languages/English.ini";
  // With loading off, only files whose Language equals the current one get an entry.
  o.record.loadLanguages = false;
  const LanguageMenu menu = BuildLanguageMenu(o);
  ASSERT_EQ(menu.entries.size(), 4u);
  for (int e = 0; e < 2; ++e) {
    const auto& entry = menu.entries[static_cast<std::size_t>(e)];
    EXPECT_EQ(entry.caption, "English");
    // Each entry's tag is the file's position in the full FindFiles list, so skipped files still
    // count.
    EXPECT_EQ(menu.installed[static_cast<std::size_t>(e)].path, files[static_cast<std::size_t>(entry.tag)]);
    // The image comes from each file's Country: England gives 64, and the copy in "more" gets the
    // other country's index.
    EXPECT_EQ(entry.imageIndex, files[static_cast<std::size_t>(entry.tag)].find("more") == std::string::npos ? 64 : 221);
  }
  // The separator and the last entry follow the language entries; the last takes its caption from
  // string 98 of the current file.
  EXPECT_TRUE(menu.entries[2].separator);
  EXPECT_EQ(menu.entries[3].caption, "Installed Languages...");
  EXPECT_EQ(menu.entries[3].imageIndex, 278);

  o.record.loadLanguages = true;
  // With loading on, every found file is installed.
  EXPECT_EQ(BuildLanguageMenu(o).installed.size(), 3u);
}

TEST_F(LanguageTest, SwitchingLanguageTakesTheMessageFromTheNewFile) {
  WriteFile(base_ + "Languages/English.ini",
            "[Main]\nLanguage=English\n33=Restart to see it.\n49=Language\n62=Installed\n98=Installed Languages...\n");
  WriteFile(base_ + "Languages/Deutsch.ini",
            "[Main]\nLanguage=Deutsch\nTranslator=K\n33=Neustart\n49=Sprache\n62=Installiert\n98=Installierte Sprachen...\n");
  Options o;
  o.baseFolder = base_;
  o.languageFile = base_ + "Languages/English.ini";
  const LanguageMenu menu = BuildLanguageMenu(o);

  // The message text and caption come from keys 33 and 49 of the newly chosen file, not the old
  // one.
  LanguageChoice c = ChooseLanguage(o, "Deutsch", menu.installed);
  EXPECT_EQ(c.kind, LanguageChoice::Kind::Switched);
  EXPECT_EQ(c.messageText, "Neustart");
  EXPECT_EQ(c.messageCaption, "Sprache");
  EXPECT_EQ(o.languageName, "Deutsch");
  EXPECT_EQ(o.languageFile, base_ + "Languages/Deutsch.ini");

  // The last entry keeps its English caption from the start; the new file's string 98 no
  // longer matches it, so it is taken for a language.
  c = ChooseLanguage(o, "Installed Languages...", menu.installed);
  EXPECT_EQ(c.kind, LanguageChoice::Kind::Switched);
  EXPECT_EQ(o.languageFile, base_ + "Languages/Installed Languages....ini");

  // With the German file current, its string 98 matches the caption, so the list is shown instead
  // of a switch.
  o.languageFile = base_ + "Languages/Deutsch.ini";
  c = ChooseLanguage(o, "Installierte Sprachen...", menu.installed);
  ASSERT_EQ(c.kind, LanguageChoice::Kind::ShowList);
  EXPECT_EQ(c.listCaption, "Installiert");
  // One row per file installed when the menu was built, its first cell the file name.
  ASSERT_EQ(c.rows.size(), 2u);
  for (const auto& row : c.rows) EXPECT_TRUE(row[0] == "English.ini" || row[0] == "Deutsch.ini");
}

// The shipped language files: every numbered key the program uses, the same keys in both,
// and each control's English default exactly where a key replaces a control's text.
TEST(ShippedLanguages, EnglishHoldsEveryKeyAndTheControlDefaults) {
  // Reads the files in the source tree, not copies in the temporary home.
  const std::string folder = std::string(KORVANE_SOURCE_DIR) + "/Languages/";
  const std::string english = folder + "English.ini";
  const std::string german = folder + "Deutsch.ini";
  EXPECT_EQ(ReadLanguageValue(english, "Language"), "English");
  EXPECT_EQ(ReadLanguageValue(german, "Language"), "Deutsch");
  // The shipped Country values map to images 76 and 54.
  EXPECT_EQ(CountryImageIndex(ReadLanguageValue(english, "Country")), 76);
  EXPECT_EQ(CountryImageIndex(ReadLanguageValue(german, "Country")), 54);

  // Keys the program uses, as single numbers and as ranges; both files must give non-empty text
  // for each.
  std::vector<int> keys;
  auto range = [&](int a, int b) { for (int k = a; k <= b; ++k) keys.push_back(k); };
  for (int k : {1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                28, 29, 30, 31, 33, 34, 37, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 101, 102,
                103, 104, 105, 126, 127, 448, 206, 207, 208, 209})
    keys.push_back(k);
  range(39, 59);
  range(72, 91);
  range(93, 99);
  range(106, 125);
  range(200, 204);
  range(210, 249);
  range(300, 305);
  range(400, 447);
  range(450, 462);
  range(500, 507);
  for (int k : keys) {
    EXPECT_FALSE(LanguageString(english, k).empty()) << "English " << k;
    EXPECT_FALSE(LanguageString(german, k).empty()) << "Deutsch " << k;
  }

  // For each key, the English text must equal the control's default caption; "&&" stays doubled as
  // the files store it.
  const std::map<int, std::string> defaults = {
      {4, "Rip"}, {5, "Scan"}, {102, "16 Bit"}, {103, "32 Bit"}, {104, "All"}, {41, "File"},
      {46, "Load"}, {47, "Load From Clipboard"}, {9, "Exit"}, {48, "Preview"}, {13, "Offset"},
      {14, "Type"}, {17, "Extension"}, {21, "Size"}, {20, "Title"}, {22, "Version"},
      {19, "Width"}, {18, "Height"}, {52, "Background"}, {24, "Text Color"}, {67, "View Style"},
      {68, "List"}, {69, "Icon"}, {40, "Edit"}, {42, "Refresh"}, {7, "Options"}, {53, "Tools"},
      {54, "Extract Rar Archives"}, {55, "zLib UnPacker"}, {51, "aPlib UnPacker"},
      {88, "String <> Hex Converter"}, {72, "User Custom Formats"}, {73, "Create New Format"},
      {74, "Manage Formats"}, {1, "Languages"}, {2, "Plugins"}, {39, "Help"}, {6, "About"},
      {15, "Homepage"}, {66, "Report Bug"}, {44, "Memory Scan:"}, {43, "Found List:"},
      {45, "Target Process:"}, {50, "Select Process.."}, {56, "Exclude System Processes."},
      {57, "Target PE:"}, {58, "PE File"}, {59, "Buffer Size (MB):"}, {95, "Save to.."},
      {96, "Save as.."}, {97, "Do not rip"}, {240, "Always on top"},
      {241, "Start scan from Offset:"}, {242, "Memory Dump"}, {243, "Dump"}, {244, "Hex Editor"},
      {126, "False Detections"}, {10, "Main File:"}, {11, "Size:"}, {12, "Status:"},
      // options window
      {200, "Options"}, {202, "Export Folder:"}, {203, "Open Export Folder after finish ripping."},
      {204, "Buffer Size (Byte):"}, {211, "Show file List if archive detected."},
      {212, "Scan Inside Archives."}, {213, "UnPack zLib if detected."},
      {217, "UnPack aPlib if detected."}, {214, "Selection"}, {206, "Select All"},
      {207, "Graphics Only"}, {208, "Audio Only"}, {209, "Video Only"}, {215, "Save"},
      {216, "Close"}, {218, "Associate Supported FileTypes"}, {219, "Load Languages"},
      {221, "Load Supported Plugins"}, {222, "Load Third-Party Plugins"},
      {223, "Load Korvane Plugins"}, {226, "Use File Detector"},
      {227, "Use Mutex (Only 1 Instance)"}, {220, "Load Splash Screen"},
      {224, "Use Sound Effects"}, {225, "Use Skin Data"}, {228, "Apply fadeout effect on exit"},
      {229, "Apply Background"}, {231, "General"}, {210, "Archives"}, {201, "Ripping"},
      {233, "Formats"}, {232, "View"}, {105, "Select None"}, {234, "File Naming:"},
      {235, "Overwrite file if exist."}, {236, "Do not rip file size over:"},
      {237, "Scan On Load."}, {238, "Override Length Overflow."}, {239, "Scan Inside Detections."},
      {230, "Applying some options will require application restart."},
      {127, "Enumerate False Detections"}, {246, "Application Efficiency:"},
      {247, "Stylish (Better Look, Slower Loading Speed)."},
      {248, "Performance (Acceptable Look, Semi Loading Speed)."},
      {249, "Speed (Faster Loading Speed, Normal Look)."},
      // format editor (labels that get a ":" appended hold the text before it) and manager
      {80, "New Format"}, {75, "Format"}, {76, "Signature (Hex)"}, {77, "Length Offset (Dec)"},
      {78, "Ending Signature (Hex)"}, {86, "Min File Length (Byte)"},
      {87, "Max File Length (Byte)"}, {125, "Fill field with Zero for no use."},
      {106, "File Format && Signature "}, {107, "Start Offset ="}, {108, "Signature Offset -"},
      {109, "File Length Offset (*)"}, {110, "Size Of Length"}, {111, "Byte Ordering"},
      {112, "Length Detection"}, {113, "Examples"}, {114, "Ending Offset (*)"},
      {115, "By Offset"}, {116, "By Ending"}, {117, "Add Extra Bytes:"},
      {118, "Verify Detection (*)"}, {119, "At Offset:"}, {120, "Find String (Hex):"},
      {121, "Find Byte (Number)."}, {122, "Must < Than"}, {123, "Must > Than"},
      {124, "File Type && Extension"}, {81, "Format Manager"}, {82, "Signature"},
      {83, "Length Offset"}, {84, "Min Length"}, {85, "Max Length"},
      // other windows
      {89, "String:"}, {90, "Hex:"}, {91, "Hex To String"}, {301, "File"}, {302, "Name"},
      {303, "Author"}, {304, "Version"}, {305, "Description"}, {500, "Brightness:"},
      {501, "Contrast:"}, {502, "Effects"}, {503, "Invert Colors"}, {504, "Gray Scale"},
      {400, "UnRar"}, {401, "File"}, {405, "About"}, {409, "Exit"}, {414, "Name"}, {415, "Size"},
      {416, "Packed"}, {417, "Attributes"}, {418, "Modified"}};
  // Only the English file is compared; the German one needs only non-empty texts.
  for (const auto& [key, text] : defaults) EXPECT_EQ(LanguageString(english, key), text) << key;
}

}  // namespace
}  // namespace korvane
