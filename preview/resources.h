// The program's built-in sounds: the sound effects (Ogg clips) and the About tune (an SPC
// image), embedded at build time from preview/sounds/.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::preview {

// The resource of that name ("WELCOME", "12", "MUSIC"; case does not matter); empty when the
// program has none.
std::span<const std::uint8_t> FindResource(std::string_view name);
std::vector<std::string> ResourceNames();

}  // namespace korvane::preview
