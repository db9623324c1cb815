// The skin extractor for patch programs made with Ombrix: pictures, a font and a chip-music
// module, each a raw-data resource of the program, written unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::gorlath {

inline constexpr const char* kIdentity =
    "Ombrix Skin Extractor|Orvin|0.1|Extract all Skin files from Ombrix Patches, Should work for "
    "Ombrix v0.6 and older versions or maybe also with future versions ;)";

struct SkinPiece {
  std::uint16_t number;  // of the raw-data resource
  const char* file;
};

inline constexpr SkinPiece kOmbrixSkin[7] = {
    {1500, "Frame.png"}, {1510, "Patch.png"}, {1511, "Exit.png"}, {1512, "Backup.png"},
    {1513, "Music.png"}, {1596, "Font.ttf"},  {1599, "Chip.v2m"},
};

// Unsupported: the program cannot be read or lacks resource 1500; nothing is written.
// Finished: every piece found was written (a missing piece gives no file and no message).
struct SkinOutcome {
  enum class Kind { Unsupported, Finished } kind = Kind::Unsupported;
  std::string text;
  std::string caption;
  std::vector<std::string> written;  // paths, in the order written
};

SkinOutcome ExtractOmbrixSkin(const std::string& program, const std::string& folder);

}  // namespace korvane::gorlath
