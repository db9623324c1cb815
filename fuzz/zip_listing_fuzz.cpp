// The ZIP local-header walk over arbitrary bytes: it ends, and every row's data position lies
// after its own header.
#include <cstddef>
#include <cstdint>

#include "tools/zip_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korvane::ZipListing list = korvane::ListZipEntries(korvane::Bytes(data, size));
  std::int64_t last = -1;
  for (const auto& e : list.entries) {
    if (e.dataPosition <= last || e.dataPosition < 30) __builtin_trap();
    last = e.dataPosition;
    (void)korvane::ZipMethodName(e.method);
  }
  return 0;
}
