#pragma once
// Drawing and converting operations on pictures. Colours are components
// 0..1; rectangles are integer {x0, y0, x1, y1} with x1, y1 exclusive, and a
// null rectangle means the whole picture. Every operation refuses (false or
// nothing) an empty picture or a format it does not handle.

#include <cstdint>

class zPicture;

struct zPictureRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct zPictureColor {
  float r = 0, g = 0, b = 0, a = 1;
};

enum zBlendMode : int32_t {
  kBlendReplace = 0,
  kBlendCompose = 1,
  kBlendAdd = 2,
  kBlendMultiply = 3,
  kBlendMultiply2x = 4,
  kBlendAlphaAdd = 5,
  kBlendAlphaMultiply = 6,
  kBlendAlphaMultiply2x = 7,
  kRgbToAlpha = 8,
};

// 32-bit integer pictures only.
bool FillPicture(zPicture* picture, const zPictureColor& color, const zPictureRect* rect);
// Composes the colour onto one pixel (the colour's alpha is the source
// alpha); outside the clip rectangle or the picture nothing happens.
void SetPicturePixel(zPicture* picture, float x, float y, const zPictureColor& color, const zPictureRect* clip);
// The same spread over the four pixels around (x, y) with bilinear weights;
// points on the last row or column are refused.
void SetPicturePixelSmooth(zPicture* picture, float x, float y, const zPictureColor& color, const zPictureRect* clip);
// The pixel nearest to (u, v) in 0..1 picture coordinates (clamped to the
// edges); (0, 0, 0, 1) for an empty picture.
zPictureColor GetPicturePixel(const zPicture* picture, float u, float v);
// A smooth line of SetPicturePixelSmooth points.
void DrawPictureLine(zPicture* picture, float x0, float y0, float x1, float y1, const zPictureColor& color,
                     const zPictureRect* clip);
// Kernel of width x height weights centred on each pixel of the rect; the
// divisor is the sum of the weights (1 when that sum is 0). 32-bit only.
bool ApplyPictureConvolution(zPicture* picture, int32_t width, int32_t height, const float* weights,
                             const zPictureRect* rect);
bool BlitPicture(const zPicture* source, zPicture* destination, const zPictureRect* source_rect,
                 const zPictureRect* destination_rect, int32_t mode);
// Nearest sampling to the new size; 32-bit integer pictures become
// ABGR8888, float pictures stay float RGB.
bool ResamplePicture(zPicture* picture, uint32_t width, uint32_t height);
// Box filter when both sides shrink, otherwise ResamplePicture.
bool ShrinkPicture(zPicture* picture, uint32_t width, uint32_t height);
void GreyPicture(zPicture* picture);
void FlipPicture(zPicture* picture, bool horizontal, bool vertical);
void InvertPictureChannels(zPicture* picture, bool a, bool r, bool g, bool b);
