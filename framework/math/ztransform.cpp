/*
 * Stateless matrix, rotation and quaternion helpers on the plain structs from zmathtypes.h.
 * Matrices are stored row by row and act on column vectors, so a product a·b applied to a point
 * applies b first. Euler conversions share the kOrderAxes table and AxisRotation. Quaternion
 * conversion, zTxSlerp, zTxDecompose and zTxCompose combine in zTxInterpolate. Degenerate input (a
 * singular matrix, zero direction, zero quaternion or unknown order) gives the identity or a fixed
 * default instead of NaNs, except that zTxQuaternionNormalize returns all ones.
 */
#include "framework/math/ztransform.h"

#include "framework/math/zvectorops.h"

#include <cmath>

// Each entry is the sum over k of a[row][k]·b[k][col]. For column vectors, the result applies b
// first and then a.
zMatrix3 zTxMultiply(const zMatrix3& a, const zMatrix3& b) {
  zMatrix3 r;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      r.s[row * 3 + col] =
          a.s[row * 3] * b.s[col] + a.s[row * 3 + 1] * b.s[3 + col] + a.s[row * 3 + 2] * b.s[6 + col];
  return r;
}

// The same row-by-column sum for 4x4. zTxTransformation relies on it to put the pivot translation
// before the rest.
zMatrix4 zTxMultiply(const zMatrix4& a, const zMatrix4& b) {
  zMatrix4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      r.s[row * 4 + col] = a.s[row * 4] * b.s[col] + a.s[row * 4 + 1] * b.s[4 + col] +
                           a.s[row * 4 + 2] * b.s[8 + col] + a.s[row * 4 + 3] * b.s[12 + col];
  return r;
}

// w is forced to 1 whatever v.w holds.
zVector zTxTransform(const zMatrix3& m, const zVector& v) {
  zVector r;
  r.x = m.s[0] * v.x + m.s[1] * v.y + m.s[2] * v.z;
  r.y = m.s[3] * v.x + m.s[4] * v.y + m.s[5] * v.z;
  r.z = m.s[6] * v.x + m.s[7] * v.y + m.s[8] * v.z;
  r.w = 1.0f;
  return r;
}

// Drops the fourth column, so translation never moves a direction.
zVector zTxTransformDirection(const zMatrix4& m, const zVector& v) { return zTxTransform(zTxToMatrix3(m), v); }

zVector zTxTransformPoint(const zMatrix4& m, const zVector& v) {
  zVector r = zTxTransformDirection(m, v);
  // Translation is added after the linear part, giving R·S·v + t for a composed matrix.
  r.x += m.s[3], r.y += m.s[7], r.z += m.s[11];
  return r;
}

zMatrix4 zTxTranslation(const zVector& v) {
  zMatrix4 m;
  m.s[3] = v.x, m.s[7] = v.y, m.s[11] = v.z;
  return m;
}

zMatrix4 zTxScaling(const zVector& v) {
  zMatrix4 m;
  m.s[0] = v.x, m.s[5] = v.y, m.s[10] = v.z;
  return m;
}

zMatrix4 zTxFromMatrix3(const zMatrix3& m) {
  zMatrix4 r;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r.s[row * 4 + col] = m.s[row * 3 + col];
  return r;
}

zMatrix3 zTxToMatrix3(const zMatrix4& m) {
  zMatrix3 r;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r.s[row * 3 + col] = m.s[row * 4 + col];
  return r;
}

zVector zTxGetTranslation(const zMatrix4& m) {
  zVector v;
  v.x = m.s[3], v.y = m.s[7], v.z = m.s[11], v.w = 1.0f;
  return v;
}

void zTxSetTranslation(zMatrix4& m, const zVector& v) { m.s[3] = v.x, m.s[7] = v.y, m.s[11] = v.z; }

