// zlib streams with a 16-byte size trailer and aPLib data behind the 24-byte "AP32" header:
// the decoders, the file operations, and the unpack-identify-rename flow shared by the menu
// tools and the automatic unpacking after a load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/scan_buffer.h"
#include "output/files.h"
#include "sources/detect/identify.h"

namespace korvane {

// A zlib source that cannot be unpacked; the message names the file.
class UnpackError : public FileError {
 public:
  using FileError::FileError;
};

// The result of the aPLib functions when anything is wrong.
inline constexpr std::int64_t kAplibError = -1;

// The U unpacked bytes of a zlib trailer file (stream at end - 16 - Z, U at end - 12, Z at
// end - 8). Throws UnpackError (what names the data) when the trailer does not fit, the stream
// is damaged, or it yields fewer than U bytes.
std::vector<std::uint8_t> ZlibUnpackBytes(Bytes file, const std::string& what = "the data");

// O of the header when the tag is "AP32" and the header size is at least 24, else -1.
std::int64_t AplibOriginalSize(Bytes data);
// Checks the header and both CRC-32s, then decodes; returns O or -1.
std::int64_t AplibSafeDepack(const std::uint8_t* data, std::size_t length, std::uint8_t* out,
                             std::size_t capacity);
// Decodes packed aPLib data; returns the number of bytes produced or -1. Never reads past
// packed + size nor writes past out + capacity, whatever the input.
std::int64_t AplibDepack(const std::uint8_t* packed, std::size_t size, std::uint8_t* out,
                         std::size_t capacity);
// The unpacked bytes, or nothing when the header, a CRC or the packed data are wrong.
std::optional<std::vector<std::uint8_t>> AplibUnpackBytes(Bytes file);

enum class PackKind { Zlib, Aplib };

// Unpacks source into folder/destName. zlib: throws UnpackError and leaves no destination
// when it fails. aPLib: a failure leaves an empty destination file and returns false.
bool ZlibUnpackFile(const std::filesystem::path& source, const OutputFolder& folder,
                    const std::string& destName);
bool AplibUnpackFile(const std::filesystem::path& source, const OutputFolder& folder,
                     const std::string& destName);

struct UnpackOutcome {
  bool unpacked = false;           // false: the aPLib data were damaged (empty file written)
  std::filesystem::path path;      // the destination after the rename
  std::vector<std::uint8_t> data;  // what becomes the scan buffer
  TMainResult identity;            // identification of the unpacked data
};

// Unpacks, identifies the result and renames destName to destName + identified extension
// (a taken name or an extension that adds nothing leaves the plain name).
UnpackOutcome UnpackAndIdentify(PackKind kind, const std::filesystem::path& source,
                                const OutputFolder& folder, const std::string& destName,
                                bool useFileDetector = true);

// The menu tools: the source must be identified as the kind's packed file; the destination
// is the source's name followed by "_UnPacked" in the export folder.
struct UnpackToolResult {
  bool wrongType = false;  // identification does not name the kind: nothing was written
  TMainResult sourceIdentity;
  UnpackOutcome outcome;
};
UnpackToolResult RunUnpackTool(PackKind kind, const std::filesystem::path& source,
                               const OutputFolder& exportFolder, bool useFileDetector = true);

// The automatic variant after a load: destination "zlib_UnPacked" or "aPlib_UnPacked".
UnpackOutcome AutoUnpack(PackKind kind, const std::filesystem::path& source,
                         const OutputFolder& exportFolder, bool useFileDetector = true);

}  // namespace korvane
