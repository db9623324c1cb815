// The detector library's one export: the type of a file named by the caller, by the same
// detection chain the program applies to loaded data, with the file's size and CRC-32.
#pragma once

#include <cstdint>

extern "C" {

// Filled by DetectFile; the caller passes it with every field zero. The texts belong to the
// library and stay valid while it is loaded; the caller never frees them.
struct TDetectResult {
  std::int32_t size;        // the file's size (its low 32 bits)
  std::uint32_t crc;        // CRC-32 of the whole file
  const char* description;  // null when the chain gives no result
  const char* extension;    // with its leading dot; "" for compressed streams, "." for Unknown
  const char* error;        // null, "File not found!." or the reason a file cannot be read
};

typedef void (*DetectFileProc)(TDetectResult* result, const char* path);

void DetectFile(TDetectResult* result, const char* path);
}

// The text DetectFile reports for a path that does not exist.
inline constexpr const char* kTessvarFileNotFound = "File not found!.";
