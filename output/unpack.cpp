/*
 * Unpacks data in two packed formats and writes the result through an OutputFolder. The zlib path
 * reads the stream length and unpacked size from a 16-byte trailer and inflates into output that
 * grows in steps. The aPLib path checks an AP32 header and the CRC-32 of the packed bytes, decodes
 * the bit stream with AplibReader into a buffer sized from the header, then checks the CRC of the
 * result. UnpackAndIdentify writes the result, identifies its type and renames it with the found
 * extension when that name is free. RunUnpackTool first requires the source itself to identify as
 * the chosen packed type.
 */
#include "output/unpack.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "engine/bytes.h"

namespace korvane {
namespace {

// The trailer is the file's last 16 bytes; U is read at end-12 and Z at end-8 with LE32, and the
// other eight bytes are not read.
constexpr std::size_t kTrailerSize = 16;
// Header fields read below: the AP32 tag at 0, header size at 4, packed size at 8, packed CRC at
// 12, original size at 16 and original CRC at 20.
constexpr std::size_t kAplibHeaderSize = 24;
// Output grows in steps so that a trailer claiming gigabytes costs memory only for bytes the
// stream really yields.
constexpr std::size_t kInflateStep = std::size_t{1} << 16;

// zlib's crc32 takes a uInt length, so longer input is fed in parts of at most 2^30 bytes. The
// running value chains across the parts, giving the same CRC as a single call.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (n > 0) {
    const auto part = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
    crc = crc32(crc, p, part);
    p += part;
    n -= part;
  }
  return static_cast<std::uint32_t>(crc);
}

// The aPLib bit reader: tag bits most significant first, a new tag byte fetched only when a
// bit is needed, whole bytes taken from the input at the moment they are needed.
class AplibReader {
 public:
  AplibReader(const std::uint8_t* p, std::size_t n) : p_(p), end_(p + n) {}

  bool Byte(std::uint32_t& v) {
    if (p_ == end_) return false;
    v = *p_++;
    return true;
  }
  // Bits come from the top of tag_. After eight bits the next tag byte is read, which may come
  // after bytes that Byte has already taken.
  bool Bit(std::uint32_t& bit) {
    if (bitsLeft_ == 0) {
      if (!Byte(tag_)) return false;
      bitsLeft_ = 8;
    }
    bit = (tag_ >> 7) & 1;
    tag_ = (tag_ << 1) & 0xFF;
    --bitsLeft_;
    return true;
  }
  // Pairs of a data bit and a continuation bit; the value is at least 2.
  bool Gamma(std::uint32_t& v) {
    v = 1;
    std::uint32_t bit = 0;
    do {
      if (v & 0x80000000u) return false;  // one more doubling would overflow 32 bits
      if (!Bit(bit)) return false;
      // Each data bit doubles v and adds itself. For example, data 0 with continue 1, then data 1
      // with stop 0, gives 1 → 2 → 5.
      v = 2 * v + bit;
      if (!Bit(bit)) return false;
    } while (bit != 0);
    return true;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  // Only the low 8 bits of tag_ are kept, because each shift masks with 0xFF.
  std::uint32_t tag_ = 0;
  int bitsLeft_ = 0;
};

// Header and packed-CRC checks, shared by AplibSafeDepack and the allocation guard.
bool AplibHeaderHolds(const std::uint8_t* data, std::size_t length) {
  if (data == nullptr || length < kAplibHeaderSize) return false;
  const Bytes b(data, length);
  if (!BytesAre(b, 0, "AP32")) return false;
  const std::uint32_t h = LE32(b, 4);
  const std::uint32_t p = LE32(b, 8);
  // Each test runs only after the one before it holds, so length - h cannot wrap.
  if (h < kAplibHeaderSize || length < h || length - h < p) return false;
  return Crc32(data + h, p) == LE32(b, 12);
}

}  // namespace

