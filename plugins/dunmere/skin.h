// The skin extractor for patch programs made with Quorl: sixteen button and background
// bitmaps, a font and a chip-music module, taken from the program's resources.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvane::dunmere {

inline constexpr const char* kIdentity =
    "Quorl Skin Extractor|Orvin|0.1|Extract all Skin files from Quorl Patches, Should work for "
    "Quorl v1.18 and older versions or also maybe with future versions ;)";

struct SkinPiece {
  bool bitmap;           // a bitmap resource by name, else a raw-data resource by number
  const char* name;      // bitmaps
  std::uint16_t number;  // raw data
  const char* file;
  std::uint32_t skip;  // bytes of the resource that are not written
};

inline constexpr SkinPiece kQuorlSkin[18] = {
    {true, "BTN_PATCH_OVER", 0, "Patch Over.bmp", 0},
    {true, "BTN_PATCH_UP", 0, "Patch Up.bmp", 0},
    {true, "BTN_EXIT_DOWN", 0, "Exit Down.bmp", 0},
    {true, "BTN_EXIT_OVER", 0, "Exit Over.bmp", 0},
    {true, "BTN_EXIT_UP", 0, "Exit Up.bmp", 0},
    {true, "BTN_ABOUT_DOWN", 0, "About Down.bmp", 0},
    {true, "BTN_ABOUT_OVER", 0, "About Over.bmp", 0},
    {true, "BTN_ABOUT_UP", 0, "About Up.bmp", 0},
    {true, "BTN_ABOUT_OK_DOWN", 0, "About OK Down.bmp", 0},
    {true, "BTN_ABOUT_OK_OVER", 0, "About OK Over.bmp", 0},
    {true, "BTN_ABOUT_OK_UP", 0, "About OK Up.bmp", 0},
    {true, "BTN_REGP_OK_DOWN", 0, "Reg OK Down.bmp", 0},
    {true, "BTN_REGP_OK_OVER", 0, "Reg OK Over.bmp", 0},
    {true, "BTN_REGP_OK_UP", 0, "Reg OK Up.bmp", 0},
    {true, "_ABOUT_BACK", 0, "About Back.bmp", 0},
    {true, "_BACK", 0, "Back.bmp", 0},
    {false, nullptr, 8, "Font.fon", 155},
    {false, nullptr, 2, "Chip.mod", 5},
};

// A bitmap resource (a packed bitmap without file header) as a bitmap file: "BM", the file
// size, two zero reserved fields and the offset of the pixel rows, then the resource bytes.
std::vector<std::uint8_t> BitmapFile(std::span<const std::uint8_t> packed);

// Unsupported: the program cannot be read or lacks "BTN_PATCH_OVER"; nothing is written.
// Finished: every piece found was written (a missing piece gives no file and no message).
struct SkinOutcome {
  enum class Kind { Unsupported, Finished } kind = Kind::Unsupported;
  std::string text;
  std::string caption;
  std::vector<std::string> written;  // paths, in the order written
};

SkinOutcome ExtractQuorlSkin(const std::string& program, const std::string& folder);

}  // namespace korvane::dunmere
