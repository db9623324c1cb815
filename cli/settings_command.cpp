// korvane-cli settings: the settings file of the base folder as name = value lines, and
// "settings set NAME VALUE" to change one value and save.
#include <functional>
#include <iostream>

#include "app/folders.h"
#include "app/settings.h"
#include "app/text_codec.h"
#include "cli/cli.h"
#include "engine/text.h"

namespace korvane::cli {
namespace {

const char kSettingsUsage[] =
    "usage: korvane-cli settings              print every setting as NAME = VALUE\n"
    "       korvane-cli settings set NAME VALUE  change one setting and save the file\n"
    "  The file is Settings.kvs in the base folder ($KORVANE_HOME when set).";

// One entry of the settings list. The name is printed by the listing and matched exactly, case
// included, by "settings set". The getter renders the current value as text. The setter parses
// text and throws UsageError on a bad value. It changes Options only in memory; SettingsCommand
// saves afterwards.
struct Setting {
  std::string name;
  std::function<std::string(const Options&)> get;
  std::function<void(Options&, const std::string&)> set;
};

// Only these lowercase spellings are accepted, so "TRUE" or " 1" throws. The name is used only in
// the error message.
bool ParseBool(const std::string& name, const std::string& v) {
  if (v == "1" || v == "true" || v == "yes" || v == "on") return true;
  if (v == "0" || v == "false" || v == "no" || v == "off") return false;
  throw UsageError(name + " takes 1 or 0 (true or false), not '" + v + "'");
}

// Builds a Setting for one bool member of TSettingsRecord through a pointer to member. The getter
// always prints 1 or 0, so a value set as "yes" reads back as "1". The name is captured by value
// because the lambda outlives the argument.
Setting Flag(std::string name, bool TSettingsRecord::*field) {
  return {name, [field](const Options& o) { return std::string(o.record.*field ? "1" : "0"); },
          [field, name](Options& o, const std::string& v) { o.record.*field = ParseBool(name, v); }};
}

// Text settings are held in Options as Windows-1252 bytes. The getter converts them to UTF-8 for
// the terminal and the setter converts back. The 65535 limit is checked after conversion: "é" is
// two bytes in UTF-8 but one in Windows-1252.
Setting Text(std::string name, std::string Options::*field) {
  return {name, [field](const Options& o) { return Cp1252ToUtf8(o.*field); },
          [field, name](Options& o, const std::string& v) {
            auto text = Utf8ToCp1252(v);
            if (!text) throw UsageError(name + ": the text holds characters that Windows-1252 cannot write");
            if (text->size() > 0xFFFF) throw UsageError(name + ": at most 65535 bytes are stored");
            o.*field = *text;
          }};
}

// The format's short name, as its caption ends: "Windows Bitmap (BMP)" gives "bmp".
std::string FormatKey(std::string_view caption) {
  // Takes what lies between the last '(' and the final character, which is assumed to be ')'. For
  // "Windows Bitmap (BMP)": open = 15 and size = 20, so substr(16, 3) gives "BMP", then "bmp".
  const std::size_t open = caption.rfind('(');
  std::string key(caption.substr(open + 1, caption.size() - open - 2));
  // Lowers ASCII capitals only; every other byte is kept.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// The vector's order is the listing order, and "settings set" takes the first entry whose name
// matches. The format entries come first, one per FormatTable row.
std::vector<Setting> AllSettings() {
  std::vector<Setting> all;
  for (const FormatInfo& f : FormatTable) {
    // The slot in record.formats is the row's own index, not its position in FormatTable.
    const auto i = static_cast<std::size_t>(f.index);
    all.push_back({"format." + FormatKey(f.caption),
                   [i](const Options& o) { return std::string(o.record.formats[i] ? "1" : "0"); },
                   [i, key = FormatKey(f.caption)](Options& o, const std::string& v) {
                     o.record.formats[i] = ParseBool("format." + key, v);
                   }});
  }
  using R = TSettingsRecord;
  all.push_back(Flag("open_export_folder", &R::openExportFolder));
  all.push_back(Flag("show_archive_list", &R::showArchiveList));
  all.push_back(Flag("scan_inside_archives", &R::scanInsideArchives));
  all.push_back(Flag("unpack_zlib", &R::unpackZlib));
  all.push_back(Flag("unpack_aplib", &R::unpackAplib));
  // buffer_size lives in Options as text, not in the record. A value is accepted only when it
  // equals std::to_string of one kBufferSizes entry, so "01024" or "+1024" is rejected.
  all.push_back({"buffer_size", [](const Options& o) { return o.bufferSizeText; },
                 [](Options& o, const std::string& v) {
                   for (std::uint32_t size : kBufferSizes)
                     if (v == std::to_string(size)) {
                       o.bufferSizeText = v;
                       return;
                     }
                   throw UsageError("buffer_size is one of 1024, 10240, 102400, 1024000, 10240000");
                 }});
  all.push_back({"text_colour", [](const Options& o) { return std::to_string(o.record.textColour); },
                 [](Options& o, const std::string& v) {
                   const auto n = ParseInteger(v, "text_colour");
                   // The upper bound 0xFFFFFF is 16777215, the largest value that fits the three
                   // BBGGRR bytes; the listing prints the value in decimal.
                   if (n < 0 || n > 0xFFFFFF) throw UsageError("text_colour is 0x00BBGGRR: 0 to 16777215");
                   o.record.textColour = static_cast<std::uint32_t>(n);
                 }});
  all.push_back(Flag("icon_view", &R::iconView));
  all.push_back(Flag("always_on_top", &R::alwaysOnTop));
  all.push_back(Flag("scan_on_load", &R::scanOnLoad));
  all.push_back(Flag("override_length_overflow", &R::overrideLengthOverflow));
  all.push_back(Flag("scan_inside_detections", &R::scanInsideDetections));
  all.push_back(Flag("use_skin", &R::useSkin));
  all.push_back(Flag("sound_effects", &R::soundEffects));
  all.push_back(Flag("splash_screen", &R::splashScreen));
  all.push_back(Flag("load_supported_plugins", &R::supportedPlugins));
  all.push_back(Flag("load_third_party_plugins", &R::thirdPartyPlugins));
  all.push_back(Flag("use_file_detector", &R::fileDetector));
  all.push_back(Flag("fadeout_on_exit", &R::fadeOut));
  all.push_back(Flag("load_korvane_plugins", &R::korvanePlugins));
  all.push_back(Flag("apply_background", &R::background));
  all.push_back(Flag("single_instance", &R::singleInstance));
  all.push_back(Flag("load_languages", &R::loadLanguages));
  all.push_back(Flag("overwrite_files", &R::overwriteFiles));
  all.push_back(Flag("size_limit", &R::sizeLimit));
  all.push_back(Flag("associate_file_types", &R::associate));
  all.push_back(Flag("enumerate_false_detections", &R::enumerateFalseDetections));
  // Each of the eight columns yields two settings, column.NAME.visible and column.NAME.width. NAME
  // is the column's entry in kColumnNames with its capitals lowered.
  for (std::size_t c = 0; c < 8; ++c) {
    std::string column = kColumnNames[c];
    for (char& ch : column) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    all.push_back({"column." + column + ".visible",
                   [c](const Options& o) { return std::string(o.record.columns[c].visible ? "1" : "0"); },
                   [c, column](Options& o, const std::string& v) {
                     o.record.columns[c].visible = ParseBool("column." + column + ".visible", v);
                   }});
    all.push_back({"column." + column + ".width",
                   [c](const Options& o) { return std::to_string(o.record.columns[c].width); },
                   [c, column](Options& o, const std::string& v) {
                     const auto n = ParseInteger(v, "column." + column + ".width");
                     // The bound keeps the value inside the uint16_t width field.
                     if (n < 0 || n > 0xFFFF) throw UsageError("a column width is 0 to 65535 pixels");
                     o.record.columns[c].width = static_cast<std::uint16_t>(n);
                   }});
  }
  all.push_back(Text("language", &Options::languageName));
  all.push_back(Text("export_folder", &Options::exportFolder));
  all.push_back(Text("background_image", &Options::backgroundImage));
  all.push_back(Text("naming_pattern", &Options::namingPattern));
  return all;
}

// Prints problems with the settings file as warnings: its values are used all the same.
class CliSettingsHost final : public SettingsHost {
 public:
  // Problems with the file header produce only a warning; the values that were read are still
  // used.
  void HeaderWarning(const std::string& path, const std::string& detail) override {
    std::cerr << "korvane-cli settings: warning: '" << path << "' is not a valid settings file ("
              << detail << "); its values are used as they are\n";
  }
  // Errors are collected, and SettingsCommand reports the first one when loading or saving fails.
  void FileError(const std::string& detail) override { errors.push_back(detail); }
  std::vector<std::string> errors;
};

}  // namespace

// The arguments are checked before the file is loaded, so a usage error never touches the
// settings. With no arguments every setting is listed; otherwise exactly "set NAME VALUE" is
// allowed.
int SettingsCommand(Args& args) {
  if (TakeOption(args, "--help") || TakeOption(args, "-h")) {
    std::cout << kSettingsUsage << '\n';
    return 0;
  }
  bool set = false;
  std::string name, value;
  if (!args.empty()) {
    // Any first word other than "set" is rejected.
    if (args.peek() != "set") throw UsageError("unknown argument '" + args.peek() + "'\n" + kSettingsUsage);
    args.next();
    if (args.empty()) throw UsageError(std::string("settings set needs NAME and VALUE\n") + kSettingsUsage);
    name = args.next();
    if (args.empty()) throw UsageError("settings set " + name + " needs a VALUE");
    value = args.next();
    if (!args.empty()) throw UsageError("settings set takes one NAME and one VALUE, not also '" + args.peek() + "'");
    set = true;
  }

  Options options;
  options.baseFolder = BaseFolder();
  CliSettingsHost host;
  // A generic message is used when the load failed without the host recording an error.
  if (!LoadSettings(options, host)) throw Failure(host.errors.empty() ? "cannot load the settings" : host.errors.front());
  const std::vector<Setting> all = AllSettings();
  if (!set) {
    for (const Setting& s : all) std::cout << s.name << " = " << s.get(options) << '\n';
    return 0;
  }
  // The setter may throw UsageError before SaveSettings runs, so a bad value leaves the file
  // unchanged.
  for (const Setting& s : all) {
    if (s.name != name) continue;
    s.set(options, value);
    if (!SaveSettings(options, host)) throw Failure(host.errors.front());
    // The value is read back through the getter, so the echo is normalised: "set icon_view yes"
    // prints "icon_view = 1".
    std::cout << s.name << " = " << s.get(options) << '\n';
    return 0;
  }
  // Reached only when no name matched exactly.
  throw UsageError("no setting is named '" + name + "'; 'korvane-cli settings' lists them");
}

}  // namespace korvane::cli
