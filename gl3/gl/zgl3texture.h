#pragma once
// Device data of a texture uploaded by the OpenGL renderer
// (zTexture::renderer_data), and the size fitting of texture uploads.

#include <cstdint>

class zTexture;

struct zGL3TextureData {
  uint32_t id = 0;            // GL texture name
  int32_t width = 0;          // allocated size in texels
  int32_t height = 0;
  int32_t storage_format = 0; // storage format actually used (0..4)
  int64_t bytes = 0;          // counted in the renderer's texture memory
};

// The size a texture's picture is uploaded at, from its size (width x height
// in, fitted size out):
//   downscalable = not keep pixels, not TextureNoDownscale, priority not
//   above 0.5, not full size; OptimizeVideoRam halves a downscalable side
//   first. Unless sizing mode 1 (without system bit 64) keeps the size, each
//   side becomes fit(side): for a downscalable texture 1 below 2, else the
//   smallest power of two c with 3 x (c / 2) >= side, at most 4096 (a side up
//   to 1.5 times a power of two rounds down to it); otherwise the smallest
//   power of two not below the side. TextureForceSquare makes both sides the
//   smaller (downscalable) or the larger one. Last, each side is capped at
//   max_side (the driver's GL_MAX_TEXTURE_SIZE).
void zGL3FitTextureSize(const zTexture& texture, uint32_t system_word, int32_t max_side, int32_t& width,
                        int32_t& height);
