// Derived data, triangle lists, the vertex-cache optimiser (against a
// straightforward full-scan reference kept here) and the box tree.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zgeometrytrilist.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"

namespace {

using Polygons = std::vector<std::vector<uint32_t>>;

// Fills g as a polygon mesh. The corners of all polygons are appended to bindings in polygon
// order, and each zPolygon records its corner count (narrowed to uint16_t) and its material. When
// polygon_materials is given it is read by polygon index, so it must hold one entry per polygon;
// when it is empty, every polygon uses material 0.
void Build(zGeometry& g, const std::vector<zVector>& vertices, const Polygons& polygons, int32_t materials = 1,
           const std::vector<uint16_t>& polygon_materials = {}) {
  g.name = "mesh";
  g.vertices = vertices;
  // Forces w to 1 on every copied vertex, so callers can list positions with three components.
  for (zVector& v : g.vertices) v.w = 1.0f;
  for (size_t i = 0; i < polygons.size(); ++i) {
    g.polygons.push_back(zPolygon{static_cast<uint16_t>(polygons[i].size()),
                                  polygon_materials.empty() ? uint16_t{0} : polygon_materials[i]});
    g.bindings.insert(g.bindings.end(), polygons[i].begin(), polygons[i].end());
  }
  g.AllocateMaterials(materials, true);
}

// An n x n grid of quads in the xy plane, as two triangles each.
void Grid(zGeometry& g, int n) {
  // Builds (n + 1) * (n + 1) vertices row by row and 2 * n * n triangles: 200 for n = 10, 9800 for
  // n = 70 and 16200 for n = 90.
  std::vector<zVector> v;
  Polygons p;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) v.push_back(zVector{float(x), float(y), 0.0f, 1.0f});
  // Row-major index: for n = 2, at(1, 2) = 2 * 3 + 1 = 7.
  auto at = [n](int x, int y) { return uint32_t(y * (n + 1) + x); };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Both triangles of a cell share the diagonal from (x, y) to (x + 1, y + 1) and wind the
      // same way.
      p.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
      p.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    }
  Build(g, v, p);
}

// The optimiser as written: a full scan per emitted triangle.
std::vector<uint32_t> ReferenceOptimize(const std::vector<uint32_t>& idx, int32_t nv) {
  const size_t nt = idx.size() / 3;
  // position[v] is v's cache slot, or -1 when v is not cached. All scores start at 0, so the first
  // step picks triangle 0.
  std::vector<int32_t> remaining(nv, 0), position(nv, -1);
  std::vector<float> score(nv, 0.0f);
  for (uint32_t i : idx) ++remaining[i];
  std::vector<bool> used(nt, false);
  std::vector<int32_t> cache(kTrilistCacheSize, -1);
  std::vector<uint32_t> out;
  for (size_t step = 0; step < nt; ++step) {
    int64_t best = -1;
    float best_sum = -1.0f;
    for (size_t t = 0; t < nt; ++t) {
      if (used[t]) continue;
      const float s = score[idx[3 * t]] + score[idx[3 * t + 1]] + score[idx[3 * t + 2]];
      // Strict > keeps the lowest-numbered triangle among equal sums; the optimiser under test
      // must break ties the same way for the exact comparison to pass. Sums of -1 or less are
      // never chosen here.
      if (s > -1.0f && (best < 0 || s > best_sum)) {
        best = int64_t(t);
        best_sum = s;
      }
    }
    // Fallback when no unused triangle scored above -1: take the lowest-numbered unused one.
    if (best < 0)
      for (size_t t = 0; t < nt && best < 0; ++t)
        if (!used[t]) best = int64_t(t);
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = idx[3 * best + k];
      out.push_back(v);
      // Cache hit: the entries ahead of v each move back one slot into the gap v leaves. For v in
      // slot 2, cache[2] = cache[1] and cache[1] = cache[0], and v then goes to slot 0 below;
      // nothing is evicted.
      if (position[v] >= 0) {
        for (int32_t s = position[v]; s > 0; --s) {
          cache[s] = cache[s - 1];
          position[cache[s]] = s;
        }
      } else {
        // Cache miss: every entry moves back one slot and the one in the last slot drops out. The
        // evicted vertex is rescored here as uncached (position -1), because the rescoring loop
        // after the triangle covers only vertices still in the cache.
        const int32_t last = cache[kTrilistCacheSize - 1];
        for (int32_t s = kTrilistCacheSize - 1; s > 0; --s) {
          cache[s] = cache[s - 1];
          if (cache[s] >= 0) position[cache[s]] = s;
        }
        if (last >= 0) {
          position[last] = -1;
          score[last] = zTrilistVertexScore(-1, remaining[last]);
        }
      }
      cache[0] = int32_t(v);
      position[v] = 0;
      // Counted after placement, so a vertex repeated in a degenerate triangle is a miss the first
      // time and a hit the second, and it loses one remaining use each time.
      --remaining[v];
    }
    // Rescoring happens once per triangle, after all three corners are placed, using each cached
    // vertex's final slot.
    for (int32_t s = 0; s < kTrilistCacheSize; ++s)
      if (cache[s] >= 0) score[cache[s]] = zTrilistVertexScore(s, remaining[cache[s]]);
    used[best] = true;
  }
  return out;
}

