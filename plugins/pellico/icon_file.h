// Icon files and icon images: reading a .ico file, decoding one icon image (a bitmap with its
// mask, or a PNG picture) into 32-bit pixels, scaling, and writing a single-image icon file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::pellico {

// A clear message for the user: an invalid icon file, a program without an icon.
class IconError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct IcoImage {
  std::array<std::uint8_t, 16> directoryEntry{};  // as stored in the file
  std::vector<std::uint8_t> data;
};

// Header (reserved 0, type 1, count of at least 1), directory and image bytes, each checked
// against the file. Throws IconError naming the fault.
std::vector<IcoImage> ReadIcoFile(std::span<const std::uint8_t> file);

// Pixels as 0xAARRGGBB, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Icon images are at most this wide and high here; larger ones are refused as broken.
inline constexpr int kMaxIconSide = 1024;

// A PNG picture or a bitmap (information header, colour table, colour rows, mask rows) as
// stored in icon files and icon resources; nothing for anything else.
std::optional<Picture> DecodeIconImage(std::span<const std::uint8_t> image);

// Box-filtered (premultiplied) for shrinking, nearest pixel for growing.
Picture Scale(const Picture& source, int width, int height);

// A single-image icon file: the standard 6-byte header and 16-byte directory entry (width
// and height bytes 0 for 256, colour count, reserved 0, planes 1, bit count, size, offset 22),
// then the image as bitmap information header with doubled height, colour table, colour rows
// and mask rows. A bitmap image of the right size keeps its own pixel format; anything else
// is written at 32 bits per pixel with a mask from its alpha.
std::vector<std::uint8_t> SingleImageIcon(std::span<const std::uint8_t> image,
                                          const Picture& decoded);
std::vector<std::uint8_t> SingleImageIcon(const Picture& picture);

}  // namespace korvane::pellico
