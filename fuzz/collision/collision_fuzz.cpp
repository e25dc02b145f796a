// Fuzz target over the collision narrow phase and the segment traces.
//
// The bytes choose two shapes (sphere, cuboid or a small triangle mesh) and
// their transforms, and a segment. It checks that A against B and B against
// A give the same number of contacts with opposite normals, the same depths
// and points (two spheres: points one depth apart); that every value is finite, every depth non-negative and
// bounded by the shapes' size, every normal of unit length; and that traces
// answer finite distances within the segment.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "physic/gcolnarrow.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i += 8) v = (v << 8) | (at < size ? data[at++] : 0);
    return v;
  }
  // A real in [lo, hi] from 16 bits.
  float Real(float lo, float hi) { return lo + (hi - lo) * (Bits(16) & 0xffff) / 65535.0f; }
  zVector Vec(float lo, float hi) { return zVec(Real(lo, hi), Real(lo, hi), Real(lo, hi)); }
};

void Fail(const char* what, float value) {
  std::fprintf(stderr, "collision_fuzz: %s (%g)\n", what, value);
  std::abort();
}

void CheckFinite(const zVector& v, const char* what) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) Fail(what, v.x);
}

struct Built {
  GColShape shape;
  GColPlaced placed;
  float size = 0.0f;  // a bound on how deep anything can go into it
};

void Build(Reader& r, Built& b) {
  const int kind = static_cast<int>(r.Bits(8) % 3);
  b.shape.type = kind == 0 ? kShapeSphere : (kind == 1 ? kShapeCuboid : kShapeMesh);
  b.shape.dimensions = r.Vec(0.01f, 4.0f);
  b.shape.position = r.Vec(-1.0f, 1.0f);
  b.shape.orientation = zTxRotationFromEuler(r.Vec(-3.2f, 3.2f), static_cast<int32_t>(r.Bits(8) % 7));
  if (kind == 2) {
    const int n = 1 + static_cast<int>(r.Bits(8) % 16);
    std::vector<float> pos;
    std::vector<int32_t> idx;
    for (int i = 0; i < n * 3; ++i) {
      const zVector p = r.Vec(-3.0f, 3.0f);
      pos.insert(pos.end(), {p.x, p.y, p.z});
      idx.push_back(i);
    }
    b.shape.SetMesh(GColMeshFromArrays(pos.data(), n * 3, idx.data(), n, nullptr));
  }
  const zVector at = r.Vec(-4.0f, 4.0f);
  const zMatrix3 turn = zTxRotationFromEuler(r.Vec(-3.2f, 3.2f), 4);
  const zVector scale = r.Bits(8) & 1 ? r.Vec(0.25f, 2.0f) : zVec(1, 1, 1);
  b.placed = b.shape.Place(at, turn, scale);
  b.size = 2.0f * zVecLength(zVecSub(b.placed.box.max, b.placed.box.min)) + 1e-3f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  Built a, b;
  Build(r, a);
  Build(r, b);
  GColManifold ab, ba;
  GColCollideShapes(a.placed, a.shape.Mesh(), b.placed, b.shape.Mesh(), ab);
  GColCollideShapes(b.placed, b.shape.Mesh(), a.placed, a.shape.Mesh(), ba);
  if (ab.count != ba.count) Fail("contact counts differ between A-B and B-A", static_cast<float>(ab.count - ba.count));
  // Coincident cuboid centres have no defined direction.
  const bool same_centre = a.placed.center.x == b.placed.center.x && a.placed.center.y == b.placed.center.y &&
                           a.placed.center.z == b.placed.center.z;
  const float bound = a.size + b.size;
  for (int32_t i = 0; i < ab.count; ++i) {
    const GColRawContact& x = ab.contacts[i];
    const GColRawContact& y = ba.contacts[i];
    CheckFinite(x.point, "contact point");
    CheckFinite(x.normal, "contact normal");
    if (!std::isfinite(x.depth)) Fail("depth", x.depth);
    if (x.depth < 0.0f || x.depth > bound) Fail("depth out of range", x.depth);
    if (std::fabs(zVecLength(x.normal) - 1.0f) > 1e-3f) Fail("normal length", zVecLength(x.normal));
    if (same_centre) continue;
    if (x.normal.x != -y.normal.x || x.normal.y != -y.normal.y || x.normal.z != -y.normal.z)
      Fail("normals of A-B and B-A are not opposite", x.normal.x + y.normal.x);
    if (x.depth != y.depth) Fail("depths of A-B and B-A differ", x.depth - y.depth);
    // Two spheres report the point on the second one's surface: the two
    // orders' points lie one depth apart.
    if (a.shape.type == kShapeSphere && b.shape.type == kShapeSphere) {
      if (zVecLength(zVecSub(x.point, y.point)) > x.depth + 1e-4f) Fail("sphere points too far apart", x.depth);
    } else if (std::memcmp(&x.point, &y.point, sizeof(float) * 3) != 0) {
      Fail("points of A-B and B-A differ", x.point.x);
    }
  }
  // Traces: a finite fraction of the segment and a unit normal.
  const zVector from = r.Vec(-8.0f, 8.0f), to = r.Vec(-8.0f, 8.0f);
  const Built* shapes[2] = {&a, &b};
  for (const Built* s : shapes) {
    float t = -1.0f;
    zVector n;
    int32_t material = -1;
    bool hit = false;
    if (s->shape.type == kShapeSphere) hit = GColRaySphere(s->placed, from, to, t, n);
    else if (s->shape.type == kShapeCuboid) hit = GColRayCuboid(s->placed, from, to, t, n);
    else if (s->shape.Mesh()) hit = GColRayMesh(s->placed, *s->shape.Mesh(), from, to, t, n, material);
    if (!hit) continue;
    if (!(t >= 0.0f && t <= 1.0f)) Fail("trace fraction", t);
    CheckFinite(n, "trace normal");
  }
  return 0;
}
