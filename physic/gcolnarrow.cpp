/*
 * Computes contacts between placed spheres, cuboids and triangle meshes, and segment traces
 * against each placed shape. GColCollideShapes orders the pair by type, and two cuboids by
 * CuboidBefore. It runs one pair test, which appends to the shared GColManifold through Add, and
 * then negates the normals of only the contacts it appended. Mesh tests bring the other shape's
 * world box into mesh space with the inverse matrix and query the tree. They move each returned
 * triangle to world space with the forward matrix and test it there. Cuboid tests share the box
 * helpers: ToLocal/ToWorld, BoxRadius, Support and the fixed-buffer ClipPlane.
 */
#include "physic/gcolnarrow.h"

#include <cmath>

#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"

namespace {

// Squared centre distance at or below which the sphere tests report nothing, since the centre
// offset then gives no direction for a normal.
constexpr float kCoincident = 1e-6f;

// Column i of a rotation: the shape's local axis i in world space.
inline zVector AxisOf(const zMatrix3& m, int i) { return zVec(m.s[i], m.s[3 + i], m.s[6 + i]); }
// Any index other than 0 or 1 reads z.
inline float Comp(const zVector& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// World point into the box's space and back.
inline zVector ToLocal(const GColPlaced& c, const zVector& p) {
  // Dotting the offset with each rotation column applies the transpose of the rotation, so
  // ToWorld(ToLocal(p)) returns p when the rotation is orthonormal.
  const zVector d = zVecSub(p, c.center);
  return zVec(zVecDot(d, AxisOf(c.rotation, 0)), zVecDot(d, AxisOf(c.rotation, 1)), zVecDot(d, AxisOf(c.rotation, 2)));
}
inline zVector ToWorld(const GColPlaced& c, const zVector& p) { return zVecAdd(c.center, zTxTransform(c.rotation, p)); }

// World box of a world box seen in a mesh's space (for the tree query).
zMinMax LocalBox(const zMatrix4& inverse, const zMinMax& world) {
  // The centre maps as a point. Each half extent is the sum of |row entry| times the source half
  // sizes, which bounds the rotated box. Example: a 45 degree turn about z with half sizes (1,1,1)
  // gives an x extent of 0.707+0.707 = 1.414.
  const zVector c = zTxTransformPoint(inverse, zVecScale(zVecAdd(world.min, world.max), 0.5f));
  const zVector h = zVecScale(zVecSub(world.max, world.min), 0.5f);
  const float* m = inverse.s;
  const zVector e = zVec(std::fabs(m[0]) * h.x + std::fabs(m[1]) * h.y + std::fabs(m[2]) * h.z,
                         std::fabs(m[4]) * h.x + std::fabs(m[5]) * h.y + std::fabs(m[6]) * h.z,
                         std::fabs(m[8]) * h.x + std::fabs(m[9]) * h.y + std::fabs(m[10]) * h.z);
  return zMinMax{zVecSub(c, e), zVecAdd(c, e)};
}

// Half length of the box's shadow on axis. With a non-unit axis the result is scaled by the axis
// length. Example: an axis equal to local x gives half.x.
float BoxRadius(const GColPlaced& c, const zVector& axis) {
  return c.half.x * std::fabs(zVecDot(AxisOf(c.rotation, 0), axis)) +
         c.half.y * std::fabs(zVecDot(AxisOf(c.rotation, 1), axis)) +
         c.half.z * std::fabs(zVecDot(AxisOf(c.rotation, 2), axis));
}

// Box corner furthest along dir.
zVector Support(const GColPlaced& c, const zVector& dir) {
  zVector p = c.center;
  for (int i = 0; i < 3; ++i) {
    const zVector a = AxisOf(c.rotation, i);
    // A zero dot product picks the positive half, so a face or edge exactly across dir yields one
    // fixed corner.
    const float s = zVecDot(a, dir) >= 0.0f ? Comp(c.half, i) : -Comp(c.half, i);
    p = zVecAdd(p, zVecScale(a, s));
  }
  return p;
}

// Nearest point of the three edges (triangles without area).
zVector ClosestOnEdges(const zVector& p, const zVector& a, const zVector& b, const zVector& c) {
  // Starts from vertex a and keeps each edge's clamped projection only when it is strictly nearer.
  // A zero-length edge contributes its start point.
  const zVector e[3][2] = {{a, b}, {b, c}, {c, a}};
  zVector best = a;
  float best_d2 = zVecLengthSquared(zVecSub(p, a));
  for (const auto& edge : e) {
    const zVector d = zVecSub(edge[1], edge[0]);
    const float len2 = zVecLengthSquared(d);
    const float t = len2 > 0.0f ? std::fmin(std::fmax(zVecDot(zVecSub(p, edge[0]), d) / len2, 0.0f), 1.0f) : 0.0f;
    const zVector q = zVecAdd(edge[0], zVecScale(d, t));
    const float d2 = zVecLengthSquared(zVecSub(p, q));
    if (d2 < best_d2) best_d2 = d2, best = q;
  }
  return best;
}

zVector ClosestOnTriangle(const zVector& p, const zVector& a, const zVector& b, const zVector& c) {
  const zVector ab = zVecSub(b, a), ac = zVecSub(c, a), ap = zVecSub(p, a);
  const float area2 = zVecLengthSquared(zVecCross(ab, ac));
  // area2 equals |ab|^2 |ac|^2 sin^2 of the angle at a, so this treats angles whose sine is under
  // about 1e-6 as having no area. The negated comparisons also send NaN inputs to the edge
  // fallback.
  if (!(area2 > 1e-12f * zVecLengthSquared(ab) * zVecLengthSquared(ac)) || !(area2 > 0.0f))
    return ClosestOnEdges(p, a, b, c);
  const float d1 = zVecDot(ab, ap), d2 = zVecDot(ac, ap);
  // Region tests in order: vertex a, vertex b, edge ab, vertex c, edge ac, edge bc, then the
  // interior. Each edge case also requires a positive denominator before it divides.
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  const zVector bp = zVecSub(p, b);
  const float d3 = zVecDot(ab, bp), d4 = zVecDot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f && d1 - d3 > 0.0f) return zVecAdd(a, zVecScale(ab, d1 / (d1 - d3)));
  const zVector cp = zVecSub(p, c);
  const float d5 = zVecDot(ab, cp), d6 = zVecDot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f && d2 - d6 > 0.0f) return zVecAdd(a, zVecScale(ac, d2 / (d2 - d6)));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f && (d4 - d3) + (d5 - d6) > 0.0f)
    return zVecAdd(b, zVecScale(zVecSub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  // Interior case: vb and vc are barycentric weights of b and c over sum. A non-positive sum or a
  // non-finite result falls back to the edges.
  const float sum = va + vb + vc;
  if (!(sum > 0.0f)) return ClosestOnEdges(p, a, b, c);
  const float den = 1.0f / sum;
  const zVector q = zVecAdd(a, zVecAdd(zVecScale(ab, vb * den), zVecScale(ac, vc * den)));
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return ClosestOnEdges(p, a, b, c);
  return q;
}

// Closest points of segments p1q1 and p2q2.
void ClosestSegments(const zVector& p1, const zVector& q1, const zVector& p2, const zVector& q2, zVector& c1,
                     zVector& c2) {
  // s and t are the parameters on p1q1 and p2q2, both kept in [0,1]. Lengths squared at or below
  // 1e-12 count as points.
  const zVector d1 = zVecSub(q1, p1), d2 = zVecSub(q2, p2), r = zVecSub(p1, p2);
  const float a = zVecDot(d1, d1), e = zVecDot(d2, d2), f = zVecDot(d2, r);
  float s = 0.0f, t = 0.0f;
  if (a <= 1e-12f && e <= 1e-12f) {
    c1 = p1, c2 = p2;
    return;
  }
  if (a <= 1e-12f) {
    t = std::fmin(std::fmax(f / e, 0.0f), 1.0f);
  } else {
    const float c = zVecDot(d1, r);
    if (e <= 1e-12f) {
      s = std::fmin(std::fmax(-c / a, 0.0f), 1.0f);
    } else {
      const float b = zVecDot(d1, d2), den = a * e - b * b;
      // Nearly parallel segments (den near zero) fix s at 0. t follows from s, and when t leaves
      // [0,1] it is clamped and s is recomputed for that end.
      s = den > 1e-12f ? std::fmin(std::fmax((b * f - c * e) / den, 0.0f), 1.0f) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0.0f) {
        t = 0.0f;
        s = std::fmin(std::fmax(-c / a, 0.0f), 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::fmin(std::fmax((b - c) / a, 0.0f), 1.0f);
      }
    }
  }
  c1 = zVecAdd(p1, zVecScale(d1, s));
  c2 = zVecAdd(p2, zVecScale(d2, t));
}

// Polygon clipping with fixed buffers.
constexpr int32_t kClipCapacity = 16;
// Holds at most kClipCapacity vertices; ClipPlane drops any beyond that.
struct Polygon {
  zVector v[kClipCapacity];
  int32_t n = 0;
};

// Keeps the part of in where dot(p, axis) * sign <= limit.
bool ClipPlane(const Polygon& in, Polygon& out, int axis, float sign, float limit) {
  // Walks each edge a to b. It keeps a when it is inside or on the plane, and adds the crossing
  // point only on a strict sign change, so vertices on the plane are not doubled. Example: sign -1
  // with limit 1 keeps x >= -1. Empty input gives empty output. The return is false when a vertex
  // was dropped for capacity.
  out.n = 0;
  bool overflow = false;
  for (int32_t i = 0; i < in.n; ++i) {
    const zVector& a = in.v[i];
    const zVector& b = in.v[(i + 1) % in.n];
    const float da = Comp(a, axis) * sign - limit, db = Comp(b, axis) * sign - limit;
    if (da <= 0.0f) {
      if (out.n < kClipCapacity) out.v[out.n++] = a;
      else overflow = true;
    }
    if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f)) {
      const float t = da / (da - db);
      if (out.n < kClipCapacity) out.v[out.n++] = zVecLerp(a, b, t);
      else overflow = true;
    }
  }
  return !overflow;
}

