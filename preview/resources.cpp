/*
 * Finds sounds linked into the program through build-generated tables, by a linear scan with a
 * case-insensitive name comparison.
 */
#include "preview/resources.h"

#include <algorithm>
#include <cctype>

namespace korvane::preview {

struct EmbeddedResource {
  const char* name;
  const std::uint8_t* data;
  std::size_t size;
};
// Written by embed_resources.cmake.
extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;

std::span<const std::uint8_t> FindResource(std::string_view name) {
  for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
    const std::string_view have = kEmbeddedResources[i].name;
    // The length is checked first because this three-iterator std::equal reads only have.size()
    // characters of name. "WELCOME" and "welcome" match; "WELCOM" does not.
    if (have.size() == name.size() &&
        std::equal(have.begin(), have.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        }))
      return {kEmbeddedResources[i].data, kEmbeddedResources[i].size};
  }
  // An empty span means "not found"; callers test empty().
  return {};
}

std::vector<std::string> ResourceNames() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i)
    names.emplace_back(kEmbeddedResources[i].name);
  return names;
}

}  // namespace korvane::preview
