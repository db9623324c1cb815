// Whole-file identification over arbitrary bytes: it must answer, never fail.
#include <cstddef>
#include <cstdint>

#include "sources/detect/identify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korvane::TMainResult r = korvane::IdentifyMainFile(korvane::Bytes(data, size));
  if (r.description.empty() != r.extension.empty() && r.description != "zLib Compressed File" &&
      r.description != "aPlib Compressed File")
    __builtin_trap();
  return 0;
}
