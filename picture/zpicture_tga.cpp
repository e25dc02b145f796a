// TGA reader and writer.
//
// Reads image types 1 (colour-mapped), 2 (true colour), 3 (grey), 9 and 10
// (run-length colour-mapped and true colour) into ARGB8888; writes type 2.

#include <cstring>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zfilesystem.h"
#include "picture/zpicture.h"
#include "picture/zpicture_io.h"

namespace {

// Reads a 16-bit field low byte first, the order of every TGA header field and 16-bit pixel.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One TGA source pixel to ARGB8888 (bytes blue, green, red, alpha).
void Widen(const uint8_t* src, int bytes, uint8_t* out) {
  // Output bytes are blue, green, red, alpha. A 16-bit source holds 5 bits per channel with blue
  // lowest, and each one widens by repeating its top bits, so 31 gives (31 << 3) | (31 >> 2) = 255
  // and 16 gives 132. Any other size, that is one byte, copies that byte into all four output
  // bytes.
  switch (bytes) {
    case 4:
      std::memcpy(out, src, 4);
      break;
    case 3:
      out[0] = src[0];
      out[1] = src[1];
      out[2] = src[2];
      out[3] = 0xFF;
      break;
    case 2: {
      uint32_t v = U16(src);
      uint32_t b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
      out[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
      out[1] = static_cast<uint8_t>((g << 3) | (g >> 2));
      out[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
      out[3] = 0xFF;
      break;
    }
    default:
      out[0] = out[1] = out[2] = out[3] = src[0];
      break;
  }
}

// Cursor over the whole file. Every advance of pos is preceded by a Left() check, so pos stays at
// most size and Left() cannot wrap.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;
  size_t Left() const { return size - pos; }
};

// Frees whatever the picture held, logs the text and returns false, so a failed read leaves no
// half-filled pixels. The two earlier not-a-TGA returns leave the picture untouched.
bool Fail(zPicture* picture, const char* text) {
  picture->Free();
  ZLOG_ERROR("lowlevel_tga_load") << text;
  return false;
}

}  // namespace

// Parses the 18-byte header, skips the image ID and loads the colour map. It then decodes raw or
// run-length pixels into a newly allocated ARGB8888 picture. Once the header looks like a TGA, any
// later failure frees the picture.
bool ReadPictureTGA(zPicture* picture, const uint8_t* data, size_t size) {
  if (!picture || !data || size < 18) return false;
  const uint8_t id_length = data[0], map_type = data[1], type = data[2];
  const uint16_t map_first = U16(data + 3), map_length = U16(data + 5);
  const uint8_t map_entry_bits = data[7];
  const uint32_t width = U16(data + 12), height = U16(data + 14);
  const uint8_t depth = data[16], descriptor = data[17];
  // Not a TGA at all: silently let the next reader try.
  if (map_type > 1 || (type != 1 && type != 2 && type != 3 && type != 9 && type != 10)) return false;

  const bool mapped = type == 1 || type == 9;
  const bool rle = type == 9 || type == 10;
  if (width == 0 || height == 0) return Fail(picture, "TGA picture has no pixels.\n");
  if (width > kPictureMaxSide || height > kPictureMaxSide) return Fail(picture, "TGA picture is too large.\n");
  // Colour-mapped types need 8-bit indexes. The other types take 8, 16, 24 or 32 bits, except that
  // run-length true colour (type 10) refuses 8.
  if (mapped ? depth != 8 : (depth != 8 && depth != 16 && depth != 24 && depth != 32) || (type == 10 && depth == 8))
    return Fail(picture, "TGA pixel depth unhandled.\n");
  if (mapped && (map_type != 1 || map_entry_bits < 16))
    return Fail(picture, "TGA colour map unhandled (entries below 16 bits).\n");

  Reader in{data, size, 18};
  if (in.Left() < id_length) return Fail(picture, "TGA file is truncated.\n");
  in.pos += id_length;

  // Colour map: entries are indexed from map_first; entries outside the
  // engine's 256 are read past but never used.
  uint8_t map[256][4] = {};
  uint32_t map_end = 0;  // one past the last usable index
  if (map_type == 1) {
    // Entry size rounds up to whole bytes: 15 or 16 bits give 2, 24 give 3 and 32 give 4. Anything
    // above 4 bytes is refused.
    const uint32_t entry_bytes = (map_entry_bits + 7u) / 8u;
    const size_t map_bytes = static_cast<size_t>(map_length) * entry_bytes;
    if (entry_bytes == 0 || entry_bytes > 4 || in.Left() < map_bytes)
      return Fail(picture, "TGA colour map is truncated.\n");
    // A map present in a true-colour or grey file is only skipped.
    if (mapped) {
      for (uint32_t i = 0; i < map_length; ++i) {
        uint32_t index = map_first + i;
        if (index >= 256) break;
        const uint8_t* e = data + in.pos + i * entry_bytes;
        // Three-byte entries carry no alpha, so one colour is keyed instead: bytes FF 00 FF (blue
        // and red full, green zero) get alpha 0.
        if (entry_bytes == 3) {
          Widen(e, 3, map[index]);
          if (e[0] == 0xFF && e[1] == 0x00 && e[2] == 0xFF) map[index][3] = 0;  // magenta key: transparent
        } else {
          Widen(e, static_cast<int>(entry_bytes), map[index]);
        }
        // map_end grows to one past the highest stored index. With map_first 10 and 5 entries, the
        // usable range becomes 10..14.
        map_end = index + 1;
      }
    }
    in.pos += map_bytes;
  }
  const uint32_t map_begin = map_first;

  const int src_bytes = depth / 8;
  // Both checks below divide rather than multiply, so a huge width*height cannot overflow. For
  // example, 300 pixels at 3 bytes need 900 raw bytes, or at least (300 + 127) / 128 = 3 packet
  // headers when run-length coded.
  const size_t count = static_cast<size_t>(width) * height;
  // Bound the allocation by what the data can describe: a raw file needs
  // every pixel, a run-length packet gives at most 128 pixels.
  if (!rle && in.Left() / static_cast<size_t>(src_bytes) < count) return Fail(picture, "TGA file is truncated.\n");
  if (rle && in.Left() < (count + 127) / 128) return Fail(picture, "TGA file is truncated.\n");
  if (!picture->Allocate(width, height, kPixelARGB8888, nullptr))
    return Fail(picture, "failed to allocate TGA pixels.\n");
  uint8_t* out = picture->Pixels();

  // Writes one pixel at index at. An index byte outside map_first..map_end-1 fails the whole read
  // instead of copying a zero entry.
  auto put = [&](const uint8_t* src, size_t at) -> bool {
    if (mapped) {
      uint32_t index = src[0];
      if (index < map_begin || index >= map_end) return false;
      std::memcpy(out + at * 4, map[index], 4);
    } else {
      Widen(src, src_bytes, out + at * 4);
    }
    return true;
  };

  if (!rle) {
    for (size_t i = 0; i < count; ++i)
      if (!put(data + in.pos + i * src_bytes, i)) return Fail(picture, "TGA colour index out of range.\n");
  } else {
    size_t done = 0;
    while (done < count) {
      if (in.Left() < 1) return Fail(picture, "TGA run-length data is truncated.\n");
      uint8_t head = data[in.pos++];
      // A head with the top bit set is a run of one repeated pixel; otherwise it is a raw packet
      // of distinct pixels. The count is the low 7 bits plus one: 0x80 gives 1, 0xFF gives 128,
      // 0x00 gives 1 and 0x7F gives 128.
      size_t n = (head & 0x80) ? head - 127u : head + 1u;
      if (n > count - done) n = count - done;  // a packet past the last pixel is cut
      // A run reads its single pixel value once, writes it n times, then advances past that one
      // value.
      if (head & 0x80) {
        if (in.Left() < static_cast<size_t>(src_bytes)) return Fail(picture, "TGA run-length data is truncated.\n");
        for (size_t k = 0; k < n; ++k)
          if (!put(data + in.pos, done + k)) return Fail(picture, "TGA colour index out of range.\n");
        in.pos += src_bytes;
      } else {
        if (in.Left() / src_bytes < n) return Fail(picture, "TGA run-length data is truncated.\n");
        for (size_t k = 0; k < n; ++k)
          if (!put(data + in.pos + k * src_bytes, done + k)) return Fail(picture, "TGA colour index out of range.\n");
        in.pos += n * src_bytes;
      }
      done += n;
    }
  }
  // Descriptor bit 0x20 marks rows stored top-down. Without it the file is bottom-up and is
  // flipped into the picture's row order.
  if (!(descriptor & 0x20)) picture->FlipVertical();
  return true;
}

// Hands the caller a new[] buffer holding the 18-byte header followed by the pixels. The caller
// owns it and releases it with delete[].
bool EncodePictureTGA(const zPicture* picture, uint8_t** bytes, size_t* size) {
  if (!picture || !picture->HasPixels() || !bytes || !size) return false;
  const zPixelFormatDesc& d = picture->GetPixelFormat().Desc();
  // The file's channel order for each size: blue in the lowest bits.
  static constexpr zPixelFormatDesc kFile16{1, 0, 0x7C00u, 0x03E0u, 0x001Fu, 16, 0};
  // Only 32-bit ARGB/ABGR, 24-bit RGB/BGR and RGB555 are accepted, each mapped to the layout the
  // file stores. A picture not already in that layout is converted on a copy, leaving the original
  // untouched.
  zPixelFormatDesc file_format;
  if (zSameFormat(d, kPixelABGR8888) || zSameFormat(d, kPixelARGB8888)) file_format = kPixelARGB8888;
  else if (zSameFormat(d, kPixelRGB888) || zSameFormat(d, kPixelBGR888)) file_format = kPixelRGB888;
  else if (zSameFormat(d, kPixelRGB555)) file_format = kFile16;
  else {
    ZLOG_ERROR("SavePictureTGA") << "Picture format not writable as TGA.\n";
    return false;
  }
  // Header width and height are 16-bit fields.
  if (picture->Width() > 0xFFFF || picture->Height() > 0xFFFF) return false;
  const zPicture* source = picture;
  zPicture converted;
  if (!zSameFormat(d, file_format)) {
    if (!converted.CopyFrom(*picture) || !converted.ConvertFormat(file_format)) return false;
    source = &converted;
  }
  const size_t pixel_bytes = source->ByteSize();
  uint8_t* out = new (std::nothrow) uint8_t[18 + pixel_bytes];
  if (!out) return false;
  std::memset(out, 0, 18);
  // Type 2 is uncompressed true colour. The ID length and colour-map fields stay zero.
  out[2] = 2;
  out[12] = static_cast<uint8_t>(picture->Width());
  out[13] = static_cast<uint8_t>(picture->Width() >> 8);
  out[14] = static_cast<uint8_t>(picture->Height());
  out[15] = static_cast<uint8_t>(picture->Height() >> 8);
  out[16] = file_format.bits;
  // The low bits give the alpha width: 8 for the 32-bit layout, 0 otherwise. 0x20 declares
  // top-down rows, matching memory order, so readers need no flip.
  out[17] = static_cast<uint8_t>(zPixelFormat(file_format).Width(zPixelFormat::kAlpha) | 0x20);
  std::memcpy(out + 18, source->Pixels(), pixel_bytes);
  *bytes = out;
  *size = 18 + pixel_bytes;
  return true;
}

// Encodes in memory, writes the whole buffer, then frees it whether or not the write succeeded.
bool SavePictureTGA(const zString& name, const zPicture* picture) {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!EncodePictureTGA(picture, &bytes, &size)) return false;
  bool ok = zSaveWholeFile(name, bytes, size);
  delete[] bytes;
  if (!ok) ZLOG_ERROR("SavePictureTGA") << "Could not write '" << name << "'.\n";
  return ok;
}
