#pragma once
// Shader maps evaluated on the processor: the value of a material's map
// output at a ray hit, computed by walking the map's blocks
// (core/zshadermap.h) the way the OpenGL renderer's generated programs
// compute them per pixel.
//
// Values are untyped: a vector of up to four reals (with its component
// count), a 3 x 3 or 4 x 4 matrix, or a texture. Inputs are evaluated
// first; a block whose input fails fails too, and so does a block with an
// unset input, as it has no value in the renderer either (a Build block's
// vector ends at its first unset input instead). A Texture block without a
// picture samples as (0, 0, 0, 1). The walk is bounded in
// depth and in blocks visited, so that no graph can hang a worker (maps are
// acyclic by construction; the bounds guard against anything else). The
// evaluation only reads the blocks, so the image loop's threads may share a
// map.
//
// Blocks without a meaning on the processor fall back to a fixed value:
//   Screen UV         (0, 0): a hit carries no window position
//   Geometry Skinning identity: posed copies are already skinned
// Blocks the processor can give a value, as the renderer does:
//   Vertex Stream     object-space hit position (w = 1)
//   Geometry Normal   the corners' normals blended (not normalised)
//   Tangent Frame     columns: blended tangent, bitangent and normal
//   View Vector       the camera's z axis in world space
//   Normal Matrix     rotation part of the camera's view x the object's world
//   Clock             the engine clock in seconds, taken when the trace starts
#include <cstdint>

#include "framework/math/zmathtypes.h"

class zMaterial;
class zShaderBlock;
class zTexture;
struct zRtColor;
struct zRtHit;

// What the evaluation needs beyond the hit: fixed for a whole trace.
struct zRtMapContext {
  zMatrix4 view;       // the camera's inverse world matrix
  float clock = 0.0f;  // seconds
};

struct zRtMapValue {
  enum Kind : uint8_t { kNone, kVector, kMatrix3, kMatrix4, kTexture };
  Kind kind = kNone;
  int32_t components = 4;  // of a vector, 1 .. 4
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  zMatrix3 m3;
  zMatrix4 m4;
  const zTexture* texture = nullptr;
};

// Bounds of one evaluation.
inline constexpr int32_t kRtMapMaxDepth = 64;
inline constexpr int32_t kRtMapMaxVisits = 4096;

// The value of a block at the hit; false when the walk fails (depth or visit
// bound reached).
bool zRtEvaluateBlock(const zShaderBlock* block, const zRtHit& hit, const zRtMapContext& context, zRtMapValue& value);

// The value of output slot `output` (kShaderSlot*) of the material's map as
// a colour: a vector's components, w = 1 when it has fewer than four, a
// single real repeated in red, green and blue. false when the material has
// no map, the slot is empty, the walk fails or the value is not a vector.
bool zRtShaderMapOutput(const zMaterial* material, int32_t output, const zRtHit& hit, const zRtMapContext& context,
                        zRtColor& color);