// Only the cuboid-triangle test calls this; contacts are still made from the truncated polygon.
void ReportOverflow() { ZLOG_WARNING("GCollide::OBBOverlapPolygon") << "OBB/Poly contact overflow.\n"; }

// Cuboid against one world triangle; normal from the triangle to the box.
void CuboidTriangle(const GColPlaced& c, const zVector tri[3], GColManifold& out) {
  const zVector e[3] = {zVecSub(tri[1], tri[0]), zVecSub(tri[2], tri[1]), zVecSub(tri[0], tri[2])};
  // e0 x (-e2) is (t1-t0) x (t2-t0), the triangle normal by winding order.
  const zVector tn = zVecCross(e[0], zVecScale(e[2], -1.0f));
  zVector axes[13];
  int32_t count = 0;
  // 13 candidate axes: the triangle normal, the box's three axes, and the nine crosses of box axes
  // with triangle edges.
  axes[count++] = tn;
  for (int i = 0; i < 3; ++i) axes[count++] = AxisOf(c.rotation, i);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axes[count++] = zVecCross(AxisOf(c.rotation, i), e[j]);
  float best = 3.4e38f, face_depth = -1.0f;
  zVector best_axis = zVec(0, 1, 0), face_axis = zVec(0, 1, 0);
  for (int32_t k = 0; k < count; ++k) {
    const float len2 = zVecLengthSquared(axes[k]);
    // Near-zero axes come from parallel edge pairs or a degenerate triangle and are skipped.
    if (len2 < 1e-10f) continue;
    const zVector l = zVecScale(axes[k], 1.0f / std::sqrt(len2));
    const float cc = zVecDot(c.center, l), r = BoxRadius(c, l);
    float tmin = zVecDot(tri[0], l), tmax = tmin;
    for (int i = 1; i < 3; ++i) {
      const float p = zVecDot(tri[i], l);
      tmin = std::fmin(tmin, p), tmax = std::fmax(tmax, p);
    }
    // Distances the box must travel along +l or -l to clear the triangle.
    const float push_plus = tmax - (cc - r), push_minus = (cc + r) - tmin;
    // Any separating axis means this triangle adds nothing. Other triangles of the mesh are
    // unaffected.
    if (push_plus < 0.0f || push_minus < 0.0f) return;
    const float depth = std::fmin(push_plus, push_minus);
    // Example: box centre 0.5 and radius 0.5 along an upward l, triangle at height 0.1. push_plus
    // = 0.1 - 0 = 0.1 and push_minus = 1 - 0.1 = 0.9, so the depth is 0.1 along +l.
    const zVector dir = push_plus <= push_minus ? l : zVecScale(l, -1.0f);
    if (k == 0) face_depth = depth, face_axis = dir;
    if (depth < best) best = depth, best_axis = dir;
  }
  // The face normal is kept when it is nearly as good: contacts on a floor of
  // many triangles then all push the same way.
  if (face_depth >= 0.0f && face_depth <= best * 1.2f + 1e-4f) best = face_depth, best_axis = face_axis;
  // Clip the triangle by the box's slabs, in box space.
  Polygon a, b;
  for (int i = 0; i < 3; ++i) a.v[a.n++] = ToLocal(c, tri[i]);
  bool ok = true;
  // Six slab clips alternate a to b and back to a, so the result ends in a. The loop stops once
  // the polygon is empty.
  for (int axis = 0; axis < 3 && a.n > 0; ++axis) {
    ok = ClipPlane(a, b, axis, 1.0f, Comp(c.half, axis)) && ok;
    ok = ClipPlane(b, a, axis, -1.0f, Comp(c.half, axis)) && ok;
  }
  if (!ok) ReportOverflow();
  // low is the box's lowest extent along the normal. Each clipped point's depth is its height
  // above low, points below are skipped, and depths are capped at the axis depth.
  const float low = zVecDot(c.center, best_axis) - BoxRadius(c, best_axis);
  int32_t added = 0;
  for (int32_t i = 0; i < a.n; ++i) {
    const zVector p = ToWorld(c, a.v[i]);
    float depth = zVecDot(p, best_axis) - low;
    if (depth < 0.0f) continue;
    if (depth > best) depth = best;
    out.Add(p, best_axis, depth);
    ++added;
  }
  // With no clipped point kept, one contact at the box's deepest corner carries the axis depth.
  if (added == 0) out.Add(Support(c, zVecScale(best_axis, -1.0f)), best_axis, best);
}

}  // namespace

