// tessvar FILE...: one line per file with its type, extension, size and CRC-32, the way
// file(1) names files. Exit status 1 when any file was missing or unreadable.
#include <cstdio>
#include <cstring>

#include "tessvar/tessvar.h"

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fprintf(argc < 2 ? stderr : stdout,
                 "usage: tessvar FILE...\n"
                 "  prints PATH: DESCRIPTION, EXTENSION, SIZE bytes, CRC-32 XXXXXXXX per file\n");
    return argc < 2 ? 2 : 0;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    TDetectResult r{};
    DetectFile(&r, argv[i]);
    if (r.error != nullptr) {
      std::printf("%s: %s\n", argv[i], r.error);
      status = 1;
      continue;
    }
    if (r.description == nullptr)
      std::printf("%s: (not identified)", argv[i]);
    else
      std::printf("%s: %s, %s", argv[i], r.description,
                  r.extension[0] != '\0' ? r.extension : "(no extension)");
    std::printf(", %ld bytes, CRC-32 %08X\n", static_cast<long>(r.size),
                static_cast<unsigned>(r.crc));
  }
  return status;
}