std::vector<std::uint8_t> ZlibUnpackBytes(Bytes file, const std::string& what) {
  if (file.size() < kTrailerSize) throw UnpackError(what + ": too short for the zlib size trailer");
  const std::size_t end = file.size();
  const std::uint32_t u = LE32(file, end - 12);
  const std::uint32_t z = LE32(file, end - 8);
  // The stream ends right before the trailer and starts at end - 16 - Z, so any bytes in front of
  // it are skipped.
  if (z > end - kTrailerSize)
    throw UnpackError(what + ": the zlib trailer names a stream of " + std::to_string(z) +
                      " bytes, more than the file holds");
  // U is checked before any allocation; the output still grows only as far as the stream really
  // yields.
  if (u > kMaxBufferSize)
    throw UnpackError(what + ": the unpacked size " + std::to_string(u) + " is too large");

  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw UnpackError(what + ": zlib could not start");
  // inflateEnd runs on every exit, including the throws below.
  struct End {
    z_stream* zs;
    ~End() { inflateEnd(zs); }
  } ender{&zs};
  // zlib's next_in is non-const, but inflate only reads through it.
  zs.next_in = const_cast<Bytef*>(file.data() + (end - kTrailerSize - z));
  zs.avail_in = z;

  std::vector<std::uint8_t> out;
  std::size_t produced = 0;
  while (produced < u) {
    // room doubles with what has been produced, starting at 64 KiB and capped at U. For U = 300000
    // the sizes go 65536, 131072, 262144, then 300000.
    const std::size_t room = std::min<std::size_t>(u, std::max(kInflateStep, 2 * produced));
    out.resize(room);
    zs.next_out = out.data() + produced;
    zs.avail_out = static_cast<uInt>(room - produced);
    const int ret = inflate(&zs, Z_NO_FLUSH);
    produced = room - zs.avail_out;
    if (ret == Z_STREAM_END) break;
    if (ret == Z_OK) continue;
    // Z_BUF_ERROR with output room left means the input ran out before the stream ended. With no
    // room left, the loop goes on and grows out.
    if (ret == Z_BUF_ERROR && zs.avail_out > 0)
      throw UnpackError(what + ": the zlib stream ends early");
    if (ret != Z_BUF_ERROR)
      throw UnpackError(what + ": the zlib stream is damaged" +
                        (zs.msg ? std::string(" (") + zs.msg + ")" : std::string()));
  }
  // With U = 0 the loop never runs and the stream is not inflated. A stream that would yield more
  // than U stops once U bytes are out.
  if (produced < u)
    throw UnpackError(what + ": the zlib stream yields " + std::to_string(produced) +
                      " bytes, not " + std::to_string(u));
  // Trims the spare room left by the last step.
  out.resize(u);
  return out;
}

// Reads only the original-size field, with no CRC checks; kAplibError means the tag or the header
// size is wrong.
std::int64_t AplibOriginalSize(Bytes data) {
  if (data.size() < kAplibHeaderSize || !BytesAre(data, 0, "AP32")) return kAplibError;
  if (LE32(data, 4) < kAplibHeaderSize) return kAplibError;
  return LE32(data, 16);
}