void GColManifold::Add(const zVector& point, const zVector& normal, float depth) {
  // A full manifold drops the contact and only sets overflow.
  if (count >= kCapacity) {
    overflow = true;
    return;
  }
  contacts[count++] = GColRawContact{point, normal, depth};
}

// The normal runs from a to b and the point lies on b's surface facing a. Example: radii 1 and 1
// with centres 1.5 apart give depth 0.5. Touching spheres (d2 == rr^2) and coincident centres give
// nothing.
int32_t GColSphereSphere(const GColPlaced& a, const GColPlaced& b, GColManifold& out) {
  const zVector d = zVecSub(b.center, a.center);
  const float d2 = zVecLengthSquared(d);
  const float rr = a.radius + b.radius;
  if (std::fabs(d2) <= kCoincident || d2 >= rr * rr) return 0;
  const float len = std::sqrt(d2);
  const zVector n = zVecScale(d, 1.0f / len);
  out.Add(zVecSub(b.center, zVecScale(n, b.radius)), n, rr - len);
  return 1;
}

int32_t GColSphereCuboid(const GColPlaced& s, const GColPlaced& c, GColManifold& out) {
  const zVector local = ToLocal(c, s.center);
  // Clamping the sphere centre into the box in box space gives the box point nearest to it.
  const zVector q = zVec(std::fmin(std::fmax(local.x, -c.half.x), c.half.x),
                         std::fmin(std::fmax(local.y, -c.half.y), c.half.y),
                         std::fmin(std::fmax(local.z, -c.half.z), c.half.z));
  const zVector toc = zVecSub(c.center, s.center);
  if (std::fabs(zVecLengthSquared(toc)) <= kCoincident) return 0;
  const zVector diff = zVecSub(q, local);
  const float d2 = zVecLengthSquared(diff);
  if (d2 >= s.radius * s.radius) return 0;
  zVector n;
  float dist;
  // Centre outside the box: the normal runs from the sphere centre to that point, rotated to
  // world, with w cleared. Centre inside: the normal points at the box centre and the depth is the
  // full radius.
  if (d2 > 0.0f) {
    dist = std::sqrt(d2);
    n = zTxTransform(c.rotation, zVecScale(diff, 1.0f / dist));
    n.w = 0.0f;
  } else {
    dist = 0.0f;
    n = zVecNormalize(toc, zVec(0, 1, 0));
  }
  // The contact point is the sphere's deepest point along the normal.
  out.Add(zVecAdd(s.center, zVecScale(n, s.radius)), n, s.radius - dist);
  return 1;
}

