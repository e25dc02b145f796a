// Euler round trips, orientation from a direction, quaternions and slerp.
#include <gtest/gtest.h>

#include <cmath>

#include "manager_binding/zorientation.h"

namespace {

zVector V(float x, float y, float z) {
  zVector v;
  v.x = x, v.y = y, v.z = z, v.w = 1;
  return v;
}

void ExpectMatrixNear(const zMatrix3& a, const zMatrix3& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.s[i], b.s[i], tolerance) << "element " << i;
}

TEST(Orientation, EulerRoundTripsForTheInvertibleOrders) {
  const zVector angles[] = {V(0.3f, -1.1f, 2.0f), V(-0.7f, 0.2f, -0.4f), V(1.2f, 2.9f, -2.5f), V(0, 0, 0)};
  for (const zVector& e : angles) {
    for (int order : {4, 2}) {
      zVector back = zEulerFromMatrix3(zMatrix3FromEuler(e, order), order);
      EXPECT_NEAR(back.x, e.x, 1e-4f) << "order " << order;
      EXPECT_NEAR(back.y, e.y, 1e-4f) << "order " << order;
      EXPECT_NEAR(back.z, e.z, 1e-4f) << "order " << order;
    }
    zVector xy = e;
    xy.z = 0;
    zVector back = zEulerFromMatrix3(zMatrix3FromEuler(xy, 6), 6);
    EXPECT_NEAR(back.x, xy.x, 1e-4f);
    EXPECT_NEAR(back.y, xy.y, 1e-4f);
    EXPECT_NEAR(back.z, 0.0f, 1e-4f);
  }
  // Orders that are not extracted give zero angles; unknown orders the identity.
  for (int order : {0, 1, 3, 5, 9}) {
    zVector z = zEulerFromMatrix3(zMatrix3FromEuler(V(0.3f, 0.2f, 0.1f), 4), order);
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
  }
  ExpectMatrixNear(zMatrix3FromEuler(V(1, 2, 3), 9), zMatrix3());
}

TEST(Orientation, OrdersComposeAxisRotationsLeftToRight) {
  // A quarter turn about y then about x (order XY = Rx * Ry) applied to +z.
  const float h = 1.5707963f;
  zVector p = zMtx3Transform(zMatrix3FromEuler(V(h, h, 0), 6), V(0, 0, 1));
  // Ry(90) takes +z to +x; Rx(90) keeps +x.
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 0.0f, 1e-5f);
  EXPECT_NEAR(p.z, 0.0f, 1e-5f);
  // YXZ = Ry * Rx: +z -> Rx(90) -> -y... then Ry keeps y.
  p = zMtx3Transform(zMatrix3FromEuler(V(h, h, 0), 4), V(0, 0, 1));
  EXPECT_NEAR(p.y, -1.0f, 1e-5f);
}

TEST(Orientation, FromDirection) {
  zMatrix3 m = zOrientationFromDirection(V(0, 0, 3));
  ExpectMatrixNear(m, zMatrix3());
  m = zOrientationFromDirection(V(3, 0, 0));
  zVector z = zMtx3Transform(m, V(0, 0, 1));
  EXPECT_NEAR(z.x, 1.0f, 1e-6f);
  zVector x = zMtx3Transform(m, V(1, 0, 0));
  EXPECT_NEAR(x.z, -1.0f, 1e-6f);
  // Vertical direction: X = (-1, 0, 0).
  m = zOrientationFromDirection(V(0, -2, 0));
  x = zMtx3Transform(m, V(1, 0, 0));
  EXPECT_NEAR(x.x, -1.0f, 1e-6f);
  ExpectMatrixNear(zOrientationFromDirection(V(0, 0, 0)), zMatrix3());
  // The orientation's Euler angles point +z back along the direction.
  zVector d = V(1, 2, -3);
  zVector e = zEulerFromMatrix3(zOrientationFromDirection(d), 4);
  zVector back = zMtx3Transform(zMatrix3FromEuler(e, 4), V(0, 0, 1));
  float len = std::sqrt(14.0f);
  EXPECT_NEAR(back.x, 1 / len, 1e-5f);
  EXPECT_NEAR(back.y, 2 / len, 1e-5f);
  EXPECT_NEAR(back.z, -3 / len, 1e-5f);
}

TEST(Orientation, QuaternionsAndSlerpEndpoints) {
  const zVector angles[] = {V(0.3f, -1.1f, 2.0f), V(3.1f, 0.0f, 0.0f), V(0.0f, 3.1f, 0.0f), V(0, 0, 3.1f),
                            V(0, 0, 0)};
  for (const zVector& e : angles) {
    zMatrix3 m = zMatrix3FromEuler(e, 4);
    ExpectMatrixNear(zMatrix3FromQuaternion(zQuaternionFromMatrix3(m)), m, 1e-4f);
  }
  zMatrix3 a = zMatrix3FromEuler(V(0.2f, 0.5f, -0.3f), 4);
  zMatrix3 b = zMatrix3FromEuler(V(-1.0f, 2.0f, 0.7f), 4);
  zQuaternion qa = zQuaternionFromMatrix3(a), qb = zQuaternionFromMatrix3(b);
  ExpectMatrixNear(zMatrix3FromQuaternion(zQuaternionSlerp(qa, qb, 0.0f)), a, 1e-4f);
  ExpectMatrixNear(zMatrix3FromQuaternion(zQuaternionSlerp(qa, qb, 1.0f)), b, 1e-4f);
  // Halfway about one axis is half the angle.
  zQuaternion q0 = zQuaternionFromMatrix3(zMatrix3FromEuler(V(0, 0, 0), 4));
  zQuaternion q1 = zQuaternionFromMatrix3(zMatrix3FromEuler(V(0, 1.0f, 0), 4));
  zVector half = zEulerFromMatrix3(zMatrix3FromQuaternion(zQuaternionSlerp(q0, q1, 0.5f)), 4);
  EXPECT_NEAR(half.y, 0.5f, 1e-4f);
  // Nearly equal quaternions interpolate linearly; opposite signs take the short arc.
  zQuaternion neg = q1;
  neg.x = -neg.x, neg.y = -neg.y, neg.z = -neg.z, neg.w = -neg.w;
  half = zEulerFromMatrix3(zMatrix3FromQuaternion(zQuaternionSlerp(q0, neg, 0.5f)), 4);
  EXPECT_NEAR(half.y, 0.5f, 1e-4f);
  zQuaternion zero{0, 0, 0, 0};
  zQuaternion n = zQuaternionNormalize(zero);
  EXPECT_EQ(n.x, 1.0f);
  EXPECT_EQ(n.w, 1.0f);
}

TEST(Orientation, TransformationMatrixOrder) {
  // T(p) R S T(pivot) applied to the origin: p + R(S(pivot)).
  zMatrix4 m = zTransformationMatrix(V(10, 0, 0), V(0, 1.5707963f, 0), V(2, 2, 2), V(0, 0, 1));
  zVector o = zMtx4Transform(m, V(0, 0, 0));
  EXPECT_NEAR(o.x, 12.0f, 1e-5f);
  EXPECT_NEAR(o.y, 0.0f, 1e-5f);
  EXPECT_NEAR(o.z, 0.0f, 1e-5f);
}

}  // namespace
