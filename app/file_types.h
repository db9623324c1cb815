// The association of the document extensions with the program, through the freedesktop
// stand-ins of the registry: a shared-mime-info package file (the extension's key) and a
// .desktop entry (the type-name key) under $XDG_DATA_HOME (default ~/.local/share).
#pragma once

#include <string>

namespace korvane {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; no trailing "/".
std::string XdgDataHome();
// The files that stand for the extension's key and for the type name's key.
std::string MimePackagePath(const std::string& extension);
std::string DesktopEntryPath(const std::string& extension, const std::string& description);

// When the extension's entry is missing, writes it with the type name extension+description,
// the icon program,iconIndex and the open command; then, in every case, lets the desktop
// know (update-mime-database / update-desktop-database, when installed). Failures are not
// reported. description is Windows-1252 text.
void RegisterFileType(const std::string& extension, const std::string& description,
                      const std::string& programPath, const std::string& iconIndex);
// Removes the extension's entry; the type name's entry stays and the desktop is not told.
void UnregisterFileType(const std::string& extension);

}  // namespace korvane

namespace korvane {
struct TSettingsRecord;
// The association step of loading the settings: with "Associate Supported FileTypes" set,
// registers "kvs" (described by the block's header text) and "kvf"; otherwise removes both.
void ApplyFileAssociation(const TSettingsRecord& record, const std::string& programPath);
}  // namespace korvane
