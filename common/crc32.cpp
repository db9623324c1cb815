#include "common/crc32.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace korvane {

std::uint32_t Crc32OfBuffer(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const Bytef*>(data);
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib counts in unsigned int: larger buffers go in pieces, which gives the same value.
  while (length > 0) {
    const auto n = static_cast<uInt>(std::min<std::size_t>(length, 1u << 30));
    crc = crc32(crc, bytes, n);
    bytes += n;
    length -= n;
  }
  return static_cast<std::uint32_t>(crc);
}

std::uint32_t Crc32OfFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open '" + path + "'");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Read in blocks rather than as one block: the value is the same and memory stays small.
  std::vector<std::uint8_t> block(1 << 16);
  uLong crc = crc32(0L, Z_NULL, 0);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw std::system_error(errno, std::generic_category(), "cannot read '" + path + "'");
    if (n == 0) break;
    crc = crc32(crc, block.data(), static_cast<uInt>(n));
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace korvane
