// Helpers of the recogniser tests: a tiny byte builder and a one-format scan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan.h"
#include "recognisers/recognisers.h"

namespace korvane::testing {

// Appends bytes in call order and returns itself, so a layout reads as one chained expression; it
// converts implicitly to a byte vector.
class ByteBuilder {
 public:
  ByteBuilder& u8(std::uint32_t v) { return put(v, 1, false); }
  ByteBuilder& le16(std::uint32_t v) { return put(v, 2, false); }
  ByteBuilder& le32(std::uint32_t v) { return put(v, 4, false); }
  ByteBuilder& be16(std::uint32_t v) { return put(v, 2, true); }
  ByteBuilder& be32(std::uint32_t v) { return put(v, 4, true); }
  // Copies the characters only, with no terminating zero.
  ByteBuilder& text(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  ByteBuilder& fill(std::size_t n, std::uint8_t v = 0) {
    bytes_.insert(bytes_.end(), n, v);
    return *this;
  }
  ByteBuilder& append(const std::vector<std::uint8_t>& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // Pads with zeros up to an absolute length.
  ByteBuilder& padTo(std::size_t n) {
    if (bytes_.size() < n) bytes_.resize(n, 0);
    return *this;
  }
  // Overwrites bytes at an absolute position (growing the data when needed).
  ByteBuilder& at(std::size_t pos, const std::vector<std::uint8_t>& b) {
    if (bytes_.size() < pos + b.size()) bytes_.resize(pos + b.size(), 0);
    std::copy(b.begin(), b.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos));
    return *this;
  }
  std::size_t size() const { return bytes_.size(); }
  std::vector<std::uint8_t> bytes() const { return bytes_; }
  // Lets a builder stand wherever a byte vector is expected, as in Concat lists and return
  // statements.
  operator std::vector<std::uint8_t>() const { return bytes_; }

 private:
  // Emits the low n bytes of v, most significant first when bigEndian; higher bits are dropped, so
  // be16(16) writes 00 10 and le16(0xAF12) writes 12 AF.
  ByteBuilder& put(std::uint32_t v, int n, bool bigEndian) {
    for (int i = 0; i < n; ++i) {
      const int shift = bigEndian ? 8 * (n - 1 - i) : 8 * i;
      bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    return *this;
  }
  std::vector<std::uint8_t> bytes_;
};

// Filler of n identical bytes, 0xEE by default, placed around the data under test.
inline std::vector<std::uint8_t> Junk(std::size_t n, std::uint8_t v = 0xEE) {
  return std::vector<std::uint8_t>(n, v);
}

inline std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Finds are the engine's rows; rejections are its false detections.
struct ScanResult {
  std::vector<Find> finds;
  std::vector<Find> rejections;
};

// Scans data with the built-in recognisers of the given formats, rejections enumerated.
inline ScanResult ScanFormats(const std::vector<int>& formats, std::vector<std::uint8_t> data,
                              std::string bufferSize = "102400", std::int32_t startOffset = 0) {
  ScanHost host;
  ScanOptions options;
  // Every format is cleared first so that only the listed recognisers run.
  options.ticked.fill(false);
  for (int f : formats) options.ticked[static_cast<std::size_t>(f)] = true;
  options.enumerateFalseDetections = true;
  // The buffer size is passed on as text; finds without a determinable end take this size, as the
  // PNG tests expect.
  options.bufferSize = std::move(bufferSize);
  options.startOffset = startOffset;
  ScanEngine engine(host, options, BuiltInRecognisers());
  engine.SetBuffer(ScanBuffer::FromBytes(std::move(data)));
  engine.RunScan();
  return {engine.rows(), engine.falseDetections()};
}

inline ScanResult ScanFormat(int format, std::vector<std::uint8_t> data,
                             std::string bufferSize = "102400") {
  // Single-format form, always scanning from offset 0.
  return ScanFormats({format}, std::move(data), std::move(bufferSize));
}

}  // namespace korvane::testing
