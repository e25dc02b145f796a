#pragma once
// Vector arithmetic on zVector (x, y, z; w is left at 0 unless stated).
// Inline and branch-free except where a zero length must not divide.

#include <cmath>

#include "framework/math/zmathtypes.h"

inline zVector zVec(float x, float y, float z) {
  zVector v;
  v.x = x, v.y = y, v.z = z;
  return v;
}
inline zVector zVecAdd(const zVector& a, const zVector& b) { return zVec(a.x + b.x, a.y + b.y, a.z + b.z); }
inline zVector zVecSub(const zVector& a, const zVector& b) { return zVec(a.x - b.x, a.y - b.y, a.z - b.z); }
inline zVector zVecScale(const zVector& a, float s) { return zVec(a.x * s, a.y * s, a.z * s); }
inline zVector zVecMul(const zVector& a, const zVector& b) { return zVec(a.x * b.x, a.y * b.y, a.z * b.z); }
inline zVector zVecMin(const zVector& a, const zVector& b) {
  return zVec(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
}
inline zVector zVecMax(const zVector& a, const zVector& b) {
  return zVec(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
}
inline float zVecDot(const zVector& a, const zVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline zVector zVecCross(const zVector& a, const zVector& b) {
  return zVec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float zVecLengthSquared(const zVector& a) { return zVecDot(a, a); }
inline float zVecLength(const zVector& a) { return std::sqrt(zVecDot(a, a)); }
// Unit vector along a; a zero (or non-finite-length) vector answers fallback.
inline zVector zVecNormalize(const zVector& a, const zVector& fallback = zVector()) {
  const float len = zVecLength(a);
  if (!(len > 0.0f) || !std::isfinite(len)) return fallback;
  return zVecScale(a, 1.0f / len);
}
// a + (b - a) * t.
inline zVector zVecLerp(const zVector& a, const zVector& b, float t) {
  return zVec(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}