// Fills inv with the adjugate (transposed cofactors) entry by entry. For the identity with s[3] =
// 5, inv[3] works out to -5 and det to 1, so the inverse translates by -5.
bool zTxInverse(const zMatrix4& mat, zMatrix4& out) {
  const float* m = mat.s;
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // The determinant is the expansion along row 0, reusing the cofactors already stored in inv[0],
  // inv[4], inv[8] and inv[12].
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Only an exact zero or a non-finite determinant is refused. Nearly singular matrices still
  // divide.
  if (det == 0.0f || !std::isfinite(det)) {
    out = zMatrix4();
    return false;
  }
  float r = 1.0f / det;
  for (int i = 0; i < 16; ++i) out.s[i] = inv[i] * r;
  return true;
}

bool zTxInverse(const zMatrix3& mat, zMatrix3& out) {
  const float* m = mat.s;
  // Cofactors of row 0 serve both the determinant and column 0 of the inverse.
  const float c0 = m[4] * m[8] - m[5] * m[7], c1 = m[5] * m[6] - m[3] * m[8], c2 = m[3] * m[7] - m[4] * m[6];
  const float det = m[0] * c0 + m[1] * c1 + m[2] * c2;
  if (det == 0.0f || !std::isfinite(det)) {
    out = zMatrix3();
    return false;
  }
  const float r = 1.0f / det;
  out.s[0] = c0 * r, out.s[1] = (m[2] * m[7] - m[1] * m[8]) * r, out.s[2] = (m[1] * m[5] - m[2] * m[4]) * r;
  out.s[3] = c1 * r, out.s[4] = (m[0] * m[8] - m[2] * m[6]) * r, out.s[5] = (m[2] * m[3] - m[0] * m[5]) * r;
  out.s[6] = c2 * r, out.s[7] = (m[1] * m[6] - m[0] * m[7]) * r, out.s[8] = (m[0] * m[4] - m[1] * m[3]) * r;
  return true;
}

zMatrix3 zTxTranspose(const zMatrix3& m) {
  zMatrix3 r;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r.s[row * 3 + col] = m.s[col * 3 + row];
  return r;
}

// The result is R·diag(scale): scaling column j by scale component j. An identity rotation with
// scale (2, 3, 4) gives the diagonal 2, 3, 4.
zMatrix4 zTxCompose(const zVector& position, const zMatrix3& rotation, const zVector& scale) {
  zMatrix4 m = zTxFromMatrix3(rotation);
  // Scaling on the right scales the columns.
  for (int row = 0; row < 3; ++row) {
    m.s[row * 4 + 0] *= scale.x;
    m.s[row * 4 + 1] *= scale.y;
    m.s[row * 4 + 2] *= scale.z;
  }
  // Set after scaling, so the position itself is never scaled.
  zTxSetTranslation(m, position);
  return m;
}

zMatrix4 zTxTransformation(const zVector& position, const zVector& rotation, const zVector& scale,
                           const zVector& pivot) {
  // A point p maps to T·R·S·(p + pivot). The rotation order is always 4 here.
  return zTxMultiply(zTxCompose(position, zTxRotationFromEuler(rotation, 4), scale), zTxTranslation(pivot));
}

