/*
 * Tests the collision mesh tree built from flat position and index arrays. Build must log its
 * progress, refuse or skip bad input, and answer raycasts and box queries the way a check of every
 * triangle would. A local brute-force ray test walks all triangles through TriangleCount and
 * Triangle, so each tree Raycast can be compared for hit and distance. Box queries run against the
 * shared grid mesh, both for truncation at the caller's limit and for a small box that should find
 * only a few triangles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "framework/data_structure/zlog.h"
#include "physic/gcolmeshtree.h"
#include "physic_test_util.h"

namespace {

// Brute-force nearest hit for comparison.
bool Brute(const GColMeshTree& t, const zVector& o, const zVector& e, float& best) {
  // d spans the whole segment from o to e, so the hit parameter h is a fraction of it: 0 at o, 1
  // at e.
  const zVector d = zVecSub(e, o);
  // Starting above any accepted h (at most 1) lets the final best <= 1 tell whether anything was
  // hit.
  best = 2.0f;
  for (int i = 0; i < t.TriangleCount(); ++i) {
    const GColTriangle& tr = t.Triangle(i);
    const zVector p = zVecCross(d, tr.e2);
    const float det = zVecDot(tr.e1, p);
    // A near-zero determinant means the segment runs parallel to the triangle's plane, so there is
    // no single crossing point.
    if (std::fabs(det) < 1e-12f) continue;
    const zVector s = zVecSub(o, tr.v0);
    const float u = zVecDot(s, p) / det;
    // u and v are barycentric weights along e1 and e2; outside [0, 1], or with u + v > 1, the
    // crossing lies outside the triangle.
    if (u < 0 || u > 1) continue;
    const zVector q = zVecCross(s, tr.e1);
    const float v = zVecDot(d, q) / det;
    if (v < 0 || u + v > 1) continue;
    const float h = zVecDot(tr.e2, q) / det;
    // Only crossings within the segment count, and the smallest fraction wins, which matches a
    // nearest-hit query.
    if (h >= 0 && h <= 1 && h < best) best = h;
  }
  return best <= 1.0f;
}

TEST(GColMeshTree, BuildLogsAndAgreesWithBruteForce) {
  zLogCapture log;
  // A random triangle soup.
  std::mt19937 rng(3);
  // Triangle centres fall in [-10, 10] on each axis, and each vertex lies within 1 of its centre
  // on each axis.
  std::uniform_real_distribution<float> u(-10, 10), s(-1, 1);
  std::vector<float> pos;
  std::vector<int32_t> idx;
  // 3000 triangles, each with its own three vertices, so index i is simply vertex i.
  for (int i = 0; i < 3000; ++i) {
    const float cx = u(rng), cy = u(rng), cz = u(rng);
    for (int k = 0; k < 3; ++k) {
      pos.insert(pos.end(), {cx + s(rng), cy + s(rng), cz + s(rng)});
      idx.push_back(static_cast<int32_t>(idx.size()));
    }
  }
  auto tree = GColMeshTree::Build(pos.data(), static_cast<int32_t>(pos.size() / 3), idx.data(), 3000);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(log.Contains("Building bounding interval hierarchy BIH...\n"));
  EXPECT_TRUE(log.Contains(" leaves, depth = "));
  // A loose lower bound, half the leaves that kLeafSize-sized leaves would need.
  EXPECT_GT(tree->LeafCount(), 3000 / GColMeshTree::kLeafSize / 2);
  int hits = 0;
  for (int i = 0; i < 500; ++i) {
    const zVector o = V(u(rng), u(rng), u(rng)), e = V(u(rng), u(rng), u(rng));
    float expect;
    const bool want = Brute(*tree, o, e, expect);
    GColRayHit hit;
    // true asks for the nearest hit, whose distance must equal the brute-force one; false, just
    // below, only asks whether anything is hit.
    ASSERT_EQ(tree->Raycast(o, e, true, hit), want) << i;
    if (want) {
      EXPECT_FLOAT_EQ(hit.t, expect);
      ++hits;
      GColRayHit any;
      EXPECT_TRUE(tree->Raycast(o, e, false, any));
    }
  }
  // At least 50 hits in 500 keeps the distance comparison from passing without having been
  // exercised.
  EXPECT_GT(hits, 50);
  // Axis-parallel rays (zero direction components) as well.
  for (int i = 0; i < 200; ++i) {
    // y runs from 12 down to -12, past every vertex, since vertices reach at most 11 on any axis.
    const zVector o = V(u(rng), 12, u(rng)), e = V(o.x, -12, o.z);
    float expect;
    const bool want = Brute(*tree, o, e, expect);
    GColRayHit hit;
    ASSERT_EQ(tree->Raycast(o, e, true, hit), want) << i;
    if (want) {
      EXPECT_FLOAT_EQ(hit.t, expect);
    }
  }
}

TEST(GColMeshTree, BadInputIsRefusedOrSkipped) {
  zLogCapture log;
  const float pos[] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The first triangle names vertex 7, but only vertices 0 to 2 exist; the second is valid.
  const int32_t bad[] = {0, 1, 7, 0, 1, 2};
  EXPECT_FALSE(GColMeshTree::Build(pos, 3, bad, 1));
  // With both triangles, the bad one is skipped and logged, and the valid one is kept.
  auto t = GColMeshTree::Build(pos, 3, bad, 2);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->TriangleCount(), 1);
  EXPECT_TRUE(log.Contains("1 triangle(s) with bad vertices skipped"));
  EXPECT_FALSE(GColMeshTree::Build(nullptr, 0, nullptr, 0));
}

TEST(GColMeshTree, BoxQueryIsBounded) {
  // 64 cells of 1 unit each way from -32 to 32, which gives 8192 triangles.
  GridMesh grid(64, 64.0f);
  auto t = GColMeshTree::Build(grid.positions.data(), static_cast<int32_t>(grid.positions.size() / 3),
                               grid.indices.data(), static_cast<int32_t>(grid.indices.size() / 3));
  ASSERT_TRUE(t);
  int32_t out[GColMeshTree::kMaxQueryTriangles];
  bool truncated = false;
  // The box covers every triangle, so the result is expected to stop at the output limit and set
  // truncated.
  EXPECT_EQ(t->QueryBox(zMinMax{V(-100, -1, -100), V(100, 1, 100)}, out, GColMeshTree::kMaxQueryTriangles,
                        &truncated),
            GColMeshTree::kMaxQueryTriangles);
  EXPECT_TRUE(truncated);
  // A unit box inside one grid cell (two triangles) plus the neighbours it touches.
  const int32_t n = t->QueryBox(zMinMax{V(0.2f, -1, 0.2f), V(0.8f, 1, 0.8f)}, out, 1024, &truncated);
  EXPECT_FALSE(truncated);
  EXPECT_GE(n, 2);
  EXPECT_LE(n, 8);
}

}  // namespace