int32_t GColCuboidCuboid(const GColPlaced& a, const GColPlaced& b, GColManifold& out) {
  const zVector d = zVecSub(b.center, a.center);
  // The separating-axis test in the boxes' frames: C[i][j] = ai . bj; for
  // orthonormal frames a box's extent along an axis follows from C alone.
  zVector ax[3], bx[3];
  float da[3], db[3], c[3][3], ac[3][3];
  const float ha[3] = {a.half.x, a.half.y, a.half.z}, hb[3] = {b.half.x, b.half.y, b.half.z};
  for (int i = 0; i < 3; ++i) ax[i] = AxisOf(a.rotation, i), bx[i] = AxisOf(b.rotation, i);
  for (int i = 0; i < 3; ++i) {
    da[i] = zVecDot(d, ax[i]);
    db[i] = zVecDot(d, bx[i]);
    for (int j = 0; j < 3; ++j) {
      c[i][j] = zVecDot(ax[i], bx[j]);
      ac[i][j] = std::fabs(c[i][j]);
    }
  }
  float best = 3.4e38f;
  int32_t best_kind = -1;  // 0..2 face of a, 3..5 face of b, 6.. edge ai x bj
  zVector best_axis;
  for (int32_t k = 0; k < 15; ++k) {
    zVector l;
    float len2, dist, radii;
    if (k < 3) {
      l = ax[k];
      len2 = zVecLengthSquared(l);
      // Face axes are box columns and are skipped only if degenerate. inv and len let the radii
      // stay correct for non-unit columns.
      if (len2 < 1e-8f) continue;
      const float len = std::sqrt(len2), inv = 1.0f / len;
      dist = da[k] * inv;
      radii = ha[k] * len + (hb[0] * ac[k][0] + hb[1] * ac[k][1] + hb[2] * ac[k][2]) * inv;
    } else if (k < 6) {
      const int j = k - 3;
      l = bx[j];
      len2 = zVecLengthSquared(l);
      if (len2 < 1e-8f) continue;
      const float len = std::sqrt(len2), inv = 1.0f / len;
      dist = db[j] * inv;
      radii = hb[j] * len + (ha[0] * ac[0][j] + ha[1] * ac[1][j] + ha[2] * ac[2][j]) * inv;
    } else {
      // Edges within about two degrees of parallel give a noisy axis: the
      // face axes decide those (a box resting on a box turned by a hair must
      // keep its face contact, not balance on one edge point).
      const int i = (k - 6) / 3, j = (k - 6) % 3;
      l = zVecCross(ax[i], bx[j]);
      len2 = zVecLengthSquared(l);
      if (len2 < 1e-3f) continue;
      const float inv = 1.0f / std::sqrt(len2);
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      dist = zVecDot(d, l) * inv;
      // The box extents along ai x bj come from the C entries alone, because for right-handed
      // orthonormal frames |a_i1 . (ai x bj)| equals |C[i2][j]|.
      radii = (ha[i1] * ac[i2][j] + ha[i2] * ac[i1][j] + hb[j1] * ac[i][j2] + hb[j2] * ac[i][j1]) * inv;
    }
    const float overlap = radii - std::fabs(dist);
    // One separating axis ends the test with no contacts.
    if (overlap < 0.0f) return 0;
    // Edge axes must be clearly better than a face axis.
    const float biased = k < 6 ? overlap : overlap * 1.05f + 1e-5f;
    // Example: a face overlap of 0.1 against an edge overlap of 0.09 biases the edge to 0.0945, so
    // the edge wins. An edge overlap of 0.096 biases to 0.1008, so the face stays.
    if (biased < best) {
      best = biased;
      best_kind = k;
      l = zVecScale(l, 1.0f / std::sqrt(len2));
      // The axis is flipped so that it points from a to b.
      best_axis = dist < 0.0f ? zVecScale(l, -1.0f) : l;
    }
  }
  if (best_kind < 0) return 0;
  // The depth is recomputed on the unit axis without the edge bias.
  const float depth = BoxRadius(a, best_axis) + BoxRadius(b, best_axis) - std::fabs(zVecDot(d, best_axis));
  const zVector n = best_axis;  // from a to b
  if (best_kind >= 6) {
    const int i = (best_kind - 6) / 3, j = (best_kind - 6) % 3;
    // The edge of a along axis i through its support corner towards b, and
    // the edge of b along axis j through its support corner towards a.
    const zVector pa = Support(a, n), pb = Support(b, zVecScale(n, -1.0f));
    const zVector ea = zVecScale(AxisOf(a.rotation, i), Comp(a.half, i));
    const zVector eb = zVecScale(AxisOf(b.rotation, j), Comp(b.half, j));
    const float sa = zVecDot(AxisOf(a.rotation, i), n) >= 0.0f ? 1.0f : -1.0f;
    const float sb = zVecDot(AxisOf(b.rotation, j), n) >= 0.0f ? -1.0f : 1.0f;
    const zVector a0 = zVecSub(pa, zVecScale(ea, 2.0f * sa)), b0 = zVecSub(pb, zVecScale(eb, 2.0f * sb));
    zVector ca, cb;
    ClosestSegments(a0, pa, b0, pb, ca, cb);
    out.Add(zVecScale(zVecAdd(ca, cb), 0.5f), n, depth);
    return 1;
  }
  // Face contact: reference box ref (face normal rn towards inc), incident inc.
  const bool ref_a = best_kind < 3;
  // The box whose face axis won is the reference, and rn leaves its face towards the other box.
  const GColPlaced& ref = ref_a ? a : b;
  const GColPlaced& inc = ref_a ? b : a;
  const int ra = ref_a ? best_kind : best_kind - 3;
  const zVector rn = ref_a ? n : zVecScale(n, -1.0f);
  // Incident face: the face of inc most opposed to rn.
  int ia = 0;
  float most = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float dd = std::fabs(zVecDot(AxisOf(inc.rotation, i), rn));
    // Picks the incident axis with the largest |dot| with rn. If every dot is zero, axis 0 is
    // kept. is then picks the side of that axis facing back at ref.
    if (dd > most) most = dd, ia = i;
  }
  const float is = zVecDot(AxisOf(inc.rotation, ia), rn) > 0.0f ? -1.0f : 1.0f;
  const int iu = (ia + 1) % 3, iv = (ia + 2) % 3;
  const zVector fc = zVecAdd(inc.center, zVecScale(AxisOf(inc.rotation, ia), is * Comp(inc.half, ia)));
  const zVector u = zVecScale(AxisOf(inc.rotation, iu), Comp(inc.half, iu));
  const zVector v = zVecScale(AxisOf(inc.rotation, iv), Comp(inc.half, iv));
  Polygon p, q;
  const float su[4] = {1, -1, -1, 1}, sv[4] = {1, 1, -1, -1};
  // The four incident-face corners, in ref's space, in loop order as clipping needs.
  for (int k = 0; k < 4; ++k) p.v[p.n++] = ToLocal(ref, zVecAdd(fc, zVecAdd(zVecScale(u, su[k]), zVecScale(v, sv[k]))));
  const int ru = (ra + 1) % 3, rv = (ra + 2) % 3;
  // Side slabs of the reference face on its two other axes. A convex quad clipped by four
  // half-planes stays within 8 vertices, under the buffer capacity.
  ClipPlane(p, q, ru, 1.0f, Comp(ref.half, ru));
  ClipPlane(q, p, ru, -1.0f, Comp(ref.half, ru));
  ClipPlane(p, q, rv, 1.0f, Comp(ref.half, rv));
  ClipPlane(q, p, rv, -1.0f, Comp(ref.half, rv));
  const float rs = zVecDot(AxisOf(ref.rotation, ra), rn) >= 0.0f ? 1.0f : -1.0f;
  // Corners of the incident face just off the reference face stay in the
  // manifold (with their small negative depth): a resting box keeps all
  // its corners while it rocks by a hair, instead of losing support.
  const float margin = kCuboidContactMargin * std::fmin(Comp(ref.half, ra), Comp(inc.half, ia));
  int32_t added = 0;
  for (int32_t k = 0; k < p.n && added < 8; ++k) {
    // h is a point's height along the outward reference normal. Example: a half size of 0.5 and h
    // = 0.45 give pen 0.05.
    const float h = Comp(p.v[k], ra) * rs;
    const float pen = Comp(ref.half, ra) - h;
    if (pen < -margin) continue;
    // Points lie on the clipped incident face, and the normal is always n (a to b), whichever box
    // is the reference.
    out.Add(ToWorld(ref, p.v[k]), n, pen);
    ++added;
  }
  // Fallback contact at a's support corner with the SAT depth. The return counts it as one
  // contact.
  if (added == 0) out.Add(Support(a, n), n, depth);
  return added == 0 ? 1 : added;
}

