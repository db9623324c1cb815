/*
 * Tests the format editor's typing rules and required fields, the manager's tick and delete writes
 * to its ini file, the loading of many format files, and PrepareScan over a temporary base folder.
 * Each ManagerFolder test gets its own directory with an empty Formats subfolder, removed
 * afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "userformats/editor.h"
#include "userformats/manager.h"
#include "userformats/scan_setup.h"
#include "userformats/tests/support.h"

namespace korvane {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ManagerFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so pattern then names the created directory.
    char pattern[] = "/tmp/korvane-em-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // The trailing slash lets every later path be built by plain concatenation.
    dir_ = std::string(pattern) + "/";
    std::filesystem::create_directories(dir_ + "Formats");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST(FormatEditorRules, TypingAndSettingTexts) {
  FormatEditor e;
  // With the whole box selected, the first digit replaces its contents and the next three are
  // appended, giving 1234.
  e.Type(EditorBox::Min, '1', true);  // the whole box selected
  for (char c : std::string("234")) e.Type(EditorBox::Min, c);
  EXPECT_EQ(e.Text(EditorBox::Min), "1234");
  e.Type(EditorBox::Min, '5');  // a fifth digit resets the box
  EXPECT_EQ(e.Text(EditorBox::Min), "00000000");
  e.Type(EditorBox::Min, 'x');
  e.Type(EditorBox::Min, '\b');  // backspace is refused too
  EXPECT_EQ(e.Text(EditorBox::Min), "00000000");
  e.Type(EditorBox::Min, '9');  // a ninth character is refused
  EXPECT_EQ(e.Text(EditorBox::Min), "00000000");

  // Eight letters are typed but only the first six are kept.
  for (char c : std::string("ABCDEFGH")) e.Type(EditorBox::FormatED, c);
  EXPECT_EQ(e.Text(EditorBox::FormatED), "ABCDEF");
  e.SetText(EditorBox::Signature, std::string(40, 'F'));
  EXPECT_EQ(e.Text(EditorBox::Signature).size(), 32u);
  e.SetText(EditorBox::Edit3, std::string(40, 'F'));  // no rule on the verification texts
  EXPECT_EQ(e.Text(EditorBox::Edit3).size(), 40u);
  // Clearing Max gives the zero text back rather than an empty box.
  e.SetText(EditorBox::Max, "");
  EXPECT_EQ(e.Text(EditorBox::Max), "00000000");

  e.LoadWavExample();
  // The WAV example's maximum is 10 × 1024 × 1024 = 10485760 bytes.
  EXPECT_EQ(e.Text(EditorBox::Max), "10485760");
  EXPECT_EQ(e.Text(EditorBox::StartOffsetED), "0");

  // Length detection 1 enables the ending group and stores LengthByOffset 0 in the record, the
  // end-signature mode.
  e.SetLengthDetection(1);
  EXPECT_TRUE(e.endingGroupEnabled());
  const TUserFormat r = e.FillRecord();
  EXPECT_EQ(r.LengthByOffset(), 0);
  EXPECT_EQ(r.LengthModeFirst(), 0);
}

TEST_F(ManagerFolder, MissingFieldsShowLanguageString70) {
  const std::string lang = dir_ + "English.ini";
  std::ofstream(lang) << "[Main]\n37=Error\n70=Fill in the required fields.\n";
  // Each case empties one required box, and Save must refuse with string 70 under caption 37.
  const struct {
    EditorBox empty;
  } cases[] = {{EditorBox::FormatED}, {EditorBox::Signature}, {EditorBox::Extension}, {EditorBox::ExType}};
  for (const auto& c : cases) {
    FormatEditor e;
    e.LoadWavExample();
    e.SetText(c.empty, "");
    EXPECT_EQ(e.MissingField(), c.empty);
    const auto message = e.Save(dir_ + "Formats/", lang);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->text, "Fill in the required fields.");
    EXPECT_EQ(message->caption, "Error");
  }
  // No refused save leaves a file behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "Formats"));

  FormatEditor e;
  e.LoadWavExample();
  // A name with a slash makes Save throw instead of returning a message, and the folder stays
  // empty.
  e.SetText(EditorBox::FormatED, "a/b");
  EXPECT_THROW(e.Save(dir_ + "Formats/", lang), std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "Formats"));
}

TEST_F(ManagerFolder, ManagerTicksAndDeletesThroughFormatsIni) {
  for (const char* name : {"ONE", "TWO", "THREE"}) {
    testing::FormatFields s;
    s.name = name;
    WriteUserFormatFile(dir_ + "Formats/", name, testing::MakeFormat(s));
  }
  UserFormatManager m(dir_ + "Formats.ini");
  EXPECT_TRUE(m.LoadFormats(dir_ + "Formats/").empty());
  ASSERT_EQ(m.rows().size(), 3u);
  const std::string first = m.rows()[0].Caption(), second = m.rows()[1].Caption(),
                    third = m.rows()[2].Caption();
  EXPECT_TRUE(m.rows()[1].ticked);
  // The first sub-item is the signature text, 4142 from the default fields.
  EXPECT_EQ(m.rows()[1].SubItems()[0], "4142");

  EXPECT_EQ(m.SetTicked(1, false), "");
  // Each row gets its own section in load order with CRLF line ends, and only the unticked second
  // row has Enabled=0.
  EXPECT_EQ(ReadText(dir_ + "Formats.ini"), "[" + first + "]\r\nEnabled=-1\r\n[" + second +
                                                "]\r\nEnabled=0\r\n[" + third + "]\r\nEnabled=-1\r\n");
  EXPECT_EQ(m.Delete(1), "");
  ASSERT_EQ(m.rows().size(), 2u);
  EXPECT_EQ(m.rows()[1].Caption(), third);  // the table moved up with the rows
  // The deleted section is gone and the remaining ticks are unchanged.
  EXPECT_EQ(ReadText(dir_ + "Formats.ini"),
            "[" + first + "]\r\nEnabled=-1\r\n[" + third + "]\r\nEnabled=-1\r\n");
}

// Three hundred files go past 256, so this checks that the list keeps growing beyond that count.
TEST_F(ManagerFolder, MoreThan256FormatsAllLoad) {
  for (int i = 0; i < 300; ++i) {
    testing::FormatFields s;
    s.name = "F" + std::to_string(i);
    WriteUserFormatFile(dir_ + "Formats/", s.name, testing::MakeFormat(s));
  }
  UserFormatManager m(dir_ + "Formats.ini");
  m.LoadFormats(dir_ + "Formats/");
  EXPECT_EQ(m.rows().size(), 300u);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

TEST_F(ManagerFolder, PrepareScanTakesSettingsAndFormatsOfTheBaseFolder) {
  ::setenv("KORVANE_HOME", dir_.c_str(), 1);
  FormatEditor e;
  e.LoadWavExample();
  // Save returns an empty optional when the file is written.
  ASSERT_FALSE(e.Save(dir_ + "Formats/", ""));
  ScanSetup setup = PrepareScan();
  ::unsetenv("KORVANE_HOME");
  EXPECT_TRUE(setup.warnings.empty());
  // The temporary folder has no settings file, so these are the default values and no warning is
  // raised.
  EXPECT_EQ(setup.scanOptions.bufferSize, "102400");
  EXPECT_TRUE(setup.scanOptions.enumerateFalseDetections);
  ASSERT_EQ(setup.userFormats->rows().size(), 1u);

  static const RecogniserTable kNone{};
  ScanHost host;
  // With every built-in unticked and an empty recogniser table, only the user format stage can
  // report a find.
  setup.scanOptions.ticked.fill(false);
  ScanEngine engine(host, setup.scanOptions, kNone);
  engine.SetExtraStage(setup.stage.get());
  engine.SetBuffer(ScanBuffer::FromBytes(testing::CanonicalWav(1500)));
  engine.RunScan();
  ASSERT_EQ(engine.rows().size(), 1u);
  // The single find is the whole 1500-byte WAV.
  EXPECT_EQ(engine.rows()[0].size, 1500);
}

}  // namespace
}  // namespace korvane
