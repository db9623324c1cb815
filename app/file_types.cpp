/*
 * Registers and unregisters document extensions with a freedesktop desktop by writing a
 * shared-mime-info package and a hidden .desktop entry under the XDG data folder. RegisterFileType
 * builds both texts from the extension, a Windows-1252 description and the program path, writes
 * them only when the package file is absent, then runs the two database tools if PATH has them.
 * ApplyFileAssociation drives this from the settings record for "kvs" and "kvf".
 */
#include "app/file_types.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "app/file_io.h"
#include "app/settings.h"
#include "app/text_codec.h"

extern char** environ;

namespace korvane {
namespace {

// Escapes the four characters that would break element text or a double-quoted attribute;
// apostrophes pass through.
std::string XmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Desktop file ids and MIME subtypes allow letters, digits and a few marks only.
std::string IdText(const std::string& s) {
  // Works byte by byte, so "a.b" becomes "a-b" and each byte of a multi-byte character becomes its
  // own "-".
  std::string out;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += ok ? c : '-';
  }
  return out;
}

std::string MimeType(const std::string& extension) { return "application/x-korvane-" + IdText(extension); }

// True when some PATH entry holds an executable named tool; empty entries are skipped rather than
// read as the current folder.
bool InPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  std::size_t start = 0;
  // With "/usr/bin:/bin" the first pass takes "/usr/bin" and sets start to 9; the second finds no
  // colon, takes "/bin" and sets start to 14, past the size, ending the loop.
  while (start <= dirs.size()) {
    const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, colon - start);
    start = colon + 1;
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

void RunQuietly(const std::string& tool, const std::string& argument) {
  if (!InPath(tool)) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The tool's output and errors go to /dev/null; the child is waited for, but its exit status is
  // not examined.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {const_cast<char*>(tool.c_str()), const_cast<char*>(argument.c_str()),
                             nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

std::vector<std::uint8_t> ToBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Creates each prefix ending before a "/" and then the whole path, so "/a/b" creates "/a" and
// "/a/b"; starting at 1 skips the empty prefix of a leading slash.
void CreatePath(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') CreateFolder(path.substr(0, i));
}

}  // namespace

std::string XdgDataHome() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
    std::string s = data;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share";
}

std::string MimePackagePath(const std::string& extension) {
  return XdgDataHome() + "/mime/packages/korvane-" + IdText(extension) + ".xml";
}

std::string DesktopEntryPath(const std::string& extension, const std::string& description) {
  // Extension and description are joined before cleaning, so "kvf" and "Korvane Format File" give
  // "korvane-kvfKorvane-Format-File.desktop".
  return XdgDataHome() + "/applications/korvane-" + IdText(extension + description) + ".desktop";
}

void RegisterFileType(const std::string& extension, const std::string& description,
                      const std::string& programPath, const std::string& iconIndex) {
  const std::string data = XdgDataHome();
  // Only the package file is checked: when it exists, neither file is rewritten, even if the
  // desktop entry is missing.
  if (!FileExists(MimePackagePath(extension))) {
    const std::string typeName = Cp1252ToUtf8(extension + description);
    CreatePath(data + "/mime/packages");
    CreatePath(data + "/applications");
    const std::string mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" + MimeType(extension) + "\">\n"
        "    <comment>" + XmlEscaped(typeName) + "</comment>\n"
        "    <glob pattern=\"*." + XmlEscaped(extension) + "\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    const std::string desktop =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" + typeName + "\n"
        "Exec=\"" + programPath + "\" %f\n"
        "X-Korvane-DefaultIcon=" + programPath + "," + iconIndex + "\n"
        "MimeType=" + MimeType(extension) + ";\n"
        "NoDisplay=true\n";
    // Write errors are ignored; the package file, whose presence gates this block, is written
    // second.
    WriteFileReplacing(DesktopEntryPath(extension, description), ToBytes(desktop));
    WriteFileReplacing(MimePackagePath(extension), ToBytes(mime));
  }
  RunQuietly("update-mime-database", data + "/mime");
  RunQuietly("update-desktop-database", data + "/applications");
}

void UnregisterFileType(const std::string& extension) {
  ::unlink(MimePackagePath(extension).c_str());
}

}  // namespace korvane

namespace korvane {

void ApplyFileAssociation(const TSettingsRecord& record, const std::string& programPath) {
  if (record.associate) {
    std::string header(record.header.data(), record.header.size());
    // The header field is cut at its first NUL; with none, find yields npos and the whole field is
    // kept.
    header = header.substr(0, header.find('\0'));
    RegisterFileType("kvs", header, programPath, "1");
    RegisterFileType("kvf", "Korvane Format File", programPath, "2");
  } else {
    UnregisterFileType("kvs");
    UnregisterFileType("kvf");
  }
}

}  // namespace korvane
