// The host against real libraries of every family, copied into a temporary base folder.
#include "pluginhost/pluginhost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary base folder with the three sub-folders and a language file
// holding strings 99 and 300, against which the menu and list captions are compared.
class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather than a
    // literal.
    char pattern[] = "/tmp/korvane-plugins-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    base_ = std::string(pattern) + "/";
    fs::create_directories(base_ + "Plugins");
    fs::create_directories(base_ + "Extensions");
    fs::create_directories(base_ + "Languages");
    std::ofstream(base_ + "Languages/English.ini", std::ios::binary)
        << "[Main]\r\n99=Installed Plugins...\r\n300=Installed Plugins\r\n";
    options_.baseFolder = base_;
    options_.languageFile = base_ + "Languages/English.ini";
  }
  void TearDown() override {
    // Closes the kept libraries before their files are removed; skipped ones stay loaded until the
    // process ends.
    UnloadPlugins(host_);
    fs::remove_all(base_);
  }
  // Copies a built test library into the base folder under the given relative path.
  void Install(const std::string& library, const std::string& to) {
    fs::create_directories(fs::path(base_ + to).parent_path());
    // TEST_LIBRARIES names the build's folder of test libraries; copy_file throws when the
    // destination exists, so each target name is installed once per test.
    fs::copy_file(std::string(TEST_LIBRARIES) + "/" + library + ".so", base_ + to);
  }
  void Options(bool own, bool supported) {
    options_.record.korvanePlugins = own;
    options_.record.supportedPlugins = supported;
  }
  // Kind and menu caption of every loaded plug-in, by file name.
  std::vector<std::string> Loaded() const {
    // Pairs plugins[i] with menu[i], which LoadPlugins keeps aligned, and sorts the lines so the
    // order in which files are found does not matter.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < host_.plugins.size(); ++i)
      out.push_back(host_.plugins[i].fileName + " " + host_.plugins[i].kind + " " +
                    host_.menu[i].caption);
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string base_;
  korvane::Options options_;
  PluginHost host_;
};

// The last two cases show that empty fields come from missing and from empty bars alike: "" loses
// nothing on each erase, and "|||" splits into four empty fields.
TEST(SplitIdentity, FieldsAndMissingBars) {
  const struct {
    std::string text;
    PluginIdentity id;
  } cases[] = {
      {"A|B|C|D|E", {"A", "B", "C", "D|E"}},
      {"A|B", {"A", "", "", ""}},  // the second step takes an empty author and removes the B
      {"Icon Extractor|Orvin|0.1|Extract or Replace Exe's Icons.",
       {"Icon Extractor", "Orvin", "0.1", "Extract or Replace Exe's Icons."}},
      {"", {"", "", "", ""}},
      {"|||", {"", "", "", ""}},
  };
  for (const auto& c : cases) {
    const PluginIdentity id = SplitIdentity(c.text);
    EXPECT_EQ(id.name, c.id.name) << c.text;
    EXPECT_EQ(id.author, c.id.author) << c.text;
    EXPECT_EQ(id.version, c.id.version) << c.text;
    EXPECT_EQ(id.description, c.id.description) << c.text;
  }
}

