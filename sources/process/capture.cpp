// Capturing a program at its entry point: started under ptrace, it stops right after its
// execve, before the dynamic loader or its own code has run, and is killed after the read.
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sources/process/access.h"

extern char** environ;

namespace korvane {

using process_detail::Pacer;
using process_detail::ProcessReader;
using process_detail::ReportFailure;

namespace {

// How long a started program may take to reach its first stop.
constexpr auto kStartTimeout = std::chrono::milliseconds(100000);

// Bytes captured before the entry point.
constexpr std::uint64_t kBeforeEntry = 15;

void KillAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::optional<std::uint64_t> EntryPointOf(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/auxv").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  for (std::size_t i = 0; i + sizeof(Elf64_auxv_t) <= bytes.size(); i += sizeof(Elf64_auxv_t)) {
    Elf64_auxv_t entry;
    std::memcpy(&entry, bytes.data() + i, sizeof entry);
    if (entry.a_type == AT_NULL) break;
    if (entry.a_type == AT_ENTRY) return entry.a_un.a_val;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> CapturePeAtEntry(ProcessHost& host, const std::string& path,
                                           const ProcessOptions& options) {
  // Everything the child needs is prepared before fork: after it, only system calls.
  std::string program = path;
  char* argv[] = {program.data(), nullptr};
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ReportFailure(host, path, errno);
    return {};
  }
  const pid_t child = ::fork();
  if (child < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    ReportFailure(host, path, e);
    return {};
  }
  if (child == 0) {
    ::close(report[0]);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0) ::execve(argv[0], argv, environ);
    const int e = errno;
    [[maybe_unused]] const ssize_t w = ::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  // The pipe closes on a successful execve; otherwise it brings the reason.
  int startError = 0;
  ssize_t got;
  while ((got = ::read(report[0], &startError, sizeof startError)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof startError)) {
    KillAndReap(child);
    ReportFailure(host, path, startError);
    return {};
  }

  // Wait for the stop that follows the execve; other signals are passed on unhandled.
  Pacer pacer(host, options.messageInterval);
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  for (;;) {
    int status = 0;
    const pid_t w = ::waitpid(child, &status, WNOHANG);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return {};
    if (w == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        KillAndReap(child);
        return {};
      }
      pacer.Step(0);
      const timespec pause{0, 1000000};
      ::nanosleep(&pause, nullptr);
      continue;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) return {};
    if (WIFSTOPPED(status)) {
      if (WSTOPSIG(status) == SIGTRAP) break;
      ::ptrace(PTRACE_CONT, child, nullptr,
               reinterpret_cast<void*>(static_cast<std::intptr_t>(WSTOPSIG(status))));
    }
  }

  const std::uint64_t size = options.BufferSize();
  std::vector<std::uint8_t> block;
  const auto entry = EntryPointOf(child);
  ProcessReader reader;
  int e = 0;
  const auto maps = entry
                        ? ((e = reader.Open(child)) == 0 ? ReadMemoryMaps(child, &e) : std::nullopt)
                        : std::nullopt;
  if (entry && maps) {
    block.assign(static_cast<std::size_t>(size), 0);
    // An entry point below 15 leaves the first bytes of the block zero.
    const std::uint64_t skip = *entry < kBeforeEntry ? kBeforeEntry - *entry : 0;
    if (skip < size)
      reader.ReadAll(*maps, *entry + skip - kBeforeEntry, block.data() + skip, size - skip);
  }
  KillAndReap(child);
  if (!entry)
    ReportFailure(host, path, ENOEXEC);
  else if (!maps)
    ReportFailure(host, path, e);
  else
    host.SetProgress(100);
  return block;
}

}  // namespace korvane
