#pragma once
// The engine's math value types: vectors, quaternions, 3x3 and 4x4 matrices
// and bounds. Plain structs with public fields; operations live in
// framework/math/ztransform.h (transforms, rotations, quaternions) and
// framework/math/zvectorops.h (vector arithmetic).
//
// Matrices are stored row by row for column vectors (translation in the
// fourth column of a 4x4: s[3], s[7], s[11]).

struct zVector {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};
struct zVector2 {
  float x = 0.0f, y = 0.0f;
};
struct zQuaternion {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};
// 3x3 matrix, nine reals s[0..8].
struct zMatrix3 {
  float s[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
// 4x4 matrix, sixteen reals stored row by row for column vectors
// (translation in the fourth column: s[3], s[7], s[11]).
struct zMatrix4 {
  float s[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
struct zMinMax {
  zVector min, max;
};
// Centre and full extents: a point is inside when its distance from the
// centre along each axis is at most half the extent.
struct zAABB {
  zVector position, scale;
};
struct zOBB {
  zVector position, scale;
  zMatrix3 matrix;
};