// Returns the count of bytes written, or kAplibError when the input runs out, a copy reaches
// before the start, or the output would pass capacity. The first byte is always a literal.
std::int64_t AplibDepack(const std::uint8_t* packed, std::size_t size, std::uint8_t* out,
                         std::size_t capacity) {
  if (packed == nullptr || out == nullptr) return kAplibError;
  AplibReader in(packed, size);
  std::size_t pos = 0;
  std::uint32_t v = 0;
  if (capacity == 0 || !in.Byte(v)) return kAplibError;
  out[pos++] = static_cast<std::uint8_t>(v);

  // lastWasMatch changes how the gamma after bits 1,0 is read, and r0 holds the last offset for
  // the repeat form.
  bool lastWasMatch = false;
  bool haveOffset = false;
  std::uint64_t r0 = 0;
  // Byte-by-byte so that a copy may overlap the bytes it produces.
  auto copy = [&](std::uint64_t offset, std::uint64_t length) {
    // The offset must point into bytes already written, and the length must fit the room left; pos
    // never exceeds capacity, so capacity - pos does not wrap.
    if (offset == 0 || offset > pos || length > capacity - pos) return false;
    for (std::uint64_t i = 0; i < length; ++i, ++pos) out[pos] = out[pos - offset];
    return true;
  };

  for (;;) {
    std::uint32_t bit = 0;
    if (!in.Bit(bit)) return kAplibError;
    if (bit == 0) {  // literal
      if (!in.Byte(v) || pos >= capacity) return kAplibError;
      out[pos++] = static_cast<std::uint8_t>(v);
      lastWasMatch = false;
      continue;
    }
    if (!in.Bit(bit)) return kAplibError;
    if (bit == 0) {  // normal match, or a repeat of the last offset
      std::uint32_t g = 0;
      std::uint32_t length = 0;
      if (!in.Gamma(g)) return kAplibError;
      // Gamma 2 right after a literal repeats r0 with a newly read length; it fails if no offset
      // has been set yet.
      if (!lastWasMatch && g == 2) {
        if (!haveOffset || !in.Gamma(length) || !copy(r0, length)) return kAplibError;
      } else {
        // After a match the high part is one less than otherwise. For example, g = 5 after a
        // literal gives h = 2, and with v = 0x10 the offset is 0x210 = 528.
        const std::uint32_t h = lastWasMatch ? g - 2 : g - 3;
        if (h >= (1u << 24) || !in.Byte(v)) return kAplibError;
        const std::uint64_t offset = (std::uint64_t{h} << 8) + v;
        if (!in.Gamma(length)) return kAplibError;
        // Far offsets lengthen the stored length: 1 is added from 1280, another 1 from 32000, and
        // 2 is added below 128.
        std::uint64_t total = length;
        if (offset >= 32000) ++total;
        if (offset >= 1280) ++total;
        if (offset < 128) total += 2;
        if (!copy(offset, total)) return kAplibError;
        r0 = offset;
        haveOffset = true;
      }
      lastWasMatch = true;
      continue;
    }
    if (!in.Bit(bit)) return kAplibError;
    if (bit == 0) {  // short match; offset 0 ends the data
      if (!in.Byte(v)) return kAplibError;
      // The low bit picks length 2 or 3, and the upper seven bits give offset 1 to 127; v = 0x0B
      // gives offset 5 and length 3.
      const std::uint64_t offset = v >> 1;
      if (offset == 0) return static_cast<std::int64_t>(pos);
      if (!copy(offset, 2 + (v & 1))) return kAplibError;
      r0 = offset;
      haveOffset = true;
      lastWasMatch = true;
      continue;
    }
    std::uint32_t o = 0;  // one byte from up to 15 back, or a zero byte
    for (int i = 0; i < 4; ++i) {
      if (!in.Bit(bit)) return kAplibError;
      o = 2 * o + bit;
    }
    if (o == 0) {
      if (pos >= capacity) return kAplibError;
      out[pos++] = 0;
    } else if (!copy(o, 1)) {
      return kAplibError;
    }
    lastWasMatch = false;
  }
}

std::int64_t AplibSafeDepack(const std::uint8_t* data, std::size_t length, std::uint8_t* out,
                             std::size_t capacity) {
  // Validates the header and the packed CRC, and needs capacity for the whole original size.
  if (out == nullptr || !AplibHeaderHolds(data, length)) return kAplibError;
  const Bytes b(data, length);
  const std::uint32_t h = LE32(b, 4);
  const std::uint32_t p = LE32(b, 8);
  const std::uint32_t o = LE32(b, 16);
  if (capacity < o) return kAplibError;
  // The decoder must yield exactly the original size, and that output must then match the stored
  // CRC.
  if (AplibDepack(data + h, p, out, capacity) != static_cast<std::int64_t>(o)) return kAplibError;
  if (Crc32(out, o) != LE32(b, 20)) return kAplibError;
  return o;
}

