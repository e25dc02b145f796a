#pragma once
// Texture unit state bits of the OpenGL renderer: what was changed on a unit
// since its last reset (zGL3Renderer::ResetTextureUnits undoes each).
#include <cstdint>

enum : uint32_t {
  kUnitTexture = 1,
  kUnitMatrix = 2,
  kUnitTexGen = 4,
  kUnitCombiner = 8,
  kUnitCoordArray = 16,
};
