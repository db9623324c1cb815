/*
 * Opens the shared libraries under the base folder's "Plugins" and "Extensions" with dlopen and
 * keeps each one by the exports it has. Format extensions need both GetFormatID and CheckFormat. A
 * plug-in takes one of four kinds, chosen by its identity export and the two options. A kept
 * plug-in goes into host.plugins and, at the same index, into host.menu with that index as its
 * tag, which is how ClickPluginEntry finds it. Rejected libraries go into host.skipped with a
 * reason and are not closed.
 */
#include "pluginhost/pluginhost.h"

#include <dlfcn.h>

#include "app/folders.h"
#include "app/language.h"
#include "common/winapi.h"

namespace korvane {
namespace {

// A null handle gives null here rather than reaching dlsym, which would take it as RTLD_DEFAULT
// (null on glibc) and search the whole program; callers can therefore look up exports on a library
// that failed to load.
void* Export(void* handle, const char* name) {
  return handle == nullptr ? nullptr : ::dlsym(handle, name);
}

// A text export's result; an export that returns null gives the empty text.
std::string CallText(void* proc) {
  if (proc == nullptr) return {};
  const char* text = reinterpret_cast<TextProc>(proc)();
  return text == nullptr ? std::string() : std::string(text);
}

std::string Text(const char* p) {
  return p == nullptr ? std::string() : std::string(p);
}

// Clearing dlerror first makes the message read after a failed dlopen belong to this attempt.
// RTLD_NOW resolves every symbol now, so a missing dependency fails here and ends in skipped;
// RTLD_LOCAL keeps this library's exports, which many libraries share by name, from libraries
// loaded later.
void* Load(const std::string& path, std::string& error) {
  ::dlerror();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    // For example, path "/b/x.so" with the message "/b/x.so: file too short" leaves "file too
    // short"; a message not starting with the path and ": " is kept whole.
    error = why == nullptr ? "cannot be loaded" : why;
    // The loader's message starts with the path, which the caller shows already.
    if (error.starts_with(path + ": ")) error.erase(0, path.size() + 2);
  }
  return handle;
}

// One call of GetFormatID per text, as extensions are written to expect.
const char* FormatText(GetFormatIDProc getFormatID, const char* TFormatInfo::*field) {
  TFormatInfo info{};
  getFormatID(&info);
  return info.*field;
}

constexpr const char* TFormatInfo::*kFormatFields[7] = {
    &TFormatInfo::name,       &TFormatInfo::extension, &TFormatInfo::type,
    &TFormatInfo::signature,  &TFormatInfo::author,    &TFormatInfo::version,
    &TFormatInfo::description};

}  // namespace

// Each of the three fields takes the text before the next "|" and drops it with the bar; without a
// bar the field is empty and one character is cut, so "A|BCD" gives "A", "", "" and description
// "D". Erasing from an empty text removes nothing.
PluginIdentity SplitIdentity(std::string text) {
  PluginIdentity id;
  std::string* fields[3] = {&id.name, &id.author, &id.version};
  for (std::string* field : fields) {
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) {
      field->clear();
      text.erase(0, 1);
    } else {
      *field = text.substr(0, bar);
      text.erase(0, bar + 1);
    }
  }
  id.description = text;
  return id;
}

void LoadFormatExtensions(PluginHost& host, const std::string& baseFolder) {
  std::vector<std::string> files;
  FindFiles(baseFolder + "Extensions/", ".so", files);
  for (const std::string& path : files) {
    std::string error;
    void* handle = Load(path, error);
    if (handle == nullptr) {
      host.skipped.push_back({path, error});
      continue;
    }
    auto* getFormatID = reinterpret_cast<GetFormatIDProc>(Export(handle, "GetFormatID"));
    void* checkFormat = Export(handle, "CheckFormat");
    if (getFormatID == nullptr || checkFormat == nullptr) {
      host.skipped.push_back(
          {path, getFormatID == nullptr ? "no GetFormatID export" : "no CheckFormat export"});
      continue;
    }
    TFormatInfo first{};
    getFormatID(&first);
    TFormat format;
    format.handle = handle;
    format.checkFormat = checkFormat;
    // Every text comes from its own GetFormatID call, and the pointers are kept as returned, so
    // they are valid only while the library stays loaded.
    for (auto field : kFormatFields) format.info.*field = FormatText(getFormatID, field);
    host.formats.push_back(format);
    std::vector<std::string> row;
    for (auto field : kFormatFields) row.push_back(Text(FormatText(getFormatID, field)));
    host.extensionRows.push_back(std::move(row));
  }
}

