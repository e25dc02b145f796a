#pragma once
// Transform math of the engine: 3x3 and 4x4 products, inverses, rotations
// for the seven rotation orders and back, quaternions and their
// interpolation, orientation from a direction. The scene items, the script
// math classes and the orientation functions all use these.
//
// Matrices are stored row by row for column vectors (translation in s3, s7,
// s11). Rotation orders: 0 ZYX = Rz Ry Rx, 1 YZX = Ry Rz Rx, 2 ZXY = Rz Rx Ry,
// 3 XZY = Rx Rz Ry, 4 YXZ = Ry Rx Rz (default), 5 XYZ = Rx Ry Rz, 6 XY = Rx Ry
// (z ignored). Unknown orders give the identity.

#include <cstdint>

#include "framework/math/zmathtypes.h"

inline constexpr int32_t kItemRotationOrderCount = 7;

zMatrix3 zTxMultiply(const zMatrix3& a, const zMatrix3& b);
zMatrix4 zTxMultiply(const zMatrix4& a, const zMatrix4& b);
// w of every transformed vector is 1.
zVector zTxTransform(const zMatrix3& m, const zVector& v);
// Point (with translation) and direction (3x3 part only).
zVector zTxTransformPoint(const zMatrix4& m, const zVector& v);
zVector zTxTransformDirection(const zMatrix4& m, const zVector& v);
zMatrix4 zTxTranslation(const zVector& v);
zMatrix4 zTxScaling(const zVector& v);
zMatrix4 zTxFromMatrix3(const zMatrix3& m);
zMatrix3 zTxToMatrix3(const zMatrix4& m);
zVector zTxGetTranslation(const zMatrix4& m);
void zTxSetTranslation(zMatrix4& m, const zVector& v);
// General inverse; false (and the identity) for a singular matrix.
bool zTxInverse(const zMatrix4& m, zMatrix4& out);
// 3x3 inverse; false (and the identity) for a singular matrix.
bool zTxInverse(const zMatrix3& m, zMatrix3& out);
zMatrix3 zTxTranspose(const zMatrix3& m);
// translation(position) x rotation x scaling(scale).
zMatrix4 zTxCompose(const zVector& position, const zMatrix3& rotation, const zVector& scale);
// T(position) x R(rotation, order 4) x S(scale) x T(pivot).
zMatrix4 zTxTransformation(const zVector& position, const zVector& rotation, const zVector& scale,
                           const zVector& pivot);

zMatrix3 zTxRotationFromEuler(const zVector& euler, int32_t order);
// Angles (radians) reproducing the rotation in that order. At gimbal lock
// the last angle of the order is 0. Order 6 reads x and y from a matrix
// Rx Ry (whatever their range) and answers z = 0. Unknown orders: (0, 0, 0).
zVector zTxEulerFromRotation(const zMatrix3& m, int32_t order);

// Unit quaternion of a rotation matrix (trace branch when trace + 1 > 0,
// else the branch of the largest diagonal element).
zQuaternion zTxQuaternionFromRotation(const zMatrix3& m);
// Rotation of the normalised quaternion; a zero quaternion gives the identity.
zMatrix3 zTxRotationFromQuaternion(const zQuaternion& q);
// Normalised; a zero quaternion gives (1, 1, 1, 1).
zQuaternion zTxQuaternionNormalize(const zQuaternion& q);
// Spherical interpolation from a (t = 0) to b (t = 1) along the short arc;
// linear weights when 1 - a.b < 0.05. The result is normalised.
zQuaternion zTxSlerp(const zQuaternion& a, const zQuaternion& b, float t);

// Splits the 3x3 part into a scale (column lengths) and a rotation; a zero
// column keeps the identity axis.
void zTxDecompose(const zMatrix4& m, zVector& position, zMatrix3& rotation, zVector& scale);
// Blend of two transforms: both are decomposed, translation and scale are
// interpolated linearly and the rotation spherically (zTxSlerp), then
// recomposed. t = 0 gives a's parts, t = 1 b's.
zMatrix4 zTxInterpolate(const zMatrix4& a, const zMatrix4& b, float t);

// Rotation whose +z axis (s2, s5, s8) points along direction; a zero
// direction gives the identity. With up (normalised): x = up x z, y = up.
// Without: x = normalised (z.z, 0, -z.x), or (-1, 0, 0) when z is vertical,
// and y = z x x.
zMatrix3 zTxLookAt(const zVector& direction, const zVector* up = nullptr);

