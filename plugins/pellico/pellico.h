// The icon extractor: the program's icon as single-image icon files of 16, 32, 48 and 256
// pixels, and the replacement of the program's icon by the images of an icon file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/pellico/icon_file.h"

namespace korvane::pellico {

inline constexpr const char* kIdentity = "Icon Extractor|Orvin|0.1|Extract or Replace Exe's Icons.";

struct IconSize {
  int index;  // number in the temporary file's name
  int pixels;
  const char* prefix;  // of the exported file's name
};
inline constexpr std::array<IconSize, 4> kIconSizes = {
    {{0, 16, "16x16-"}, {1, 32, "32x32-"}, {2, 48, "48x48-"}, {3, 256, "256x256-"}}};

// The six size check boxes, in the order 256, 128, 64, 48, 32, 16. 128 and 64 select nothing.
using SizeFlags = std::array<bool, 6>;
inline constexpr SizeFlags kAllSizes = {true, true, true, true, true, true};

// TEMP/NAME-i-Icon.ico, NAME being the program's file name with its extension.
std::string TemporaryIconPath(const std::string& tempFolder, const std::string& program, int index);
// FOLDER/PREFIX + the temporary file's name, e.g. 256x256-app.exe-3-Icon.ico.
std::string ExportedIconPath(const std::string& folder, const std::string& program,
                             const IconSize& size);

// The program's icon as the shell shows it: the first group icon in directory order, each
// image decoded. Throws IconError for a file that is no Windows program or has no icon.
struct GroupImage {
  std::vector<std::uint8_t> data;  // the icon resource
  Picture picture;
};
std::vector<GroupImage> ProgramIcon(const std::string& program);

// One single-image icon file of that size: the group's image of that width (the most bits
// per pixel first), else the nearest one scaled.
std::vector<std::uint8_t> IconFileOfSize(const std::vector<GroupImage>& group, int pixels);

// Writes the four temporary icon files (what Open does); returns their paths.
std::vector<std::string> MakeTemporaryIcons(const std::string& program,
                                            const std::string& tempFolder);

// Copies the temporary icons of the checked sizes (256, 48, 32, 16 in this order) into the
// folder (what Extract does); returns the files written. A temporary file that is missing
// is skipped, as a failed copy is.
std::vector<std::string> ExportIcons(const std::string& program, const std::string& tempFolder,
                                     const std::string& folder, const SizeFlags& flags);

// Writes group icon 1 and icons 1..n in language 1033 from the icon file; the program's other
// resources stay. Throws IconError for an invalid icon file or a program that is no Windows
// program (the program is then unchanged). Returns the number of images written.
int ReplaceIcon(const std::string& program, const std::string& iconFile);

// The group icon resource for the icon file's images: header 0, 1, count; per image the first
// 12 bytes of its directory entry and the resource number k + 1.
std::vector<std::uint8_t> GroupIconResource(const std::vector<IcoImage>& images);

}  // namespace korvane::pellico
