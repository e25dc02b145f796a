/*
 * Prepares one geometry's polygons for ray casting and runs the casts. Build checks the polygon
 * corners against the bindings and the bindings against the positions. It then fans each polygon
 * into triangles with one box each, builds the hierarchy over those boxes and copies the triangles
 * and their fan numbers into leaf order. Cast walks that hierarchy with a Moeller-Trumbore test
 * per leaf triangle. zRtGeometryMesh caches a built mesh on its geometry, while zRtSkinPositions
 * and PoseNormals give a posed copy its positions and normals.
 */
#include "raytracer/zrtmesh.h"

#include <cmath>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"

namespace {

// Tolerance of the barycentric tests: rays through an edge shared by two
// triangles must not slip between them through rounding.
constexpr float kEdge = 1e-5f;

inline void Sub(const zVector& a, const zVector& b, float out[3]) {
  out[0] = a.x - b.x;
  out[1] = a.y - b.y;
  out[2] = a.z - b.z;
}

}  // namespace

bool zRtMesh::Build(const zGeometry* geometry, const std::vector<zVector>* positions) {
  triangles_.clear();
  fans_.clear();
  bih_.Clear();
  // A null positions pointer means the geometry's own vertices. Posed positions must match those
  // one for one, since the bindings index both.
  const std::vector<zVector>& source = positions ? *positions : geometry->vertices;
  if (source.size() != geometry->vertices.size()) {
    ZLOG_ERROR("zRtMesh::Build") << "Posed positions do not match the mesh of '" << geometry->name << "'.\n";
    return false;
  }
  // Count the triangles and check every corner before allocating.
  uint64_t triangle_count = 0, binding = 0;
  const uint64_t binding_count = geometry->bindings.size();
  for (const zPolygon& p : geometry->polygons) {
    // Checking the running corner total keeps the fan loop below within bindings. A polygon with n
    // >= 3 corners adds n - 2 triangles, so a quad adds 2; fewer than 3 corners add none.
    if (binding + p.corner_count > binding_count) {
      ZLOG_ERROR("zRtMesh::Build") << "Polygons of '" << geometry->name << "' run past their corners.\n";
      return false;
    }
    binding += p.corner_count;
    if (p.corner_count >= 3) triangle_count += p.corner_count - 2;
  }
  for (uint32_t b : geometry->bindings)
    if (b >= source.size()) {
      ZLOG_ERROR("zRtMesh::Build") << "A corner of '" << geometry->name << "' is outside its vertices.\n";
      return false;
    }
  // The cap is tested before any reserve, so an oversized mesh is refused without allocating. It
  // also keeps the count within the uint32_t the hierarchy takes.
  if (triangle_count > kRtMaxTriangles) {
    ZLOG_ERROR("zRtMesh::Build") << "'" << geometry->name << "' has too many triangles to trace ("
                                 << static_cast<uint64_t>(triangle_count) << ").\n";
    return false;
  }
  positions_ = source;
  std::vector<zRtTriangle> triangles;
  std::vector<uint32_t> fans;
  std::vector<zRtBox> boxes;
  triangles.reserve(triangle_count);
  fans.reserve(triangle_count);
  boxes.reserve(triangle_count);
  binding = 0;
  for (uint32_t poly = 0; poly < geometry->polygons.size(); ++poly) {
    const uint32_t corners = geometry->polygons[poly].corner_count;
    const uint32_t* b = geometry->bindings.data() + binding;
    binding += corners;
    // Fan k uses corners 0, k + 1 and k + 2, so a quad gives (0, 1, 2) and (0, 2, 3). Both edges
    // start at corner 0, matching the u and v weights of a hit.
    for (uint32_t k = 0; k + 2 < corners; ++k) {
      const zVector& p0 = source[b[0]];
      const zVector& p1 = source[b[k + 1]];
      const zVector& p2 = source[b[k + 2]];
      zRtTriangle t;
      t.v0[0] = p0.x;
      t.v0[1] = p0.y;
      t.v0[2] = p0.z;
      Sub(p1, p0, t.e1);
      Sub(p2, p0, t.e2);
      t.polygon = poly;
      zRtBox box;
      const zVector* c[3] = {&p0, &p1, &p2};
      box.min[0] = box.max[0] = p0.x;
      box.min[1] = box.max[1] = p0.y;
      box.min[2] = box.max[2] = p0.z;
      for (int i = 1; i < 3; ++i) {
        const float v[3] = {c[i]->x, c[i]->y, c[i]->z};
        for (int a = 0; a < 3; ++a) {
          if (v[a] < box.min[a]) box.min[a] = v[a];
          if (v[a] > box.max[a]) box.max[a] = v[a];
        }
      }
      triangles.push_back(t);
      fans.push_back(k);
      boxes.push_back(box);
    }
  }
  if (!bih_.Build(boxes.data(), static_cast<uint32_t>(boxes.size()), kRtTriangleLeafSize, true)) return false;
  // Store the triangles in leaf order.
  const std::vector<uint32_t>& order = bih_.Order();
  triangles_.resize(order.size());
  fans_.resize(order.size());
  // From here on, a hit's triangle index, Triangle(i) and Fan(i) all refer to leaf order; the
  // polygon field links back to the source polygon.
  for (size_t i = 0; i < order.size(); ++i) {
    triangles_[i] = triangles[order[i]];
    fans_[i] = fans[order[i]];
  }
  bounds_ = bih_.RootBox();
  return true;
}

