/*
 * Converts one picture into another format with Magick++ and makes the dialog's preview thumbnail.
 * Load picks a decoder from the file's leading bytes through Sniff and reads the picture with it.
 * Save writes the picture with the coder for the chosen Target, and Convert joins the two and
 * writes the outcome into a Log. Output paths come from OutputName and OutputPath, and the
 * thumbnail goes to ThumbnailPath. StartMagick runs before the first picture is read.
 */
#include "plugins/brimvale/converter.h"

#include <Magick++.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <mutex>
#include <optional>

#include "common/winapi.h"

namespace korvane::brimvale {
namespace {

void StartMagick() {
  static std::once_flag once;
  // call_once starts the library only on the first load, even when loads come from several
  // threads.
  std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

// The decoder chosen from the file's first bytes, never from its name: the imaging library
// would otherwise take text, scripts or vector formats as pictures, which the original
// platform's loader never did.
std::optional<std::string> Sniff(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 8> b{};
  // A file of four to seven bytes is still checked, because the unread bytes stay zero from the
  // initializer. Shorter or unreadable files are refused.
  if (!in.read(reinterpret_cast<char*>(b.data()), b.size()) && in.gcount() < 4) return std::nullopt;
  // Compares only as many leading bytes as the signature has, so an eight-byte signature needs all
  // eight bytes read.
  auto starts = [&](std::initializer_list<unsigned char> sig) {
    return std::equal(sig.begin(), sig.end(), b.begin());
  };
  if (starts({'B', 'M'})) return "BMP";
  if (starts({'G', 'I', 'F', '8'})) return "GIF";
  if (starts({0xFF, 0xD8, 0xFF})) return "JPEG";
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "PNG";
  // These are the little-endian and big-endian TIFF byte orders, each followed by the number 42.
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return "TIFF";
  if (starts({0, 0, 1, 0})) return "ICO";
  return std::nullopt;
}

std::optional<Magick::Image> Load(const std::string& path) {
  const auto coder = Sniff(path);
  if (!coder) return std::nullopt;
  StartMagick();
  Magick::Image image;
  try {
    image.quiet(true);
    // The coder prefix forces the sniffed decoder, so the library never picks one from the file
    // name.
    image.read(*coder + ":" + path);
  } catch (const Magick::Warning&) {
    // A picture with small faults still loads.
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // An image with no pixels, as after a read that raised only a warning, counts as not loaded.
  if (!image.isValid() || image.columns() == 0 || image.rows() == 0) return std::nullopt;
  return image;
}

bool Save(Magick::Image image, Target target, int quality, const std::string& path) {
  const char* coder = nullptr;
  switch (target) {
    case Target::Bmp:
      coder = "BMP3";
      break;  // the plain 40-byte header every reader knows
    case Target::Jpg:
      coder = "JPEG";
      break;
    case Target::Png:
      coder = "PNG";
      break;
    case Target::Tif:
      coder = "TIFF";
      break;
    case Target::Gif:
      coder = "GIF";
      break;
    case Target::Icon:
      coder = "ICO";
      break;
    case Target::Wmf:
    case Target::Exif:
      return false;  // no encoder for these
  }
  try {
    // Quality outside 1 to 100 is clamped, so 0 becomes 1 and 150 becomes 100. Other targets
    // ignore it.
    if (target == Target::Jpg) image.quality(static_cast<std::size_t>(std::clamp(quality, 1, 100)));
    // An icon holds at most 256 x 256 pixels: larger pictures shrink to fit.
    if (target == Target::Icon && (image.columns() > 256 || image.rows() > 256))
      image.resize(Magick::Geometry(256, 256));
    image.write(std::string(coder) + ":" + path);
  } catch (const Magick::Warning&) {
  } catch (const std::exception&) {
    return false;
  }
  // Success also needs a non-empty file on disk, which covers a write that raised only a warning.
  std::ifstream check(path, std::ios::binary | std::ios::ate);
  return check && check.tellg() > 0;
}

}  // namespace

const TargetInfo& InfoOf(Target target) {
  // Each of the eight Target values has one entry in kTargets, so the search always finds one to
  // dereference.
  return *std::find_if(std::begin(kTargets), std::end(kTargets),
                       [&](const TargetInfo& t) { return t.target == target; });
}

void Log::Append(const std::string& text) {
  // The existing text is cut to its first 65535 characters before the new text is added, so the
  // added text itself is never cut.
  text_ = text_.substr(0, 65535) + text;
}

std::string OutputName(const std::string& imagePath, const std::string& extension) {
  const std::string shortened =
      imagePath.substr(0, imagePath.size() - std::min<std::size_t>(4, imagePath.size()));
  return NameOfPath(shortened) + "_Converted" + extension;
}

std::string OutputPath(const std::string& imagePath, Target target) {
  const std::string name = OutputName(imagePath, InfoOf(target).extension);
  const auto slash = imagePath.rfind('/');
  // Everything up to and including the last slash is kept, so /pictures/cat.png with Tif gives
  // /pictures/cat_Converted.tiff.
  return slash == std::string::npos ? name : imagePath.substr(0, slash + 1) + name;
}

bool Convert(const std::string& imagePath, Target target, int quality, Log& log) {
  log.Clear();
  if (imagePath.empty()) {
    log.Append(kLogSelectFirst);
    return false;
  }
  // No line break follows the name. On success kLogConverted begins with one, and on failure the
  // failure line follows directly.
  log.Append(kLogConverting + NameOfPath(imagePath));
  const auto image = Load(imagePath);
  // Save is reached only with a loaded image. Its output sits beside the source and overwrites an
  // earlier output of the same target.
  if (!image || !Save(*image, target, quality, OutputPath(imagePath, target))) {
    log.Append(kLogFailure);
    return false;
  }
  log.Append(kLogConverted);
  return true;
}

std::string ThumbnailPath(const std::string& tempFolder) {
  // An empty folder gives the bare relative name pThumbnail.x.
  return tempFolder.empty() || tempFolder.back() == '/' ? tempFolder + "pThumbnail.x"
                                                        : tempFolder + "/pThumbnail.x";
}

bool SelectImage(const std::string& imagePath, const std::string& tempFolder, Log& log) {
  bool made = false;
  if (auto image = Load(imagePath)) {
    try {
      Magick::Geometry size(kThumbnailWidth, kThumbnailHeight);
      size.aspect(true);  // stretched to the preview's box, as the platform's thumbnail is
      image->resize(size);
      image->write("BMP3:" + ThumbnailPath(tempFolder));
      made = true;
    } catch (const Magick::Warning&) {
      // A warning during resize or write still counts as a written thumbnail.
      made = true;
    } catch (const std::exception&) {
    }
  }
  // The log is not cleared here, so selected lines pile up after earlier text.
  log.Append(kLogSelected);
  return made;
}

}  // namespace korvane::brimvale
