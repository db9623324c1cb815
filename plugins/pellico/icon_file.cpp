/*
 * Reads icon files and decodes their images, PNG or headerless bitmap, into Pictures whose 32-bit
 * pixels hold alpha in the top byte, then red, green and blue; scales pictures by averaging
 * blocks; and writes single-image icon files. ReadIcoFile splits a file along its directory and
 * requires each image to decode through DecodeIconImage, which picks the decoder by the PNG
 * signature. Layout is where a bitmap's header and sizes are checked against its bytes; DecodeDib
 * and the copying SingleImageIcon both use its offsets, and IconHeader builds the 22-byte start
 * that both writers put first.
 */
#include "plugins/pellico/icon_file.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace korvane::pellico {
namespace {

// Little-endian reads; the caller must keep at + 1, or at + 3 for Le32, inside the span.
std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

bool IsPng(std::span<const std::uint8_t> image) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return image.size() >= 8 && std::equal(kSignature, kSignature + 8, image.begin());
}

std::optional<Picture> DecodePng(std::span<const std::uint8_t> image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Beginning the read parses only the header, so the size limits are checked before the pixel
  // buffer is allocated.
  if (!png_image_begin_read_from_memory(&png, image.data(), image.size())) return std::nullopt;
  if (png.width == 0 || png.height == 0 || png.width > kMaxIconSide || png.height > kMaxIconSide) {
    png_image_free(&png);
    return std::nullopt;
  }
  // BGRA asks for bytes B, G, R, A in memory, which the loop below packs into one value with alpha
  // on top.
  png.format = PNG_FORMAT_BGRA;
  Picture p;
  p.width = static_cast<int>(png.width);
  p.height = static_cast<int>(png.height);
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  std::vector<std::uint8_t> bytes(p.pixels.size() * 4);
  // A row stride of 0 means rows lie width * 4 bytes apart, top row first.
  if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  for (std::size_t i = 0; i < p.pixels.size(); ++i)
    p.pixels[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                  static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
  return p;
}

// The parts of a bitmap icon image, checked against its bytes.
struct DibLayout {
  // height is half the header's stored height, which counts colour rows and mask rows together.
  int width, height, bpp;
  std::uint32_t headerSize, compression, colours;
  // Byte offsets in the image: tableAt the colour table, colourAt the first stored (bottom) colour
  // row, maskAt the first mask row; the strides are row lengths padded to 4 bytes.
  std::size_t tableAt, colourAt, colourStride, maskAt, maskStride;
  // False when the image ends before the full mask; the colour rows are still all present.
  bool hasMask;
};

std::optional<DibLayout> Layout(std::span<const std::uint8_t> image) {
  // Fields up to offset 36 are read before headerSize is checked, so 40 bytes are required first.
  if (image.size() < 40) return std::nullopt;
  DibLayout d{};
  d.headerSize = Le32(image, 0);
  const auto width = static_cast<std::int32_t>(Le32(image, 4));
  const auto doubled = static_cast<std::int32_t>(Le32(image, 8));
  d.bpp = static_cast<int>(Le16(image, 14));
  d.compression = Le32(image, 16);
  const std::uint32_t used = Le32(image, 32);
  if (d.headerSize < 40 || d.headerSize > image.size()) return std::nullopt;
  // A stored height below 2 would leave no rows.
  if (width <= 0 || width > kMaxIconSide || doubled < 2 || doubled / 2 > kMaxIconSide)
    return std::nullopt;
  d.width = width;
  d.height = doubled / 2;
  switch (d.bpp) {
    case 1:
    case 4:
    case 8:
      // For 8 bits, used 0 means 256 colours and used 3 means 3; more used colours than 2^bpp are
      // refused.
      if (used > (1u << d.bpp)) return std::nullopt;
      d.colours = used ? used : 1u << d.bpp;
      break;
    case 16:
    case 24:
    case 32:
      d.colours = 0;
      break;
    default:
      return std::nullopt;
  }
  // Only uncompressed rows are used in icons; masks of 16 and 32 bits are taken as 555 / 8888.
  if (d.compression != 0 && !(d.compression == 3 && d.bpp >= 16)) return std::nullopt;
  // With compression 3 and a plain 40-byte header, three 4-byte masks follow the header before any
  // table; no gap is added for longer headers.
  d.tableAt = d.headerSize + (d.compression == 3 && d.headerSize == 40 ? 12 : 0);
  d.colourAt = d.tableAt + 4ull * d.colours;
  // Example: width 5 at 4 bits is 20 bits, padded to 32, so 4 bytes; width 32 at 24 bits is 96
  // bytes.
  d.colourStride = (static_cast<std::size_t>(d.width) * d.bpp + 31) / 32 * 4;
  d.maskAt = d.colourAt + d.colourStride * d.height;
  // Mask rows have 1 bit per pixel: width 48 gives 48 bits, padded to 64, so 8 bytes.
  d.maskStride = (static_cast<std::size_t>(d.width) + 31) / 32 * 4;
  // The colour rows must all fit; only the mask may be missing.
  if (d.maskAt > image.size()) return std::nullopt;
  d.hasMask = d.maskAt + d.maskStride * d.height <= image.size();
  return d;
}

std::optional<Picture> DecodeDib(std::span<const std::uint8_t> image) {
  const auto d = Layout(image);
  if (!d) return std::nullopt;
  Picture p;
  p.width = d->width;
  p.height = d->height;
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  bool anyAlpha = false;
  for (int y = 0; y < p.height; ++y) {
    const std::size_t row = d->colourAt + d->colourStride * (p.height - 1 - y);  // bottom-up
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t c = 0;
      if (d->bpp <= 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * d->bpp;
        // Pixel bits run from the high bit down: at 4 bits, x = 0 shifts by 4 for the high nibble
        // and x = 1 shifts by 0 for the low one.
        const unsigned index =
            (image[row + bit / 8] >> (8 - d->bpp - bit % 8)) & ((1u << d->bpp) - 1);
        // An index past the table leaves black; the table entry's top byte is dropped so alpha is
        // set later.
        if (index < d->colours) c = Le32(image, d->tableAt + 4 * index) & 0xFFFFFF;
      } else if (d->bpp == 16) {
        const std::uint32_t v = Le16(image, row + 2 * x);
        // Five-bit channels stretched to 8 bits: 31 gives 255, 16 gives 131.
        c = ((v >> 10 & 31) * 255 / 31) << 16 | ((v >> 5 & 31) * 255 / 31) << 8 |
            (v & 31) * 255 / 31;
      } else if (d->bpp == 24) {
        c = image[row + 3 * x] | image[row + 3 * x + 1] << 8 | image[row + 3 * x + 2] << 16;
      } else {
        c = Le32(image, row + 4 * x);
        // Any non-zero alpha byte makes the image keep the alpha it holds, and its mask is then
        // ignored.
        anyAlpha = anyAlpha || (c >> 24) != 0;
      }
      p.pixels[static_cast<std::size_t>(y) * p.width + x] = c;
    }
  }
  // Without alpha of its own an image is opaque wherever its mask bit is clear.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t& c = p.pixels[static_cast<std::size_t>(y) * p.width + x];
      if (anyAlpha) continue;
      bool transparent = false;
      // Mask rows are read bottom-up like the colour rows; a set bit gives 0, transparent black,
      // and without a mask every pixel is opaque.
      if (d->hasMask)
        transparent =
            (image[d->maskAt + d->maskStride * (p.height - 1 - y) + x / 8] >> (7 - x % 8)) & 1;
      c = transparent ? 0 : (c & 0xFFFFFF) | 0xFF000000u;
    }
  return p;
}