bool zRtMesh::Cast(const zRtRay& ray, float& tmax, bool any, zRtTriangleHit& hit, uint64_t& tests) const {
  bool found = false;
  const zRtTriangle* tris = triangles_.data();
  const float ox = ray.o[0], oy = ray.o[1], oz = ray.o[2];
  const float dx = ray.d[0], dy = ray.d[1], dz = ray.d[2];
  uint64_t count = 0;
  // The walk starts at 0, so only hits in front of the origin count. best is the walk's shrinking
  // limit, so later leaves reject farther triangles.
  bih_.Traverse(ray, 0.0f, tmax, [&](uint32_t first, uint32_t n, float& best) {
    count += n;
    for (uint32_t i = first; i < first + n; ++i) {
      const zRtTriangle& t = tris[i];
      // Moeller-Trumbore.
      const float px = dy * t.e2[2] - dz * t.e2[1];
      const float py = dz * t.e2[0] - dx * t.e2[2];
      const float pz = dx * t.e2[1] - dy * t.e2[0];
      const float det = t.e1[0] * px + t.e1[1] * py + t.e1[2] * pz;
      // A ray parallel to the triangle's plane gives a zero determinant and is skipped.
      if (det == 0.0f) continue;
      // The weights and the distance are tested scaled by |det|; the
      // division is made only for a hit.
      const float sign = det < 0.0f ? -1.0f : 1.0f;
      const float adet = det * sign;
      const float sx = ox - t.v0[0], sy = oy - t.v0[1], sz = oz - t.v0[2];
      // Multiplying by sign compares against a positive adet. With det = -2 and u = 0.5, the raw
      // product is -1, us becomes 1 and passes the bound (1 + kEdge) * 2.
      const float us = (sx * px + sy * py + sz * pz) * sign;
      if (us < -kEdge * adet || us > (1.0f + kEdge) * adet) continue;
      const float qx = sy * t.e1[2] - sz * t.e1[1];
      const float qy = sz * t.e1[0] - sx * t.e1[2];
      const float qz = sx * t.e1[1] - sy * t.e1[0];
      const float vs = (dx * qx + dy * qy + dz * qz) * sign;
      if (vs < -kEdge * adet || us + vs > (1.0f + kEdge) * adet) continue;
      const float ts = (t.e2[0] * qx + t.e2[1] * qy + t.e2[2] * qz) * sign;
      // The scaled test drops misses and far hits before dividing. The test after the division
      // catches values that rounding moved onto or past the limit.
      if (!(ts > 0.0f) || !(ts < best * adet)) continue;
      const float inv = 1.0f / adet;
      const float d = ts * inv;
      if (!(d > 0.0f) || !(d < best)) continue;
      const float u = us * inv, v = vs * inv;
      best = d;
      hit.t = d;
      hit.triangle = i;
      hit.u = u;
      hit.v = v;
      hit.back = det < 0.0f;
      found = true;
      // Returning true from the leaf function ends the walk, keeping the first hit found rather
      // than the nearest.
      if (any) return true;
    }
    return false;
  });
  // Every item of each visited leaf is counted, including triangles rejected at the first test.
  tests += count;
  if (found) tmax = hit.t;
  return found;
}

