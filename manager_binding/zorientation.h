#pragma once
// 3D math shared by the script math classes and the orientation functions:
// matrix products and transforms, orientation from a direction, Euler
// angles for every rotation order, quaternions and their interpolation.
//
// Matrices are stored row by row for column vectors: a Matrix3 transforms
// (x, y, z) into (s0 x + s1 y + s2 z, s3 x + s4 y + s5 z, s6 x + s7 y + s8 z);
// a Matrix4 adds its translation s3, s7, s11.
//
// Rotation orders (the RotationOrder constants): 0 ZYX = Rz Ry Rx, 1 YZX,
// 2 ZXY, 3 XZY, 4 YXZ (default), 5 XYZ, 6 XY (z ignored); others: identity.

#include <cstdint>

#include "framework/metafile/zmetavalues.h"

inline constexpr int32_t kRotationOrderDefault = 4;

zMatrix3 zMtx3Multiply(const zMatrix3& a, const zMatrix3& b);
zMatrix4 zMtx4Multiply(const zMatrix4& a, const zMatrix4& b);
// w of the result is 1.
zVector zMtx3Transform(const zMatrix3& m, const zVector& v);
zVector zMtx4Transform(const zMatrix4& m, const zVector& v);        // with translation
zVector zMtx4TransformRotation(const zMatrix4& m, const zVector& v);  // upper-left 3x3 only
zMatrix4 zMtx3ToMtx4(const zMatrix3& m);
zMatrix3 zMtx4ToMtx3(const zMatrix4& m);

// Axis X in (s0, s3, s6), Y in (s1, s4, s7), Z in (s2, s5, s8): Z is the
// normalised direction (a zero direction gives the identity). With up: X =
// up x Z, Y = up (normalised). Without: X = normalised (Z.z, 0, -Z.x), or
// (-1, 0, 0) when Z is vertical, and Y = Z x X.
zMatrix3 zOrientationFromDirection(const zVector& direction, const zVector* up = nullptr);

// Euler angles (radians) of a rotation matrix. Orders 4, 2 and 6 are
// extracted; orders 0, 1, 3 and 5 (and unknown ones) give (0, 0, 0).
zVector zEulerFromMatrix3(const zMatrix3& m, int32_t order = kRotationOrderDefault);
zMatrix3 zMatrix3FromEuler(const zVector& euler, int32_t order = kRotationOrderDefault);

// Unit quaternion of a rotation matrix and back.
zQuaternion zQuaternionFromMatrix3(const zMatrix3& m);
zMatrix3 zMatrix3FromQuaternion(const zQuaternion& q);
// Normalised; a zero quaternion gives (1, 1, 1, 1).
zQuaternion zQuaternionNormalize(const zQuaternion& q);
// Spherical interpolation from a (t = 0) to b (t = 1) along the short arc;
// linear weights when the quaternions are within 0.05 of each other.
zQuaternion zQuaternionSlerp(const zQuaternion& a, const zQuaternion& b, float t);

// T(position) x R(rotation, order 4) x S(scale) x T(pivot).
zMatrix4 zTransformationMatrix(const zVector& position, const zVector& rotation, const zVector& scale,
                               const zVector& pivot);
