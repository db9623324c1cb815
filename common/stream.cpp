/*
 * Implements the byte streams declared in stream.h on top of POSIX descriptors, std::string and
 * malloc'd blocks. TStream supplies the shared logic: the 32/64-bit forwarding pairs, size probing
 * by seeking, and block copying, which reaches each concrete stream only through its virtual Read,
 * Write and Seek. Each stream keeps its own position; TFileStream and THandleStream leave it to
 * the kernel. The memory streams share memory_, size_ and position_, and TMemoryStream adds an
 * owned, zero-filled block that grows in 8192-byte steps.
 */
#include "common/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace korvane {
namespace {

// True when v lies within the signed 32-bit range, so narrowing it keeps its value.
bool FitsIn32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

void TStream::SetSize(std::int32_t newSize) {
  SetSize64(newSize);
}

void TStream::SetSize64(std::int64_t newSize) {
  // A size outside the 32-bit range is ignored rather than truncated.
  if (FitsIn32(newSize)) SetSize(static_cast<std::int32_t>(newSize));
}

std::int32_t TStream::Seek(std::int32_t offset, std::uint16_t origin) {
  return static_cast<std::int32_t>(Seek64(offset, origin));
}

std::int64_t TStream::Seek64(std::int64_t offset, std::uint16_t origin) {
  // Out-of-range offsets return 0 without calling Seek, so the position stays put.
  if (!FitsIn32(offset)) return 0;
  return Seek(static_cast<std::int32_t>(offset), origin);
}

std::int32_t TStream::GetSize() {
  // Probes the size by seeking to the end and then restores the saved position, so callers see no
  // movement.
  const std::int32_t position = Seek(0, kFromCurrent);
  const std::int32_t size = Seek(0, kFromEnd);
  Seek(position, kFromBeginning);
  return size;
}

void TStream::ReadExactly(void* buffer, std::int32_t count) {
  if (count != 0) Read(buffer, count);
}

void TStream::WriteExactly(const void* buffer, std::int32_t count) {
  if (count != 0) Write(buffer, count);
}

std::int64_t TStream::CopyFromStream(TStream& source, std::int64_t count) {
  if (count == 0) {
    // With count 0 the source is rewound first; GetSize then leaves it at 0, so the whole source
    // is copied from its start.
    source.SetPosition(0);
    count = source.GetSize();
  }
  const std::int64_t result = count;
  // A negative count, such as a 2 GiB source seen through 32 bits, returns early without
  // allocating.
  if (count <= 0) return result;
  // The buffer is never larger than one block, so a small copy allocates only count bytes.
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::int64_t>(count, kCopyBlockSize)));
  while (count > 0) {
    // For count 100000 the loop copies 61440 bytes and then 38560.
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, kCopyBlockSize));
    // Bytes that a short read cannot deliver are written as zeros, never as an earlier block.
    std::fill_n(buffer.begin(), n, 0);
    source.ReadExactly(buffer.data(), n);
    WriteExactly(buffer.data(), n);
    count -= n;
  }
  return result;
}

// --- THandleStream ---

void THandleStream::SetSize(std::int32_t newSize) {
  // Only moves the descriptor's offset; the file itself is never truncated or extended here.
  Seek(newSize, kFromBeginning);
}