const zRtMesh* zRtGeometryMesh(zGeometry* geometry) {
  if (!geometry) return nullptr;
  // A cached mesh is returned as is. A failed build is not cached, so the next call tries again.
  if (geometry->ray_data) return static_cast<const zRtMesh*>(geometry->ray_data);
  zRtMesh* mesh = new (std::nothrow) zRtMesh;
  if (!mesh) return nullptr;
  if (!mesh->Build(geometry, nullptr)) {
    delete mesh;
    return nullptr;
  }
  geometry->ray_data = mesh;
  return mesh;
}

std::vector<zVector> zRtSkinPositions(const zGeometry& geometry, const std::vector<zMatrix4>& palette) {
  // Without one skin entry per vertex, the rest positions come back unchanged.
  std::vector<zVector> out = geometry.vertices;
  if (geometry.skin.size() != geometry.vertices.size()) return out;
  for (size_t i = 0; i < out.size(); ++i) {
    const zSkinWeight& w = geometry.skin[i];
    const zVector& p = geometry.vertices[i];
    // w starts at 1 and only x, y and z are summed. Weights are used as given: 0.75 and 0.25
    // followed by a zero blend two bones and stop at the third slot.
    zVector sum{0.0f, 0.0f, 0.0f, 1.0f};
    bool any = false;
    for (int k = 0; k < 4; ++k) {
      if (w.weight[k] == 0.0f) break;
      const zVector q = w.bone[k] < palette.size() ? zTxTransformPoint(palette[w.bone[k]], p) : p;
      sum.x += w.weight[k] * q.x;
      sum.y += w.weight[k] * q.y;
      sum.z += w.weight[k] * q.z;
      any = true;
    }
    if (any) out[i] = sum;
  }
  return out;
}

void zRtMesh::PoseNormals(const zGeometry& geometry, const std::vector<zMatrix4>& palette) {
  posed_vertex_normals_.clear();
  posed_polygon_normals_.clear();
  const std::vector<zVector>& p = positions_;
  // Normals are skinned only when every vertex has a skin entry; otherwise each binding keeps its
  // rest normal, normalised.
  const bool skinned = geometry.skin.size() == geometry.vertices.size();
  // Per-binding normals are posed only when the geometry has exactly one per binding; otherwise
  // the posed vertex normals stay empty.
  if (geometry.vertex_normals.size() == geometry.bindings.size()) {
    posed_vertex_normals_.resize(geometry.bindings.size());
    for (size_t b = 0; b < geometry.bindings.size(); ++b) {
      const zVector& n = geometry.vertex_normals[b];
      const uint32_t v = geometry.bindings[b];
      zVector sum{0.0f, 0.0f, 0.0f, 0.0f};
      bool any = false;
      if (skinned && v < geometry.skin.size()) {
        const zSkinWeight& w = geometry.skin[v];
        for (int k = 0; k < 4; ++k) {
          if (w.weight[k] == 0.0f) break;
          const zVector q = w.bone[k] < palette.size() ? zTxTransform(zTxToMatrix3(palette[w.bone[k]]), n) : n;
          sum = zVecAdd(sum, zVecScale(q, w.weight[k]));
          any = true;
        }
      }
      zVector out = zVecNormalize(any ? sum : n, n);
      out.w = 1.0f;
      posed_vertex_normals_[b] = out;
    }
  }
  // Polygon normals as the geometry computes its own: from the first three
  // corners.
  posed_polygon_normals_.assign(geometry.polygons.size(), zVector{0.0f, 0.0f, 0.0f, 0.0f});
  size_t first = 0;
  for (size_t i = 0; i < geometry.polygons.size(); ++i) {
    const uint32_t n = geometry.polygons[i].corner_count;
    // A polygon running past the bindings ends the loop, leaving it and all later polygons with
    // zero normals. Corners outside the positions also leave a zero normal.
    if (first + n > geometry.bindings.size()) break;
    if (n >= 3) {
      const uint32_t a = geometry.bindings[first], b = geometry.bindings[first + 1], c = geometry.bindings[first + 2];
      if (a < p.size() && b < p.size() && c < p.size())
        posed_polygon_normals_[i] = zVecNormalize(zVecCross(zVecSub(p[b], p[a]), zVecSub(p[c], p[a])));
    }
    first += n;
  }
}