// Average cache miss ratio of an order on a FIFO cache.
float Acmr(const std::vector<uint32_t>& idx, int cache_size) {
  std::vector<uint32_t> fifo;
  int misses = 0;
  for (uint32_t v : idx) {
    bool hit = false;
    for (uint32_t c : fifo) hit = hit || c == v;
    if (hit) continue;
    ++misses;
    fifo.push_back(v);
    if (int(fifo.size()) > cache_size) fifo.erase(fifo.begin());
  }
  return float(misses) / float(idx.size() / 3);
}

// SetUp resets the shared engine state before each test, and log_ captures log lines so that tests
// can look for warnings.
class GeometryMesh : public ::testing::Test {
 protected:
  void SetUp() override { Korvane::ResetState(); }
  Korvane engine_;
  zLogCapture log_;
};

TEST_F(GeometryMesh, NormalsSmoothWithinTheMaterialThreshold) {
  // Two faces of a box edge at 90 degrees.
  zGeometry g(&engine_);
  Build(g, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, -1}},
        {{0, 1, 2, 3}, {4, 5, 1, 0}});
  g.ComputePolygonNormals();
  // The first quad lies in z = 0 and the second in y = 0, and they meet along the edge through
  // vertices 0 and 1, so their normals are +z and -y.
  EXPECT_FLOAT_EQ(g.polygon_normals[0].z, 1.0f);
  EXPECT_FLOAT_EQ(g.polygon_normals[1].y, -1.0f);
  // Threshold 0.5 (60 degrees): the faces stay flat.
  g.materials[0]->max_smoothing_angle = 0.5f;
  // The face normals are 90 degrees apart, beyond the 60 degree threshold, so entry 0 keeps the
  // first face's +z.
  g.ComputeVertexNormals(true);
  EXPECT_FLOAT_EQ(g.vertex_normals[0].z, 1.0f);
  // Threshold exactly 1 means -1: smooth across every angle short of opposite.
  g.materials[0]->max_smoothing_angle = 1.0f;
  g.ComputeVertexNormals(true);
  EXPECT_EQ(g.materials[0]->max_smoothing_angle, -1.0f);
  // Averaging +z and -y and normalising gives (0, -sqrt(0.5), sqrt(0.5)).
  EXPECT_NEAR(g.vertex_normals[0].z, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(g.vertex_normals[0].y, -std::sqrt(0.5f), 1e-6f);
  EXPECT_FLOAT_EQ(g.vertex_normals[2].z, 1.0f) << "vertex 2 is on one face only";
}

TEST_F(GeometryMesh, DegenerateInputsGiveZeroNormalsNotNaN) {
  zGeometry g(&engine_);
  // Three coincident points, a NaN coordinate and a two-corner polygon give only zero-area faces,
  // and the smoothing threshold is NaN too; every resulting normal must still be finite.
  Build(g, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {std::nanf(""), 0, 0}}, {{0, 1, 2}, {0, 1, 3}, {0, 1}});
  g.materials[0]->max_smoothing_angle = std::nanf("");
  g.ComputeVertexNormals(true);
  for (const zVector& n : g.vertex_normals) {
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
  }
  g.uv_set_count = 1;
  // One UV per binding, all zero, so every UV triangle is degenerate as well.
  g.uvs[0].assign(g.bindings.size(), zVector2());
  g.ComputeVertexTangents(true);
  for (const zTangentFrame& t : g.tangents) EXPECT_TRUE(std::isfinite(t.tangent.x) && std::isfinite(t.bitangent.y));
}

