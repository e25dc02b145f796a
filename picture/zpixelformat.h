#pragma once
// Pixel formats: how the bytes of one pixel hold alpha, red, green and blue.
//
// A descriptor is the written-down form (the one passed around and stored); a
// zPixelFormat is the working form built from it, with each channel's bit
// position and width. Masks are read from the little-endian pixel value, so
// ARGB8888 keeps blue in the first byte of each pixel and ABGR8888 red.
// Float pictures (96 bits: three floats per pixel) keep component indexes in
// the mask fields.

#include <cstdint>

struct zPixelFormatDesc {
  int32_t type = 1;
  uint32_t alpha_mask = 0;
  uint32_t red_mask = 0;
  uint32_t green_mask = 0;
  uint32_t blue_mask = 0;
  uint8_t bits = 0;      // bits per pixel: 8, 16, 24, 32, or 96 for float
  uint8_t is_float = 0;  // 1: three floats (0..1) per pixel
};

// The standard formats.
inline constexpr zPixelFormatDesc kPixelARGB8888{1, 0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 32, 0};
inline constexpr zPixelFormatDesc kPixelABGR8888{1, 0xFF000000u, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 32, 0};
inline constexpr zPixelFormatDesc kPixelRGBA8888{1, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u, 32, 0};
inline constexpr zPixelFormatDesc kPixelRGB888{1, 0, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 24, 0};
inline constexpr zPixelFormatDesc kPixelBGR888{1, 0, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 24, 0};
inline constexpr zPixelFormatDesc kPixelRGB555{1, 0, 0x001Fu, 0x03E0u, 0x7C00u, 16, 0};
inline constexpr zPixelFormatDesc kPixelRGB565{1, 0, 0x001Fu, 0x07E0u, 0xF800u, 16, 0};
inline constexpr zPixelFormatDesc kPixelARGB4444{1, 0xF000u, 0x000Fu, 0x00F0u, 0x0F00u, 16, 0};
inline constexpr zPixelFormatDesc kPixelFloatRGB{1, 3, 0, 1, 2, 96, 1};
// The engine's default format: 8-bit R, G, B, A bytes in that order in memory
// (what textures upload).
inline constexpr zPixelFormatDesc kPixelDefault = kPixelABGR8888;

bool zSameFormat(const zPixelFormatDesc& a, const zPixelFormatDesc& b);

class zPixelFormat {
 public:
  // Channel slots, in the order of the descriptor.
  enum Channel { kAlpha = 0, kRed = 1, kGreen = 2, kBlue = 3 };

  zPixelFormat() : zPixelFormat(kPixelARGB8888) {}
  explicit zPixelFormat(const zPixelFormatDesc& desc) { Set(desc); }
  void Set(const zPixelFormatDesc& desc);
  const zPixelFormatDesc& Desc() const { return desc_; }

  uint32_t Mask(int channel) const { return mask_[channel]; }
  int Position(int channel) const { return position_[channel]; }
  int Width(int channel) const { return width_[channel]; }
  int Bits() const { return desc_.bits; }
  int BytesPerPixel() const { return desc_.bits / 8; }
  bool IsFloat() const { return desc_.is_float != 0; }
  // Four 8-bit channels in one 32-bit pixel (bytes can be reordered).
  bool IsByteChannels32() const;

  // Packs a colour (components 0..1) into a pixel of a 32-bit format; other
  // sizes log a warning and give 0.
  uint32_t Format(float r, float g, float b, float a) const;
  // Packs 8-bit channels into a pixel of any integer format (narrowed to each
  // channel's width).
  uint32_t Pack(uint8_t a, uint8_t r, uint8_t g, uint8_t b) const;
  // Unpacks one channel widened to 8 bits; `missing` for a channel the
  // format does not have.
  uint8_t Unpack(uint32_t pixel, int channel, uint8_t missing) const;

 private:
  zPixelFormatDesc desc_;
  uint32_t mask_[4] = {};
  int position_[4] = {};
  int width_[4] = {};
};

// Reads and writes one little-endian pixel value of 1 to 4 bytes.
uint32_t zReadPixelValue(const uint8_t* p, int bytes);
void zWritePixelValue(uint8_t* p, int bytes, uint32_t value);