int32_t GColMeshSphere(const GColPlaced& m, const GColMeshTree& tree, const GColPlaced& s, GColManifold& out) {
  int32_t list[GColMeshTree::kMaxQueryTriangles];
  // Candidates are capped at kMaxQueryTriangles. Triangles are stored as v0 plus edges e1 and e2
  // and are placed in world space with m.matrix.
  const int32_t n = tree.QueryBox(LocalBox(m.inverse, s.box), list, GColMeshTree::kMaxQueryTriangles);
  const int32_t before = out.count;
  const float r2 = s.radius * s.radius;
  for (int32_t i = 0; i < n; ++i) {
    const GColTriangle& t = tree.Triangle(list[i]);
    const zVector a = zTxTransformPoint(m.matrix, t.v0);
    const zVector b = zTxTransformPoint(m.matrix, zVecAdd(t.v0, t.e1));
    const zVector c = zTxTransformPoint(m.matrix, zVecAdd(t.v0, t.e2));
    const zVector q = ClosestOnTriangle(s.center, a, b, c);
    const zVector diff = zVecSub(s.center, q);
    const float d2 = zVecLengthSquared(diff);
    if (d2 >= r2) continue;
    zVector normal;
    float dist = 0.0f;
    if (d2 > 1e-12f) {
      dist = std::sqrt(d2);
      normal = zVecScale(diff, 1.0f / dist);
    } else {
      // A centre lying on the triangle takes the winding normal, or up for a degenerate triangle.
      normal = zVecNormalize(zVecCross(zVecSub(b, a), zVecSub(c, a)), zVec(0, 1, 0));
    }
    out.Add(q, normal, s.radius - dist);
  }
  // Counts only the contacts the manifold accepted; overflowed ones are not included.
  return out.count - before;
}