// The icon file header (reserved 0, type 1, one image) and one 16-byte directory entry whose image
// starts at 22 = 6 + 16; the colour count byte is set only below 8 bits per pixel.
std::vector<std::uint8_t> IconHeader(int width, int height, std::uint32_t colours, int bpp,
                                     std::uint32_t imageSize) {
  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  out.push_back(static_cast<std::uint8_t>(width));  // 256 gives 0
  out.push_back(static_cast<std::uint8_t>(height));
  out.push_back(static_cast<std::uint8_t>(bpp < 8 ? colours : 0));
  out.push_back(0);
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bpp));
  Put32(out, imageSize);
  Put32(out, 22);
  return out;
}

}  // namespace

std::vector<IcoImage> ReadIcoFile(std::span<const std::uint8_t> file) {
  if (file.size() < 6) throw IconError("the icon file is too short for its header");
  if (Le16(file, 0) != 0 || Le16(file, 2) != 1)
    throw IconError("the file is no icon file (wrong header)");
  const std::uint32_t count = Le16(file, 4);
  if (count == 0) throw IconError("the icon file holds no image");
  // 16ull keeps the directory's end in 64 bits.
  const std::size_t directoryEnd = 6 + 16ull * count;
  if (directoryEnd > file.size()) throw IconError("the icon file's directory is cut short");
  std::vector<IcoImage> images(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::size_t at = 6 + 16ull * k;
    std::copy(file.begin() + at, file.begin() + at + 16, images[k].directoryEntry.begin());
    // Size and offset are widened to 64 bits so offset + size cannot wrap past the file-size
    // check.
    const std::uint64_t size = Le32(file, at + 8), offset = Le32(file, at + 12);
    if (size == 0 || offset < directoryEnd || offset + size > file.size())
      throw IconError("image " + std::to_string(k + 1) + " of the icon file lies outside the file");
    images[k].data.assign(file.begin() + offset, file.begin() + offset + size);
    // One image that decodes neither way refuses the whole file; the decoded picture itself is
    // discarded here.
    if (!DecodeIconImage(images[k].data))
      throw IconError("image " + std::to_string(k + 1) +
                      " of the icon file is neither a bitmap nor a PNG picture");
  }
  return images;
}

std::optional<Picture> DecodeIconImage(std::span<const std::uint8_t> image) {
  // The PNG signature decides; anything else is read as a headerless bitmap.
  return IsPng(image) ? DecodePng(image) : DecodeDib(image);
}