namespace {

// A right-handed rotation by a about x (0), y (1) or z (any other axis value), in column-vector
// form.
zMatrix3 AxisRotation(int axis, float a) {
  zMatrix3 m;
  float c = std::cos(a), s = std::sin(a);
  switch (axis) {
    case 0: m.s[4] = c, m.s[5] = -s, m.s[7] = s, m.s[8] = c; break;
    case 1: m.s[0] = c, m.s[2] = s, m.s[6] = -s, m.s[8] = c; break;
    default: m.s[0] = c, m.s[1] = -s, m.s[3] = s, m.s[4] = c; break;
  }
  return m;
}

// Axis sequence (left to right in the product) of each order.
constexpr int kOrderAxes[kItemRotationOrderCount][3] = {
    {2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {0, 1, 2}, {0, 1, 2}};

// Any axis other than 0 or 1 means z, matching AxisRotation.
float Angle(const zVector& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
void SetAngle(zVector& v, int axis, float a) { (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = a; }

// Keeps asin and acos inside their domain when rounding pushes a dot product or matrix entry just
// past ±1.
float Clamp1(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

zMatrix3 zTxRotationFromEuler(const zVector& e, int32_t order) {
  if (order < 0 || order >= kItemRotationOrderCount) return zMatrix3();
  const int* ax = kOrderAxes[order];
  // Order 6 builds Rx·Ry and never reads e.z. Its table row is checked only for range.
  if (order == 6) return zTxMultiply(AxisRotation(0, e.x), AxisRotation(1, e.y));
  // The product follows the table row left to right. Order 4, {1, 0, 2}, gives
  // Ry(e.y)·Rx(e.x)·Rz(e.z).
  return zTxMultiply(zTxMultiply(AxisRotation(ax[0], Angle(e, ax[0])), AxisRotation(ax[1], Angle(e, ax[1]))),
                     AxisRotation(ax[2], Angle(e, ax[2])));
}

zVector zTxEulerFromRotation(const zMatrix3& m, int32_t order) {
  zVector e;
  e.w = 1.0f;
  // Out-of-range orders return zero angles with w = 1.
  if (order < 0 || order >= kItemRotationOrderCount) return e;
  auto R = [&m](int row, int col) { return m.s[row * 3 + col]; };
  if (order == 6) {
    // Rx(a) Ry(b): row 0 = (cos b, 0, sin b), column 1 = (0, cos a, sin a).
    e.x = std::atan2(R(2, 1), R(1, 1));
    // Row 0 of Rx(a)·Ry(b) is (cos b, 0, sin b), so b comes from entries (0,2) and (0,0).
    e.y = std::atan2(R(0, 2), R(0, 0));
    return e;
  }
  // R = Ri(a) Rj(b) Rk(c); s = +1 for the cyclic sequences (xyz, yzx, zxy).
  const int i = kOrderAxes[order][0], j = kOrderAxes[order][1], k = kOrderAxes[order][2];
  // s is +1 when j follows i cyclically. For order 5 (x, y), (1 - 0 + 3) % 3 = 1 gives +1. For
  // order 0 (z, y), (1 - 2 + 3) % 3 = 2 gives -1.
  const float s = ((j - i + 3) % 3 == 1) ? 1.0f : -1.0f;
  // In Ri·Rj·Rk the entry (i, k) equals s·sin b, so b = asin(s·R(i, k)), clamped against rounding.
  float b = std::asin(Clamp1(s * R(i, k)));
  float a, c;
  // When |sin b| is nearly 1, a and c can no longer be told apart. c is fixed at 0 and a is read
  // from the (k, j) and (j, j) entries.
  if (std::fabs(R(i, k)) > 0.99999f) {
    c = 0.0f;
    a = std::atan2(s * R(k, j), R(j, j));
  } else {
    // Away from the lock, a comes from the j and k entries of column k, and c from row i.
    a = std::atan2(-s * R(j, k), R(k, k));
    c = std::atan2(-s * R(i, j), R(i, i));
  }
  SetAngle(e, i, a);
  SetAngle(e, j, b);
  SetAngle(e, k, c);
  return e;
}

zQuaternion zTxQuaternionFromRotation(const zMatrix3& m) {
  const float* s = m.s;
  zQuaternion q;
  // t = trace + 1 = 4w² for a unit rotation, so it is positive unless the rotation is close to 180
  // degrees.
  float t = s[0] + s[4] + s[8] + 1.0f;
  if (t > 0.0f) {
    // For the identity, t = 4, S = 4, giving w = 1 and x = y = z = 0.
    float S = 2.0f * std::sqrt(t);
    q.w = 0.25f * S, q.x = (s[7] - s[5]) / S, q.y = (s[2] - s[6]) / S, q.z = (s[3] - s[1]) / S;
  } else if (s[0] >= s[4] && s[0] >= s[8]) {
    float S = 2.0f * std::sqrt(1.0f + s[0] - s[4] - s[8]);
    q.x = 0.25f * S, q.y = (s[1] + s[3]) / S, q.z = (s[2] + s[6]) / S, q.w = (s[7] - s[5]) / S;
  } else if (s[4] >= s[8]) {
    float S = 2.0f * std::sqrt(1.0f + s[4] - s[0] - s[8]);
    q.y = 0.25f * S, q.x = (s[1] + s[3]) / S, q.z = (s[5] + s[7]) / S, q.w = (s[2] - s[6]) / S;
  } else {
    float S = 2.0f * std::sqrt(1.0f + s[8] - s[0] - s[4]);
    q.z = 0.25f * S, q.x = (s[2] + s[6]) / S, q.y = (s[5] + s[7]) / S, q.w = (s[3] - s[1]) / S;
  }
  // Normalising absorbs drift when the input is not exactly orthonormal.
  return zTxQuaternionNormalize(q);
}

zMatrix3 zTxRotationFromQuaternion(const zQuaternion& q) {
  // With n = |q|^2 the homogeneous form (2 / n instead of 2) is the rotation
  // of the normalised quaternion, without normalising it first.
  float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  zMatrix3 m;
  // A zero or non-finite squared length leaves m as the identity.
  if (!(n > 0.0f) || !std::isfinite(n)) return m;
  float k = 2.0f / n;
  float xx = q.x * q.x * k, yy = q.y * q.y * k, zz = q.z * q.z * k;
  float xy = q.x * q.y * k, xz = q.x * q.z * k, yz = q.y * q.z * k;
  float xw = q.x * q.w * k, yw = q.y * q.w * k, zw = q.z * q.w * k;
  m.s[0] = 1 - (yy + zz), m.s[1] = xy - zw, m.s[2] = xz + yw;
  m.s[3] = xy + zw, m.s[4] = 1 - (xx + zz), m.s[5] = yz - xw;
  m.s[6] = xz - yw, m.s[7] = yz + xw, m.s[8] = 1 - (xx + yy);
  return m;
}

zQuaternion zTxQuaternionNormalize(const zQuaternion& q) {
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  zQuaternion r;
  // Only an exact zero is special. The all-ones answer still gives a rotation in
  // zTxRotationFromQuaternion, which divides by n = 4.
  if (len == 0.0f) {
    r.x = r.y = r.z = r.w = 1.0f;
    return r;
  }
  const float inverse = 1.0f / len;
  r.x = q.x * inverse, r.y = q.y * inverse, r.z = q.z * inverse, r.w = q.w * inverse;
  return r;
}

zQuaternion zTxSlerp(const zQuaternion& a, const zQuaternion& b_in, float t) {
  zQuaternion b = b_in;
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation, so flipping b when the dot is negative picks the shorter arc.
  if (dot < 0.0f) dot = -dot, b.x = -b.x, b.y = -b.y, b.z = -b.z, b.w = -b.w;
  float wa = 1.0f - t, wb = t;
  // Near dot = 1, sin(theta) tends to 0 and the division would blow up, so quaternions closer than
  // 0.05 keep the linear weights.
  if (1.0f - dot >= 0.05f) {
    float theta = std::acos(Clamp1(dot));
    float st = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / st;
    wb = std::sin(t * theta) / st;
  }
  zQuaternion r;
  r.x = wa * a.x + wb * b.x, r.y = wa * a.y + wb * b.y, r.z = wa * a.z + wb * b.z, r.w = wa * a.w + wb * b.w;
  // Linear weights shorten the result, so it is renormalised in every case.
  return zTxQuaternionNormalize(r);
}

// zTxCompose scales columns, so each column's length is read back as a scale and the column
// divided by it as a rotation axis. A negative scale comes back positive, with its sign left in
// the rotation column.
void zTxDecompose(const zMatrix4& m, zVector& position, zMatrix3& rotation, zVector& scale) {
  position = zTxGetTranslation(m);
  float len[3];
  for (int col = 0; col < 3; ++col) {
    float x = m.s[col], y = m.s[4 + col], z = m.s[8 + col];
    len[col] = std::sqrt(x * x + y * y + z * z);
    // Columns of length at most 1e-12 take the matching identity axis, so no division by zero
    // happens.
    if (len[col] > 1e-12f) {
      const float inverse = 1.0f / len[col];
      rotation.s[col] = x * inverse, rotation.s[3 + col] = y * inverse, rotation.s[6 + col] = z * inverse;
    } else {
      rotation.s[col] = col == 0 ? 1.0f : 0.0f;
      rotation.s[3 + col] = col == 1 ? 1.0f : 0.0f;
      rotation.s[6 + col] = col == 2 ? 1.0f : 0.0f;
    }
  }
  scale.x = len[0], scale.y = len[1], scale.z = len[2], scale.w = 1.0f;
}

zMatrix3 zTxLookAt(const zVector& direction, const zVector* up) {
  zMatrix3 m;
  float len = zVecLength(direction);
  // A zero or non-finite direction returns the identity before z is normalised.
  if (len < 0.000001f || !std::isfinite(len)) return m;
  zVector z{direction.x / len, direction.y / len, direction.z / len, 1.0f};
  zVector x, y;
  if (up) {
    float ul = zVecLength(*up);
    y = *up;
    // An up shorter than 1e-6 is used as given, without normalising.
    if (ul >= 0.000001f) y.x /= ul, y.y /= ul, y.z /= ul;
    x = zVector{y.y * z.z - y.z * z.y, y.z * z.x - y.x * z.z, y.x * z.y - y.y * z.x, 1.0f};
  } else {
    // A direction along ±y has no horizontal part to build x from, so a fixed x is used.
    if (std::fabs(z.x) <= 0.000001f && std::fabs(z.z) <= 0.000001f) {
      x = zVector{-1.0f, 0.0f, 0.0f, 1.0f};
    } else {
      float l = std::sqrt(z.z * z.z + z.x * z.x);
      // x is the horizontal unit vector perpendicular to z. Direction (1, 0, 0) gives x = (0, 0,
      // -1), then y = z × x = (0, 1, 0).
      x = zVector{z.z / l, 0.0f, -z.x / l, 1.0f};
    }
    y = zVector{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x, 1.0f};
  }
  // The x, y and z axes are written as columns 0, 1 and 2.
  m.s[0] = x.x, m.s[3] = x.y, m.s[6] = x.z;
  m.s[1] = y.x, m.s[4] = y.y, m.s[7] = y.z;
  m.s[2] = z.x, m.s[5] = z.y, m.s[8] = z.z;
  return m;
}


// At t = 0.5, translations (0, 0, 0) and (2, 0, 0) blend to (1, 0, 0), while the rotation halfway
// comes from zTxSlerp.
zMatrix4 zTxInterpolate(const zMatrix4& a, const zMatrix4& b, float t) {
  zVector pa, sa, pb, sb;
  zMatrix3 ra, rb;
  zTxDecompose(a, pa, ra, sa);
  zTxDecompose(b, pb, rb, sb);
  const zQuaternion q = zTxSlerp(zTxQuaternionFromRotation(ra), zTxQuaternionFromRotation(rb), t);
  // The lerp sets w to 1 in every blended vector.
  auto lerp = [t](const zVector& u, const zVector& w) {
    return zVector{u.x + (w.x - u.x) * t, u.y + (w.y - u.y) * t, u.z + (w.z - u.z) * t, 1.0f};
  };
  return zTxCompose(lerp(pa, pb), zTxRotationFromQuaternion(q), lerp(sa, sb));
}
