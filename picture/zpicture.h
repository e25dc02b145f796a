#pragma once
// zPicture: the engine's in-memory image. Pixels are stored row by row, top
// to bottom, without row padding, in the picture's pixel format; the picture
// usually owns them. A new picture is empty (no pixels, size 0 x 0) in
// ARGB8888.

#include <cstddef>
#include <cstdint>

#include "framework/data_structure/zstring.h"
#include "picture/zpixelformat.h"

class zResourceSet;

// The largest side the engine handles, in pixels. Readers refuse anything
// larger before allocating.
inline constexpr uint32_t kPictureMaxSide = 16384;

class zPicture {
 public:
  // Coarse classification used by the renderer: kFormatRGBA8 is the engine's
  // default format (kPixelDefault), kFormatOther anything else.
  enum Format : int32_t { kFormatNone = 0, kFormatRGBA8 = 1, kFormatOther = 2 };

  zPicture() = default;
  zPicture(const zPicture&) = delete;
  zPicture& operator=(const zPicture&) = delete;
  ~zPicture() { Free(); }

  // Allocates width x height zeroed pixels in the default format; false on a
  // bad size, a format other than kFormatRGBA8 or a failed allocation (the
  // picture is then empty).
  bool Allocate(int32_t width, int32_t height, Format format = kFormatRGBA8);
  // Allocates in any format. With the same size and bits per pixel and no
  // pixels given, only the format is replaced (the pixels stay). Otherwise the
  // old pixels are freed and a zeroed block of width x height x bits / 8
  // bytes is allocated, or `pixels` (allocated with new[]) is adopted. False
  // for a zero or too large size or zero bits.
  bool Allocate(uint32_t width, uint32_t height, const zPixelFormatDesc& desc, uint8_t* pixels);
  // Frees the pixels (when owned); size becomes 0 x 0, the format stays.
  void Free();
  // Makes this picture a copy of another (pixels, size, format).
  bool CopyFrom(const zPicture& other);

  // Reads a picture file through the file systems (see zpicture_io.h).
  bool Load(const zString& path);
  // Converts to the engine's default format; float and empty pictures are
  // left as they are.
  void ConvertToDefaultFormat();
  // Converts the pixels in place to another format. Same format: true. A
  // descriptor with 0 bits frees the pixels (true). Missing colour channels
  // become 0, a missing alpha channel becomes opaque.
  bool ConvertFormat(const zPixelFormatDesc& desc);
  // Reverses the row order.
  void FlipVertical();

  bool HasPixels() const { return pixels_ != nullptr; }
  int32_t Width() const { return static_cast<int32_t>(width_); }
  int32_t Height() const { return static_cast<int32_t>(height_); }
  Format PixelFormat() const;
  const zPixelFormat& GetPixelFormat() const { return format_; }
  uint8_t* Pixels() const { return pixels_; }
  size_t ByteSize() const { return static_cast<size_t>(width_) * height_ * (format_.Bits() / 8); }
  bool OwnsPixels() const { return owns_pixels_; }

  zString name;
  zString source_path;  // the URI: the file last loaded into the picture
  // Set while the picture is registered in a resource set.
  zResourceSet* owner = nullptr;

 private:
  uint8_t* pixels_ = nullptr;
  bool owns_pixels_ = false;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  zPixelFormat format_{kPixelARGB8888};
};
