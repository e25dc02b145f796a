/*
 * Keeps a picture as a buffer of width x height pixels whose byte size follows the bits of the
 * current format. Allocate checks sizes and bits, reuses the existing buffer when only the channel
 * layout changes, and otherwise zero-fills a new one; the legacy Allocate and CopyFrom are built
 * on it. Free releases the buffer only when the picture owns it and keeps the format.
 * ConvertFormat reorders 32-bit byte-channel pixels in place. Other conversions unpack each pixel
 * to a, r, g, b bytes and repack it into a new buffer, with 96-bit three-float RGB handled on
 * either side.
 */
#include "picture/zpicture.h"

#include <cstring>
#include <new>

#include "framework/data_structure/zlog.h"
#include "picture/zpicture_io.h"

// Frees first, so a rejected call still leaves the picture empty; only kFormatRGBA8 is accepted,
// and it maps to kPixelDefault.
bool zPicture::Allocate(int32_t width, int32_t height, Format format) {
  Free();
  if (width <= 0 || height <= 0 || format != kFormatRGBA8) return false;
  return Allocate(static_cast<uint32_t>(width), static_cast<uint32_t>(height), kPixelDefault, nullptr);
}

bool zPicture::Allocate(uint32_t width, uint32_t height, const zPixelFormatDesc& desc, uint8_t* pixels) {
  if (width == 0 || height == 0 || desc.bits == 0 || desc.bits % 8 != 0 || width > kPictureMaxSide ||
      height > kPictureMaxSide) {
    return false;
  }
  // Reuse path: no pixels are given, a buffer exists, and the size and bits match. Only the format
  // description changes, and the old bytes stay as they were, not cleared.
  if (!pixels && pixels_ && width == width_ && height == height_ && desc.bits == format_.Bits()) {
    format_.Set(desc);
    return true;
  }
  Free();
  if (!pixels) {
    // For example, 3 x 1 at 24 bits is 9 bytes; nothrow new turns a failed allocation into a
    // logged false instead of an exception.
    size_t bytes = static_cast<size_t>(width) * height * (desc.bits / 8);
    pixels = new (std::nothrow) uint8_t[bytes];
    if (!pixels) {
      ZLOG_ERROR("zPicture::Allocate") << "Could not allocate " << static_cast<uint64_t>(bytes) << " bytes.\n";
      return false;
    }
    std::memset(pixels, 0, bytes);
  }
  pixels_ = pixels;
  // A buffer passed in is owned too, so Free will delete[] it.
  owns_pixels_ = true;
  width_ = width;
  height_ = height;
  format_.Set(desc);
  return true;
}

// format_ is left as it was, so an emptied picture still reports its last format.
void zPicture::Free() {
  if (owns_pixels_) delete[] pixels_;
  pixels_ = nullptr;
  owns_pixels_ = false;
  width_ = height_ = 0;
}

bool zPicture::CopyFrom(const zPicture& other) {
  if (&other == this) return true;
  // An empty source empties this picture but still copies its format.
  if (!other.pixels_) {
    Free();
    format_ = other.format_;
    return true;
  }
  // Allocate may keep the current buffer when size and bits match; the memcpy overwrites it either
  // way.
  if (!Allocate(other.width_, other.height_, other.format_.Desc(), nullptr)) return false;
  std::memcpy(pixels_, other.pixels_, other.ByteSize());
  return true;
}

bool zPicture::Load(const zString& path) { return LoadPicture(this, path); }

zPicture::Format zPicture::PixelFormat() const {
  if (!pixels_) return kFormatNone;
  return zSameFormat(format_.Desc(), kPixelDefault) ? kFormatRGBA8 : kFormatOther;
}

// Float pictures are left as they are.
void zPicture::ConvertToDefaultFormat() {
  if (!pixels_ || format_.IsFloat()) return;
  ConvertFormat(kPixelDefault);
}

// Swaps row y with row height - 1 - y byte by byte; the middle row of an odd height stays put.
void zPicture::FlipVertical() {
  if (!pixels_) return;
  size_t stride = static_cast<size_t>(width_) * (format_.Bits() / 8);
  for (uint32_t y = 0; y < height_ / 2; ++y) {
    uint8_t* a = pixels_ + y * stride;
    uint8_t* b = pixels_ + (height_ - 1 - y) * stride;
    for (size_t i = 0; i < stride; ++i) {
      uint8_t t = a[i];
      a[i] = b[i];
      b[i] = t;
    }
  }
}

