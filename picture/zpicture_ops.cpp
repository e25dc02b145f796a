/*
 * Drawing, sampling, blending, convolution and resizing on zPicture pixels. Per-pixel reads and
 * writes go through Get and Put, which unpack and pack one value through the picture's format, so
 * the same code serves any 1 to 4 byte integer layout. Float colours in 0..1 become bytes through
 * Byte. Rectangles are half-open and are clipped to the picture first. Most operations need a
 * 32-bit integer picture. Resizing builds a new picture and copies it back with CopyFrom, which
 * also sets the new format.
 */
#include "picture/zpicture_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "picture/zpicture.h"

namespace {

// Holds the channels as plain 0..255 values, independent of how the format packs them.
struct RGBA {
  uint8_t r, g, b, a;
};

// Accepts integer pictures of 8 to 32 bits that have pixels; float and empty pictures are
// rejected.
bool IsInteger(const zPicture* p) {
  int bits = p->GetPixelFormat().Bits();
  return p->HasPixels() && !p->GetPixelFormat().IsFloat() && bits >= 8 && bits <= 32;
}
bool Is32(const zPicture* p) { return IsInteger(p) && p->GetPixelFormat().Bits() == 32; }

// Rows follow one another with no padding; there is no bounds check, so callers keep x and y
// inside the picture.
uint8_t* At(const zPicture* p, int32_t x, int32_t y) {
  int bytes = p->GetPixelFormat().BytesPerPixel();
  return p->Pixels() + (static_cast<size_t>(y) * p->Width() + x) * bytes;
}

// Alpha is unpacked with 0xFF as its last argument and colours with 0.
RGBA Get(const zPicture* p, int32_t x, int32_t y) {
  const zPixelFormat& f = p->GetPixelFormat();
  uint32_t v = zReadPixelValue(At(p, x, y), f.BytesPerPixel());
  return {f.Unpack(v, zPixelFormat::kRed, 0), f.Unpack(v, zPixelFormat::kGreen, 0), f.Unpack(v, zPixelFormat::kBlue, 0),
          f.Unpack(v, zPixelFormat::kAlpha, 0xFF)};
}

void Put(zPicture* p, int32_t x, int32_t y, RGBA c) {
  const zPixelFormat& f = p->GetPixelFormat();
  zWritePixelValue(At(p, x, y), f.BytesPerPixel(), f.Pack(c.a, c.r, c.g, c.b));
}

// !(v > 0) also catches NaN, which gives 0; 0.5 gives 127.5 + 0.5, which truncates to 128.
uint8_t Byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// The rect clipped to the picture; false when nothing is left.
bool Clip(const zPicture* p, const zPictureRect* rect, zPictureRect& out) {
  // With no rect the whole picture is used; a picture of 100 x 50 with rect {-10, 10, 200, 20}
  // clips to {0, 10, 100, 20}.
  out = {0, 0, p->Width(), p->Height()};
  if (rect) {
    out.x0 = std::max(out.x0, rect->x0);
    out.y0 = std::max(out.y0, rect->y0);
    out.x1 = std::min(out.x1, rect->x1);
    out.y1 = std::min(out.y1, rect->y1);
  }
  return out.x0 < out.x1 && out.y0 < out.y1;
}

// BlendCompose of a source colour with alpha sa onto d.
RGBA Compose(RGBA s, int sa, RGBA d) {
  int da = d.a;
  // With integer maths, sa = 128 over da = 255 gives 255 + 128 - 127 = 256, capped to 255; mixing
  // red 255 onto 0 then gives 32640 / 255 = 128.
  int A = std::min(255, da + sa - da * sa / 256);
  // Two fully transparent inputs give transparent black and avoid a division by zero.
  if (A <= 0) return {0, 0, 0, 0};
  auto mix = [&](int cs, int cd) {
    int v = (cs * sa + cd * da - sa * (cd * da) / 256) / A;
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
  };
  return {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), static_cast<uint8_t>(A)};
}

// A point must be inside the picture and, when a clip is given, inside its half-open rect.
bool InClip(const zPicture* p, int32_t x, int32_t y, const zPictureRect* clip) {
  if (x < 0 || y < 0 || x >= p->Width() || y >= p->Height()) return false;
  return !clip || (x >= clip->x0 && y >= clip->y0 && x < clip->x1 && y < clip->y1);
}

void ComposeAt(zPicture* p, int32_t x, int32_t y, const zPictureColor& c, float alpha, const zPictureRect* clip) {
  if (!InClip(p, x, y, clip)) return;
  // The coverage is clamped to 0..1 and rounded to 0..255; the source's own alpha byte is passed
  // as 0 because sa carries it.
  int sa = static_cast<int>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
  Put(p, x, y, Compose({Byte(c.r), Byte(c.g), Byte(c.b), 0}, sa, Get(p, x, y)));
}

}  // namespace

