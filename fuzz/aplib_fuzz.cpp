// The aPLib decoder over arbitrary bytes: the data as a whole file (header checks first), and
// the same bytes behind a header whose packed CRC holds, so the decoder itself is reached.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/unpack.h"

namespace {

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  std::vector<std::uint8_t> out(1 << 16);
  const std::int64_t o = AplibOriginalSize(Bytes(data, size));
  if (o >= 0) {
    std::vector<std::uint8_t> area(static_cast<std::size_t>(std::min<std::int64_t>(o, 1 << 20)));
    AplibSafeDepack(data, size, area.empty() ? out.data() : area.data(), area.size());
  }
  if (size < 2) return 0;
  // First byte: the output capacity class; the rest: packed data.
  const std::size_t capacity = std::size_t{1} << (data[0] % 17);
  const std::uint8_t* packed = data + 1;
  const std::size_t p = size - 1;
  std::vector<std::uint8_t> exact(capacity);
  const std::int64_t n = AplibDepack(packed, p, exact.data(), exact.size());
  if (n != kAplibError && (n < 1 || static_cast<std::size_t>(n) > capacity)) __builtin_trap();
  if (n > 0) {
    // A well-formed stream: wrapped in a correct header it must unpack to the same bytes.
    std::vector<std::uint8_t> file = {'A', 'P', '3', '2'};
    Put32(file, 24);
    Put32(file, static_cast<std::uint32_t>(p));
    Put32(file, static_cast<std::uint32_t>(crc32(0, packed, static_cast<uInt>(p))));
    Put32(file, static_cast<std::uint32_t>(n));
    Put32(file, static_cast<std::uint32_t>(crc32(0, exact.data(), static_cast<uInt>(n))));
    file.insert(file.end(), packed, packed + p);
    std::vector<std::uint8_t> again(static_cast<std::size_t>(n));
    if (AplibSafeDepack(file.data(), file.size(), again.data(), again.size()) != n ||
        !std::equal(again.begin(), again.end(), exact.begin()))
      __builtin_trap();
  }
  return 0;
}
