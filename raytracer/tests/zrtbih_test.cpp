// The hierarchies against brute force: every ray finds the same nearest
// triangle as a plain loop over all triangles.
#include <gtest/gtest.h>

#include <cfloat>

#include "core/korvane.h"
#include "framework/system/zrandom.h"
#include "raytracer/tests/rt_scene.h"
#include "raytracer/zrtmesh.h"

namespace {

// Tests every triangle through its stored edges e1 and e2 from v0 and keeps the nearest positive
// distance. The distance is measured in units of ray.d, which is not normalised. FLT_MAX means no
// hit.
float BruteForce(const zRtMesh& mesh, const zRtRay& ray) {
  float best = FLT_MAX;
  for (uint32_t i = 0; i < mesh.TriangleCount(); ++i) {
    const zRtTriangle& t = mesh.Triangle(i);
    const float* d = ray.d;
    const float p[3] = {d[1] * t.e2[2] - d[2] * t.e2[1], d[2] * t.e2[0] - d[0] * t.e2[2], d[0] * t.e2[1] - d[1] * t.e2[0]};
    const float det = t.e1[0] * p[0] + t.e1[1] * p[1] + t.e1[2] * p[2];
    // Only an exactly parallel ray is skipped; near-parallel rays are still tested.
    if (det == 0.0f) continue;
    const float s[3] = {ray.o[0] - t.v0[0], ray.o[1] - t.v0[1], ray.o[2] - t.v0[2]};
    const float u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    // The 1e-5 slack keeps rays through a shared edge from slipping between neighbouring
    // triangles.
    if (u < -1e-5f || u > 1 + 1e-5f) continue;
    const float q[3] = {s[1] * t.e1[2] - s[2] * t.e1[1], s[2] * t.e1[0] - s[0] * t.e1[2], s[0] * t.e1[1] - s[1] * t.e1[0]};
    const float v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    if (v < -1e-5f || u + v > 1 + 1e-5f) continue;
    const float dist = (t.e2[0] * q[0] + t.e2[1] * q[1] + t.e2[2] * q[2]) / det;
    // Hits at or behind the origin are ignored.
    if (dist > 0 && dist < best) best = dist;
  }
  return best;
}

TEST(RtMesh, ClosestAndAnyHitsAgreeWithBruteForce) {
  Korvane engine;
  // The unary plus turns each captureless lambda into a plain function pointer, so both share one
  // type in the list.
  for (auto* make : {+[](Korvane* e) { return rttest::Grid(e, 24); },
                     +[](Korvane* e) { return rttest::Sphere(e, 1.0f, 20, 12, 1, 1, 1); }}) {
    auto geometry = make(&engine);
    zRtMesh mesh;
    ASSERT_TRUE(mesh.Build(geometry.get(), nullptr));
    zRandomGenerator random;
    // The fixed seed makes the same 3000 rays every run.
    random.Seed(5);
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
      // The origins lie at z from -3 to -1.5, in front of both meshes. The targets fall around
      // them, so many rays hit.
      const float o[3] = {random.Range(-2, 2), random.Range(-2, 2), random.Range(-3, -1.5f)};
      const float target[3] = {random.Range(-1.2f, 1.2f), random.Range(-1.2f, 1.2f), random.Range(-1, 1)};
      // Unnormalised directions on purpose: distances are along them.
      const float d[3] = {target[0] - o[0], target[1] - o[1], target[2] - o[2]};
      zRtRay ray;
      ray.Set(o, d);
      const float expected = BruteForce(mesh, ray);
      float tmax = FLT_MAX;
      zRtTriangleHit hit;
      uint64_t tests = 0;
      const bool found = mesh.Cast(ray, tmax, false, hit, tests);
      ASSERT_EQ(found, expected < FLT_MAX) << "ray " << i;
      if (!found) continue;
      ++hits;
      EXPECT_FLOAT_EQ(hit.t, expected) << "ray " << i;
      // Any-hit mode finds some hit exactly when one exists, within reach.
      float reach = FLT_MAX;
      zRtTriangleHit any;
      EXPECT_TRUE(mesh.Cast(ray, reach, true, any, tests));
      // Nothing before the nearest hit.
      float before = expected * 0.999f;
      // The limit is just short of the nearest hit, for example 1.998 for a hit at 2.0. A
      // closest-hit search must respect it and find nothing.
      EXPECT_FALSE(mesh.Cast(ray, before, false, any, tests));
    }
    // This guards against a pass where almost every ray missed.
    EXPECT_GT(hits, 1000);
  }
}

TEST(RtMesh, RefusesCornersOutsideTheVerticesAndEmptyMeshes) {
  Korvane engine;
  auto geometry = rttest::Floor(&engine, 2.0f, 1, 1, 1);
  // The floor has four vertices, so index 99 is out of range.
  geometry->bindings[2] = 99;
  zRtMesh mesh;
  EXPECT_FALSE(mesh.Build(geometry.get(), nullptr));
  // Three bindings remain for a polygon whose corner_count is 4.
  geometry->bindings.pop_back();  // the polygon now runs past its corners
  EXPECT_FALSE(mesh.Build(geometry.get(), nullptr));
  auto empty = rttest::NewGeometry(&engine, "empty", 1, 1, 1);
  // An empty geometry builds, but no ray can hit it.
  ASSERT_TRUE(mesh.Build(empty.get(), nullptr));
  float tmax = FLT_MAX;
  zRtTriangleHit hit;
  uint64_t tests = 0;
  zRtRay ray;
  const float o[3] = {0, 0, -1}, d[3] = {0, 0, 1};
  ray.Set(o, d);
  EXPECT_FALSE(mesh.Cast(ray, tmax, false, hit, tests));
}

TEST(RtBih, AllItemsOnOneSideStopAtTheDepthLimit) {
  // Identical boxes can never be separated: the build must still end.
  std::vector<zRtBox> boxes(50);
  for (auto& b : boxes) {
    b.min[0] = b.min[1] = b.min[2] = 0.0f;
    b.max[0] = b.max[1] = b.max[2] = 1.0f;
  }
  zRtBih bih;
  ASSERT_TRUE(bih.Build(boxes.data(), static_cast<uint32_t>(boxes.size()), 3, false));
  EXPECT_LE(bih.MaxDepth(), static_cast<uint32_t>(zRtBih::kMaxDepth));
  int seen = 0;
  zRtRay ray;
  // The ray runs along +z through the boxes' centre, so it crosses all of them.
  const float o[3] = {0.5f, 0.5f, -1.0f}, d[3] = {0, 0, 1};
  ray.Set(o, d);
  // The counts of every leaf reached must add up to all 50 boxes.
  bih.Traverse(ray, 0.0f, FLT_MAX, [&](uint32_t, uint32_t count, float&) {
    seen += static_cast<int>(count);
    return false;
  });
  EXPECT_EQ(seen, 50);
}

}  // namespace
