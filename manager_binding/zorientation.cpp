#include "manager_binding/zorientation.h"

#include <cmath>

zMatrix3 zMtx3Multiply(const zMatrix3& a, const zMatrix3& b) {
  zMatrix3 r;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      float sum = 0.0f;
      for (int k = 0; k < 3; ++k) sum += a.s[row * 3 + k] * b.s[k * 3 + col];
      r.s[row * 3 + col] = sum;
    }
  return r;
}

zMatrix4 zMtx4Multiply(const zMatrix4& a, const zMatrix4& b) {
  zMatrix4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.s[row * 4 + k] * b.s[k * 4 + col];
      r.s[row * 4 + col] = sum;
    }
  return r;
}

zVector zMtx3Transform(const zMatrix3& m, const zVector& v) {
  zVector r;
  r.x = m.s[0] * v.x + m.s[1] * v.y + m.s[2] * v.z;
  r.y = m.s[3] * v.x + m.s[4] * v.y + m.s[5] * v.z;
  r.z = m.s[6] * v.x + m.s[7] * v.y + m.s[8] * v.z;
  r.w = 1.0f;
  return r;
}

zVector zMtx4Transform(const zMatrix4& m, const zVector& v) {
  zVector r;
  r.x = m.s[0] * v.x + m.s[1] * v.y + m.s[2] * v.z + m.s[3];
  r.y = m.s[4] * v.x + m.s[5] * v.y + m.s[6] * v.z + m.s[7];
  r.z = m.s[8] * v.x + m.s[9] * v.y + m.s[10] * v.z + m.s[11];
  r.w = 1.0f;
  return r;
}

zVector zMtx4TransformRotation(const zMatrix4& m, const zVector& v) {
  zVector r;
  r.x = m.s[0] * v.x + m.s[1] * v.y + m.s[2] * v.z;
  r.y = m.s[4] * v.x + m.s[5] * v.y + m.s[6] * v.z;
  r.z = m.s[8] * v.x + m.s[9] * v.y + m.s[10] * v.z;
  r.w = 1.0f;
  return r;
}

zMatrix4 zMtx3ToMtx4(const zMatrix3& m) {
  zMatrix4 r;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r.s[row * 4 + col] = m.s[row * 3 + col];
  return r;
}

zMatrix3 zMtx4ToMtx3(const zMatrix4& m) {
  zMatrix3 r;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r.s[row * 3 + col] = m.s[row * 4 + col];
  return r;
}

namespace {

void SetAxes(zMatrix3& m, const zVector& x, const zVector& y, const zVector& z) {
  m.s[0] = x.x, m.s[3] = x.y, m.s[6] = x.z;
  m.s[1] = y.x, m.s[4] = y.y, m.s[7] = y.z;
  m.s[2] = z.x, m.s[5] = z.y, m.s[8] = z.z;
}

zVector Cross(const zVector& a, const zVector& b) {
  zVector r;
  r.x = a.y * b.z - a.z * b.y;
  r.y = a.z * b.x - a.x * b.z;
  r.z = a.x * b.y - a.y * b.x;
  r.w = 1.0f;
  return r;
}

bool Normalize(zVector& v) {
  float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (len < 0.000001f) return false;
  v.x /= len, v.y /= len, v.z /= len;
  return true;
}

zMatrix3 Rx(float a) {
  zMatrix3 m;
  float c = std::cos(a), s = std::sin(a);
  m.s[4] = c, m.s[5] = -s, m.s[7] = s, m.s[8] = c;
  return m;
}
zMatrix3 Ry(float a) {
  zMatrix3 m;
  float c = std::cos(a), s = std::sin(a);
  m.s[0] = c, m.s[2] = s, m.s[6] = -s, m.s[8] = c;
  return m;
}
zMatrix3 Rz(float a) {
  zMatrix3 m;
  float c = std::cos(a), s = std::sin(a);
  m.s[0] = c, m.s[1] = -s, m.s[3] = s, m.s[4] = c;
  return m;
}

}  // namespace

zMatrix3 zOrientationFromDirection(const zVector& direction, const zVector* up) {
  zMatrix3 m;
  zVector z = direction;
  if (!Normalize(z)) return m;
  z.w = 1.0f;
  zVector x, y;
  if (up) {
    y = *up;
    Normalize(y);
    x = Cross(y, z);
  } else {
    if (std::fabs(z.x) <= 0.000001f && std::fabs(z.z) <= 0.000001f) {
      x.x = -1.0f, x.y = 0.0f, x.z = 0.0f;
    } else {
      x.x = z.z, x.y = 0.0f, x.z = -z.x;
      Normalize(x);
    }
    y = Cross(z, x);
  }
  SetAxes(m, x, y, z);
  return m;
}

zVector zEulerFromMatrix3(const zMatrix3& m, int32_t order) {
  zVector e;
  e.w = 1.0f;
  auto clamp = [](float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); };
  switch (order) {
    case 4:
      e.x = std::asin(clamp(-m.s[5]));
      e.y = std::atan2(m.s[2], m.s[8]);
      e.z = std::atan2(m.s[3], m.s[4]);
      break;
    case 2:
    case 6:
      e.x = std::asin(clamp(m.s[7]));
      if (std::cos(e.x) == 0.0f) {
        e.y = 0.0f;
        e.z = std::atan2(m.s[3], m.s[0]);
      } else {
        e.y = std::atan2(-m.s[6], m.s[8]);
        e.z = std::atan2(-m.s[1], m.s[4]);
      }
      break;
    default:
      break;
  }
  return e;
}

