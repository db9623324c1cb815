/*
 * Implements the record's accessors and its file operations. Texts live in fixed areas, a counted
 * text with a length byte just before its area, and 32-bit values are stored low byte first.
 * Reading copies up to 240 bytes into a zeroed record; writing checks the name with
 * FormatNameProblem before any path is built, then stores the record as folder, UTF-8 name and
 * ".kvf".
 */
#include "userformats/user_format.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/file_io.h"
#include "app/folders.h"
#include "app/text_codec.h"

namespace korvane {

std::string TUserFormat::Text(TextField f) const {
  const auto* first = bytes.data() + f.at;
  // The search stops at the area's end, so a full area with no zero, such as "ABCDEF" in six
  // bytes, reads all of it without running into the next field.
  const auto* last = std::find(first, first + f.size, std::uint8_t{0});
  return std::string(first, last);
}

void TUserFormat::SetText(TextField f, std::string_view text) {
  // The full length is stored before truncation, modulo 256: 300 characters give 44.
  if (f.counted) bytes[f.at - 1] = static_cast<std::uint8_t>(text.size() & 0xFF);
  const std::size_t n = std::min(text.size(), f.size);
  // Clearing the whole area first means a shorter new text leaves no tail of the old one and
  // always ends with a zero.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(f.at),
            bytes.begin() + static_cast<std::ptrdiff_t>(f.at + f.size), std::uint8_t{0});
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n),
            bytes.begin() + static_cast<std::ptrdiff_t>(f.at));
}

std::int32_t TUserFormat::Int32(std::size_t at) const {
  // Low byte first: 10485760 is stored as 00 00 A0 00 and rebuilt here.
  const std::uint32_t v = static_cast<std::uint32_t>(bytes[at]) |
                          (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
                          (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
                          (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
  return static_cast<std::int32_t>(v);
}

void TUserFormat::SetInt32(std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::string TUserFormat::Magic() const {
  // At most 20 bytes: the 19 magic characters and their terminating zero.
  return std::string(bytes.begin(), std::find(bytes.begin(), bytes.begin() + 20, std::uint8_t{0}));
}

TUserFormat ReadUserFormatFile(const std::string& path) {
  std::string error;
  const auto data = ReadFileBytes(path, &error);
  if (!data) throw std::runtime_error(error);
  TUserFormat f;
  // The record starts zeroed, so a short file leaves the rest zero, and bytes past 240 are
  // ignored.
  std::copy_n(data->begin(), std::min(data->size(), kUserFormatSize), f.bytes.begin());
  return f;
}

std::string FormatNameProblem(std::string_view name) {
  if (name.empty()) return "the format name is empty";
  if (name.find('/') != std::string_view::npos)
    return "the format name \"" + Cp1252ToUtf8(name) + "\" holds \"/\", which a file name cannot hold";
  if (name.find('\0') != std::string_view::npos)
    return "the format name holds a zero byte, which a file name cannot hold";
  if (name == "." || name == "..")
    return "the format name \"" + std::string(name) + "\" names a folder, not a file";
  return {};
}

std::string WriteUserFormatFile(const std::string& folder, std::string_view name,
                                const TUserFormat& format) {
  // Throwing here, before the path is built, ensures nothing is written for a refused name.
  if (std::string problem = FormatNameProblem(name); !problem.empty())
    throw std::runtime_error("cannot save the format: " + problem);
  const std::string path = folder + Cp1252ToUtf8(name) + kUserFormatExtension;
  const std::string error =
      WriteFileReplacing(path, std::vector<std::uint8_t>(format.bytes.begin(), format.bytes.end()));
  if (!error.empty()) throw std::runtime_error(error);
  return path;
}

std::vector<std::string> EnumerateUserFormatFiles(const std::string& folder) {
  std::vector<std::string> files;
  FindFiles(folder, kUserFormatExtension, files);
  return files;
}

}  // namespace korvane