int32_t GColMeshCuboid(const GColPlaced& m, const GColMeshTree& tree, const GColPlaced& c, GColManifold& out) {
  int32_t list[GColMeshTree::kMaxQueryTriangles];
  const int32_t n = tree.QueryBox(LocalBox(m.inverse, c.box), list, GColMeshTree::kMaxQueryTriangles);
  const int32_t before = out.count;
  for (int32_t i = 0; i < n; ++i) {
    const GColTriangle& t = tree.Triangle(list[i]);
    const zVector tri[3] = {zTxTransformPoint(m.matrix, t.v0), zTxTransformPoint(m.matrix, zVecAdd(t.v0, t.e1)),
                            zTxTransformPoint(m.matrix, zVecAdd(t.v0, t.e2))};
    // Each triangle may add several contacts, with normals from the triangle to the box.
    CuboidTriangle(c, tri, out);
  }
  return out.count - before;
}

// A fixed order of two cuboids that does not depend on which came first, so
// that A against B and B against A give the same contacts (mirrored): the
// separating-axis choice breaks ties by axis order.
bool CuboidBefore(const GColPlaced& a, const GColPlaced& b) {
  const float ka[15] = {a.center.x, a.center.y, a.center.z, a.half.x, a.half.y, a.half.z, a.rotation.s[0],
                        a.rotation.s[1], a.rotation.s[2], a.rotation.s[3], a.rotation.s[4], a.rotation.s[5],
                        a.rotation.s[6], a.rotation.s[7], a.rotation.s[8]};
  const float kb[15] = {b.center.x, b.center.y, b.center.z, b.half.x, b.half.y, b.half.z, b.rotation.s[0],
                        b.rotation.s[1], b.rotation.s[2], b.rotation.s[3], b.rotation.s[4], b.rotation.s[5],
                        b.rotation.s[6], b.rotation.s[7], b.rotation.s[8]};
  for (int i = 0; i < 15; ++i)
    if (ka[i] != kb[i]) return ka[i] < kb[i];
  return true;
}