std::int32_t THandleStream::Read(void* buffer, std::int32_t count) {
  if (handle_ < 0 || count <= 0) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int32_t done = 0;
  while (done < count) {
    // Loops until count bytes arrive, because read may return fewer; EINTR retries, and end of
    // file or an error stops with the bytes gathered so far.
    const ssize_t n = ::read(handle_, out + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

std::int32_t THandleStream::Write(const void* buffer, std::int32_t count) {
  if (handle_ < 0 || count <= 0) return 0;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::int32_t done = 0;
  while (done < count) {
    // Same loop as Read: partial writes continue from where they stopped, and the return value is
    // the number of bytes actually written.
    const ssize_t n = ::write(handle_, in + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

std::int32_t THandleStream::Seek(std::int32_t offset, std::uint16_t origin) {
  if (handle_ < 0) return -1;
  // whence is computed before origin is checked, but an origin above kFromEnd returns -1 before it
  // is used.
  const int whence = origin == kFromBeginning ? SEEK_SET
                     : origin == kFromCurrent ? SEEK_CUR
                                              : SEEK_END;
  if (origin > kFromEnd) return -1;
  const off_t at = ::lseek(handle_, offset, whence);
  return at < 0 ? -1 : static_cast<std::int32_t>(at);
}

// --- TFileStream ---

TFileStream::TFileStream(const std::string& name, std::uint16_t mode) : THandleStream(-1) {
  // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
  int flags = O_CLOEXEC;
  if (mode == kCreate) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    const int access = mode & 3;
    // For mode 0x22, access is 2 (read and write) and sharing is 2; both are accepted.
    const int sharing = (mode >> 4) & 0x0F;
    // Sharing is not enforced on this platform; values that no sharing mode has still fail.
    if (access == 3 || sharing > 4) {
      openError_ = EINVAL;
      return;
    }
    flags |= access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  }
  // The 0666 permissions apply only when the file is created, reduced by the process umask.
  handle_ = ::open(name.c_str(), flags, 0666);
  if (handle_ < 0) openError_ = errno;
}

TFileStream::~TFileStream() {
  if (handle_ >= 0) ::close(handle_);
}

// --- TStringStream ---

void TStringStream::SetSize(std::int32_t newSize) {
  data_.resize(static_cast<std::size_t>(std::max<std::int32_t>(newSize, 0)));
  // A position past the new end moves to the end: with 10 bytes, position 8 and SetSize(5), the
  // position becomes 5.
  if (position_ > newSize) position_ = static_cast<std::int32_t>(data_.size());
}

std::int32_t TStringStream::Read(void* buffer, std::int32_t count) {
  const std::int64_t n =
      std::min<std::int64_t>(count, static_cast<std::int64_t>(data_.size()) - position_);
  if (n <= 0) return 0;
  std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += static_cast<std::int32_t>(n);
  return static_cast<std::int32_t>(n);
}

std::int32_t TStringStream::Write(const void* buffer, std::int32_t count) {
  // A negative count, or a data length past 32 bits, would corrupt the text; nothing is written.
  if (count < 0 ||
      static_cast<std::int64_t>(position_) + count > std::numeric_limits<std::int32_t>::max())
    return 0;
  // Resizing to position + count truncates: "abcdef" with position 2, after writing "X", becomes
  // "abX".
  data_.resize(static_cast<std::size_t>(position_ + count));
  if (count > 0) std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

std::int32_t TStringStream::Seek(std::int32_t offset, std::uint16_t origin) {
  const auto length = static_cast<std::int64_t>(data_.size());
  std::int64_t at = position_;
  switch (origin) {
    case kFromBeginning:
      at = offset;
      break;
    case kFromCurrent:
      at = at + offset;
      break;
    case kFromEnd:
      // From the end the offset is subtracted: length 10 and offset 3 give 7, while offset -3
      // gives 13, which is clamped to 10.
      at = length - offset;
      break;
    default:
      // An unknown origin leaves the position unchanged.
      break;
  }
  position_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(at, 0, length));
  return position_;
}

// --- TCustomMemoryStream ---

std::int32_t TCustomMemoryStream::Read(void* buffer, std::int32_t count) {
  // Seek can leave position_ negative, so negative positions are refused here before any pointer
  // arithmetic.
  if (position_ < 0 || count < 0) return 0;
  std::int64_t n = static_cast<std::int64_t>(size_) - position_;
  if (n <= 0) return 0;
  n = std::min<std::int64_t>(n, count);
  if (n > 0) std::memcpy(buffer, memory_ + position_, static_cast<std::size_t>(n));
  position_ += static_cast<std::int32_t>(n);
  return static_cast<std::int32_t>(n);
}

std::int32_t TCustomMemoryStream::Write(const void*, std::int32_t) {
  return 0;
}

std::int32_t TCustomMemoryStream::Seek(std::int32_t offset, std::uint16_t origin) {
  // Computed in 64 bits and taken back as 32, so an extreme offset wraps instead of overflowing.
  std::int64_t at = position_;
  switch (origin) {
    case kFromBeginning:
      at = offset;
      break;
    case kFromCurrent:
      at += offset;
      break;
    case kFromEnd:
      at = static_cast<std::int64_t>(size_) + offset;
      break;
    default:
      break;
  }
  // The position may lie past size_; Read then returns 0 until a seek brings it back.
  position_ = static_cast<std::int32_t>(at);
  return position_;
}

bool TCustomMemoryStream::SaveToFile(const std::string& name) {
  TFileStream file(name, TFileStream::kCreate);
  if (file.Handle() < 0) return false;
  // An empty block still creates or truncates the file and counts as success.
  if (size_ == 0) return true;
  // A single Write call; a short write makes the result false.
  return file.Write(memory_, size_) == size_;
}

// --- TMemoryStream ---

TMemoryStream::~TMemoryStream() {
  Clear();
}

void TMemoryStream::Clear() {
  // SetCapacity(0) frees the block and sets memory_ to null.
  SetCapacity(0);
  size_ = 0;
  position_ = 0;
}

void* TMemoryStream::Reallocate(std::int32_t& newCapacity) {
  if (newCapacity > 0 && newCapacity != size_) {
    // Rounds up to a multiple of kMemoryDelta: a request of 10000 becomes 16384.
    const std::int64_t rounded = (static_cast<std::int64_t>(newCapacity) + kMemoryDelta - 1) &
                                 ~static_cast<std::int64_t>(kMemoryDelta - 1);
    if (rounded > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
    newCapacity = static_cast<std::int32_t>(rounded);
  }
  // An unchanged capacity keeps the block, so repeated SetSize calls with the same size do not
  // reallocate.
  if (newCapacity == capacity_) return memory_;
  if (newCapacity <= 0) {
    std::free(memory_);
    return nullptr;
  }
  void* block = std::realloc(memory_, static_cast<std::size_t>(newCapacity));
  if (block == nullptr) throw std::bad_alloc();
  // Only the newly gained bytes are zeroed; realloc keeps the existing contents.
  if (newCapacity > capacity_)
    std::memset(static_cast<std::uint8_t*>(block) + capacity_, 0,
                static_cast<std::size_t>(newCapacity - capacity_));
  return block;
}

void TMemoryStream::SetCapacity(std::int32_t newCapacity) {
  if (newCapacity < 0) newCapacity = 0;
  memory_ = static_cast<std::uint8_t*>(Reallocate(newCapacity));
  capacity_ = newCapacity;
}

void TMemoryStream::SetSize(std::int32_t newSize) {
  if (newSize < 0) return;
  const std::int32_t oldPosition = position_;
  SetCapacity(newSize);
  // A block that shrank and grows again must not show what it held before.
  if (newSize > size_) std::memset(memory_ + size_, 0, static_cast<std::size_t>(newSize - size_));
  size_ = newSize;
  // Seek from the end with offset 0 places the position at the new size.
  if (oldPosition > newSize) Seek(0, kFromEnd);
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
  if (position_ < 0 || count < 0) return 0;
  const std::int64_t end = static_cast<std::int64_t>(position_) + count;
  // A write that ends at 0 or beyond the 32-bit range is refused and returns 0.
  if (end <= 0 || end > std::numeric_limits<std::int32_t>::max()) return 0;
  if (end > size_) {
    // SetCapacity rounds the request up, so writing 5 bytes at position 20 of an empty stream
    // gives capacity 8192.
    if (end > capacity_) SetCapacity(static_cast<std::int32_t>(end));
    // The gap between the old end and the position reads as zeros.
    if (position_ > size_)
      std::memset(memory_ + size_, 0, static_cast<std::size_t>(position_ - size_));
    size_ = static_cast<std::int32_t>(end);
  }
  std::memcpy(memory_ + position_, buffer, static_cast<std::size_t>(count));
  position_ = static_cast<std::int32_t>(end);
  return count;
}

}  // namespace korvane
