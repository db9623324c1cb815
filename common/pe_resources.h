// The resources of Windows programs (PE files, 32- and 64-bit): a reader of the resource
// directory and a writer that replaces or adds resources and rebuilds the resource section.
// Nothing on Linux loads a Windows program as a module, so the icon, skin and detector code
// read the resources from the file bytes; every offset and size is checked against the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::pe {

// The input is no PE file, or its headers or resource directory are broken.
class PeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum : std::uint16_t {
  kTypeCursor = 1,
  kTypeBitmap = 2,
  kTypeIcon = 3,
  kTypeRawData = 10,
  kTypeGroupIcon = 14,
};
inline constexpr std::uint16_t kLanguageEnglishUs = 1033;

// A type or a name: a number, or a text (UTF-16 as stored).
struct ResourceId {
  bool isName = false;
  std::uint16_t number = 0;
  std::u16string name;

  static ResourceId Number(std::uint16_t n) { return {false, n, {}}; }
  static ResourceId Named(std::string_view ascii);
  // Lookups compare names without regard to ASCII case, as the system's resource search
  // does; stored order and equality of the writer are exact.
  bool Matches(const ResourceId& other) const;
  bool operator==(const ResourceId&) const = default;
  std::string Text() const;  // "#2" for numbers, the name (non-ASCII as '?') otherwise
};

// One leaf of the directory; the data lies at fileOffset in the file and is size bytes long.
struct ResourceEntry {
  ResourceId type;
  ResourceId name;
  std::uint16_t language = 0;
  std::uint32_t codePage = 0;
  std::uint32_t fileOffset = 0;
  std::uint32_t size = 0;
};

// A read PE file: its bytes and its resources in directory order (the order the system
// searches: named entries before numbered ones, each ascending).
class ResourceReader {
 public:
  // Throws PeError for a file that is no PE file or whose resource directory is broken. A
  // program without resources has an empty list.
  explicit ResourceReader(std::vector<std::uint8_t> file);
  static ResourceReader FromFile(const std::string& path);  // PeError also when unreadable

  const std::vector<ResourceEntry>& Entries() const { return entries_; }
  std::span<const std::uint8_t> Data(const ResourceEntry& e) const {
    return std::span<const std::uint8_t>(file_).subspan(e.fileOffset, e.size);
  }
  // The first entry of that type and name, preferring the language when one is given.
  const ResourceEntry* Find(const ResourceId& type, const ResourceId& name,
                            std::optional<std::uint16_t> language = std::nullopt) const;
  // The first entry of that type in directory order.
  const ResourceEntry* First(const ResourceId& type) const;
  bool Is64Bit() const { return is64_; }
  const std::vector<std::uint8_t>& Bytes() const { return file_; }

 private:
  std::vector<std::uint8_t> file_;
  std::vector<ResourceEntry> entries_;
  bool is64_ = false;
};

// A resource to write.
struct NewResource {
  ResourceId type;
  ResourceId name;
  std::uint16_t language = 0;
  std::vector<std::uint8_t> data;
};

// The program with the resources replaced (same type, name and language) or added; all other
// resources, the other sections and any data appended after them stay. The resource section
// is rewritten in place when it is the last one, else a new section takes the resources.
// Throws PeError when the file is no PE file or has no room for the new section.
std::vector<std::uint8_t> UpdateResources(const std::vector<std::uint8_t>& file,
                                          const std::vector<NewResource>& updates);

// Reads the program, updates it and replaces it through a temporary file in the same folder,
// so a failure never leaves it half-written. Throws PeError (also for unreadable or
// unwritable files).
void UpdateResourcesInFile(const std::string& path, const std::vector<NewResource>& updates);

}  // namespace korvane::pe