// Every file is loaded under all four combinations of the two options.
TEST_F(PluginHostTest, KindsFollowExportsAndOptions) {
  Install("own_plugin", "Plugins/own_plugin.so");
  Install("menus_plugin", "Plugins/menus_plugin.so");
  Install("both_plugin", "Plugins/both_plugin.so");
  Install("peid_plugin", "Plugins/peid_plugin.so");
  Install("qunpack_plugin", "Plugins/Sub/qunpack_plugin.so");  // sub-folders are searched too
  Install("petools_plugin", "Plugins/petools_plugin.so");
  std::ofstream(base_ + "Plugins/broken.so") << "not a library";
  std::ofstream(base_ + "Plugins/notes.so.txt") << "examined, since its name holds .so";
  // Six libraries plus broken.so and notes.so.txt; every one is examined, so the closing tags are
  // 9 and 10 in each case.
  const int files = 8;

  const struct {
    bool own, supported;
    std::vector<std::string> loaded;
  } cases[] = {
      {true,
       true,
       {"both_plugin.so Korvane Both Test", "own_plugin.so Korvane Own Test",
        "peid_plugin.so PEiD PEiD Test", "petools_plugin.so PETools PETools Test",
        "qunpack_plugin.so QUnpack QUnpack Test"}},
      {false,
       true,
       {"both_plugin.so PEiD Both as PEiD", "peid_plugin.so PEiD PEiD Test",
        "petools_plugin.so PETools PETools Test", "qunpack_plugin.so QUnpack QUnpack Test"}},
      {true, false, {"both_plugin.so Korvane Both Test", "own_plugin.so Korvane Own Test"}},
      {false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.own) + std::to_string(c.supported));
    UnloadPlugins(host_);
    // UnloadPlugins leaves skipped filled, so the host is reset to keep the count at the end of
    // this case to this case's libraries.
    host_ = PluginHost{};
    Options(c.own, c.supported);
    LoadPlugins(host_, options_);
    EXPECT_EQ(Loaded(), c.loaded);
    // The plug-ins' entries, then the separator and the list entry tagged n + 1 and n + 2.
    ASSERT_EQ(host_.menu.size(), c.loaded.size() + 2);
    for (std::size_t i = 0; i < c.loaded.size(); ++i) {
      EXPECT_EQ(host_.menu[i].tag, static_cast<int>(i));
      EXPECT_EQ(host_.menu[i].imageIndex, 271);
    }
    const PluginMenuEntry& separator = host_.menu[c.loaded.size()];
    EXPECT_TRUE(separator.separator);
    EXPECT_EQ(separator.caption, "-");
    EXPECT_EQ(separator.tag, files + 1);
    const PluginMenuEntry& list = host_.menu.back();
    EXPECT_EQ(list.caption, "Installed Plugins...");
    EXPECT_EQ(list.imageIndex, 272);
    EXPECT_EQ(list.tag, files + 2);
    // Skipped libraries are all accounted for, each with a reason.
    EXPECT_EQ(host_.skipped.size() + c.loaded.size(), static_cast<std::size_t>(files));
  }
}

