// The base folder (what the program calls its own folder), its working folders, and the
// file search that finds user formats, language files, extensions and plug-ins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The base folder, ending in "/": $KORVANE_HOME when set; else the folder of the running
// executable when it is writable; else $XDG_DATA_HOME/korvane (~/.local/share/korvane).
// The folder is created when missing, and the shipped language files that its "Languages"
// lacks are copied there.
std::string BaseFolder();

// Copies every shipped language file that languagesFolder lacks; existing files are kept,
// so a user's own edits survive. Returns how many were copied.
int InstallShippedLanguages(const std::string& languagesFolder);

// The working folders inside the base folder, in the order they are created. "Extensions" is
// looked into but never created.
inline constexpr const char* kWorkingFolders[] = {"Ripped Files", "Formats", "Plugins",
                                                  "Languages", "Third-Party"};
void CreateWorkingFolders(const std::string& base);

// Appends folder + name for every file of the tree below folder (which ends in "/") whose name,
// upper-cased, contains text upper-cased. Names beginning with "." are skipped; a folder's own
// files come before its sub-folders, which are searched in the order found.
void FindFiles(const std::string& folder, std::string_view text, std::vector<std::string>& list);

}  // namespace korvane
