// A minimal family of byte streams: abstract stream, handle (file descriptor) stream, file
// stream, string stream and memory streams. None of them throws for a failed open, read,
// write or seek: failures show only as counts of 0 or a position of -1. Positions and sizes
// are signed 32-bit, as the files these streams serve are.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

enum : std::uint16_t { kFromBeginning = 0, kFromCurrent = 1, kFromEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;

  // The 32-bit and 64-bit forms forward to each other: a stream overrides one of each pair.
  virtual void SetSize(std::int32_t newSize);
  virtual void SetSize64(std::int64_t newSize);
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Seek(std::int32_t offset, std::uint16_t origin);
  // An offset that a signed 32-bit value cannot hold returns 0 without moving.
  virtual std::int64_t Seek64(std::int64_t offset, std::uint16_t origin);

  std::int32_t GetPosition() { return Seek(0, kFromCurrent); }
  void SetPosition(std::int32_t position) { Seek(position, kFromBeginning); }
  // Leaves the position where it was.
  std::int32_t GetSize();
  // One read or write of count bytes (none for 0). A short transfer is not an error here:
  // callers that care compare sizes themselves.
  void ReadExactly(void* buffer, std::int32_t count);
  void WriteExactly(const void* buffer, std::int32_t count);
  // Copies count bytes from the source's position in blocks of 61440 bytes; count 0 copies the
  // whole source from its start. Returns the count that was to be copied. A negative count
  // (a source of 2 GiB or more seen through 32 bits) copies nothing.
  std::int64_t CopyFromStream(TStream& source, std::int64_t count);

  static constexpr std::int32_t kCopyBlockSize = 61440;
};

// A stream over an open file descriptor; -1 means that no file is open.
class THandleStream : public TStream {
 public:
  explicit THandleStream(int handle) : handle_(handle) {}
  int Handle() const { return handle_; }

  void SetSize(std::int32_t newSize) override;  // moves the position only
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int32_t Seek(std::int32_t offset, std::uint16_t origin) override;

 protected:
  int handle_;
};

class TFileStream : public THandleStream {
 public:
  // Creates or truncates the file, read and write access.
  static constexpr std::uint16_t kCreate = 0xFFFF;
  // Access in the low two bits (0 read, 1 write, 2 both; 3 fails), sharing in bits 4-7
  // (0 to 4; larger values fail). A failed open leaves Handle() at -1 and OpenError() at
  // its errno.
  TFileStream(const std::string& name, std::uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int OpenError() const { return openError_; }

 private:
  int openError_ = 0;
};

class TStringStream : public TStream {
 public:
  explicit TStringStream(std::string text = {}) : data_(std::move(text)) {}
  const std::string& DataString() const { return data_; }

  void SetSize(std::int32_t newSize) override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  // Cuts the data to exactly position + count bytes: what stood after that point is dropped.
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // From the end the offset is subtracted; the result is clamped to 0..length.
  std::int32_t Seek(std::int32_t offset, std::uint16_t origin) override;

 private:
  std::string data_;
  std::int32_t position_ = 0;
};

// A stream over a block that it does not free.
class TCustomMemoryStream : public TStream {
 public:
  void SetPointer(void* memory, std::int32_t size) {
    memory_ = static_cast<std::uint8_t*>(memory);
    size_ = size;
  }
  void* Memory() const { return memory_; }

  std::int32_t Read(void* buffer, std::int32_t count) override;
  // The block has a fixed size: nothing is written.
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // From the end the offset is added; no clamping.
  std::int32_t Seek(std::int32_t offset, std::uint16_t origin) override;
  // Creates (or truncates) the file and writes the whole block; false when the file cannot be
  // created or written.
  bool SaveToFile(const std::string& name);

 protected:
  std::uint8_t* memory_ = nullptr;
  std::int32_t size_ = 0;
  std::int32_t position_ = 0;
};

// A memory stream that owns and grows its block in steps of 8192 bytes. Bytes between the old
// end and a write beyond it read as zero.
class TMemoryStream : public TCustomMemoryStream {
 public:
  static constexpr std::int32_t kMemoryDelta = 8192;

  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  std::int32_t Capacity() const { return capacity_; }
  void Clear();

  void SetSize(std::int32_t newSize) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;

 protected:
  // Requested capacity in, block out: rounded up to 8192 unless it equals the current size;
  // 0 frees the block. Throws std::bad_alloc when memory runs out.
  virtual void* Reallocate(std::int32_t& newCapacity);

 private:
  void SetCapacity(std::int32_t newCapacity);
  std::int32_t capacity_ = 0;
};

}  // namespace korvane
