/*
 * Derives each channel's mask, bit position and width from a pixel-format descriptor and uses them
 * to pack 8-bit or 0..1 colours into pixel values and unpack them again. Set fills the tables that
 * every conversion reads; float formats leave all widths at zero. The free functions move
 * little-endian pixel values of 1 to 4 bytes.
 */
#include "picture/zpixelformat.h"

#include <bit>

#include "framework/data_structure/zlog.h"

bool zSameFormat(const zPixelFormatDesc& a, const zPixelFormatDesc& b) {
  return a.alpha_mask == b.alpha_mask && a.red_mask == b.red_mask && a.green_mask == b.green_mask &&
         a.blue_mask == b.blue_mask && a.bits == b.bits && a.is_float == b.is_float;
}

void zPixelFormat::Set(const zPixelFormatDesc& desc) {
  desc_ = desc;
  mask_[kAlpha] = desc.alpha_mask;
  mask_[kRed] = desc.red_mask;
  mask_[kGreen] = desc.green_mask;
  mask_[kBlue] = desc.blue_mask;
  for (int c = 0; c < 4; ++c) {
    // Float formats keep component indexes in the masks, so no position or width is derived; Pack
    // and Unpack then treat every channel as missing.
    if (desc.is_float || mask_[c] == 0) {
      position_[c] = 0;
      width_[c] = 0;
      continue;
    }
    position_[c] = std::countr_zero(mask_[c]);
    width_[c] = std::popcount(mask_[c]);
  }
}

bool zPixelFormat::IsByteChannels32() const {
  if (desc_.is_float || desc_.bits != 32) return false;
  for (int c = 0; c < 4; ++c) {
    if (mask_[c] == 0) continue;
    if (width_[c] != 8 || position_[c] % 8 != 0 || (mask_[c] >> position_[c]) != 0xFFu) return false;
  }
  return true;
}

namespace {
uint32_t ToByte(float v) {
  // The negated test also sends NaN to 0; 0.5 becomes 128.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint32_t>(v * 255.0f + 0.5f);
}
}  // namespace

uint32_t zPixelFormat::Format(float r, float g, float b, float a) const {
  if (desc_.bits != 32 || desc_.is_float) {
    ZLOG_WARNING("zPixelFormat::Format") << "Unimplemented formatting.\n";
    return 0;
  }
  return Pack(static_cast<uint8_t>(ToByte(a)), static_cast<uint8_t>(ToByte(r)), static_cast<uint8_t>(ToByte(g)),
              static_cast<uint8_t>(ToByte(b)));
}

uint32_t zPixelFormat::Pack(uint8_t a, uint8_t r, uint8_t g, uint8_t b) const {
  const uint8_t v[4] = {a, r, g, b};
  uint32_t pixel = 0;
  for (int c = 0; c < 4; ++c) {
    if (width_[c] == 0) continue;
    // Narrow channels keep the top bits of the byte (255 in 5 bits is 31); wider ones shift it up.
    uint32_t value = width_[c] >= 8 ? static_cast<uint32_t>(v[c]) << (width_[c] - 8) : v[c] >> (8 - width_[c]);
    pixel |= (value << position_[c]) & mask_[c];
  }
  return pixel;
}

uint8_t zPixelFormat::Unpack(uint32_t pixel, int channel, uint8_t missing) const {
  int w = width_[channel];
  if (w == 0) return missing;
  uint32_t value = (pixel & mask_[channel]) >> position_[channel];
  if (w >= 8) return static_cast<uint8_t>(value >> (w - 8));
  // Widen by repeating the top bits so that full scale stays full scale.
  uint32_t out = 0;
  // A 4-bit 0xA repeats to 0xAA; a 5-bit 31 fills 10 bits with 1023 and shifts down 2 to 255.
  int filled = 0;
  while (filled < 8) {
    out = (out << w) | value;
    filled += w;
  }
  return static_cast<uint8_t>(out >> (filled - 8));
}

uint32_t zReadPixelValue(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

void zWritePixelValue(uint8_t* p, int bytes, uint32_t value) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}