// Writes the colour, alpha included, without blending.
bool FillPicture(zPicture* picture, const zPictureColor& color, const zPictureRect* rect) {
  zPictureRect r;
  if (!picture || !Is32(picture) || !Clip(picture, rect, r)) return false;
  RGBA c{Byte(color.r), Byte(color.g), Byte(color.b), Byte(color.a)};
  for (int32_t y = r.y0; y < r.y1; ++y)
    for (int32_t x = r.x0; x < r.x1; ++x) Put(picture, x, y, c);
  return true;
}

void SetPicturePixel(zPicture* picture, float x, float y, const zPictureColor& color, const zPictureRect* clip) {
  // !(x >= 0) also rejects NaN; the coordinates are truncated to whole pixels.
  if (!picture || !Is32(picture) || !(x >= 0.0f) || !(y >= 0.0f) || x >= picture->Width() || y >= picture->Height())
    return;
  ComposeAt(picture, static_cast<int32_t>(x), static_cast<int32_t>(y), color, color.a, clip);
}

void SetPicturePixelSmooth(zPicture* picture, float x, float y, const zPictureColor& color, const zPictureRect* clip) {
  if (!picture || !Is32(picture) || !(x >= 0.0f) || !(y >= 0.0f)) return;
  // x must be below width - 1, so that ix + 1 and iy + 1 stay inside the picture.
  if (x >= picture->Width() - 1 || y >= picture->Height() - 1) return;
  int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
  float fx = x - ix, fy = y - iy;
  ComposeAt(picture, ix, iy, color, (1 - fx) * (1 - fy) * color.a, clip);
  ComposeAt(picture, ix + 1, iy, color, fx * (1 - fy) * color.a, clip);
  ComposeAt(picture, ix, iy + 1, color, (1 - fx) * fy * color.a, clip);
  ComposeAt(picture, ix + 1, iy + 1, color, fx * fy * color.a, clip);
}

