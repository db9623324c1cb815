// The icon file reader and the icon image decoder over arbitrary bytes: each image either
// decodes within its limits or is refused, and what decodes writes back as an icon file that
// reads again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "plugins/pellico/icon_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane::pellico;
  const std::span<const std::uint8_t> bytes(data, size);
  // The bytes as one bare icon image, as icon resources hold them.
  if (const auto picture = DecodeIconImage(bytes)) {
    if (picture->width < 1 || picture->width > kMaxIconSide || picture->height < 1 ||
        picture->pixels.size() != static_cast<std::size_t>(picture->width) * picture->height)
      __builtin_trap();
    const auto icon = SingleImageIcon(bytes, *picture);
    const auto again = ReadIcoFile(icon);  // must not throw
    const auto back = DecodeIconImage(again[0].data);
    if (!back || back->width != picture->width || back->height != picture->height) __builtin_trap();
    (void)Scale(*picture, 16, 16);
  }
  try {
    const auto images = ReadIcoFile(bytes);
    if (images.empty()) __builtin_trap();
  } catch (const IconError&) {
  }
  return 0;
}