TEST_F(PluginHostTest, OwnPluginRecordRunAndBusyFlag) {
  Install("own_plugin", "Plugins/own_plugin.so");
  Install("peid_plugin", "Plugins/peid_plugin.so");
  fs::copy_file(CARVOSK_LIBRARY, base_ + "Plugins/carvosk.so");
  Options(true, true);
  LoadPlugins(host_, options_);
  ASSERT_EQ(host_.plugins.size(), 3u);

  // A missing file is reported as a failure and yields index 0 so that the test can go on.
  auto find = [&](const std::string& file) -> std::size_t {
    for (std::size_t i = 0; i < host_.plugins.size(); ++i)
      if (host_.plugins[i].fileName == file) return i;
    ADD_FAILURE() << file;
    return 0;
  };
  const std::size_t own = find("own_plugin.so");
  const TFoundPlugIn& p = host_.plugins[own];
  EXPECT_EQ(p.name, "Own Test");
  EXPECT_EQ(p.author, "Tester");
  EXPECT_EQ(p.version, "1.2");
  EXPECT_EQ(p.description, "Counts its runs|and has a bar");
  EXPECT_EQ(p.path, base_ + "Plugins/own_plugin.so");
  EXPECT_NE(p.run, nullptr);
  EXPECT_EQ(p.pluginMenus, nullptr);

  // The real splitter exports only its identity: listed, with an entry that does nothing.
  const std::size_t carvosk = find("carvosk.so");
  EXPECT_EQ(host_.plugins[carvosk].name, "File Splitter && Joiner");
  EXPECT_EQ(host_.plugins[carvosk].run, nullptr);
  // menu[carvosk] serves as the entry because an entry's position equals its plug-in's index; run
  // is null, so the click is Ignored.
  EXPECT_EQ(ClickPluginEntry(host_, host_.menu[carvosk], options_).kind,
            PluginClick::Kind::Ignored);

  // A click while the plug-in runs (its dialog open) is ignored; the flag is cleared afterwards.
  auto runCount = reinterpret_cast<int (*)()>(::dlsym(p.handle, "TestRunCount"));
  auto setHook = reinterpret_cast<void (*)(void (*)())>(::dlsym(p.handle, "TestSetRunHook"));
  ASSERT_TRUE(runCount && setHook);
  // The hook must be a lambda without captures to convert to the plain function pointer the
  // library takes, so what it needs is passed in static variables.
  static PluginHost* host;
  static PluginMenuEntry entry;
  static korvane::Options* options;
  static PluginClick::Kind reentered;
  static std::uint8_t busyDuringRun;
  host = &host_;
  entry = host_.menu[own];
  options = &options_;
  busyDuringRun = 0;
  setHook([] {
    // Runs inside PluginRun: records the busy flag and clicks the same entry again, which must be
    // ignored.
    busyDuringRun = host->plugins[static_cast<std::size_t>(entry.tag)].busy;
    reentered = ClickPluginEntry(*host, entry, *options).kind;
  });
  const int before = runCount();
  EXPECT_EQ(ClickPluginEntry(host_, host_.menu[own], options_).kind, PluginClick::Kind::Ran);
  EXPECT_EQ(runCount(), before + 1);
  EXPECT_EQ(busyDuringRun, 1);
  EXPECT_EQ(reentered, PluginClick::Kind::Ignored);
  EXPECT_EQ(host_.plugins[own].busy, 0);
  // With the hook cleared, a second click runs normally, which shows that the guard reset busy.
  setHook(nullptr);
  EXPECT_EQ(ClickPluginEntry(host_, host_.menu[own], options_).kind, PluginClick::Kind::Ran);
  EXPECT_EQ(runCount(), before + 2);

  // The outside kinds run their run export too.
  const std::size_t peid = find("peid_plugin.so");
  // The PEiD test library has its own counter; DoMyJob is its run export.
  auto peidRuns = reinterpret_cast<int (*)()>(::dlsym(host_.plugins[peid].handle, "TestRunCount"));
  ASSERT_NE(peidRuns, nullptr);
  const int peidBefore = peidRuns();
  EXPECT_EQ(ClickPluginEntry(host_, host_.menu[peid], options_).kind, PluginClick::Kind::Ran);
  EXPECT_EQ(peidRuns(), peidBefore + 1);

  // The last entry lists the plug-ins: file, name, author, version, description.
  const PluginClick list = ClickPluginEntry(host_, host_.menu.back(), options_);
  ASSERT_EQ(list.kind, PluginClick::Kind::ShowList);
  EXPECT_EQ(list.listCaption, "Installed Plugins");
  ASSERT_EQ(list.rows.size(), 3u);
  // Rows are indexed like plugins, so own and peid pick their own rows; the outside kind has only
  // a file name.
  EXPECT_EQ(list.rows[own], (std::vector<std::string>{"own_plugin.so", "Own Test", "Tester", "1.2",
                                                      "Counts its runs|and has a bar"}));
  EXPECT_EQ(list.rows[peid], (std::vector<std::string>{"peid_plugin.so", "", "", "", ""}));
  // The separator runs nothing.
  EXPECT_EQ(ClickPluginEntry(host_, host_.menu[3], options_).kind, PluginClick::Kind::Ignored);
}

TEST_F(PluginHostTest, FormatExtensions) {
  Install("format_extension", "Extensions/format_extension.so");
  Install("own_plugin", "Extensions/own_plugin.so");  // lacks GetFormatID: skipped
  std::ofstream(base_ + "Extensions/broken.so") << "not a library";
  LoadFormatExtensions(host_, base_);
  // Only format_extension is kept; own_plugin lacks GetFormatID and broken.so fails to load, which
  // are the two skipped entries counted at the end.
  ASSERT_EQ(host_.formats.size(), 1u);
  const TFormat& f = host_.formats[0];
  EXPECT_NE(f.checkFormat, nullptr);
  EXPECT_STREQ(f.info.name, "Test Format");
  EXPECT_STREQ(f.info.signature, "54455354");
  EXPECT_STREQ(f.info.description, "A format for the host tests");
  ASSERT_EQ(host_.extensionRows.size(), 1u);
  EXPECT_EQ(host_.extensionRows[0],
            (std::vector<std::string>{"Test Format", ".tst", "Test Data", "54455354", "Tester",
                                      "0.9", "A format for the host tests"}));
  // Once at loading, then once per text for the record and once per text for the row.
  auto calls = reinterpret_cast<int (*)()>(::dlsym(f.handle, "TestCallCount"));
  ASSERT_NE(calls, nullptr);
  // 15 is 1 + 7 + 7; the handle is still open here and is closed by TearDown.
  EXPECT_EQ(calls(), 15);
  EXPECT_EQ(host_.skipped.size(), 2u);
}

}  // namespace
}  // namespace korvane
