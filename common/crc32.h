// The standard CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320, as zlib computes it) of a
// buffer and of a whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

std::uint32_t Crc32OfBuffer(const void* data, std::size_t length);

// Throws std::system_error naming the cause when the file cannot be opened or read.
std::uint32_t Crc32OfFile(const std::string& path);

}  // namespace korvane