// Each output pixel averages the source block from floor(x * sw / w) to floor((x + 1) * sw / w),
// at least one pixel wide. From 48 to 32 wide, x = 0 covers source pixel 0 and x = 1 covers 1 and
// 2; from 16 to 32, x = 0 and x = 1 both repeat source pixel 0.
Picture Scale(const Picture& s, int width, int height) {
  Picture d;
  d.width = width;
  d.height = height;
  d.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * s.height / height);
    const int y1 =
        std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(y + 1) * s.height / height));
    for (int x = 0; x < width; ++x) {
      const int x0 = static_cast<int>(static_cast<std::int64_t>(x) * s.width / width);
      const int x1 =
          std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(x + 1) * s.width / width));
      // Colours weighted by their alpha, so transparent pixels do not darken the edges.
      std::uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx, ++n) {
          const std::uint32_t c = s.pixels[static_cast<std::size_t>(sy) * s.width + sx];
          const std::uint32_t alpha = c >> 24;
          a += alpha;
          r += (c >> 16 & 255) * alpha;
          g += (c >> 8 & 255) * alpha;
          b += (c & 255) * alpha;
        }
      std::uint32_t out = 0;
      // Alpha is the rounded mean over the block and each colour the alpha-weighted mean: opaque
      // red beside a transparent pixel gives alpha (255 + 1) / 2 = 128 with red still 255; a fully
      // transparent block gives 0.
      if (a)
        out = static_cast<std::uint32_t>((a + n / 2) / n) << 24 |
              static_cast<std::uint32_t>(r / a) << 16 | static_cast<std::uint32_t>(g / a) << 8 |
              static_cast<std::uint32_t>(b / a);
      d.pixels[static_cast<std::size_t>(y) * width + x] = out;
    }
  }
  return d;
}

// Writes a 32-bit icon: a 40-byte info header with doubled height, the pixels bottom-up as stored,
// then a mask with a bit set for each pixel of alpha 0. For 32 × 32 that is 4096 colour bytes and
// 32 mask rows of 4 bytes, 128 in all.
std::vector<std::uint8_t> SingleImageIcon(const Picture& p) {
  const std::uint32_t colourBits = static_cast<std::uint32_t>(p.width) * p.height * 4;
  const std::size_t maskStride = (static_cast<std::size_t>(p.width) + 31) / 32 * 4;
  const auto maskBits = static_cast<std::uint32_t>(maskStride * p.height);
  std::vector<std::uint8_t> out = IconHeader(p.width, p.height, 0, 32, 40 + colourBits + maskBits);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(p.width));
  Put32(out, static_cast<std::uint32_t>(p.height * 2));
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);  // uncompressed
  Put32(out, colourBits);
  // The resolutions and the used and important colour counts are zero.
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (int y = p.height - 1; y >= 0; --y)
    for (int x = 0; x < p.width; ++x)
      Put32(out, p.pixels[static_cast<std::size_t>(y) * p.width + x]);
  for (int y = p.height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(maskStride, 0);
    for (int x = 0; x < p.width; ++x)
      if ((p.pixels[static_cast<std::size_t>(y) * p.width + x] >> 24) == 0)
        row[x / 8] |= 0x80 >> (x % 8);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// Reuses the original bitmap bytes when it has a plain 40-byte uncompressed header, one plane
// (offset 12), a full mask, not 16 bits, and the decoded size; otherwise a new 32-bit icon is
// built from the decoded picture. The copy ends at the mask's end and header fields are then
// patched in place.
std::vector<std::uint8_t> SingleImageIcon(std::span<const std::uint8_t> image,
                                          const Picture& decoded) {
  const auto d = IsPng(image) ? std::nullopt : Layout(image);
  if (!d || d->headerSize != 40 || d->compression != 0 || d->bpp == 16 || !d->hasMask ||
      Le16(image, 12) != 1 || d->width != decoded.width || d->height != decoded.height)
    return SingleImageIcon(decoded);
  const auto colourBits = static_cast<std::uint32_t>(d->colourStride * d->height);
  const auto maskBits = static_cast<std::uint32_t>(d->maskStride * d->height);
  // tableAt is 40 for an uncompressed header, so this is the colour table's byte size.
  const auto table = static_cast<std::uint32_t>(d->colourAt - 40);
  std::vector<std::uint8_t> out =
      IconHeader(d->width, d->height, d->colours, d->bpp, 40 + table + colourBits + maskBits);
  const std::size_t header = out.size();
  out.insert(out.end(), image.begin(),
             image.begin() + static_cast<std::ptrdiff_t>(d->maskAt + maskBits));
  auto put32At = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[header + at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // The stored height counts colour and mask rows, and the image size field counts only the colour
  // rows.
  put32At(8, static_cast<std::uint32_t>(d->height * 2));
  put32At(20, colourBits);
  // The used-colour count stands for the table written; important colours never exceed it.
  put32At(32, d->bpp <= 8 ? d->colours : 0);
  put32At(36, std::min(Le32(image, 36), d->bpp <= 8 ? d->colours : 0u));
  return out;
}

}  // namespace korvane::pellico
