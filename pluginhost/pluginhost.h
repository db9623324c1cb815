// The plug-in host: the program's own plug-ins and the plug-ins of three outside tools in the
// base folder's "Plugins", format extensions in its "Extensions". Libraries are loaded by full
// path and bound by export name; every export is a plain C function. Menus are produced as
// data for the desktop program to show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/settings.h"

extern "C" {

// What GetFormatID fills: seven texts that the extension owns.
struct TFormatInfo {
  const char* name;
  const char* extension;
  const char* type;
  const char* signature;  // hexadecimal text
  const char* author;
  const char* version;
  const char* description;
};

typedef void (*GetFormatIDProc)(TFormatInfo* info);
typedef const char* (*TextProc)(void);
// Run exports take no arguments; whatever they return is ignored.
typedef std::int32_t (*RunProc)(void);
}

static_assert(sizeof(TFormatInfo) == 7 * sizeof(const char*));

namespace korvane {

inline constexpr const char* kKindKorvane = "Korvane";
inline constexpr const char* kKindPEiD = "PEiD";
inline constexpr const char* kKindQUnpack = "QUnpack";
inline constexpr const char* kKindPETools = "PETools";

struct TFoundPlugIn {
  std::string fileName;  // without folder
  std::string name;
  std::string author;
  std::string version;
  std::string description;
  void* handle = nullptr;
  RunProc run = nullptr;  // the kind's run export; null makes the menu entry do nothing
  void* pluginMenus = nullptr;
  void* menuClick = nullptr;
  std::uint8_t busy = 0;  // set while the run export runs
  std::string path;
  std::string kind;
};

struct TFormat {
  void* handle = nullptr;
  void* checkFormat = nullptr;
  TFormatInfo info{};  // the pointers as GetFormatID returned them
};

inline constexpr int kPluginImageIndex = 271;
inline constexpr int kInstalledPluginsImageIndex = 272;
inline constexpr int kInstalledPluginsString = 99;
inline constexpr int kInstalledPluginsCaptionString = 300;
// Column headers of the installed plug-ins list: language strings 301 to 305.
inline constexpr int kInstalledPluginsColumnStrings[5] = {301, 302, 303, 304, 305};

// An entry of the main window's "Plugins" menu. A plug-in's tag is its position in the list
// of loaded plug-ins; all entries share one click handler.
struct PluginMenuEntry {
  std::string caption;
  int imageIndex = -1;
  int tag = 0;
  bool separator = false;
};

// A library that was examined and not kept, with the reason (shown by `plugins --verbose`;
// the program itself says nothing about skipped libraries).
struct SkippedLibrary {
  std::string path;
  std::string reason;
};

struct PluginHost {
  std::vector<TFoundPlugIn> plugins;  // in loading order
  std::vector<PluginMenuEntry> menu;  // the "Plugins" menu as LoadPlugins built it
  std::vector<TFormat> formats;       // format extensions in loading order
  std::vector<std::vector<std::string>> extensionRows;  // the format manager's seven texts
  std::vector<SkippedLibrary> skipped;
};

// Splits "name|author|version|description": the description is all that follows the third
// "|". A missing "|" gives an empty field and removes one character.
struct PluginIdentity {
  std::string name, author, version, description;
};
PluginIdentity SplitIdentity(std::string text);

// Loads every library whose name contains ".so" under baseFolder + "Extensions/" that exports
// GetFormatID and CheckFormat. GetFormatID is called afresh for every text read, so an
// extension must fill the same pointers on every call.
void LoadFormatExtensions(PluginHost& host, const std::string& baseFolder);

// Loads every library whose name contains ".so" under options.baseFolder + "Plugins/" and keeps
// those of an enabled kind ("Load Korvane Plugins", "Load Supported Plugins"), then appends the
// separator and the installed plug-ins entry (language string 99).
void LoadPlugins(PluginHost& host, const Options& options);

// What the click on a "Plugins" menu entry did.
struct PluginClick {
  enum class Kind { Ran, Ignored, ShowList } kind = Kind::Ignored;
  // ShowList: file name, name, author, version, description per loaded plug-in, and the
  // caption of the installed plug-ins window (language string 300).
  std::vector<std::vector<std::string>> rows;
  std::string listCaption;
};
// An entry captioned other than language string 99 runs its plug-in unless that one is still
// running (its busy flag is set) or has no run export; the last entry lists the plug-ins.
PluginClick ClickPluginEntry(PluginHost& host, const PluginMenuEntry& entry,
                             const Options& options);

// Releases every kept plug-in and format extension. Libraries that were skipped stay loaded
// until the process ends.
void UnloadPlugins(PluginHost& host);

}  // namespace korvane
