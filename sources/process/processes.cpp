// The process list, from /proc.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "sources/process/access.h"

namespace korvane {

namespace {

// The kernel's flag for its own threads, field 9 of /proc/PID/stat.
constexpr unsigned long kKernelThreadFlag = 0x00200000;

std::string ReadSmallFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

struct StatLine {
  std::string comm;
  unsigned long flags = 0;
};

// The command name sits in parentheses and may itself hold ") ", so the fields after it are
// found from the last parenthesis.
std::optional<StatLine> ReadStat(const std::string& dir) {
  const std::string text = ReadSmallFile(dir + "/stat");
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  StatLine s;
  s.comm = text.substr(open + 1, close - open - 1);
  // Fields 3 (state) to 9 (flags) follow the name.
  const char* p = text.c_str() + close + 1;
  for (int field = 3; field < 9; ++field) {
    while (*p == ' ') ++p;
    while (*p != ' ' && *p != '\0') ++p;
  }
  s.flags = std::strtoul(p, nullptr, 10);
  return s;
}

// The image name: the executable's file name when we may see it, else the command name.
std::string ImageName(const std::string& dir, const std::string& comm) {
  char target[4096];
  const ssize_t n = ::readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return comm;
  std::string path(target, static_cast<std::size_t>(n));
  const std::string deleted = " (deleted)";
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? comm : name;
}

}  // namespace

bool IsSystemProcessName(std::string_view name) {
  return std::find(kSystemProcessNames.begin(), kSystemProcessNames.end(), name) !=
         kSystemProcessNames.end();
}

bool EnumerateProcesses(ProcessHost& host, std::vector<ProcessEntry>& items, bool append,
                        const ProcessOptions& options) {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) {
    process_detail::ReportFailure(host, "/proc", errno);
    return false;
  }
  std::vector<ProcessEntry> found;
  for (;;) {
    errno = 0;  // readdir tells the end from a failure only by errno
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
    const std::string path = std::string("/proc/") + entry->d_name;
    const auto stat = ReadStat(path);
    if (!stat) continue;  // ended while we looked
    const bool kernelThread = (stat->flags & kKernelThreadFlag) != 0;
    ProcessEntry item{ImageName(path, stat->comm), static_cast<pid_t>(pid)};
    if (options.excludeSystemProcesses && (kernelThread || IsSystemProcessName(item.name)))
      continue;
    found.push_back(std::move(item));
  }
  const int walkError = errno;
  ::closedir(dir);
  if (walkError != 0) {
    process_detail::ReportFailure(host, "/proc", walkError);
    return false;
  }
  std::sort(found.begin(), found.end(),
            [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  if (!append) items.clear();
  items.insert(items.end(), found.begin(), found.end());
  return true;
}

std::string ProcessHost::LanguageString(int number) {
  switch (number) {
    case 10:
      return "Main File:";
    case 11:
      return "Size:";
    case 25:
      return "Done.";
    case 60:
      return "Process Memory";
    case 101:
      return "Dumping memory...";
    default:
      return ScanHost::LanguageString(number);
  }
}

}  // namespace korvane