// examined counts every path, kept or skipped, so it is never below the number of plug-ins, and
// the closing tags examined + 1 and examined + 2 lie past every plug-in's tag; with no files they
// are 1 and 2.
void LoadPlugins(PluginHost& host, const Options& options) {
  std::vector<std::string> files;
  FindFiles(options.baseFolder + "Plugins/", ".so", files);
  const bool own = options.record.korvanePlugins;
  const bool supported = options.record.supportedPlugins;
  int examined = 0;
  for (const std::string& path : files) {
    ++examined;
    TFoundPlugIn p;
    p.path = path;
    p.fileName = NameOfPath(path);
    std::string error;
    p.handle = Load(path, error);
    // Looked up whatever the options say, so the skip reason can name an own plug-in whose option
    // is off.
    void* pluginID = Export(p.handle, "PluginID");
    std::string caption;
    // Branch order decides: a library with both PluginID and DoMyJob is an own plug-in while own
    // plug-ins are on, and a PEiD one only when they are off and outside plug-ins are on.
    if (own && pluginID != nullptr) {
      p.run = reinterpret_cast<RunProc>(Export(p.handle, "PluginRun"));
      p.pluginMenus = Export(p.handle, "PluginMenus");
      p.menuClick = Export(p.handle, "MenuClick");
      p.busy = 0;
      if (p.pluginMenus != nullptr) {
        host.skipped.push_back({path, "exports PluginMenus: loaded but not listed"});
        continue;
      }
      const PluginIdentity id = SplitIdentity(CallText(pluginID));
      p.name = id.name;
      p.author = id.author;
      p.version = id.version;
      p.description = id.description;
      caption = p.name;
      p.kind = kKindKorvane;
    } else if (supported && Export(p.handle, "DoMyJob") != nullptr) {
      caption = CallText(Export(p.handle, "LoadDll"));
      p.run = reinterpret_cast<RunProc>(Export(p.handle, "DoMyJob"));
      p.kind = kKindPEiD;
    } else if (supported && Export(p.handle, "GetPluginName") != nullptr) {
      caption = CallText(Export(p.handle, "GetPluginName"));
      p.run = reinterpret_cast<RunProc>(Export(p.handle, "StartPlugin"));
      p.kind = kKindQUnpack;
    } else if (supported && Export(p.handle, "GetPTPluginName") != nullptr) {
      caption = CallText(Export(p.handle, "GetPTPluginName"));
      p.run = reinterpret_cast<RunProc>(Export(p.handle, "StartPlugin"));
      p.kind = kKindPETools;
    } else {
      std::string reason;
      if (p.handle == nullptr)
        reason = error;
      else if (pluginID != nullptr)
        reason = "an own plug-in, and \"Load Korvane Plugins\" is off";
      else if (!supported && (Export(p.handle, "DoMyJob") || Export(p.handle, "GetPluginName") ||
                              Export(p.handle, "GetPTPluginName")))
        reason = "an outside plug-in, and \"Load Supported Plugins\" is off";
      else
        reason = "exports none of PluginID, DoMyJob, GetPluginName, GetPTPluginName";
      host.skipped.push_back({path, reason});
      continue;
    }
    PluginMenuEntry entry;
    entry.caption = caption;
    entry.imageIndex = kPluginImageIndex;
    // The tag is the index p gets at the push_back below, so menu[i] and plugins[i] describe the
    // same plug-in.
    entry.tag = static_cast<int>(host.plugins.size());
    host.menu.push_back(entry);
    host.plugins.push_back(std::move(p));
  }
  PluginMenuEntry separator;
  separator.caption = "-";
  separator.tag = examined + 1;
  separator.separator = true;
  host.menu.push_back(separator);
  PluginMenuEntry installed;
  installed.caption = LanguageString(options, kInstalledPluginsString);
  installed.imageIndex = kInstalledPluginsImageIndex;
  installed.tag = examined + 2;
  host.menu.push_back(installed);
}

// The list entry is told apart by caption alone, so any entry captioned like language string 99
// lists the plug-ins whatever its tag.
PluginClick ClickPluginEntry(PluginHost& host, const PluginMenuEntry& entry,
                             const Options& options) {
  PluginClick result;
  if (entry.caption != LanguageString(options, kInstalledPluginsString)) {
    // The separator's tag lies past the list, so it runs nothing.
    if (entry.tag < 0 || static_cast<std::size_t>(entry.tag) >= host.plugins.size()) return result;
    TFoundPlugIn& p = host.plugins[static_cast<std::size_t>(entry.tag)];
    // A plug-in still running (its dialog open) is not started a second time.
    if (p.busy != 0 || p.run == nullptr) return result;
    // The guard clears busy on every exit from this block, an exception from run included, so a
    // click made while run is still active returns Ignored at the check above.
    p.busy = 1;
    struct ClearBusy {
      std::uint8_t& flag;
      ~ClearBusy() { flag = 0; }
    } clear{p.busy};
    p.run();
    result.kind = PluginClick::Kind::Ran;
    return result;
  }
  result.kind = PluginClick::Kind::ShowList;
  for (const TFoundPlugIn& p : host.plugins)
    result.rows.push_back({p.fileName, p.name, p.author, p.version, p.description});
  result.listCaption = LanguageString(options, kInstalledPluginsCaptionString);
  return result;
}

// Records are cleared together with their libraries because their run and text pointers end with
// them; skipped is not cleared.
void UnloadPlugins(PluginHost& host) {
  for (const TFoundPlugIn& p : host.plugins)
    if (p.handle != nullptr) ::dlclose(p.handle);
  host.plugins.clear();
  host.menu.clear();
  for (const TFormat& f : host.formats)
    if (f.handle != nullptr) ::dlclose(f.handle);
  host.formats.clear();
  host.extensionRows.clear();
}

}  // namespace korvane
