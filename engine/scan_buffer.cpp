/*
 * Keeps a shared byte store alive together with a view of its bytes and a read cursor over them.
 * Seeks clamp to the data, plain reads copy what remains, and exact reads return views into the
 * store or throw.
 */
#include "engine/scan_buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/errors.h"

namespace korvane {

ScanBuffer::ScanBuffer(std::shared_ptr<const ByteStore> store) : store_(std::move(store)) {
  // A null store leaves an empty view, so size is 0.
  if (store_) data_ = store_->data();
}

ScanBuffer ScanBuffer::FromBytes(std::vector<std::uint8_t> bytes) {
  return ScanBuffer(std::make_shared<VectorStore>(std::move(bytes)));
}

void ScanBuffer::Seek(std::int64_t offset, Origin origin) {
  const std::int64_t delta = Low32(offset);
  std::int64_t target = delta;
  if (origin == Origin::Current) target = cursor_ + delta;
  // From the end the offset counts backwards: Seek(10, End) on 100 bytes gives 90; Seek(-5,
  // Current) at 3 clamps to 0.
  if (origin == Origin::End) target = size() - delta;
  cursor_ = std::clamp<std::int64_t>(target, 0, size());
}

std::int64_t ScanBuffer::ReadPlain(std::uint8_t* out, std::int64_t n) {
  const std::int64_t count = std::clamp<std::int64_t>(n, 0, remaining());
  if (count > 0) std::memcpy(out, data_.data() + cursor_, static_cast<std::size_t>(count));
  cursor_ += count;
  return count;
}

Bytes ScanBuffer::ReadExact(std::int64_t n) {
  // Zero or negative n returns nothing and leaves the cursor.
  if (n <= 0) return {};
  if (n > remaining()) throw StreamReadError();
  Bytes out = data_.subspan(static_cast<std::size_t>(cursor_), static_cast<std::size_t>(n));
  cursor_ += n;
  return out;
}

}  // namespace korvane
