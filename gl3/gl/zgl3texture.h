#pragma once
// Device data of a texture uploaded by the OpenGL renderer (zTexture::renderer_data).

#include <cstdint>

struct zGL3TextureData {
  uint32_t id = 0;            // GL texture name
  int32_t width = 0;          // allocated size in texels
  int32_t height = 0;
  int32_t storage_format = 0; // storage format actually used (0..4)
};
