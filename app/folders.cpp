/*
 * Chooses and prepares the program's base folder and searches folder trees for files. BaseFolder
 * picks the location from the environment or the executable's folder, creates it and its
 * "Languages" folder, then seeds that through InstallShippedLanguages, which lists the shipped
 * files with FindFiles and copies them with the whole-file helpers.
 */
#include "app/folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "app/file_io.h"

#ifndef KORVANE_SHIPPED_LANGUAGES
#define KORVANE_SHIPPED_LANGUAGES ""
#endif

namespace korvane {
namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

void CreateFolders(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') CreateFolder(path.substr(0, i));
}

// The running binary's folder with its trailing "/", or empty when the link cannot be read;
// readlink adds no NUL, so its returned length bounds the text.
std::string ExecutableFolder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::string BaseFolder() {
  std::string base;
  if (const char* home = std::getenv("KORVANE_HOME"); home != nullptr && *home != '\0') {
    base = WithSlash(home);
  } else if (std::string exe = ExecutableFolder(); !exe.empty() && ::access(exe.c_str(), W_OK) == 0) {
    base = exe;
  } else if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
    base = WithSlash(data) + "korvane/";
  } else {
    const char* h = std::getenv("HOME");
    base = WithSlash(h != nullptr ? h : "/tmp") + ".local/share/korvane/";
  }
  // The trailing "/" is dropped first, so "/home/u/.local/share/korvane/" creates "/home",
  // "/home/u" and so on down to "korvane".
  CreateFolders(base.substr(0, base.size() - 1));
  CreateFolder(base + "Languages");
  InstallShippedLanguages(base + "Languages/");
  return base;
}

int InstallShippedLanguages(const std::string& languagesFolder) {
  std::vector<std::string> sources;
  if (const std::string exe = ExecutableFolder(); !exe.empty()) {
    sources.push_back(exe + "Languages/");
    sources.push_back(exe + "../share/korvane/Languages/");
  }
  if (*KORVANE_SHIPPED_LANGUAGES != '\0') sources.push_back(WithSlash(KORVANE_SHIPPED_LANGUAGES));
  const std::string target = WithSlash(languagesFolder);
  int copied = 0;
  for (const std::string& from : sources) {
    // The comparison is textual: when the base folder is the executable's folder, the first source
    // equals the target and is skipped.
    if (from == target || !IsDirectory(from)) continue;
    std::vector<std::string> files;
    FindFiles(from, ".ini", files);
    for (const std::string& file : files) {
      const std::string name = file.substr(file.rfind('/') + 1);
      // A name already present, from the user or an earlier source, is never overwritten, so the
      // first source holding a name wins.
      if (FileExists(target + name)) continue;
      // Counted only when both the read and the replacing write succeed.
      if (auto bytes = ReadFileBytes(file); bytes && WriteFileReplacing(target + name, *bytes).empty())
        ++copied;
    }
  }
  return copied;
}

void CreateWorkingFolders(const std::string& base) {
  for (const char* name : kWorkingFolders) CreateFolder(base + name);
}

void FindFiles(const std::string& folder, std::string_view text, std::vector<std::string>& list) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string wanted = Upper(text);
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    const std::string path = folder + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    // A link to a folder is not entered: a link back up the tree would never end the search.
    if (S_ISDIR(st.st_mode)) {
      folders.push_back(path + "/");
      continue;
    }
    // A link is followed once: a dangling link or one to a folder is dropped, and a link to
    // anything else is matched by its own name.
    if (S_ISLNK(st.st_mode) && (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))) continue;
    // A substring test, so ".ini" matches "de.INI" but also "de.ini.bak".
    if (Upper(name).find(wanted) != std::string::npos) list.push_back(path);
  }
  ::closedir(dir);
  // Sub-folders are searched after the handle is closed, so open handles do not pile up with
  // depth.
  for (const std::string& sub : folders) FindFiles(sub, text, list);
}

}  // namespace korvane
