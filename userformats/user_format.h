// TUserFormat: one user-defined format, 240 bytes, the same on disk and in memory. Counted
// texts have a length byte (the length as typed, modulo 256) before a fixed area; plain texts
// have the area only. Every text reads up to its first zero byte or the end of its area.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::size_t kUserFormatSize = 240;
inline constexpr std::string_view kUserFormatMagic = "Korvane Format File";
inline constexpr const char* kUserFormatExtension = ".kvf";

// A text field: its area, and the length byte before it (counted texts only).
struct TextField {
  std::size_t at;
  std::size_t size;
  bool counted;
};

class TUserFormat {
 public:
  static constexpr TextField kFormatName{23, 6, true};
  static constexpr TextField kSignatureHex{30, 32, true};
  static constexpr TextField kTypeName{63, 32, true};
  static constexpr TextField kExtension{96, 6, true};
  static constexpr TextField kEndSignatureHex{115, 32, false};
  static constexpr TextField kVerify1Hex{156, 32, true};
  static constexpr TextField kVerify2Hex{193, 32, true};

  std::array<std::uint8_t, kUserFormatSize> bytes{};

  // Up to the first zero byte or the end of the area.
  std::string Text(TextField f) const;
  // The area takes the first f.size characters, followed by a zero byte when shorter (the
  // rest of the area is cleared); a counted text's length byte holds the full length mod 256.
  void SetText(TextField f, std::string_view text);
  std::uint8_t LengthByte(TextField f) const { return bytes[f.at - 1]; }

  std::int32_t Int32(std::size_t at) const;
  void SetInt32(std::size_t at, std::int32_t v);
  std::uint8_t Byte(std::size_t at) const { return bytes[at]; }
  void SetByte(std::size_t at, std::uint8_t v) { bytes[at] = v; }

  std::string Magic() const;
  std::uint8_t Enabled() const { return bytes[21]; }
  std::string FormatName() const { return Text(kFormatName); }
  std::string SignatureHex() const { return Text(kSignatureHex); }
  std::string TypeName() const { return Text(kTypeName); }
  std::string Extension() const { return Text(kExtension); }
  std::int32_t StartOffset() const { return Int32(102); }
  std::uint8_t LengthByOffset() const { return bytes[106]; }
  std::uint8_t LengthModeFirst() const { return bytes[107]; }
  std::int32_t LengthOffset() const { return Int32(108); }
  std::uint8_t LengthSize() const { return bytes[112]; }
  std::uint8_t LowByteFirst() const { return bytes[113]; }
  std::string EndSignatureHex() const { return Text(kEndSignatureHex); }
  std::int32_t ExtraBytes() const { return Int32(147); }
  std::int32_t Verify1Offset() const { return Int32(151); }
  std::string Verify1Hex() const { return Text(kVerify1Hex); }
  std::int32_t Verify2Offset() const { return Int32(188); }
  std::string Verify2Hex() const { return Text(kVerify2Hex); }
  std::uint8_t ByteCheckOffset() const { return bytes[229]; }
  std::uint8_t ByteCheckHigh() const { return bytes[230]; }
  std::uint8_t ByteCheckLow() const { return bytes[231]; }
  std::int32_t MinLength() const { return Int32(232); }
  std::int32_t MaxLength() const { return Int32(236); }
};

// Positions of the single-byte and 32-bit fields.
namespace uf {
inline constexpr std::size_t kReserved20 = 20, kEnabled = 21, kStartOffset = 102,
                             kLengthByOffset = 106, kLengthModeFirst = 107, kLengthOffset = 108,
                             kLengthSize = 112, kLowByteFirst = 113, kExtraBytes = 147,
                             kVerify1Offset = 151, kVerify2Offset = 188, kByteCheckOffset = 229,
                             kByteCheckHigh = 230, kByteCheckLow = 231, kMinLength = 232,
                             kMaxLength = 236;
}  // namespace uf

// Reads up to 240 bytes; a shorter file is completed with zeros. The magic is not tested.
// Throws std::runtime_error naming the file when it cannot be opened.
TUserFormat ReadUserFormatFile(const std::string& path);

// Why the name cannot be a file name (empty, "/", a zero byte, "." or ".."), or empty.
// name is Windows-1252 text; the file name is its UTF-8 form.
std::string FormatNameProblem(std::string_view name);
// Writes folder + name + ".kvf" (folder ends in "/"), replacing an existing file. Throws
// std::runtime_error naming the file when the name is refused or the file cannot be written.
// Returns the path written.
std::string WriteUserFormatFile(const std::string& folder, std::string_view name,
                                const TUserFormat& format);

// Every ".kvf" file of the folder tree (name compared without regard to case), the folder's
// own files before its sub-folders.
std::vector<std::string> EnumerateUserFormatFiles(const std::string& folder);

}  // namespace korvane
