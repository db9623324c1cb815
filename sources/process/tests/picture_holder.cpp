// Holds a small PNG picture in its memory and prints "PID ADDRESS SIZE" (address in hex),
// then waits: "stdin" until its input closes, "pause" until it is killed. With "holes" it
// also maps five 1 MiB chunks at 0x80000000 whose every 8-byte word holds its own address:
//   chunk 0 readable; chunk 1 not readable; chunk 2 readable in its first half only;
//   chunk 3 readable in its second half only; chunk 4 readable but for its last page.
// Without arguments it ends at once (the capture test starts it only to stop it).
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const unsigned char kPicture[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,  // signature
                                  0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,  // IHDR
                                  0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08,
                                  0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE,  // CRC field
                                  0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE,
                                  0x42, 0x60, 0x82};  // IEND

constexpr std::uintptr_t kHoles = 0x80000000;
constexpr std::size_t kMiB = 1 << 20;

bool MapHoles() {
  void* p = ::mmap(reinterpret_cast<void*>(kHoles), 5 * kMiB, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (p != reinterpret_cast<void*>(kHoles)) return false;
  auto* words = static_cast<std::uint64_t*>(p);
  for (std::size_t i = 0; i < 5 * kMiB / 8; ++i) words[i] = kHoles + 8 * i;
  auto* base = static_cast<unsigned char*>(p);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return ::mprotect(base + 1 * kMiB, kMiB, PROT_NONE) == 0 &&
         ::munmap(base + 2 * kMiB + kMiB / 2, kMiB / 2) == 0 &&
         ::munmap(base + 3 * kMiB, kMiB / 2) == 0 &&
         ::mprotect(base + 5 * kMiB - page, page, PROT_NONE) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  if (argc > 2 && std::strcmp(argv[2], "holes") == 0 && !MapHoles()) {
    std::perror("picture_holder: cannot map the holes");
    return 1;
  }
  std::printf("%d %p %zu\n", static_cast<int>(::getpid()), static_cast<const void*>(kPicture),
              sizeof kPicture);
  std::fflush(stdout);
  if (std::strcmp(argv[1], "pause") == 0) {
    for (;;) ::pause();
  }
  char buf[64];
  while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
  }
  return 0;
}
