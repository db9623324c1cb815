// Helpers of the user format tests: a user format built field by field, a scan that runs only
// the user formats, and a canonical WAV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scan.h"
#include "userformats/manager.h"
#include "userformats/recogniser.h"

namespace korvane::testing {

struct FormatFields {
  std::string name = "T";
  std::string signature = "4142";  // "AB"
  std::int32_t startOffset = 0;
  std::uint8_t lengthByOffset = 2;  // neither mode: the length stays 10
  std::int32_t lengthOffset = 0;
  std::uint8_t lengthSize = 4;
  std::uint8_t lowByteFirst = 1;
  std::string endSignature;
  std::int32_t extraBytes = 0;
  std::int32_t verify1Offset = 0;
  std::string verify1;
  std::int32_t verify2Offset = 0;
  std::string verify2;
  std::uint8_t byteCheckOffset = 0, byteCheckHigh = 0, byteCheckLow = 0;
  std::int32_t minLength = 0, maxLength = 0;
  std::string type = "Test Type";
  std::string extension = ".tst";
};

inline TUserFormat MakeFormat(const FormatFields& s) {
  TUserFormat f;
  std::copy(kUserFormatMagic.begin(), kUserFormatMagic.end(), f.bytes.begin());
  f.SetByte(uf::kReserved20, 1);
  f.SetByte(uf::kEnabled, 1);
  f.SetText(TUserFormat::kFormatName, s.name);
  f.SetText(TUserFormat::kSignatureHex, s.signature);
  f.SetText(TUserFormat::kTypeName, s.type);
  f.SetText(TUserFormat::kExtension, s.extension);
  f.SetInt32(uf::kStartOffset, s.startOffset);
  f.SetByte(uf::kLengthByOffset, s.lengthByOffset);
  f.SetInt32(uf::kLengthOffset, s.lengthOffset);
  f.SetByte(uf::kLengthSize, s.lengthSize);
  f.SetByte(uf::kLowByteFirst, s.lowByteFirst);
  f.SetText(TUserFormat::kEndSignatureHex, s.endSignature);
  f.SetInt32(uf::kExtraBytes, s.extraBytes);
  f.SetInt32(uf::kVerify1Offset, s.verify1Offset);
  f.SetText(TUserFormat::kVerify1Hex, s.verify1);
  f.SetInt32(uf::kVerify2Offset, s.verify2Offset);
  f.SetText(TUserFormat::kVerify2Hex, s.verify2);
  f.SetByte(uf::kByteCheckOffset, s.byteCheckOffset);
  f.SetByte(uf::kByteCheckHigh, s.byteCheckHigh);
  f.SetByte(uf::kByteCheckLow, s.byteCheckLow);
  f.SetInt32(uf::kMinLength, s.minLength);
  f.SetInt32(uf::kMaxLength, s.maxLength);
  return f;
}

struct UserScanResult {
  std::vector<Find> finds;
  std::vector<Find> rejections;
};

// Runs a whole scan with every built-in format unticked, so only the user formats find.
inline UserScanResult ScanUser(const UserFormatManager& manager, std::vector<std::uint8_t> data) {
  static const RecogniserTable kNone{};
  ScanHost host;
  ScanOptions options;
  options.ticked.fill(false);
  options.enumerateFalseDetections = true;
  ScanEngine engine(host, options, kNone);
  UserFormatStage stage(manager);
  engine.SetExtraStage(&stage);
  engine.SetBuffer(ScanBuffer::FromBytes(std::move(data)));
  engine.RunScan();
  return {engine.rows(), engine.falseDetections()};
}

inline UserScanResult ScanUser(const std::vector<TUserFormat>& formats,
                               std::vector<std::uint8_t> data) {
  UserFormatManager manager("/nonexistent/Formats.ini");
  for (const TUserFormat& f : formats) manager.AddFormat(f);
  return ScanUser(manager, std::move(data));
}

// A canonical PCM WAV file of the given total size: RIFF size = total - 8, "WAVEfmt " at 8,
// format chunk size 16 at 16, "data" at 36.
inline std::vector<std::uint8_t> CanonicalWav(std::uint32_t total) {
  std::vector<std::uint8_t> b;
  auto text = [&](const char* s) { while (*s) b.push_back(static_cast<std::uint8_t>(*s++)); };
  auto le = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  text("RIFF");
  le(total - 8, 4);
  text("WAVEfmt ");
  le(16, 4);
  le(1, 2);      // PCM
  le(1, 2);      // mono
  le(8000, 4);   // samples per second
  le(8000, 4);   // bytes per second
  le(1, 2);      // block align
  le(8, 2);      // bits per sample
  text("data");
  le(total - 44, 4);
  for (std::uint32_t i = 44; i < total; ++i) b.push_back(static_cast<std::uint8_t>(128 + (i % 7)));
  return b;
}

inline std::vector<std::uint8_t> Filler(std::size_t n) { return std::vector<std::uint8_t>(n, 0xEE); }

}  // namespace korvane::testing
