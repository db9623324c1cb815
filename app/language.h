// Language files: one INI file per language in the base folder's "Languages", all keys in the
// section [Main]; numbered keys are the program's texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"

namespace korvane {

// The value of key in section [Main] of the file, or empty when the file or key is missing.
// A change of the file on disk is seen at the next call.
std::string ReadLanguageValue(const std::string& languageFile, std::string_view key);
// Language string N of the given language file.
std::string LanguageString(const std::string& languageFile, int number);
inline std::string LanguageString(const Options& options, int number) {
  return LanguageString(options.languageFile, number);
}

// The country flags: a name's index in the 239-row table (exact, case-sensitive, first row
// wins), or 239 for a name not in it. Names are Windows-1252 text.
inline constexpr int kCountryCount = 239;
int CountryImageIndex(std::string_view name);
std::string_view CountryName(int index);

// "1" as the value of "RightToLeft" mirrors the main window.
bool LanguageIsRightToLeft(const std::string& languageFile);

struct TLanguage {
  std::string path;
  std::string language;
  std::string translator;
  std::string version;
  std::string description;
};

struct LanguageMenuEntry {
  std::string caption;
  int tag = 0;
  int imageIndex = -1;
  bool separator = false;
};

inline constexpr int kInstalledLanguagesImage = 278;

// The Languages menu and InstalledLanguages: one entry per language file found (tag = the
// file's position among all files found, skipped ones included), then a separator and the
// entry that opens the installed-languages list (caption language string 98).
struct LanguageMenu {
  std::vector<TLanguage> installed;
  std::vector<LanguageMenuEntry> entries;
};
LanguageMenu BuildLanguageMenu(const Options& options);

// What choosing a Languages menu entry does.
struct LanguageChoice {
  enum class Kind { Switched, ShowList } kind = Kind::Switched;
  // Switched: the message shown, taken from the newly chosen file (strings 33 and 49).
  std::string messageText;
  std::string messageCaption;
  // ShowList: file name, language, translator, version, description per installed language,
  // and the window caption (string 62).
  std::vector<std::vector<std::string>> rows;
  std::string listCaption;
};
// An entry whose caption differs from language string 98 of the current file switches the
// language (LanguageName and LanguageFile change; the settings keep it at the next save);
// the last entry opens the list.
LanguageChoice ChooseLanguage(Options& options, const std::string& caption,
                              const std::vector<TLanguage>& installed);

}  // namespace korvane
