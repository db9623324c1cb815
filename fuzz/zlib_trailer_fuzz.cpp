// zlib trailer files over arbitrary bytes: either the unpacked bytes or an UnpackError.
#include <cstddef>
#include <cstdint>

#include "output/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto out = korvane::ZlibUnpackBytes(korvane::Bytes(data, size));
    // Success means exactly U bytes.
    if (out.size() != (data[size - 12] | (data[size - 11] << 8) | (data[size - 10] << 16) |
                       (static_cast<std::size_t>(data[size - 9]) << 24)))
      __builtin_trap();
  } catch (const korvane::UnpackError&) {
  }
  return 0;
}
