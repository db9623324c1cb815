/*
 * Formats the offset, size and count columns of the result list, chooses a row's image index from
 * its extension, tests bytes for plain text, reads zero-terminated fixed-width text, and converts
 * Windows-1252 text to UTF-8. The functions do not depend on each other; the lookup tables are
 * function statics set up once.
 */
#include "engine/text.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace korvane {

std::string OffsetText(std::int32_t n) {
  char buf[16];
  // Precision 8 zero-pads the digits to eight and puts any sign before them, so -6 gives
  // "-00000006"; longer numbers print in full.
  std::snprintf(buf, sizeof buf, "%8.8d", static_cast<int>(n));
  return buf;
}

std::string SizeText(std::int32_t n) {
  // The branch is chosen on the unsigned value, so 0x7FFFFFFF gives 2047 MB, and any negative size
  // skips both small branches.
  const std::uint32_t u = static_cast<std::uint32_t>(n);
  if (u < 1024) return std::to_string(u) + " Byte";
  // Divisions truncate toward zero on the signed value: a negative size shows as "0 MB".
  if (u < 1048576) return std::to_string(n / 1024) + " KB";
  return std::to_string(n / 1048576) + " MB";
}

std::string NumberOrDash(std::int32_t n) { return n == 0 ? "-" : std::to_string(n); }

// List style maps whole groups to one image (pictures 0, audio 1, swf 2, zip 5, anything else
// kOtherListImage); icon style returns the extension's position in kIcons. Matching is exact and
// case-sensitive.
int FindImageIndex(std::string_view ext, ViewStyle style) {
  if (style == ViewStyle::List) {
    static constexpr std::string_view kPictures[] = {".png", ".bmp", ".jpg", ".ttf",
                                                     ".iff", ".flc", ".emf"};
    static constexpr std::string_view kAudio[] = {
        ".it",  ".ogg", ".mo3", ".v2m", ".wav", ".xm",  ".spc", ".mid", ".rmi", ".aif",
        ".mod", ".s3m", ".umx", ".mtm", ".bnk", ".669", ".voc", ".sid", ".fc",  ".nsf"};
    for (auto e : kPictures)
      if (e == ext) return 0;
    for (auto e : kAudio)
      if (e == ext) return 1;
    if (ext == ".swf") return 2;
    if (ext == ".zip") return 5;
    return kOtherListImage;
  }
  static constexpr std::string_view kIcons[] = {
      ".it",  ".ogg", ".mo3", ".v2m", ".wav", ".xm",  ".png", ".bmp", ".swf", ".ttf",
      ".spc", ".mid", ".jpg", ".rmi", ".iff", ".aif", ".flc", ".mod", ".s3m", ".mtm",
      ".umx", ".bnk", ".669", ".voc", ".emf", ".sid", ".fc",  ".zip", ".nsf"};
  for (std::size_t i = 0; i < std::size(kIcons); ++i)
    if (kIcons[i] == ext) return static_cast<int>(i);
  // kIcons has 29 entries, indexes 0 to 28, so 29 is the next index after the named ones.
  return 29;
}

// Bytes 32 to 255 count as text, plus tab, line feed, carriage return and 26.
bool IsTextByte(std::uint8_t b) { return b >= 32 || b == 9 || b == 10 || b == 13 || b == 26; }

bool IsPlainText(Bytes data) {
  // The 256-entry table is filled once, on the first call, from IsTextByte.
  static const std::array<bool, 256> kText = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = IsTextByte(static_cast<std::uint8_t>(b));
    return t;
  }();
  for (std::uint8_t b : data)
    if (!kText[b]) return false;
  return true;
}

std::string TextAt(Bytes bytes, std::size_t offset, std::size_t length) {
  // An offset at or past the end returns early, before size minus offset could wrap around.
  if (offset >= bytes.size()) return {};
  const std::size_t n = std::min(length, bytes.size() - offset);
  const auto* p = reinterpret_cast<const char*>(bytes.data() + offset);
  const void* zero = std::memchr(p, 0, n);
  // The text stops before the first zero byte, or takes all n clipped bytes when there is none.
  return std::string(p, zero ? static_cast<const char*>(zero) - p : n);
}

std::string Cp1252ToUtf8(std::string_view text) {
  // Code points of 80h .. 9Fh; zero marks the five unassigned bytes, which keep their numbers.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    unsigned cp = b;
    // Only bytes 80h to 9Fh with a nonzero table entry are remapped, so 81h stays 81h; bytes from
    // A0h up equal their code points.
    if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0) cp = kHigh[b - 0x80];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Table values reach 2122h and above, so they take three bytes: 20ACh becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace korvane
