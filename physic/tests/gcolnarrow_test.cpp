/*
 * Tests the narrow-phase routines on placed shapes: contact manifolds for sphere-sphere,
 * sphere-cuboid, cuboid-cuboid and mesh-sphere pairs, plus ray tests against a sphere and a
 * cuboid. Two local builders turn a radius or a size into a shape placed at a centre with unit
 * scale, so each case states only its geometry. Tests check contact counts, then normals, depths
 * and points, including the flip of the normal when the shape order is swapped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/math/ztransform.h"
#include "physic/gcolnarrow.h"
#include "physic_test_util.h"

namespace {

// Places the shape unrotated at unit scale; only the centre and radius vary.
GColPlaced Sphere(const zVector& c, float r) {
  GColShape s;
  s.type = kShapeSphere;
  s.SetRadius(r);
  return s.Place(c, zMatrix3(), V(1, 1, 1));
}
// size is the full extent, so V(2, 2, 2) reaches from -1 to 1 on each axis about c.
GColPlaced Cuboid(const zVector& c, const zVector& size, const zMatrix3& r = zMatrix3()) {
  GColShape s;
  s.type = kShapeCuboid;
  s.dimensions = size;
  return s.Place(c, r, V(1, 1, 1));
}

TEST(GColNarrow, SphereSphereFollowsTheRules) {
  struct Case {
    zVector a, b;
    float ra, rb;
    int count;
    float depth;
  } cases[] = {
      {V(0, 0, 0), V(1.5f, 0, 0), 1, 1, 1, 0.5f},  // overlapping
      {V(0, 0, 0), V(2, 0, 0), 1, 1, 0, 0},        // exactly touching spheres: d^2 == (ra+rb)^2, none
      {V(0, 0, 0), V(0, 0, 0), 1, 1, 0, 0},        // coincident centres
      {V(0, 0, 0), V(0, 3, 0), 1, 1, 0, 0},        // apart
  };
  for (const Case& c : cases) {
    GColManifold m;
    GColSphereSphere(Sphere(c.a, c.ra), Sphere(c.b, c.rb), m);
    ASSERT_EQ(m.count, c.count) << c.b.x << "," << c.b.y;
    if (c.count) {
      // First case: centres 1.5 apart with radii summing to 2 give depth 0.5, a +x normal from a
      // to b, and the point x = 1.5 - 1 = 0.5.
      EXPECT_FLOAT_EQ(m.contacts[0].depth, c.depth);
      EXPECT_FLOAT_EQ(m.contacts[0].normal.x, 1.0f);
      // Point: b - normal * rb.
      EXPECT_FLOAT_EQ(m.contacts[0].point.x, c.b.x - c.rb);
    }
  }
}

TEST(GColNarrow, SphereCuboidNormalPointsFromSphereToBox) {
  GColManifold m;
  // Sphere above a 2x2x2 box, penetrating 0.25.
  GColCollideShapes(Sphere(V(0, 1.75f, 0), 1.0f), nullptr, Cuboid(V(0, 0, 0), V(2, 2, 2)), nullptr, m);
  ASSERT_EQ(m.count, 1);
  EXPECT_NEAR(m.contacts[0].normal.y, -1.0f, 1e-6f);
  EXPECT_NEAR(m.contacts[0].depth, 0.25f, 1e-6f);
  EXPECT_NEAR(m.contacts[0].point.y, 0.75f, 1e-6f);
  // Box first: the same contact with the normal negated.
  GColManifold r;
  GColCollideShapes(Cuboid(V(0, 0, 0), V(2, 2, 2)), nullptr, Sphere(V(0, 1.75f, 0), 1.0f), nullptr, r);
  ASSERT_EQ(r.count, 1);
  EXPECT_NEAR(r.contacts[0].normal.y, 1.0f, 1e-6f);
}

TEST(GColNarrow, CuboidsRestingFaceToFaceGiveFourCorners) {
  GColManifold m;
  // The top of A is at y = 1 and the bottom of B at 0.9, an overlap of 0.1. B's 1 x 1 footprint
  // lies inside A's top face, so its four corners at |x| = 0.5 make the contacts.
  GColCuboidCuboid(Cuboid(V(0, 0, 0), V(2, 2, 2)), Cuboid(V(0, 1.9f, 0), V(1, 2, 1)), m);
  ASSERT_EQ(m.count, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(m.contacts[i].normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(m.contacts[i].depth, 0.1f, 1e-5f);
    EXPECT_NEAR(std::fabs(m.contacts[i].point.x), 0.5f, 1e-5f);
  }
  GColManifold none;
  // Centres 3.01 apart with half-heights of 1 each leave a gap of 1.01, so the returned count is
  // 0.
  EXPECT_EQ(GColCuboidCuboid(Cuboid(V(0, 0, 0), V(2, 2, 2)), Cuboid(V(0, 3.01f, 0), V(2, 2, 2)), none), 0);
}

TEST(GColNarrow, RotatedCuboidEdgeContact) {
  // A box turned 45 degrees about z and x sits with an edge/corner into a flat box.
  const zMatrix3 r = zTxRotationFromEuler(V(0.6f, 0.3f, 0.7854f), 4);
  GColManifold m;
  // The flat box's top is at y = 1; the turned cube's centre sits 1.5 above it, well within its
  // half-diagonal of about 1.73, so a corner or an edge reaches down into the flat box.
  GColCuboidCuboid(Cuboid(V(0, 0, 0), V(4, 2, 4)), Cuboid(V(0.1f, 2.5f, 0.2f), V(2, 2, 2), r), m);
  ASSERT_GE(m.count, 1);
  for (int i = 0; i < m.count; ++i) {
    // Normals need only point mostly upward, since an edge or a corner contact gives no exact face
    // normal.
    EXPECT_GT(m.contacts[i].normal.y, 0.5f);
    EXPECT_GE(m.contacts[i].depth, 0.0f);
    EXPECT_TRUE(std::isfinite(m.contacts[i].point.x));
  }
}

TEST(GColNarrow, RaysAgainstSphereAndCuboid) {
  float t;
  zVector n;
  // The segment is 20 long and the box top is at y = 2, 8 units below the start, so t, a fraction
  // of the segment, is 8 / 20.
  ASSERT_TRUE(GColRayCuboid(Cuboid(V(0, 0, 0), V(2, 4, 2)), V(0.3f, 10, 0.2f), V(0.3f, -10, 0.2f), t, n));
  EXPECT_NEAR(t * 20.0f, 8.0f, 1e-4f);
  EXPECT_NEAR(n.y, 1.0f, 1e-6f);
  // The segment is 10 long and meets the unit sphere at x = -1 after 4 units; the normal faces
  // back along -x.
  ASSERT_TRUE(GColRaySphere(Sphere(V(0, 0, 0), 1), V(-5, 0, 0), V(5, 0, 0), t, n));
  EXPECT_NEAR(t * 10.0f, 4.0f, 1e-4f);
  EXPECT_NEAR(n.x, -1.0f, 1e-6f);
  // Starting inside does not hit; short of the shape does not hit.
  EXPECT_FALSE(GColRaySphere(Sphere(V(0, 0, 0), 1), V(0, 0, 0), V(5, 0, 0), t, n));
  // The segment ends at y = 1.5, above the box top at y = 1.
  EXPECT_FALSE(GColRayCuboid(Cuboid(V(0, 0, 0), V(2, 2, 2)), V(0, 10, 0), V(0, 1.5f, 0), t, n));
}

}  // namespace

namespace {

TEST(GColNarrow, TrianglesWithoutAreaGiveFiniteContacts) {
  // Coincident and collinear vertices: the sphere still finds the nearest point.
  const float pos[] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 0, 0};
  // Triangle 0 has two coincident corners, triangle 1 lies along a line on x from 1 to 3, and
  // triangle 2 collapses to the single point x = 3.
  const int32_t idx[] = {0, 1, 2, 2, 3, 4, 4, 5, 5};
  GColShape mesh;
  mesh.SetMesh(GColMeshFromArrays(pos, 6, idx, 3, nullptr));
  ASSERT_EQ(mesh.type, kShapeMesh);
  const GColPlaced m = mesh.Place(V(0, 0, 0), zMatrix3(), V(1, 1, 1));
  // The sphere's centre sits 0.5 above the x axis with radius 1, so the nearest degenerate
  // geometry lies 0.5 below it, and the depth is 1 - 0.5.
  for (float x : {0.0f, 0.5f, 2.0f, 3.0f}) {
    GColManifold out;
    GColCollideShapes(m, mesh.Mesh(), Sphere(V(x, 0.5f, 0), 1.0f), nullptr, out);
    ASSERT_GE(out.count, 1) << x;
    for (int i = 0; i < out.count; ++i) {
      EXPECT_TRUE(std::isfinite(out.contacts[i].point.x) && std::isfinite(out.contacts[i].normal.y)) << x;
      EXPECT_GT(out.contacts[i].depth, 0.0f) << x;
      EXPECT_LE(out.contacts[i].depth, 0.5f + 1e-5f) << x;
    }
    EXPECT_NEAR(out.contacts[0].depth, 0.5f, 1e-5f) << x;  // the segment right under the centre
  }
}

}  // namespace