TEST_F(GeometryMesh, SharedCornersShareOutputVertices) {
  struct Case {
    const char* what;
    float uv_shift;
    int32_t vertices;
  } cases[] = {{"equal attributes", 0.0f, 4}, {"UVs differ at one vertex", 0.5f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zGeometry g(&engine_);
    Build(g, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    g.uv_set_count = 1;
    // UVs are per corner. Corners 0 and 3 are both vertex 0 with UV (0, 0), and corners 2 and 4
    // are both vertex 2 with UV (1, 1) when uv_shift is 0, so these merge into 4 output vertices.
    // A shift of 0.5 makes corner 4 (1, 1.5), which splits vertex 2 into a fifth.
    g.uvs[0] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1 + c.uv_shift}, {0, 1}};
    g.ComputeVertexNormals(false);
    std::vector<zGeometryTrilist> lists;
    ASSERT_TRUE(zGeometryTrilist::GeometryToTriangleList(&g, kTrilistMaxTriangles, true, lists));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].vertex_count, c.vertices);
    EXPECT_EQ(lists[0].triangle_count, 2);
    EXPECT_EQ(lists[0].normals.size(), size_t(c.vertices));
    for (uint32_t i : lists[0].indices) EXPECT_LT(i, uint32_t(c.vertices));
  }
}