zMatrix3 zMatrix3FromEuler(const zVector& e, int32_t order) {
  zMatrix3 x = Rx(e.x), y = Ry(e.y), z = Rz(e.z);
  switch (order) {
    case 0: return zMtx3Multiply(zMtx3Multiply(z, y), x);
    case 1: return zMtx3Multiply(zMtx3Multiply(y, z), x);
    case 2: return zMtx3Multiply(zMtx3Multiply(z, x), y);
    case 3: return zMtx3Multiply(zMtx3Multiply(x, z), y);
    case 4: return zMtx3Multiply(zMtx3Multiply(y, x), z);
    case 5: return zMtx3Multiply(zMtx3Multiply(x, y), z);
    case 6: return zMtx3Multiply(x, y);
    default: return zMatrix3();
  }
}

zQuaternion zQuaternionNormalize(const zQuaternion& q) {
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  zQuaternion r;
  if (len == 0.0f) {
    r.x = r.y = r.z = r.w = 1.0f;
    return r;
  }
  r.x = q.x / len, r.y = q.y / len, r.z = q.z / len, r.w = q.w / len;
  return r;
}

zQuaternion zQuaternionFromMatrix3(const zMatrix3& m) {
  const float* s = m.s;
  zQuaternion q;
  float t = s[0] + s[4] + s[8] + 1.0f;
  if (t > 0.0f) {
    float S = 2.0f * std::sqrt(t);
    q.w = S / 4.0f;
    q.x = (s[7] - s[5]) / S;
    q.y = (s[2] - s[6]) / S;
    q.z = (s[3] - s[1]) / S;
  } else if (s[0] >= s[4] && s[0] >= s[8]) {
    float S = 2.0f * std::sqrt(1.0f + s[0] - s[4] - s[8]);
    q.x = S / 4.0f;
    q.y = (s[1] + s[3]) / S;
    q.z = (s[2] + s[6]) / S;
    q.w = (s[7] - s[5]) / S;
  } else if (s[4] >= s[8]) {
    float S = 2.0f * std::sqrt(1.0f + s[4] - s[0] - s[8]);
    q.y = S / 4.0f;
    q.x = (s[1] + s[3]) / S;
    q.z = (s[5] + s[7]) / S;
    q.w = (s[2] - s[6]) / S;
  } else {
    float S = 2.0f * std::sqrt(1.0f + s[8] - s[0] - s[4]);
    q.z = S / 4.0f;
    q.x = (s[2] + s[6]) / S;
    q.y = (s[5] + s[7]) / S;
    q.w = (s[3] - s[1]) / S;
  }
  return zQuaternionNormalize(q);
}

zMatrix3 zMatrix3FromQuaternion(const zQuaternion& q) {
  zMatrix3 m;
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
  m.s[0] = 1 - 2 * (yy + zz), m.s[1] = 2 * (xy - zw), m.s[2] = 2 * (xz + yw);
  m.s[3] = 2 * (xy + zw), m.s[4] = 1 - 2 * (xx + zz), m.s[5] = 2 * (yz - xw);
  m.s[6] = 2 * (xz - yw), m.s[7] = 2 * (yz + xw), m.s[8] = 1 - 2 * (xx + yy);
  return m;
}

zQuaternion zQuaternionSlerp(const zQuaternion& a, const zQuaternion& b_in, float t) {
  zQuaternion b = b_in;
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (dot < 0.0f) {
    dot = -dot;
    b.x = -b.x, b.y = -b.y, b.z = -b.z, b.w = -b.w;
  }
  float wa = 1.0f - t, wb = t;
  if (1.0f - dot >= 0.05f) {
    float theta = std::acos(dot > 1.0f ? 1.0f : dot);
    float st = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / st;
    wb = std::sin(t * theta) / st;
  }
  zQuaternion r;
  r.x = wa * a.x + wb * b.x;
  r.y = wa * a.y + wb * b.y;
  r.z = wa * a.z + wb * b.z;
  r.w = wa * a.w + wb * b.w;
  return zQuaternionNormalize(r);
}

zMatrix4 zTransformationMatrix(const zVector& position, const zVector& rotation, const zVector& scale,
                               const zVector& pivot) {
  zMatrix4 t;
  t.s[3] = position.x, t.s[7] = position.y, t.s[11] = position.z;
  zMatrix4 r = zMtx3ToMtx4(zMatrix3FromEuler(rotation, 4));
  zMatrix4 s;
  s.s[0] = scale.x, s.s[5] = scale.y, s.s[10] = scale.z;
  zMatrix4 p;
  p.s[3] = pivot.x, p.s[7] = pivot.y, p.s[11] = pivot.z;
  return zMtx4Multiply(zMtx4Multiply(zMtx4Multiply(t, r), s), p);
}