int32_t GColCollideShapes(const GColPlaced& a, const GColMeshTree* mesh_a, const GColPlaced& b,
                          const GColMeshTree* mesh_b, GColManifold& out) {
  if (a.type == kShapeNone || b.type == kShapeNone) return 0;
  // Example: sphere a against mesh b swaps, runs the mesh-sphere test, and then negates its
  // normals so they point from the sphere to the mesh.
  const bool swap = b.type < a.type || (a.type == kShapeCuboid && b.type == kShapeCuboid && !CuboidBefore(a, b));
  const GColPlaced& x = swap ? b : a;
  const GColPlaced& y = swap ? a : b;
  const GColMeshTree* mx = swap ? mesh_b : mesh_a;
  const int32_t before = out.count;
  if (x.type == kShapeMesh) {
    // A mesh without its tree gives no contacts, and so does mesh against mesh, since neither
    // branch runs.
    if (!mx) return 0;
    if (y.type == kShapeSphere) GColMeshSphere(x, *mx, y, out);
    else if (y.type == kShapeCuboid) GColMeshCuboid(x, *mx, y, out);
  } else if (x.type == kShapeSphere) {
    if (y.type == kShapeSphere) GColSphereSphere(x, y, out);
    else GColSphereCuboid(x, y, out);
  } else {
    GColCuboidCuboid(x, y, out);
  }
  if (swap)
    for (int32_t i = before; i < out.count; ++i) out.contacts[i].normal = zVecScale(out.contacts[i].normal, -1.0f);
  return out.count - before;
}

