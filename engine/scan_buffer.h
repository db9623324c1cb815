// The scan buffer: the whole loaded data as one byte string with a read cursor.
// Seeks clamp to the data; plain reads return what is there; exact reads fail past the end.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace korvane {

using Bytes = std::span<const std::uint8_t>;

// Largest amount of data one scan buffer holds: offsets into it are signed 32-bit.
inline constexpr std::int64_t kMaxBufferSize = 0x7FFFFFFF;

// Where the bytes of a buffer live. Owned copies and read-only mappings both fit behind it,
// and a running scan keeps the store alive even when a new load replaces the buffer.
class ByteStore {
 public:
  virtual ~ByteStore() = default;
  virtual Bytes data() const = 0;
};

class VectorStore final : public ByteStore {
 public:
  explicit VectorStore(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  Bytes data() const override { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Takes the low 32 bits of a 64-bit position as a signed number, as every seek and search does.
constexpr std::int32_t Low32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

class ScanBuffer {
 public:
  enum class Origin { Begin, Current, End };

  ScanBuffer() = default;
  explicit ScanBuffer(std::shared_ptr<const ByteStore> store);
  static ScanBuffer FromBytes(std::vector<std::uint8_t> bytes);

  Bytes data() const { return data_; }
  std::int64_t size() const { return static_cast<std::int64_t>(data_.size()); }
  bool empty() const { return data_.empty(); }
  const std::shared_ptr<const ByteStore>& store() const { return store_; }

  std::int64_t position() const { return cursor_; }
  std::int64_t remaining() const { return size() - cursor_; }

  // Moves the cursor; the offset's low 32 bits are used, and the result is clamped to 0 .. size.
  void Seek(std::int64_t offset, Origin origin = Origin::Begin);
  // Copies up to n bytes into out (returns the count); never fails.
  std::int64_t ReadPlain(std::uint8_t* out, std::int64_t n);
  // Returns the next n bytes in place and advances; throws StreamReadError when fewer remain.
  Bytes ReadExact(std::int64_t n);

 private:
  std::shared_ptr<const ByteStore> store_;
  Bytes data_;
  std::int64_t cursor_ = 0;
};

}  // namespace korvane
