/*
 * Reads and writes whole files through POSIX calls. ReadFileBytes loads a file in fixed chunks and
 * reports failure through an empty optional plus an optional message. WriteFileReplacing writes a
 * temporary sibling and renames it over the target, returning an empty string or a message.
 */
#include "app/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path,
                                                       std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "cannot open '" + path + "': " + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  // A 64 KiB stack buffer; each read appends at most this many bytes to the result.
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A read interrupted by a signal is retried rather than treated as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = "cannot read '" + path + "': " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

std::string WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary file sits in the target's folder, so the final rename stays within one file
  // system.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return "cannot write '" + path + "': " + std::strerror(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is copied first because close and unlink may overwrite it.
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return "cannot write '" + path + "': " + why;
    }
    done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file readable by its owner only; the program's files are ordinary ones.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  if (::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return "cannot write '" + path + "': " + why;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return "cannot write '" + path + "': " + why;
  }
  return {};
}

// Errors, an already existing folder included, are discarded; the 0777 mode is reduced by the
// umask.
void CreateFolder(const std::string& path) { ::mkdir(path.c_str(), 0777); }

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts; a folder or a missing path gives
  // false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace korvane
