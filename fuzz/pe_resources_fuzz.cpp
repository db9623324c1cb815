// The PE resource reader over arbitrary bytes: it either throws PeError or lists entries whose
// data lies inside the file; whatever the writer makes of a readable program reads back with
// the new resource in it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane::pe;
  std::vector<std::uint8_t> file(data, data + size);
  try {
    const ResourceReader reader(file);
    std::uint32_t sum = 0;
    for (const ResourceEntry& e : reader.Entries()) {
      if (std::uint64_t{e.fileOffset} + e.size > size) __builtin_trap();
      for (std::uint8_t b : reader.Data(e)) sum += b;
    }
    (void)reader.First(ResourceId::Number(kTypeGroupIcon));
    if (sum == 0xFFFFFFFF) return 0;
  } catch (const PeError&) {
    return 0;
  }
  const NewResource added{
      ResourceId::Number(kTypeRawData), ResourceId::Named("FUZZ"), 1033, {1, 2, 3}};
  std::vector<std::uint8_t> written;
  try {
    written = UpdateResources(file, {added});
  } catch (const PeError&) {
    return 0;
  }
  const ResourceReader again(written);  // must not throw
  const ResourceEntry* e = again.Find(added.type, added.name, added.language);
  if (!e || e->size != 3 || again.Data(*e)[2] != 3) __builtin_trap();
  return 0;
}