bool zPicture::ConvertFormat(const zPixelFormatDesc& desc) {
  // An identical format needs no work, even on an empty picture.
  if (zSameFormat(format_.Desc(), desc)) return true;
  if (desc.bits == 0) {
    Free();
    return true;
  }
  // Accepted targets are 8 to 32 integer bits in whole bytes, or exactly 96 float bits.
  if (desc.bits % 8 != 0 || desc.bits > 96 || (desc.is_float && desc.bits != 96) || (!desc.is_float && desc.bits > 32)) {
    ZLOG_ERROR("zPicture::ConvertFormat") << "Unsupported target format (" << static_cast<int32_t>(desc.bits)
                                          << " bits).\n";
    return false;
  }
  // With no pixels, only the format is recorded.
  if (!pixels_) {
    format_.Set(desc);
    return true;
  }
  const zPixelFormat& src = format_;
  zPixelFormat dst(desc);
  const size_t count = static_cast<size_t>(width_) * height_;

  // Same size with byte channels: reorder in place.
  if (src.IsByteChannels32() && dst.IsByteChannels32()) {
    // Each pixel is read as one 32-bit value, unpacked to a, r, g, b and repacked in the target
    // layout. A missing alpha reads 0xFF and a missing colour reads 0. The size is unchanged, so
    // no new buffer is needed.
    for (size_t i = 0; i < count; ++i) {
      uint8_t* p = pixels_ + i * 4;
      uint32_t v = zReadPixelValue(p, 4);
      zWritePixelValue(p, 4, dst.Pack(src.Unpack(v, zPixelFormat::kAlpha, 0xFF), src.Unpack(v, zPixelFormat::kRed, 0),
                                      src.Unpack(v, zPixelFormat::kGreen, 0), src.Unpack(v, zPixelFormat::kBlue, 0)));
    }
    format_.Set(desc);
    return true;
  }

  // Integer sources have to be 8 to 32 bits.
  if (!src.IsFloat() && (src.Bits() < 8 || src.Bits() > 32)) {
    ZLOG_ERROR("zPicture::ConvertFormat") << "Unsupported source format (" << src.Bits() << " bits).\n";
    return false;
  }
  const int out_bytes = desc.bits / 8;
  uint8_t* out = new (std::nothrow) uint8_t[count * out_bytes];
  if (!out) {
    ZLOG_ERROR("zPicture::ConvertFormat") << "Could not allocate the converted pixels.\n";
    return false;
  }
  const int in_bytes = src.Bits() / 8;
  for (size_t i = 0; i < count; ++i) {
    uint8_t a, r, g, b;
    if (src.IsFloat()) {
      float f[3];
      std::memcpy(f, pixels_ + i * 12, sizeof f);
      uint8_t c[3];
      for (int k = 0; k < 3; ++k) {
        float v = f[k] * 255.0f;
        // !(v > 0) also sends NaN to 0, and values above 255 are capped: 2.0 gives 510 and then
        // 255.
        c[k] = static_cast<uint8_t>(!(v > 0.0f) ? 0.0f : (v > 255.0f ? 255.0f : v));
      }
      const zPixelFormatDesc& sd = src.Desc();
      // The float layout's masks act as float indices 0 to 2; an index out of range falls back to
      // r, g, b order.
      r = c[sd.red_mask < 3 ? sd.red_mask : 0];
      g = c[sd.green_mask < 3 ? sd.green_mask : 1];
      b = c[sd.blue_mask < 3 ? sd.blue_mask : 2];
      a = 0xFF;
    } else {
      uint32_t v = zReadPixelValue(pixels_ + i * in_bytes, in_bytes);
      a = src.Unpack(v, zPixelFormat::kAlpha, 0xFF);
      r = src.Unpack(v, zPixelFormat::kRed, 0);
      g = src.Unpack(v, zPixelFormat::kGreen, 0);
      b = src.Unpack(v, zPixelFormat::kBlue, 0);
    }
    if (dst.IsFloat()) {
      float f[3] = {0, 0, 0};
      const uint8_t c[3] = {r, g, b};
      // Only channels whose index is below 3 are written; the others stay 0.
      const uint32_t idx[3] = {desc.red_mask, desc.green_mask, desc.blue_mask};
      for (int k = 0; k < 3; ++k)
        if (idx[k] < 3) f[idx[k]] = c[k] / 255.0f;
      std::memcpy(out + i * 12, f, sizeof f);
    } else {
      zWritePixelValue(out + i * out_bytes, out_bytes, dst.Pack(a, r, g, b));
    }
  }
  // The size is saved because Free zeroes it; Free also releases the old buffer before out
  // replaces it.
  uint32_t w = width_, h = height_;
  Free();
  pixels_ = out;
  owns_pixels_ = true;
  width_ = w;
  height_ = h;
  format_.Set(desc);
  return true;
}