TEST_F(GeometryMesh, ShortAndLongPolygons) {
  // A 2-corner polygon gives nothing; a 300-corner one is fanned over 256.
  std::vector<zVector> v;
  std::vector<uint32_t> ring;
  for (int i = 0; i < 300; ++i) {
    v.push_back(zVector{std::cos(i * 0.02f), std::sin(i * 0.02f), 0.0f, 1.0f});
    ring.push_back(uint32_t(i));
  }
  zGeometry g(&engine_);
  // The ring is used by two polygons. Each is cut to 256 corners and fanned into 254 triangles,
  // and both reuse the same 256 output vertices. The two-corner polygon adds nothing, and the
  // overflow warning is expected only once across both long polygons.
  Build(g, v, {{0, 1}, ring, ring});
  std::vector<zGeometryTrilist> lists;
  ASSERT_TRUE(zGeometryTrilist::GeometryToTriangleList(&g, kTrilistMaxTriangles, false, lists));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].triangle_count, 2 * 254);
  EXPECT_EQ(lists[0].vertex_count, 256);
  int warnings = 0;
  for (const std::string& line : log_.Lines())
    warnings += line.find("exceeded remapping capability (256).") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  zGeometry two(&engine_);
  Build(two, {{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
  // lists is reused: a geometry with no triangles still returns true and leaves the list empty.
  EXPECT_TRUE(zGeometryTrilist::GeometryToTriangleList(&two, kTrilistMaxTriangles, false, lists));
  EXPECT_TRUE(lists.empty());
}

TEST_F(GeometryMesh, ListsAreCutAtTheTriangleAndBoneLimits) {
  // 40 separate triangles, each vertex bound to its own bone: 3 bones per
  // triangle, so a list takes 9 triangles (27 bones) before passing 28.
  std::vector<zVector> v;
  Polygons p;
  zGeometry g(&engine_);
  for (int t = 0; t < 40; ++t) {
    for (int k = 0; k < 3; ++k) v.push_back(zVector{float(t), float(k), 0.0f, 1.0f});
    p.push_back({uint32_t(3 * t), uint32_t(3 * t + 1), uint32_t(3 * t + 2)});
  }
  Build(g, v, p);
  // 120 bone names, one for each vertex of the 40 triangles, and each vertex is fully weighted to
  // its own bone.
  for (int b = 0; b < 120; ++b) g.bone_names.push_back(zString::Format("b%d", b));
  g.skin.resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    g.skin[i].bone[0] = uint16_t(i);
    g.skin[i].weight[0] = 1.0f;
  }
  std::vector<zGeometryTrilist> lists;
  ASSERT_TRUE(zGeometryTrilist::GeometryToTriangleList(&g, kTrilistMaxTriangles, false, lists));
  int32_t triangles = 0;
  for (const zGeometryTrilist& l : lists) {
    // Each list's palette fits in kTrilistMaxBones and every per-vertex slot points into it; a
    // weight of 1 shows that no bone was dropped.
    EXPECT_LE(l.palette.size(), size_t(kTrilistMaxBones));
    EXPECT_EQ(l.skin.size(), size_t(l.vertex_count));
    for (const zTrilistSkin& s : l.skin) {
      EXPECT_LT(s.slot[0], l.palette.size());
      EXPECT_EQ(s.weight[0], 1.0f) << "every bone is in its list's palette";
    }
    triangles += l.triangle_count;
  }
  EXPECT_EQ(triangles, 40);
  EXPECT_EQ(lists[0].triangle_count, 9);
  EXPECT_FALSE(log_.Contains("Bone array safeguard exceeded!"));
  // The triangle limit.
  zGeometry grid(&engine_);
  Grid(grid, 10);
  // The 200-triangle grid at a 64-triangle limit splits into lists of 64, 64, 64 and 8.
  ASSERT_TRUE(zGeometryTrilist::GeometryToTriangleList(&grid, 64, false, lists));
  ASSERT_EQ(lists.size(), 4u);
  EXPECT_EQ(lists[0].triangle_count, 64);
  EXPECT_EQ(lists[3].triangle_count, 200 - 3 * 64);
}

TEST_F(GeometryMesh, OptimiserTieCases) {
  // A single triangle keeps its corner order: the optimiser does not rotate corners.
  std::vector<uint32_t> one = {2, 0, 1};
  ASSERT_TRUE(zTrilistOptimizeIndices(one, 3));
  EXPECT_EQ(one, (std::vector<uint32_t>{2, 0, 1}));
  // Two triangles sharing no vertex tie, and the lower-numbered one stays first.
  std::vector<uint32_t> two = {0, 1, 2, 3, 4, 5};
  ASSERT_TRUE(zTrilistOptimizeIndices(two, 6));
  EXPECT_EQ(two, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  // Index 7 is out of range for 3 vertices, so the call fails and leaves the indices as they were.
  std::vector<uint32_t> bad = {0, 1, 7};
  EXPECT_FALSE(zTrilistOptimizeIndices(bad, 3));
  EXPECT_EQ(bad, (std::vector<uint32_t>{0, 1, 7}));
  // A list whose triangle count does not match its indices is left alone.
  zGeometryTrilist list;
  // A count of -2 triangles against 3 indices is a mismatch, so Optimize leaves the indices
  // unchanged.
  list.triangle_count = -2;
  list.vertex_count = 3;
  list.indices = {0, 1, 2};
  list.Optimize();
  EXPECT_EQ(list.indices, (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(GeometryMesh, OptimiserMatchesTheFullScanReference) {
  struct Case {
    const char* what;
    std::vector<uint32_t> indices;
    int32_t vertices;
  };
  std::vector<Case> cases;
  {
    zGeometry g(&engine_);
    // A 90 x 90 grid; its triangle list comes from GetTriangleMesh, and the vertex count is taken
    // from the returned positions.
    Grid(g, 90);  // 16200 triangles
    std::vector<zVector> p;
    Case c{"16k-triangle grid", {}, 0};
    g.GetTriangleMesh(p, c.indices);
    c.vertices = int32_t(p.size());
    cases.push_back(c);
  }
  {
    std::mt19937 random(7);
    // 3000 triangles drawn uniformly from 500 vertices with a fixed seed, so some triangles repeat
    // a vertex.
    Case c{"random soup with degenerate triangles", {}, 500};
    std::uniform_int_distribution<uint32_t> pick(0, 499);
    for (int i = 0; i < 3 * 3000; ++i) c.indices.push_back(pick(random));
    cases.push_back(c);
  }
  {
    // Shuffled grid: same mesh, scrambled triangle order.
    Case c = cases[0];
    c.what = "shuffled grid";
    std::mt19937 random(3);
    const size_t nt = c.indices.size() / 3;
    // Fisher-Yates shuffle over whole triangles, swapping their three indices together so every
    // triangle survives intact.
    for (size_t t = nt - 1; t > 0; --t) {
      size_t u = random() % (t + 1);
      for (int k = 0; k < 3; ++k) std::swap(c.indices[3 * t + k], c.indices[3 * u + k]);
    }
    // Keeps the first 4000 shuffled triangles. vertices stays at the full grid's count, which is
    // still a valid bound though some vertices go unused.
    c.indices.resize(3 * 4000);
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> fast = c.indices;
    ASSERT_TRUE(zTrilistOptimizeIndices(fast, c.vertices));
    // The fast optimiser must reproduce the reference order index for index, ties included.
    EXPECT_EQ(fast, ReferenceOptimize(c.indices, c.vertices));
  }
  // And the order does its job on the shuffled grid.
  std::vector<uint32_t> shuffled = cases[2].indices;
  const float before = Acmr(shuffled, 16);
  zTrilistOptimizeIndices(shuffled, cases[2].vertices);
  // On a 16-entry FIFO cache, the optimised order must miss less than 60% as often per triangle as
  // the shuffled one.
  EXPECT_LT(Acmr(shuffled, 16), before * 0.6f);
}

TEST_F(GeometryMesh, TriangleMeshForCollision) {
  zGeometry g(&engine_);
  // The quad is fanned into two triangles. The two-corner polygon gives none, but vertex 4 still
  // appears among the positions.
  Build(g, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2, 3}, {0, 4}});
  std::vector<zVector> positions;
  std::vector<uint32_t> indices;
  ASSERT_TRUE(g.GetTriangleMesh(positions, indices));
  EXPECT_EQ(positions.size(), 5u);
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  // A binding past the vertex count makes GetTriangleMesh fail and clear its index output.
  g.bindings.back() = 99;  // damaged in memory
  EXPECT_FALSE(g.GetTriangleMesh(positions, indices));
  EXPECT_TRUE(indices.empty());
}

TEST_F(GeometryMesh, BoxTreeSplitsALargeMeshIntoLeaves) {
  zGeometry g(&engine_);
  Grid(g, 70);  // 9800 triangles
  const int32_t polygons = g.PolygonCount();
  ASSERT_TRUE(g.BuildSubdivision(512));
  ASSERT_NE(g.tree, nullptr);
  int32_t leaves = 0, leaf_polygons = 0;
  struct Walk {
    // A local struct's static function can call itself, which a local lambda cannot do by name. It
    // counts the leaves and their polygons and checks each leaf's limits and its
    // borrowed-materials flag.
    static void Go(const zGeometryNode* n, int32_t& leaves, int32_t& polys) {
      if (!n) return;
      if (n->leaf) {
        ++leaves;
        polys += n->leaf->PolygonCount();
        EXPECT_TRUE(n->leaf->Validate());
        EXPECT_LE(n->leaf->PolygonCount(), 2048);
        EXPECT_TRUE(n->leaf->flags & kGeometryBorrowedMaterials);
      }
      Go(n->left, leaves, polys);
      Go(n->right, leaves, polys);
    }
  };
  Walk::Go(g.tree, leaves, leaf_polygons);
  EXPECT_GE(leaves, 5);
  // A leaf polygon total equal to the original shows that no polygon was lost or duplicated across
  // leaves.
  EXPECT_EQ(leaf_polygons, polygons);
  EXPECT_TRUE(log_.Contains("Octree summary: "));
  // The runtime releases the parent's own mesh; materials stay for the leaves.
  EXPECT_EQ(g.VertexCount(), 0);
  EXPECT_EQ(g.MaterialCount(), 1);
  EXPECT_TRUE(g.Setup());
  // Once the mesh is gone there is nothing to build a tree from.
  EXPECT_FALSE(g.BuildSubdivision(512));
  EXPECT_TRUE(log_.Contains("has no mesh to subdivide"));
}

}  // namespace