// --- traces -------------------------------------------------------------------------------

bool GColRaySphere(const GColPlaced& s, const zVector& from, const zVector& to, float& t, zVector& normal) {
  // Quadratic with half b: a = |d|^2, b = m.d, c = |m|^2 - r^2. Starting inside or on the surface,
  // or moving away (b > 0), gives no hit. Example: from (-3,0,0) to (3,0,0) with r = 1 at the
  // origin gives a = 36, b = -18, c = 8 and disc = 36, so h = 1/3, hitting at x = -1.
  const zVector d = zVecSub(to, from), m = zVecSub(from, s.center);
  const float a = zVecDot(d, d);
  if (a <= 0.0f) return false;
  const float b = zVecDot(m, d), c = zVecDot(m, m) - s.radius * s.radius;
  if (c <= 0.0f) return false;  // starts inside
  const float disc = b * b - a * c;
  if (disc < 0.0f || b > 0.0f) return false;
  const float h = (-b - std::sqrt(disc)) / a;
  if (!(h >= 0.0f && h <= 1.0f)) return false;
  t = h;
  normal = zVecNormalize(zVecSub(zVecAdd(from, zVecScale(d, h)), s.center), zVec(0, 1, 0));
  return true;
}

bool GColRayCuboid(const GColPlaced& c, const zVector& from, const zVector& to, float& t, zVector& normal) {
  const zVector o = ToLocal(c, from);
  const zVector d = zVecSub(ToLocal(c, to), o);
  float tmin = 0.0f, tmax = 1.0f;
  int axis = -1;
  float sign = 0.0f;
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    const float oi = Comp(o, i), di = Comp(d, i), h = Comp(c.half, i);
    if (oi < -h || oi > h) inside = false;
    // A segment parallel to a slab misses when it starts outside that slab.
    if (di == 0.0f) {
      if (oi < -h || oi > h) return false;
      continue;
    }
    float t0 = (-h - oi) / di, t1 = (h - oi) / di;
    float s = -1.0f;
    // The entry through the -h face gives normal -axis. A negative direction enters through +h and
    // flips the sign.
    if (t0 > t1) std::swap(t0, t1), s = 1.0f;
    // axis records the slab with the latest entry, which is the face that is hit.
    if (t0 > tmin) tmin = t0, axis = i, sign = s;
    if (t1 < tmax) tmax = t1;
    if (tmin > tmax) return false;
  }
  // Starting inside or on the box (no entry after t = 0) gives no hit. Example: half 1 and a local
  // segment from (-3,0,0) to (3,0,0) give t = 1/3 with normal minus local x.
  if (inside || axis < 0) return false;
  t = tmin;
  normal = zVecScale(AxisOf(c.rotation, axis), sign);
  return true;
}

bool GColRayMesh(const GColPlaced& m, const GColMeshTree& tree, const zVector& from, const zVector& to, float& t,
                 zVector& normal, int32_t& material) {
  // The tree is searched in its own space: t is the same fraction there.
  const zVector lf = zTxTransformPoint(m.inverse, from), lt = zTxTransformPoint(m.inverse, to);
  GColRayHit hit;
  if (!tree.Raycast(lf, lt, true, hit)) return false;
  const GColTriangle& tri = tree.Triangle(hit.triangle);
  // Normals go to world space through the inverse transpose.
  const float* iv = m.inverse.s;
  const zVector n = tri.normal;
  zVector w = zVec(iv[0] * n.x + iv[4] * n.y + iv[8] * n.z, iv[1] * n.x + iv[5] * n.y + iv[9] * n.z,
                   iv[2] * n.x + iv[6] * n.y + iv[10] * n.z);
  w = zVecNormalize(w, zVec(0, 1, 0));
  // Facing the segment's start.
  if (zVecDot(w, zVecSub(to, from)) > 0.0f) w = zVecScale(w, -1.0f);
  t = hit.t;
  normal = w;
  // Material is taken from the hit triangle as stored in the tree.
  material = tri.material;
  return true;
}
