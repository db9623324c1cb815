/*
 * Converts the options to and from the settings file, a fixed 117-byte little-endian block
 * followed by four strings. EncodeSettings and DecodeSettings visit the same offsets in the same
 * order, and FlagsOf and LaterFlagsOf give both of them one list of boolean members in block
 * order. LoadSettings reads the file and falls back to WriteDefaultSettings when it is absent or
 * shorter than the block. A wrong header or version only warns, and the values are applied through
 * ApplyRecord all the same. SaveSettings parses the buffer size text, encodes the record and
 * replaces the file, and both load and save create the working folders first.
 */
#include "app/settings.h"

#include <algorithm>
#include <cstring>

#include "app/file_io.h"
#include "app/folders.h"

namespace korvane {
namespace {

// Byte positions of the block.
constexpr std::size_t kFormatsAt = 22;
// Four bytes, 57..60, so the string lengths start right after at 61.
constexpr std::size_t kBufferSizeAt = 57;
// Four 16-bit lengths take 61..68, leaving the colour to start at 69.
constexpr std::size_t kLengthsAt = 61;
constexpr std::size_t kColourAt = 69;
// Eight columns of three bytes each end at 93 + 8 * 3 = 117, exactly kSettingsBlockSize, so no
// column byte falls into the strings.
constexpr std::size_t kColumnsAt = 93;
// Widths in kColumnNames order; Defaults pairs each with a visible flag.
constexpr std::uint16_t kDefaultWidths[8] = {100, 200, 60, 60, 140, 60, 60, 60};

// The one-byte flags at 52..56 and 73..92, in block order.
template <typename R>
auto FlagsOf(R& r) {
  // A template so it serves the const record when encoding and a mutable one when decoding. Its
  // order is the byte order, so reordering or inserting a member moves every later byte.
  return std::array{&r.openExportFolder, &r.showArchiveList, &r.scanInsideArchives,
                    &r.unpackZlib,       &r.unpackAplib};
}
template <typename R>
auto LaterFlagsOf(R& r) {
  // Twenty flags fill 73..92; a twenty-first would land on the first column byte at 93.
  return std::array{&r.iconView,          &r.alwaysOnTop,     &r.scanOnLoad,
                    &r.overrideLengthOverflow, &r.scanInsideDetections, &r.useSkin,
                    &r.soundEffects,      &r.splashScreen,    &r.supportedPlugins,
                    &r.thirdPartyPlugins, &r.fileDetector,    &r.fadeOut,
                    &r.korvanePlugins,    &r.background,      &r.singleInstance,
                    &r.loadLanguages,     &r.overwriteFiles,  &r.sizeLimit,
                    &r.associate,         &r.enumerateFalseDetections};
}

// Low byte first: 5000 (0x1388) is stored as 0x88 then 0x13.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  // Byte i takes bits 8i..8i+7, least significant first.
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Inverse of Put16: the second byte becomes the high eight bits.
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  // Walks from the highest byte down, shifting each one in, so 88 13 00 00 gives 0x1388 = 5000.
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// The lengths are 16-bit, so a longer string would get a wrapped length while all of its bytes
// were appended; cutting keeps length and bytes in step.
std::string Cut16(const std::string& s) { return s.size() > 0xFFFF ? s.substr(0, 0xFFFF) : s; }

// Taken by value so callers can move their strings in. The record and strings are copied first,
// and the derived text fields follow from them.
void ApplyRecord(Options& options, const TSettingsRecord& r, std::array<std::string, 4> strings) {
  options.record = r;
  options.languageName = std::move(strings[0]);
  options.exportFolder = std::move(strings[1]);
  options.backgroundImage = std::move(strings[2]);
  options.namingPattern = std::move(strings[3]);
  // Only a size of the drop-down list changes the selection.
  for (std::uint32_t size : kBufferSizes)
    if (r.bufferSize == size) options.bufferSizeText = std::to_string(size);
  // An empty stored folder never stays in options; it is replaced by the base folder's "Ripped
  // Files".
  if (options.exportFolder.empty()) options.exportFolder = DefaultExportFolder(options.baseFolder);
  // For languageName "Deutsch" this gives baseFolder + "Languages/Deutsch.ini".
  options.languageFile = options.baseFolder + "Languages/" + options.languageName + ".ini";
}

}  // namespace

// lengths stay zero here; the caller that writes the strings sets them.
TSettingsRecord TSettingsRecord::Defaults() {
  TSettingsRecord r;
  std::copy(kSettingsHeader.begin(), kSettingsHeader.end(), r.header.begin());
  r.formats = DefaultFormatTicks();
  // Columns 0..4 (Offset through Title) start visible, Version, Width and Height hidden.
  for (std::size_t c = 0; c < 8; ++c) r.columns[c] = {c < 5, kDefaultWidths[c]};
  return r;
}

std::string DefaultExportFolder(const std::string& baseFolder) {
  return baseFolder + "Ripped Files";
}

std::vector<std::uint8_t> EncodeSettings(const TSettingsRecord& record, const std::string& s1,
                                         const std::string& s2, const std::string& s3,
                                         const std::string& s4) {
  // Cut before the lengths are taken, so each stored length counts exactly the bytes appended.
  const std::array<std::string, 4> strings = {Cut16(s1), Cut16(s2), Cut16(s3), Cut16(s4)};
  // Zero-filled, so any byte no field writes stays zero.
  std::vector<std::uint8_t> b(kSettingsBlockSize, 0);
  std::copy(kSettingsHeader.begin(), kSettingsHeader.end(), b.begin());
  // Always the current version, whatever record.version holds.
  b[21] = kSettingsVersion;
  // Booleans are written as 0 or 1 only.
  for (std::size_t i = 0; i < kFormatCount; ++i) b[kFormatsAt + i] = record.formats[i] ? 1 : 0;
  const auto early = FlagsOf(record);
  for (std::size_t i = 0; i < early.size(); ++i) b[52 + i] = *early[i] ? 1 : 0;
  Put32(b, kBufferSizeAt, record.bufferSize);
  for (std::size_t i = 0; i < 4; ++i)
    Put16(b, kLengthsAt + 2 * i, static_cast<std::uint16_t>(strings[i].size()));
  Put32(b, kColourAt, record.textColour);
  const auto late = LaterFlagsOf(record);
  for (std::size_t i = 0; i < late.size(); ++i) b[73 + i] = *late[i] ? 1 : 0;
  for (std::size_t c = 0; c < 8; ++c) {
    b[kColumnsAt + 3 * c] = record.columns[c].visible ? 1 : 0;
    Put16(b, kColumnsAt + 3 * c + 1, record.columns[c].width);
  }
  // Appended in the order language, export folder, background, naming pattern; the file size is
  // 117 plus the four lengths.
  for (const std::string& s : strings) b.insert(b.end(), s.begin(), s.end());
  return b;
}

bool DecodeSettings(const std::vector<std::uint8_t>& b, TSettingsRecord& r,
                    std::array<std::string, 4>& strings) {
  // The caller treats false like a missing file and writes the defaults.
  if (b.size() < kSettingsBlockSize) return false;
  // Copied raw; LoadSettings compares it with kSettingsHeader afterwards.
  std::copy(b.begin(), b.begin() + 21, r.header.begin());
  r.version = b[21];
  for (std::size_t i = 0; i < kFormatCount; ++i) r.formats[i] = b[kFormatsAt + i] != 0;
  const auto early = FlagsOf(r);
  // Any non-zero byte reads as true.
  for (std::size_t i = 0; i < early.size(); ++i) *early[i] = b[52 + i] != 0;
  r.bufferSize = Get32(b, kBufferSizeAt);
  for (std::size_t i = 0; i < 4; ++i) r.lengths[i] = Get16(b, kLengthsAt + 2 * i);
  r.textColour = Get32(b, kColourAt);
  const auto late = LaterFlagsOf(r);
  for (std::size_t i = 0; i < late.size(); ++i) *late[i] = b[73 + i] != 0;
  for (std::size_t c = 0; c < 8; ++c)
    r.columns[c] = {b[kColumnsAt + 3 * c] != 0, Get16(b, kColumnsAt + 3 * c + 1)};
  // The strings start right after the block.
  std::size_t at = kSettingsBlockSize;
  for (std::size_t i = 0; i < 4; ++i) {
    // A string cut short by the end of the file is taken as far as the file holds it.
    const std::size_t n = std::min<std::size_t>(r.lengths[i], b.size() - at);
    strings[i].assign(reinterpret_cast<const char*>(b.data()) + at, n);
    at += n;
  }
  return true;
}

// Options are filled before the write, so on failure they still hold the defaults.
bool WriteDefaultSettings(Options& options, SettingsHost& host) {
  TSettingsRecord r = TSettingsRecord::Defaults();
  std::array<std::string, 4> strings = {"English", DefaultExportFolder(options.baseFolder), "Logo",
                                        "Korv_%offset%_%extension%"};
  for (std::size_t i = 0; i < 4; ++i) r.lengths[i] = static_cast<std::uint16_t>(strings[i].size());
  options.bufferSizeText = "102400";
  ApplyRecord(options, r, strings);
  CreateWorkingFolders(options.baseFolder);
  const std::string error = WriteFileReplacing(
      options.SettingsPath(), EncodeSettings(r, strings[0], strings[1], strings[2], strings[3]));
  if (!error.empty()) {
    host.FileError(error);
    return false;
  }
  return true;
}

bool LoadSettings(Options& options, SettingsHost& host) {
  const std::string path = options.SettingsPath();
  std::string error;
  std::optional<std::vector<std::uint8_t>> bytes;
  // A missing file is not an error: bytes stays empty and the defaults get written. An unreadable
  // existing file returns false before options are touched.
  if (FileExists(path)) {
    bytes = ReadFileBytes(path, &error);
    if (!bytes) {
      host.FileError(error);
      return false;
    }
  }
  TSettingsRecord record;
  std::array<std::string, 4> strings;
  if (!bytes || !DecodeSettings(*bytes, record, strings)) return WriteDefaultSettings(options, host);

  const bool headerWrong = !std::equal(kSettingsHeader.begin(), kSettingsHeader.end(),
                                       record.header.begin());
  // Both faults are collected into one detail, so the host hears about them in a single call, and
  // loading goes on.
  if (headerWrong || record.version != kSettingsVersion) {
    std::string detail;
    if (headerWrong) detail = "the file does not begin with \"Korvane Settings File\"";
    if (record.version != kSettingsVersion) {
      if (!detail.empty()) detail += "; ";
      detail += "its version is " + std::to_string(record.version) + ", not 1";
    }
    host.HeaderWarning(path, detail);
  }
  ApplyRecord(options, record, std::move(strings));
  CreateWorkingFolders(options.baseFolder);
  return true;
}

// Works on options.record itself, so header, version, buffer size and lengths in memory match what
// is written.
bool SaveSettings(Options& options, SettingsHost& host) {
  TSettingsRecord& r = options.record;
  std::copy(kSettingsHeader.begin(), kSettingsHeader.end(), r.header.begin());
  r.version = kSettingsVersion;
  // The integer value of the combo box's text; the box only ever holds one of its items.
  std::uint32_t size = 0;
  // Empty text is not a number. Any non-digit, or a value that one more digit could overflow,
  // leaves the stored bufferSize as it was. "1024000" parses to 1024000.
  bool number = !options.bufferSizeText.empty();
  for (char c : options.bufferSizeText) {
    // Up to 429496728 another digit still fits: 429496728 * 10 + 9 = 4294967289 is below 2^32.
    if (c < '0' || c > '9' || size > 429496728u) number = false;
    else size = size * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (number) r.bufferSize = size;
  const std::vector<std::uint8_t> bytes = EncodeSettings(
      r, options.languageName, options.exportFolder, options.backgroundImage, options.namingPattern);
  // Read back from the encoded bytes so the record holds the lengths after cutting to 65535.
  for (std::size_t i = 0; i < 4; ++i) r.lengths[i] = static_cast<std::uint16_t>(bytes[61 + 2 * i] | (bytes[62 + 2 * i] << 8));
  CreateWorkingFolders(options.baseFolder);
  const std::string error = WriteFileReplacing(options.SettingsPath(), bytes);
  if (!error.empty()) {
    host.FileError(error);
    return false;
  }
  return true;
}

// The buffer size goes out as the combo box text, not as the record's parsed number.
ScanOptions ToScanOptions(const Options& options) {
  ScanOptions scan;
  scan.ticked = options.record.formats;
  scan.bufferSize = options.bufferSizeText;
  scan.enumerateFalseDetections = options.record.enumerateFalseDetections;
  scan.overrideLengthOverflow = options.record.overrideLengthOverflow;
  return scan;
}

}  // namespace korvane
