#pragma once
// Shadow geometry of the deferred renderer: the split distances and the
// orthographic light cameras of parallel lights, the six cube-face cameras
// of point lights, and the clip planes of a light camera for culling.
// Matrices are the engine's (row-major, column vectors); cameras look along
// their +z axis and their projections map near to depth 0 and far to 1.

#include <cstdint>

#include "framework/math/zmathtypes.h"

// One slice of a parallel light: its far view depth and its light camera.
struct zGL3ShadowSlice {
  float distance = 0.0f;
  zMatrix4 view;
  zMatrix4 projection;
};

// Far view depth of slice i (1 to count): lambda blends the uniform split
// n + (range - n) i / count (0) with the logarithmic one n (range / n)^(i /
// count) (1). A near distance or range that is not positive answers range.
float zGL3SliceDistance(int32_t i, int32_t count, float near, float range, float lambda);

// The near distance of a projection (perspective or orthographic).
float zGL3ProjectionNear(const zMatrix4& projection);

// World-space corners of a camera's view volume between two view depths
// (bit 0: +x, bit 1: +y, bit 2: the far depth).
void zGL3FrustumCorners(const zMatrix4& camera_world, const zMatrix4& projection, float from, float to,
                        zVector corners[8]);

// An orthographic camera with the light's orientation, placed at the
// centre of the corners' box minus the light direction x (shadow_range x 4)
// and sized to hold every corner (near 0.1).
zGL3ShadowSlice zGL3FitSliceCamera(const zMatrix4& light_world, const zVector corners[8], float shadow_range);

// Cube face i (0 to 5) of a point light: the light rotated by (0, 0, 0),
// (0, 90, 0), (0, 180, 0), (0, 270, 0), (90, 0, 0), (270, 0, 0) degrees, a
// 90-degree field of view from 0.1 to far.
void zGL3PointFace(const zMatrix4& light_world, int32_t face, float far, zMatrix4& view, zMatrix4& projection);

// The six planes (a x + b y + c z + d >= 0 inside) of a clip matrix.
void zGL3ClipPlanes(const zMatrix4& clip, float planes[6][4]);
