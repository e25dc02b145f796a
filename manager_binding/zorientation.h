#pragma once
// 3D math of the script math classes and the orientation functions. The
// engine keeps one implementation (manager/zitemmath.h, shared with the
// scene items); these names are the script side's view of it.
//
// Matrices are stored row by row for column vectors: a Matrix3 transforms
// (x, y, z) into (s0 x + s1 y + s2 z, s3 x + s4 y + s5 z, s6 x + s7 y + s8 z);
// a Matrix4 adds its translation s3, s7, s11.
//
// Rotation orders (the RotationOrder constants): 0 ZYX = Rz Ry Rx, 1 YZX,
// 2 ZXY, 3 XZY, 4 YXZ (default), 5 XYZ, 6 XY (z ignored); others: identity.

#include <cstdint>

#include "framework/metafile/zmetavalues.h"
#include "framework/math/ztransform.h"

inline constexpr int32_t kRotationOrderDefault = 4;

inline zMatrix3 zMtx3Multiply(const zMatrix3& a, const zMatrix3& b) { return zTxMultiply(a, b); }
inline zMatrix4 zMtx4Multiply(const zMatrix4& a, const zMatrix4& b) { return zTxMultiply(a, b); }
// w of the result is 1.
inline zVector zMtx3Transform(const zMatrix3& m, const zVector& v) { return zTxTransform(m, v); }
// With translation.
inline zVector zMtx4Transform(const zMatrix4& m, const zVector& v) { return zTxTransformPoint(m, v); }
// Upper-left 3x3 only.
inline zVector zMtx4TransformRotation(const zMatrix4& m, const zVector& v) { return zTxTransformDirection(m, v); }
inline zMatrix4 zMtx3ToMtx4(const zMatrix3& m) { return zTxFromMatrix3(m); }
inline zMatrix3 zMtx4ToMtx3(const zMatrix4& m) { return zTxToMatrix3(m); }

// Axis X in (s0, s3, s6), Y in (s1, s4, s7), Z in (s2, s5, s8): Z is the
// normalised direction (a zero direction gives the identity). With up: X =
// up x Z, Y = up (normalised). Without: X = normalised (Z.z, 0, -Z.x), or
// (-1, 0, 0) when Z is vertical, and Y = Z x X.
inline zMatrix3 zOrientationFromDirection(const zVector& direction, const zVector* up = nullptr) {
  return zTxLookAt(direction, up);
}

// Euler angles (radians) of a rotation matrix as the script functions
// answer them (MatrixToEuler, Matrix3.AsEuler): orders 4, 2 and 6 are
// extracted; orders 0, 1, 3 and 5 (and unknown ones) give (0, 0, 0).
zVector zEulerFromMatrix3(const zMatrix3& m, int32_t order = kRotationOrderDefault);
inline zMatrix3 zMatrix3FromEuler(const zVector& euler, int32_t order = kRotationOrderDefault) {
  return zTxRotationFromEuler(euler, order);
}

// Unit quaternion of a rotation matrix and back.
inline zQuaternion zQuaternionFromMatrix3(const zMatrix3& m) { return zTxQuaternionFromRotation(m); }
inline zMatrix3 zMatrix3FromQuaternion(const zQuaternion& q) { return zTxRotationFromQuaternion(q); }
// Normalised; a zero quaternion gives (1, 1, 1, 1).
inline zQuaternion zQuaternionNormalize(const zQuaternion& q) { return zTxQuaternionNormalize(q); }
// Spherical interpolation from a (t = 0) to b (t = 1) along the short arc;
// linear weights when the quaternions are within 0.05 of each other.
inline zQuaternion zQuaternionSlerp(const zQuaternion& a, const zQuaternion& b, float t) {
  return zTxSlerp(a, b, t);
}

// T(position) x R(rotation, order 4) x S(scale) x T(pivot).
inline zMatrix4 zTransformationMatrix(const zVector& position, const zVector& rotation, const zVector& scale,
                                      const zVector& pivot) {
  return zTxTransformation(position, rotation, scale, pivot);
}
