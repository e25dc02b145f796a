// BMP reader: uncompressed 8-bit (palettised), 24-bit and 32-bit pictures
// into 4 bytes per pixel (blue, green, red, top byte), stored top to bottom.

#include <cstdlib>
#include <cstring>

#include "framework/data_structure/zlog.h"
#include "picture/zpicture.h"
#include "picture/zpicture_io.h"

namespace {

// Reads a little-endian 16-bit field, as all BMP header fields are stored; U32 joins two of these.
uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

// Empties the picture and logs the reason, so every damaged-file path leaves no partial pixels
// behind.
bool Fail(zPicture* picture, const char* text) {
  picture->Free();
  ZLOG_ERROR("lowlevel_bmp_load") << text;
  return false;
}

// 4 bytes per pixel with red, green and blue masks and no alpha mask.
constexpr zPixelFormatDesc kBMPFormat{1, 0, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 32, 0};

}  // namespace

bool ReadPictureBMP(zPicture* picture, const uint8_t* data, size_t size) {
  // A file that does not start with "BM" fails quietly, so the next reader in the loading sequence
  // can try it without a log line.
  if (!picture || !data || size <= 9 || data[0] != 'B' || data[1] != 'M') return false;
  if (size < 26) return Fail(picture, "BMP file is truncated.\n");
  const uint32_t offset = U32(data + 10);
  const uint32_t header_size = U32(data + 14);
  int64_t width, height;
  uint32_t bits, compression = 0;
  // The old core header (12 bytes) has 16-bit sizes; every later header
  // starts like the 40-byte one.
  if (header_size >= 40) {
    if (size < 34) return Fail(picture, "BMP file is truncated.\n");
    width = static_cast<int32_t>(U32(data + 18));
    height = static_cast<int32_t>(U32(data + 22));
    bits = U16(data + 28);
    compression = U32(data + 30);
  } else {
    // The 12-byte core header stores width and height as unsigned 16-bit values, so they can never
    // be negative here.
    width = U16(data + 18);
    height = U16(data + 20);
    bits = U16(data + 24);
  }
  if (bits != 8 && bits != 24 && bits != 32) return Fail(picture, "BMP format unhandled (neither RGB8, RGB24 or BGR8).\n");
  // Bit fields are accepted for 32-bit pictures in the usual order only.
  if (compression != 0 && !(compression == 3 && bits == 32)) return Fail(picture, "compressed BMP unhandled.\n");
  // A negative height marks rows stored top to bottom; otherwise the file stores the bottom row
  // first.
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0 || width > kPictureMaxSide || height > kPictureMaxSide)
    return Fail(picture, "BMP picture size out of range.\n");

  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  // Each file row is padded to a multiple of 4 bytes: a 5-pixel 24-bit row is 15 bytes, and (15 +
  // 3) & ~3 gives 16.
  const size_t stride = (w * (bits / 8) + 3) & ~static_cast<size_t>(3);
  // Dividing instead of multiplying stride by h keeps the size check free of overflow.
  if (offset > size || (size - offset) / stride < h) return Fail(picture, "BMP file is truncated.\n");

  uint8_t palette[256][4] = {};
  uint32_t palette_count = 0;
  if (bits == 8) {
    zLog << "-- Picture is palettized.\n";
    // The palette follows the 14-byte file header and the info header and ends at the pixel data,
    // with 4 bytes per entry; entries beyond 256 are ignored.
    const size_t start = 14 + static_cast<size_t>(header_size);
    if (start < offset && offset <= size) palette_count = static_cast<uint32_t>((offset - start) / 4);
    if (palette_count > 256) palette_count = 256;
    std::memcpy(palette, data + start, palette_count * 4u);
  }

  if (!picture->Allocate(static_cast<uint32_t>(w), static_cast<uint32_t>(h), kBMPFormat, nullptr))
    return Fail(picture, "failed to allocate input framebuffer.\n");
  uint8_t* out = picture->Pixels();
  for (size_t row = 0; row < h; ++row) {
    const uint8_t* src = data + offset + row * stride;
    // Bottom-up files put file row 0 into the last picture row, so the picture is always stored
    // top to bottom.
    uint8_t* dst = out + (top_down ? row : h - 1 - row) * w * 4;
    for (size_t x = 0; x < w; ++x, dst += 4) {
      if (bits == 8) {
        uint32_t index = src[x];
        // An index past the palette actually present in the file is rejected rather than read as
        // zeroed colour.
        if (index >= palette_count) return Fail(picture, "BMP palette index out of range.\n");
        std::memcpy(dst, palette[index], 4);
      } else if (bits == 24) {
        dst[0] = src[x * 3];
        dst[1] = src[x * 3 + 1];
        dst[2] = src[x * 3 + 2];
        dst[3] = 0;
      } else {
        dst[0] = src[x * 4];
        dst[1] = src[x * 4 + 1];
        dst[2] = src[x * 4 + 2];
        dst[3] = 0;
      }
    }
  }
  return true;
}