// u and v are normalised coordinates; non-finite values count as 0 and results are clamped to the
// edges, so with width 10, u = 0.5 reads column 5 and u = 1 reads column 9.
zPictureColor GetPicturePixel(const zPicture* picture, float u, float v) {
  if (!picture || !picture->HasPixels()) return {0, 0, 0, 1};
  float fu = std::isfinite(u) ? u : 0.0f, fv = std::isfinite(v) ? v : 0.0f;
  int32_t x = static_cast<int32_t>(std::clamp(fu * picture->Width(), 0.0f, static_cast<float>(picture->Width() - 1)));
  int32_t y = static_cast<int32_t>(std::clamp(fv * picture->Height(), 0.0f, static_cast<float>(picture->Height() - 1)));
  if (picture->GetPixelFormat().IsFloat()) {
    float f[3];
    // Float pictures are read as three floats (12 bytes) per pixel and returned with alpha 1.
    std::memcpy(f, picture->Pixels() + (static_cast<size_t>(y) * picture->Width() + x) * 12, sizeof f);
    return {f[0], f[1], f[2], 1.0f};
  }
  if (!IsInteger(picture)) return {0, 0, 0, 1};
  RGBA c = Get(picture, x, y);
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

void DrawPictureLine(zPicture* picture, float x0, float y0, float x1, float y1, const zPictureColor& color,
                     const zPictureRect* clip) {
  if (!picture || !Is32(picture)) return;
  float dx = x1 - x0, dy = y1 - y0;
  float length = std::max(std::fabs(dx), std::fabs(dy));
  if (!std::isfinite(length)) return;
  // At most one point per pixel of the longest picture side, plus the ends.
  int32_t steps = static_cast<int32_t>(std::min(std::ceil(length), 2.0f * kPictureMaxSide));
  for (int32_t i = 0; i <= steps; ++i) {
    float t = steps ? static_cast<float>(i) / steps : 0.0f;
    SetPicturePixelSmooth(picture, x0 + dx * t, y0 + dy * t, color, clip);
  }
}

bool ApplyPictureConvolution(zPicture* picture, int32_t width, int32_t height, const float* weights,
                             const zPictureRect* rect) {
  zPictureRect r;
  // The kernel may have at most 1024 weights, stored row by row.
  if (!picture || !weights || width <= 0 || height <= 0 || width > 1024 || height > 1024 ||
      width * height > 1024 || !Is32(picture) || !Clip(picture, rect, r))
    return false;
  float divisor = 0;
  for (int32_t i = 0; i < width * height; ++i) divisor += weights[i];
  // Weights summing to zero or to a non-finite value are used undivided.
  if (divisor == 0.0f || !std::isfinite(divisor)) divisor = 1.0f;
  const size_t bytes = picture->ByteSize();
  uint8_t* copy = new (std::nothrow) uint8_t[bytes];
  if (!copy) return false;
  // Samples are taken from this copy, so pixels already written never feed their neighbours.
  std::memcpy(copy, picture->Pixels(), bytes);
  const int32_t w = picture->Width(), h = picture->Height();
  for (int32_t y = r.y0; y < r.y1; ++y) {
    for (int32_t x = r.x0; x < r.x1; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (int32_t ky = 0; ky < height; ++ky) {
        int32_t sy = y + ky - height / 2;
        // A sample row outside the picture is replaced by the centre pixel's row, and likewise for
        // columns below; a 3-wide kernel spans offsets -1..1.
        if (sy < 0 || sy >= h) sy = y;
        for (int32_t kx = 0; kx < width; ++kx) {
          int32_t sx = x + kx - width / 2;
          if (sx < 0 || sx >= w) sx = x;
          const uint8_t* s = copy + (static_cast<size_t>(sy) * w + sx) * 4;
          float k = weights[ky * width + kx];
          for (int c = 0; c < 4; ++c) sum[c] += s[c] * k;
        }
      }
      uint8_t* d = picture->Pixels() + (static_cast<size_t>(y) * w + x) * 4;
      // All four bytes are filtered alike, whatever their channel order, then clamped and
      // truncated.
      for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(std::clamp(sum[c] / divisor, 0.0f, 255.0f));
    }
  }
  delete[] copy;
  return true;
}

bool BlitPicture(const zPicture* source, zPicture* destination, const zPictureRect* source_rect,
                 const zPictureRect* destination_rect, int32_t mode) {
  // A picture cannot blit onto itself, because the destination's format is changed during the
  // copy.
  if (!source || !destination || !source->HasPixels() || !destination->HasPixels() || source == destination)
    return false;
  zPictureRect s, d;
  if (!Clip(source, source_rect, s) || !Clip(destination, destination_rect, d)) return false;
  // Both rects are clipped on their own, and the copied area is the smaller of the two.
  const int32_t w = std::min(s.x1 - s.x0, d.x1 - d.x0), h = std::min(s.y1 - s.y0, d.y1 - d.y0);
  if (w <= 0 || h <= 0) return false;
  const zPixelFormatDesc own = destination->GetPixelFormat().Desc();
  // The destination is switched to the source's format for the copy and switched back after it.
  if (!destination->ConvertFormat(source->GetPixelFormat().Desc())) return false;
  const int bytes = source->GetPixelFormat().BytesPerPixel();
  const bool channels = Is32(source);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = s.x0 + x, sy = s.y0 + y, dx = d.x0 + x, dy = d.y0 + y;
      // Replace copies raw bytes, so it also works for float pictures; compose and RGB-to-alpha
      // need a 32-bit integer source, and other combinations leave the pixel untouched.
      if (mode == kBlendReplace) {
        std::memcpy(At(destination, dx, dy), At(source, sx, sy), bytes);
      } else if (mode == kBlendCompose && channels) {
        RGBA sc = Get(source, sx, sy);
        Put(destination, dx, dy, Compose(sc, sc.a, Get(destination, dx, dy)));
      } else if (mode == kRgbToAlpha && channels) {
        RGBA sc = Get(source, sx, sy);
        RGBA dc = Get(destination, dx, dy);
        // The destination keeps its colour and takes as alpha the mean of the source's red, green
        // and blue.
        dc.a = static_cast<uint8_t>((sc.r + sc.g + sc.b) / 3);
        Put(destination, dx, dy, dc);
      }
    }
  }
  destination->ConvertFormat(own);
  return true;
}

bool ResamplePicture(zPicture* picture, uint32_t width, uint32_t height) {
  if (!picture || width == 0 || height == 0 || width > kPictureMaxSide || height > kPictureMaxSide) return false;
  // An unchanged size returns true before any pixel check or copy.
  if (static_cast<uint32_t>(picture->Width()) == width && static_cast<uint32_t>(picture->Height()) == height) return true;
  if (!picture->HasPixels()) return false;
  const bool is_float = picture->GetPixelFormat().IsFloat();
  if (!is_float && !Is32(picture)) return false;
  zPicture out;
  // Integer results are always ABGR8888, and float results stay float RGB.
  if (!out.Allocate(width, height, is_float ? kPixelFloatRGB : kPixelABGR8888, nullptr)) return false;
  const uint32_t ow = static_cast<uint32_t>(picture->Width()), oh = static_cast<uint32_t>(picture->Height());
  for (uint32_t j = 0; j < height; ++j) {
    // Nearest neighbour in 64-bit maths: shrinking 4 columns to 8 maps i = 0..7 to
    // 0,0,1,1,2,2,3,3.
    const int32_t sy = static_cast<int32_t>(static_cast<uint64_t>(j) * oh / height);
    for (uint32_t i = 0; i < width; ++i) {
      const int32_t sx = static_cast<int32_t>(static_cast<uint64_t>(i) * ow / width);
      if (is_float)
        std::memcpy(At(&out, i, j), At(picture, sx, sy), 12);
      else
        Put(&out, i, j, Get(picture, sx, sy));
    }
  }
  return picture->CopyFrom(out);
}