std::optional<std::vector<std::uint8_t>> AplibUnpackBytes(Bytes file) {
  const std::int64_t o = AplibOriginalSize(file);
  // The output area is taken only for data whose header and packed CRC hold, so a garbage
  // size field costs nothing.
  if (o < 0 || o > kMaxBufferSize || !AplibHeaderHolds(file.data(), file.size()))
    return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(o));
  // An empty vector may have no storage, so a one-byte scratch gives AplibSafeDepack a non-null
  // out while capacity stays 0.
  std::uint8_t scratch = 0;
  const std::int64_t n =
      AplibSafeDepack(file.data(), file.size(), out.empty() ? &scratch : out.data(), out.size());
  if (n < 0) return std::nullopt;
  return out;
}

// Any failure throws before Write, so no destination file is left; a normal return is always true.
bool ZlibUnpackFile(const std::filesystem::path& source, const OutputFolder& folder,
                    const std::string& destName) {
  const std::vector<std::uint8_t> file = ReadFileBytes(source);
  folder.Write(destName, ZlibUnpackBytes(file, "'" + source.string() + "'"));
  return true;
}

// When unpacking fails, an empty file is still written and false is returned.
bool AplibUnpackFile(const std::filesystem::path& source, const OutputFolder& folder,
                     const std::string& destName) {
  const std::vector<std::uint8_t> file = ReadFileBytes(source);
  const auto out = AplibUnpackBytes(file);
  folder.Write(destName, out ? Bytes(*out) : Bytes());
  return out.has_value();
}

UnpackOutcome UnpackAndIdentify(PackKind kind, const std::filesystem::path& source,
                                const OutputFolder& folder, const std::string& destName,
                                bool useFileDetector) {
  UnpackOutcome r;
  const std::vector<std::uint8_t> file = ReadFileBytes(source);
  // A zlib failure throws before anything is written. An aPLib failure leaves data empty and
  // unpacked false, but that empty result is still written and identified.
  if (kind == PackKind::Zlib) {
    r.data = ZlibUnpackBytes(file, "'" + source.string() + "'");
    r.unpacked = true;
  } else if (auto out = AplibUnpackBytes(file)) {
    r.data = std::move(*out);
    r.unpacked = true;
  }
  folder.Write(destName, r.data);
  r.identity = IdentifyMainFile(r.data, useFileDetector);
  std::string finalName = destName;
  // "." (nothing identified) would add nothing on the original's file system either.
  const std::string& ext = r.identity.extension;
  // RenameNoReplace does not take a name that already exists; the file then keeps its plain
  // destName.
  if (!ext.empty() && ext != "." && folder.RenameNoReplace(destName, destName + ext))
    finalName += ext;
  // finalName was just written or renamed to inside the folder.
  r.path = *folder.PathFor(finalName);
  return r;
}

UnpackToolResult RunUnpackTool(PackKind kind, const std::filesystem::path& source,
                               const OutputFolder& exportFolder, bool useFileDetector) {
  UnpackToolResult r;
  std::vector<std::uint8_t> file = ReadFileBytes(source);
  r.sourceIdentity = IdentifyMainFile(file, useFileDetector);
  const std::string_view wanted = kind == PackKind::Zlib ? kZlibDescription : kAplibDescription;
  // The source's description must match the chosen packed type; otherwise nothing is unpacked or
  // written.
  if (r.sourceIdentity.description != wanted) {
    r.wrongType = true;
    r.outcome.data = std::move(file);  // the tool leaves the chosen file in the buffer
    return r;
  }
  // The result is named after the source file, as in pic.z_UnPacked.
  const std::string destName = source.filename().string() + "_UnPacked";
  r.outcome = UnpackAndIdentify(kind, source, exportFolder, destName, useFileDetector);
  return r;
}

UnpackOutcome AutoUnpack(PackKind kind, const std::filesystem::path& source,
                         const OutputFolder& exportFolder, bool useFileDetector) {
  // Uses a fixed name for each kind, so each run targets the same file in the export folder.
  return UnpackAndIdentify(kind, source, exportFolder,
                           kind == PackKind::Zlib ? "zlib_UnPacked" : "aPlib_UnPacked",
                           useFileDetector);
}

}  // namespace korvane
