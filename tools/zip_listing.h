// The ZIP viewer's listing: it reads only the local file headers of the loaded data, one after
// another, and can copy out an entry that is stored without compression.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/scan_buffer.h"

namespace korvane {

struct ZipEntry {
  std::string name;  // bytes as stored
  std::uint32_t uncompressedSize = 0;
  std::uint32_t compressedSize = 0;
  std::uint16_t method = 0;
  std::int64_t dataPosition = 0;  // where the entry's data begin, after its extra field
};

struct ZipListing {
  std::vector<ZipEntry> entries;
  // Set when a header's name ran past the end of the data; the entries before it stay.
  std::optional<std::string> error;
};

// "Stored", "Shrunk", "Reduced-1" .. "Reduced-4", "Imploded", else "Imploding".
std::string ZipMethodName(std::uint16_t method);

// Walks the local headers from offset 0 until a central-directory header, anything else, or
// fewer than 30 bytes remain. Every step moves forward.
ZipListing ListZipEntries(Bytes data);

// A stored entry that cannot be extracted; the message says why.
class ZipExtractError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Copies the entry's uncompressed-size bytes from its data position (cut short at the end of
// the data) to folder/name, replacing a file of that name. Names with folders, "..", or an
// absolute path, and entries that are not stored, are refused with ZipExtractError.
std::filesystem::path ExtractZipEntry(Bytes data, const ZipEntry& entry,
                                      const std::filesystem::path& folder);

}  // namespace korvane
