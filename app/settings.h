// The options object and "Settings.kvs": a 117-byte block followed by four strings, all
// little-endian, booleans one byte (written 0 or 1, read as non-zero).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/format_table.h"
#include "engine/scan.h"

namespace korvane {

inline constexpr std::string_view kSettingsHeader = "Korvane Settings File";
inline constexpr std::uint8_t kSettingsVersion = 1;
inline constexpr std::size_t kSettingsBlockSize = 117;
inline constexpr const char* kSettingsFileName = "Settings.kvs";

struct ColumnSetting {
  bool visible = true;
  std::uint16_t width = 0;
};

// Columns of the result list, in the order the block stores them.
inline constexpr const char* kColumnNames[8] = {"Offset", "Type",    "Extension", "Size",
                                                "Title",  "Version", "Width",     "Height"};

struct TSettingsRecord {
  std::array<char, 21> header{};  // as read; a save always writes kSettingsHeader
  std::uint8_t version = kSettingsVersion;
  std::array<bool, kFormatCount> formats{};   // 22 + i
  bool openExportFolder = true;               // 52 CheckBox5
  bool showArchiveList = true;                // 53 ArcDetec
  bool scanInsideArchives = true;             // 54 ScanInsArc
  bool unpackZlib = true;                     // 55 zlibunpack
  bool unpackAplib = true;                    // 56 aplibunpack
  std::uint32_t bufferSize = 102400;          // 57 ComboBox1
  std::array<std::uint16_t, 4> lengths{};     // 61..67, lengths of the four strings
  std::uint32_t textColour = 8618883;         // 69, 0x00BBGGRR
  bool iconView = true;                       // 73 Icon1
  bool alwaysOnTop = true;                    // 74 CheckBox17
  bool scanOnLoad = true;                     // 75 CheckBox18
  bool overrideLengthOverflow = true;         // 76 CheckBox21
  bool scanInsideDetections = false;          // 77 CheckBox22 (stored only)
  bool useSkin = true;                        // 78 CheckBox15
  bool soundEffects = true;                   // 79 SoundEffectsCB
  bool splashScreen = true;                   // 80 ShowSplScr
  bool supportedPlugins = true;               // 81 SupportedPluginsCB
  bool thirdPartyPlugins = true;              // 82 ThirdPartyPlugins (stored only)
  bool fileDetector = true;                   // 83 TessvarCB
  bool fadeOut = true;                        // 84 FadeOut
  bool korvanePlugins = true;                 // 85 KorvanePluginsCB
  bool background = true;                     // 86 BackgroundCB
  bool singleInstance = true;                 // 87 MutexCB
  bool loadLanguages = true;                  // 88 LoadLanguagesCB
  bool overwriteFiles = false;                // 89 FileExisCB
  bool sizeLimit = false;                     // 90 FileSizeCB
  bool associate = true;                      // 91 AssociateCB
  bool enumerateFalseDetections = true;       // 92 EnumFalseDetec
  std::array<ColumnSetting, 8> columns{};     // 93 + 3c

  static TSettingsRecord Defaults();
};

// Everything the options window and the main window's stored state hold. Windows mirror it.
struct Options {
  TSettingsRecord record = TSettingsRecord::Defaults();
  // The four strings, Windows-1252 bytes as stored.
  std::string languageName = "English";
  std::string exportFolder;  // the main window's ExportFolder, shown in the options' Edit2
  std::string backgroundImage = "Logo";
  std::string namingPattern = "Korv_%offset%_%extension%";
  // ComboBox1's text: a stored size outside the drop-down list leaves it as it was.
  std::string bufferSizeText = "102400";
  // Edit3 of the options window: not stored, starts at its form default on every run.
  std::string sizeLimitText = "10";

  std::string baseFolder;    // ends in "/"
  std::string languageFile;  // baseFolder + "Languages/" + languageName + ".ini"

  std::string SettingsPath() const { return baseFolder + kSettingsFileName; }
};

// Buffer sizes that ComboBox1 offers, in list order.
inline constexpr std::uint32_t kBufferSizes[5] = {1024, 10240, 102400, 1024000, 10240000};

// What the program shows the user while loading or saving; the desktop program shows message
// boxes, the command-line tool prints warnings.
class SettingsHost {
 public:
  virtual ~SettingsHost() = default;
  // The file's header text or version is wrong; its values are loaded all the same. The
  // desktop program shows text "!!" with caption "XD!!" and an error icon.
  virtual void HeaderWarning(const std::string& /*path*/, const std::string& /*detail*/) {}
  // The file can neither be read nor written; detail names the path and the cause.
  virtual void FileError(const std::string& /*detail*/) {}
};

// The block and strings as they go to disk: 117 + the four lengths bytes. The length fields
// are taken from the strings (each string is cut to 65535 bytes).
std::vector<std::uint8_t> EncodeSettings(const TSettingsRecord& record, const std::string& s1,
                                         const std::string& s2, const std::string& s3,
                                         const std::string& s4);
// Reads a block of at least 117 bytes and the strings that follow (each taken as far as the
// data holds it). Returns false for fewer than 117 bytes.
bool DecodeSettings(const std::vector<std::uint8_t>& bytes, TSettingsRecord& record,
                    std::array<std::string, 4>& strings);

// Sets the defaults in memory and writes them as a new file in options.baseFolder; creates
// the working folders. Returns false when the file cannot be written (reported to the host).
bool WriteDefaultSettings(Options& options, SettingsHost& host);

// Reads "Settings.kvs" of options.baseFolder (written with the defaults when missing or
// shorter than 117 bytes), fills options, creates the working folders. Returns false when
// the file could neither be read nor created; options then keep what was set before.
bool LoadSettings(Options& options, SettingsHost& host);

// Rewrites the file from options. A failure is reported to the host and returned, never
// thrown: closing the program must not be blocked by it.
bool SaveSettings(Options& options, SettingsHost& host);

// The main window's export folder when the stored one is empty.
std::string DefaultExportFolder(const std::string& baseFolder);

// The scan's options from the settings: ticks, buffer size text, false detections and
// override length overflow.
ScanOptions ToScanOptions(const Options& options);

}  // namespace korvane
