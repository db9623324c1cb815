/*
 * Reads the first group icon resource of a Windows program, decodes each of its images, and writes
 * one single-image icon file per entry of kIconSizes into a temporary folder. ExportIcons then
 * copies chosen temporary files to a destination, so MakeTemporaryIcons must have run for the same
 * program and temporary folder. ReplaceIcon works the other way: it parses an icon file and writes
 * a group icon resource plus one icon resource per image back into the program. Errors from the
 * resource reader are rethrown as IconError with a message naming the program or file.
 */
#include "plugins/pellico/pellico.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/pe_resources.h"
#include "common/winapi.h"

namespace korvane::pellico {
namespace {

// Adds a slash only when the folder lacks one, and an empty folder gives the bare name; e.g.
// "/tmp/" and "/tmp" with "a" both give "/tmp/a".
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Uses the program's file name with its extension, so "/x/app.exe" with index 3 gives
// "app.exe-3-Icon.ico". The temporary and the exported files share this name.
std::string IconFileName(const std::string& program, int index) {
  return NameOfPath(program) + "-" + std::to_string(index) + "-Icon.ico";
}

// Truncates any existing file. The result is the stream state after flushing, so a failed open or
// write gives false.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

std::string TemporaryIconPath(const std::string& tempFolder, const std::string& program,
                              int index) {
  return Join(tempFolder, IconFileName(program, index));
}

std::string ExportedIconPath(const std::string& folder, const std::string& program,
                             const IconSize& size) {
  return Join(folder, size.prefix + IconFileName(program, size.index));
}

std::vector<GroupImage> ProgramIcon(const std::string& program) {
  std::optional<pe::ResourceReader> reader;
  try {
    reader.emplace(pe::ResourceReader::FromFile(program));
  } catch (const pe::PeError& e) {
    // Reader messages that already start with "cannot", such as an unopenable file, pass through
    // unchanged. Any other PE error is reported as the file not being a Windows program.
    const std::string why = e.what();
    throw IconError(
        why.starts_with("cannot") ? why : "'" + program + "' is not a Windows program: " + why);
  }
  // Only the first group icon is used; later groups are ignored.
  const pe::ResourceEntry* group = reader->First(pe::ResourceId::Number(pe::kTypeGroupIcon));
  if (!group) throw IconError("'" + program + "' has no icon");
  const auto g = reader->Data(*group);
  std::vector<GroupImage> images;
  // The group resource is a 6-byte header whose bytes 4-5 hold the little-endian image count,
  // followed by 14-byte entries. A resource shorter than the header yields a count of 0.
  const std::size_t count = g.size() >= 6 ? (g[4] | g[5] << 8) : 0;
  // Stops at the declared count or at the first entry that would run past the resource, so an
  // inflated count is cut short. E.g. a 34-byte resource holds at most 2 entries (6 + 14 * 2 =
  // 34).
  for (std::size_t k = 0; k < count && 6 + 14 * (k + 1) <= g.size(); ++k) {
    const std::size_t at = 6 + 14 * k;
    // Bytes 12-13 of each entry hold the icon resource number, which is looked up in the group's
    // own language.
    const auto id = static_cast<std::uint16_t>(g[at + 12] | g[at + 13] << 8);
    const pe::ResourceEntry* icon = reader->Find(pe::ResourceId::Number(pe::kTypeIcon),
                                                 pe::ResourceId::Number(id), group->language);
    // Images whose resource is missing or does not decode are skipped silently. Only an empty
    // result is an error.
    if (!icon) continue;
    const auto data = reader->Data(*icon);
    auto picture = DecodeIconImage(data);
    if (picture) images.push_back({{data.begin(), data.end()}, std::move(*picture)});
  }
  if (images.empty()) throw IconError("'" + program + "' has no icon image that can be read");
  return images;
}

std::vector<std::uint8_t> IconFileOfSize(const std::vector<GroupImage>& group, int pixels) {
  // Nearest width first; between equally near ones the larger (shrinking loses less), then
  // the one with more bits per pixel.
  const GroupImage* best = nullptr;
  // Bytes 14-15 of a bitmap's information header hold its bit count. A PNG (first byte 0x89) or a
  // resource too short to hold that field counts as 32.
  auto bits = [](const GroupImage& g) {
    return g.data.size() >= 16 && g.data[0] != 0x89 ? g.data[14] | g.data[15] << 8 : 32;
  };
  auto better = [&](const GroupImage& a, const GroupImage& b) {
    // E.g. for pixels 48 and widths 32 and 256, the distances are 16 and 208, so 32 wins. For
    // pixels 24 and widths 16 and 32, both are 8 away, so 32 wins as the larger.
    const int da = std::abs(a.picture.width - pixels), db = std::abs(b.picture.width - pixels);
    if (da != db) return da < db;
    if (a.picture.width != b.picture.width) return a.picture.width > b.picture.width;
    return bits(a) > bits(b);
  };
  // The first image is taken and is replaced only by a strictly better one, so on a full tie the
  // earliest image in group order stays.
  for (const GroupImage& g : group)
    if (!best || better(g, *best)) best = &g;
  // An exact square match passes its original resource bytes, so its own pixel format is kept.
  // Otherwise the decoded picture is scaled to a square.
  if (best->picture.width == pixels && best->picture.height == pixels)
    return SingleImageIcon(best->data, best->picture);
  return SingleImageIcon(Scale(best->picture, pixels, pixels));
}

std::vector<std::string> MakeTemporaryIcons(const std::string& program,
                                            const std::string& tempFolder) {
  // ProgramIcon throws before any file is touched, so a program without a usable icon leaves the
  // temporary folder as it was.
  const std::vector<GroupImage> group = ProgramIcon(program);
  std::vector<std::string> paths;
  for (const IconSize& size : kIconSizes) {
    const std::string path = TemporaryIconPath(tempFolder, program, size.index);
    std::error_code ignored;
    // An earlier file of the same name is removed first, ignoring errors.
    std::filesystem::remove(path, ignored);
    if (!WriteFile(path, IconFileOfSize(group, size.pixels)))
      throw IconError("cannot write '" + path + "'");
    paths.push_back(path);
  }
  return paths;
}

std::vector<std::string> ExportIcons(const std::string& program, const std::string& tempFolder,
                                     const std::string& folder, const SizeFlags& flags) {
  // Sizes 256, 48, 32, 16 and their check boxes (positions 0, 3, 4, 5 of the flags).
  const std::pair<int, int> order[] = {{3, 0}, {2, 3}, {1, 4}, {0, 5}};
  std::vector<std::string> written;
  for (const auto& [index, flag] : order) {
    if (!flags[flag]) continue;
    const std::string to = ExportedIconPath(folder, program, kIconSizes[index]);
    std::error_code error;
    std::filesystem::copy_file(TemporaryIconPath(tempFolder, program, index), to,
                               std::filesystem::copy_options::overwrite_existing, error);
    // A failed copy, including a missing temporary file, leaves the file out of the result instead
    // of throwing.
    if (!error) written.push_back(to);
  }
  return written;
}

// Header: reserved 0, type 1, little-endian count. Each image then adds the first 12 bytes of its
// icon-file directory entry (all but the 4-byte file offset) and a 2-byte resource number. E.g.
// three images give 6 + 3 * 14 = 48 bytes.
std::vector<std::uint8_t> GroupIconResource(const std::vector<IcoImage>& images) {
  std::vector<std::uint8_t> out = {0,
                                   0,
                                   1,
                                   0,
                                   static_cast<std::uint8_t>(images.size()),
                                   static_cast<std::uint8_t>(images.size() >> 8)};
  for (std::size_t k = 0; k < images.size(); ++k) {
    out.insert(out.end(), images[k].directoryEntry.begin(), images[k].directoryEntry.begin() + 12);
    // Numbers start at 1 and match the names of the icon resources that ReplaceIcon writes.
    out.push_back(static_cast<std::uint8_t>(k + 1));
    out.push_back(static_cast<std::uint8_t>((k + 1) >> 8));
  }
  return out;
}

int ReplaceIcon(const std::string& program, const std::string& iconFile) {
  std::ifstream in(iconFile, std::ios::binary);
  if (!in) throw IconError("cannot open the icon file '" + iconFile + "'");
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  std::vector<IcoImage> images;
  try {
    // The icon file is fully parsed before the program is touched, so an invalid file leaves the
    // program unchanged.
    images = ReadIcoFile(bytes);
  } catch (const IconError& e) {
    throw IconError("'" + iconFile + "' is not a valid icon file: " + e.what());
  }
  std::vector<pe::NewResource> updates;
  // Group 1 and icons 1..n are passed in a single update. The tests show that icons numbered above
  // n and other groups remain afterwards.
  updates.push_back({pe::ResourceId::Number(pe::kTypeGroupIcon), pe::ResourceId::Number(1),
                     pe::kLanguageEnglishUs, GroupIconResource(images)});
  for (std::size_t k = 0; k < images.size(); ++k)
    updates.push_back({pe::ResourceId::Number(pe::kTypeIcon),
                       pe::ResourceId::Number(static_cast<std::uint16_t>(k + 1)),
                       pe::kLanguageEnglishUs, images[k].data});
  try {
    pe::UpdateResourcesInFile(program, updates);
  } catch (const pe::PeError& e) {
    throw IconError("cannot replace the icon of '" + program + "': " + e.what());
  }
  return static_cast<int>(images.size());
}

}  // namespace korvane::pellico