bool ShrinkPicture(zPicture* picture, uint32_t width, uint32_t height) {
  if (!picture || width == 0 || height == 0) return false;
  const uint32_t ow = static_cast<uint32_t>(picture->Width()), oh = static_cast<uint32_t>(picture->Height());
  // The box filter is used only when both sides shrink on a 32-bit picture; every other case falls
  // back to nearest-neighbour resampling.
  if (!(width < ow && height < oh) || !Is32(picture)) return ResamplePicture(picture, width, height);
  zPicture out;
  if (!out.Allocate(width, height, kPixelABGR8888, nullptr)) return false;
  for (uint32_t j = 0; j < height; ++j) {
    const uint32_t y0 = static_cast<uint32_t>(static_cast<uint64_t>(j) * oh / height);
    const uint32_t y1 = std::max(y0 + 1, static_cast<uint32_t>(static_cast<uint64_t>(j + 1) * oh / height));
    for (uint32_t i = 0; i < width; ++i) {
      const uint32_t x0 = static_cast<uint32_t>(static_cast<uint64_t>(i) * ow / width);
      // Each box spans from i * ow / width up to the next bound and is at least one pixel wide: 10
      // to 4 gives columns 0..2, 2..5, 5..7 and 7..10.
      const uint32_t x1 = std::max(x0 + 1, static_cast<uint32_t>(static_cast<uint64_t>(i + 1) * ow / width));
      uint64_t sum[4] = {0, 0, 0, 0};
      for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
          RGBA c = Get(picture, x, y);
          sum[0] += c.r;
          sum[1] += c.g;
          sum[2] += c.b;
          sum[3] += c.a;
        }
      // Every channel is averaged over the box, and the division truncates.
      const uint64_t n = static_cast<uint64_t>(y1 - y0) * (x1 - x0);
      Put(&out, i, j,
          {static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n), static_cast<uint8_t>(sum[2] / n),
           static_cast<uint8_t>(sum[3] / n)});
    }
  }
  return picture->CopyFrom(out);
}

void GreyPicture(zPicture* picture) {
  if (!picture || !IsInteger(picture)) return;
  for (int32_t y = 0; y < picture->Height(); ++y)
    for (int32_t x = 0; x < picture->Width(); ++x) {
      RGBA c = Get(picture, x, y);
      // The grey level is the truncated mean of red, green and blue, and alpha is kept.
      uint8_t g = static_cast<uint8_t>((c.r + c.g + c.b) / 3);
      Put(picture, x, y, {g, g, g, c.a});
    }
}

void FlipPicture(zPicture* picture, bool horizontal, bool vertical) {
  if (!picture || !picture->HasPixels()) return;
  if (vertical) picture->FlipVertical();
  if (!horizontal) return;
  const int bytes = picture->GetPixelFormat().BytesPerPixel();
  // 12 bytes are enough to swap one pixel of the widest format, float RGB.
  uint8_t tmp[12];
  for (int32_t y = 0; y < picture->Height(); ++y)
    for (int32_t x = 0; x < picture->Width() / 2; ++x) {
      uint8_t* a = At(picture, x, y);
      uint8_t* b = At(picture, picture->Width() - 1 - x, y);
      std::memcpy(tmp, a, bytes);
      std::memcpy(a, b, bytes);
      std::memcpy(b, tmp, bytes);
    }
}

void InvertPictureChannels(zPicture* picture, bool a, bool r, bool g, bool b) {
  if (!picture || !IsInteger(picture)) return;
  for (int32_t y = 0; y < picture->Height(); ++y)
    for (int32_t x = 0; x < picture->Width(); ++x) {
      // Each chosen channel becomes 255 minus its value, unpacked and repacked through the
      // picture's format.
      RGBA c = Get(picture, x, y);
      if (a) c.a = static_cast<uint8_t>(255 - c.a);
      if (r) c.r = static_cast<uint8_t>(255 - c.r);
      if (g) c.g = static_cast<uint8_t>(255 - c.g);
      if (b) c.b = static_cast<uint8_t>(255 - c.b);
      Put(picture, x, y, c);
    }
}
