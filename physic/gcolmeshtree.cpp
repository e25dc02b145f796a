/*
 * Builds a bounding interval hierarchy over a mesh's triangles and searches it by segment and by
 * box. Build checks and copies the triangles, sets the widened root box and the solid properties,
 * then Split recursively reorders order_ so that each leaf owns a contiguous range. Build then
 * gathers triangles_ and boxes_ into that leaf order, so a leaf's [first, first + count) indexes
 * them directly and the answers of Raycast and QueryBox are positions in that order. Both queries
 * walk nodes_ with fixed-size stacks rather than recursion.
 */
#include "physic/gcolmeshtree.h"

#include <chrono>
#include <cmath>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/math/zvectorops.h"

namespace {

constexpr float kWiden = 1e-4f;
// Largest finite float; a child with no triangles gets it, negated on the left, as its clip plane,
// so that child can never be entered.
constexpr float kFloatMax = 3.4028235e38f;

inline float Axis(const zVector& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }
inline float& AxisRef(zVector& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

}  // namespace

std::shared_ptr<GColMeshTree> GColMeshTree::Build(const float* positions, int32_t vertex_count, const int32_t* indices,
                                                  int32_t triangle_count, const int32_t* materials) {
  if (!positions || !indices || vertex_count <= 0 || triangle_count <= 0) {
    ZLOG_ERROR("GColMeshTree::Build") << "no triangles to build a mesh tree from.\n";
    return nullptr;
  }
  ZLOG_PROGRESS() << "Building bounding interval hierarchy BIH...\n";
  const auto start = std::chrono::steady_clock::now();
  std::shared_ptr<GColMeshTree> tree(new (std::nothrow) GColMeshTree());
  if (!tree) return nullptr;
  tree->triangles_.reserve(triangle_count);
  std::vector<zMinMax> boxes;
  boxes.reserve(triangle_count);
  int32_t skipped = 0;
  std::vector<int32_t> kept;
  kept.reserve(triangle_count);
  // Triangles naming an out-of-range vertex or a non-finite coordinate are dropped; kept records
  // each survivor's input index, which ComputeSolid needs, and materials stays read by input index
  // i.
  for (int32_t i = 0; i < triangle_count; ++i) {
    const int32_t* idx = indices + i * 3;
    if (idx[0] < 0 || idx[1] < 0 || idx[2] < 0 || idx[0] >= vertex_count || idx[1] >= vertex_count ||
        idx[2] >= vertex_count) {
      ++skipped;
      continue;
    }
    zVector p[3];
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
      p[k] = zVec(positions[idx[k] * 3], positions[idx[k] * 3 + 1], positions[idx[k] * 3 + 2]);
      finite = finite && std::isfinite(p[k].x) && std::isfinite(p[k].y) && std::isfinite(p[k].z);
    }
    if (!finite) {
      ++skipped;
      continue;
    }
    GColTriangle t;
    t.v0 = p[0];
    t.e1 = zVecSub(p[1], p[0]);
    t.e2 = zVecSub(p[2], p[0]);
    t.normal = zVecNormalize(zVecCross(t.e1, t.e2), zVec(0, 1, 0));
    t.material = materials ? materials[i] : -1;
    tree->triangles_.push_back(t);
    kept.push_back(i);
    boxes.push_back(zMinMax{zVecMin(p[0], zVecMin(p[1], p[2])), zVecMax(p[0], zVecMax(p[1], p[2]))});
  }
  if (skipped) ZLOG_WARNING("GColMeshTree::Build") << skipped << " triangle(s) with bad vertices skipped.\n";
  const int32_t n = static_cast<int32_t>(tree->triangles_.size());
  // Every triangle was dropped: null, after the warning above.
  if (n == 0) return nullptr;
  zMinMax root = boxes[0];
  for (const zMinMax& b : boxes) root.min = zVecMin(root.min, b.min), root.max = zVecMax(root.max, b.max);
  root.min = zVecSub(root.min, zVec(kWiden, kWiden, kWiden));
  root.max = zVecAdd(root.max, zVec(kWiden, kWiden, kWiden));
  tree->bounds_ = root;
  // ComputeSolid reads the caller's positions through the input indices in kept, so it runs before
  // any reordering.
  tree->ComputeSolid(positions, indices, kept);
  tree->order_.resize(n);
  for (int32_t i = 0; i < n; ++i) tree->order_[i] = i;
  tree->nodes_.reserve(static_cast<size_t>(n) / 2 + 16);
  tree->nodes_.push_back(Node());
  tree->Split(0, root, 0, n, 0, boxes);
  // Boxes in leaf order: a box query reads them next to each other.
  tree->boxes_.resize(n);
  // After Split, order_[i] is the build index of the triangle at leaf position i; gathering by it
  // makes leaf ranges address triangles_ and boxes_ directly, and each material travels with its
  // triangle.
  std::vector<GColTriangle> ordered(n);
  for (int32_t i = 0; i < n; ++i) {
    tree->boxes_[i] = boxes[tree->order_[i]];
    ordered[i] = tree->triangles_[tree->order_[i]];
  }
  tree->triangles_.swap(ordered);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ZLOG_PROGRESS() << "Done in " << static_cast<int32_t>(ms) << "ms. " << tree->NodeCount() << " nodes, "
                  << tree->leaves_ << " leaves, depth = " << tree->depth_ << "\n";
  return tree;
}

void GColMeshTree::Split(int32_t node, zMinMax box, int32_t first, int32_t count, int32_t depth,
                         const std::vector<zMinMax>& boxes) {
  // Reaching kMaxDepth makes a leaf whatever its count, which bounds the query stacks.
  if (count <= kLeafSize || depth >= kMaxDepth) {
    Node& leaf = nodes_[node];
    leaf.axis = 3, leaf.first = first, leaf.count = count;
    ++leaves_;
    if (depth > depth_) depth_ = depth;
    return;
  }
  const zVector ext = zVecSub(box.max, box.min);
  // x is chosen only when strictly largest, y only when strictly larger than both others,
  // otherwise z.
  const int axis = (ext.x > ext.y && ext.x > ext.z) ? 0 : (ext.y > ext.z && ext.y > ext.x ? 1 : 2);
  const float m = 0.5f * (Axis(box.min, axis) + Axis(box.max, axis));
  // Two-pointer partition: a right-going triangle is swapped to j and i stays put, because the
  // entry swapped in has not been classified yet.
  int32_t i = first, j = first + count - 1;
  float left_max = -kFloatMax, right_min = kFloatMax;
  while (i <= j) {
    const zMinMax& b = boxes[order_[i]];
    // Goes right when its box centre lies past m; for example, with m = 5, the box [4, 7] gives 2
    // > 1 and goes right, while a centre exactly on m stays left.
    if (Axis(b.max, axis) - m > m - Axis(b.min, axis)) {
      right_min = std::fmin(right_min, Axis(b.min, axis));
      std::swap(order_[i], order_[j--]);
    } else {
      left_max = std::fmax(left_max, Axis(b.max, axis));
      ++i;
    }
  }
  const int32_t left_count = i - first;
  const int32_t child = static_cast<int32_t>(nodes_.size());
  nodes_.push_back(Node());
  nodes_.push_back(Node());
  Node& inner = nodes_[node];
  inner.axis = axis;
  inner.child = child;
  // Left clip is the largest maximum among left triangles, right clip the smallest minimum among
  // right ones, each widened; the two ranges may overlap or leave a gap between them.
  inner.clip[0] = left_count > 0 ? left_max + kWiden : -kFloatMax;
  inner.clip[1] = left_count < count ? right_min - kWiden : kFloatMax;
  zMinMax left = box, right = box;
  // Children split the node box at m even though their triangles may reach past it; only the clip
  // planes bound the triangles, and these boxes only steer further axis and midpoint choices.
  AxisRef(left.max, axis) = m;
  AxisRef(right.min, axis) = m;
  Split(child, left, first, left_count, depth + 1, boxes);
  Split(child + 1, right, i, count - left_count, depth + 1, boxes);
}

// Möller–Trumbore test with no sign check on det, so both faces hit; d is the unnormalised
// segment, so t is a fraction of it, and the negated range test also rejects NaN.
bool GColMeshTree::TriangleHit(int32_t tri, const zVector& o, const zVector& d, float tmax, float& t) const {
  const GColTriangle& tr = triangles_[tri];
  const zVector p = zVecCross(d, tr.e2);
  const float det = zVecDot(tr.e1, p);
  if (std::fabs(det) < 1e-12f) return false;
  const float inv = 1.0f / det;
  const zVector s = zVecSub(o, tr.v0);
  const float u = zVecDot(s, p) * inv;
  if (u < 0.0f || u > 1.0f) return false;
  const zVector q = zVecCross(s, tr.e1);
  const float v = zVecDot(d, q) * inv;
  if (v < 0.0f || u + v > 1.0f) return false;
  const float h = zVecDot(tr.e2, q) * inv;
  if (!(h >= 0.0f && h <= tmax)) return false;
  t = h;
  return true;
}

bool GColMeshTree::Raycast(const zVector& from, const zVector& to, bool nearest, GColRayHit& hit) const {
  if (nodes_.empty()) return false;
  const zVector d = zVecSub(to, from);
  // The segment is first clipped to the root box slab by slab; tmin and tmax stay fractions of the
  // segment throughout.
  float tmin = 0.0f, tmax = 1.0f;
  for (int a = 0; a < 3; ++a) {
    const float o = Axis(from, a), da = Axis(d, a);
    const float lo = Axis(bounds_.min, a), hi = Axis(bounds_.max, a);
    // Parallel to this slab: the segment is entirely inside or entirely outside it.
    if (da == 0.0f) {
      if (o < lo || o > hi) return false;
      continue;
    }
    float t0 = (lo - o) / da, t1 = (hi - o) / da;
    if (t0 > t1) std::swap(t0, t1);
    tmin = std::fmax(tmin, t0);
    tmax = std::fmin(tmax, t1);
    if (tmin > tmax) return false;
  }
  struct Entry {
    int32_t node;
    float tnear, tfar;
  };
  Entry stack[kStackSize];
  int32_t top = 0;
  float best = 1.0f;
  int32_t best_tri = -1;
  int32_t node = 0;
  for (;;) {
    while (nodes_[node].axis != 3) {
      const Node& n = nodes_[node];
      const int a = n.axis;
      const float o = Axis(from, a), da = Axis(d, a);
      const int32_t left = n.child, right = n.child + 1;
      if (da != 0.0f) {
        const float inv = 1.0f / da;
        // The left child spans up to clip[0], the right from clip[1]; travelling positive, the
        // segment leaves the left at tl and enters the right at tr, and the roles swap when
        // travelling negative.
        const float tl = (n.clip[0] - o) * inv, tr = (n.clip[1] - o) * inv;
        int32_t near_child, far_child;
        float near_end, far_start;
        if (da > 0.0f) {
          near_child = left, far_child = right, near_end = tl, far_start = tr;
        } else {
          near_child = right, far_child = left, near_end = tr, far_start = tl;
        }
        const bool near_ok = tmin <= std::fmin(tmax, near_end);
        const bool far_ok = std::fmax(tmin, far_start) <= tmax;
        if (near_ok && far_ok) {
          if (top < kStackSize) stack[top++] = Entry{far_child, std::fmax(tmin, far_start), tmax};
          node = near_child;
          tmax = std::fmin(tmax, near_end);
        } else if (near_ok) {
          node = near_child;
          tmax = std::fmin(tmax, near_end);
        } else if (far_ok) {
          node = far_child;
          tmin = std::fmax(tmin, far_start);
        } else {
          node = -1;
          break;
        }
      } else {
        // A segment parallel to the split axis stays at one coordinate, so each child is entered
        // over the whole current interval or not at all.
        const bool l = o <= n.clip[0], r = o >= n.clip[1];
        if (l && r) {
          if (top < kStackSize) stack[top++] = Entry{right, tmin, tmax};
          node = left;
        } else if (l) {
          node = left;
        } else if (r) {
          node = right;
        } else {
          node = -1;
          break;
        }
      }
    }
    if (node >= 0) {
      const Node& leaf = nodes_[node];
      for (int32_t i = leaf.first; i < leaf.first + leaf.count; ++i) {
        float t;
        // Passing best as the limit accepts only hits closer than the best so far.
        if (TriangleHit(i, from, d, best, t)) {
          best = t;
          best_tri = i;
          if (!nearest) break;
        }
      }
      // Any-hit mode stops at the first hit found.
      if (best_tri >= 0 && !nearest) break;
    }
    bool found = false;
    while (top > 0) {
      const Entry e = stack[--top];
      // A deferred child that starts beyond the best hit cannot hold a closer one.
      if (best_tri >= 0 && e.tnear > best) continue;
      node = e.node, tmin = e.tnear, tmax = std::fmin(e.tfar, best);
      found = true;
      break;
    }
    if (!found) break;
  }
  if (best_tri < 0) return false;
  hit.t = best;
  hit.triangle = best_tri;
  return true;
}

int32_t GColMeshTree::QueryBox(const zMinMax& box, int32_t* out, int32_t capacity, bool* truncated) const {
  if (truncated) *truncated = false;
  if (nodes_.empty() || capacity <= 0) return 0;
  // Early out when the box misses the widened root box; touching counts as overlap, as in the leaf
  // test below.
  if (box.min.x > bounds_.max.x || box.max.x < bounds_.min.x || box.min.y > bounds_.max.y ||
      box.max.y < bounds_.min.y || box.min.z > bounds_.max.z || box.max.z < bounds_.min.z)
    return 0;
  int32_t stack[kStackSize * 2];
  int32_t top = 0, count = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& n = nodes_[stack[--top]];
    if (n.axis == 3) {
      for (int32_t i = n.first; i < n.first + n.count; ++i) {
        const zMinMax& b = boxes_[i];
        if (b.min.x > box.max.x || b.max.x < box.min.x || b.min.y > box.max.y || b.max.y < box.min.y ||
            b.min.z > box.max.z || b.max.z < box.min.z)
          continue;
        // When capacity is already used, one more overlapping triangle sets truncated and ends the
        // search at once.
        if (count == capacity) {
          if (truncated) *truncated = true;
          return count;
        }
        out[count++] = i;
      }
      continue;
    }
    const int a = n.axis;
    // Depth is bounded by kMaxDepth, so two entries per level never overflow.
    if (Axis(box.max, a) >= n.clip[1] && top < kStackSize * 2) stack[top++] = n.child + 1;
    // Left is pushed last so it is popped first, giving the left-before-right leaf order in out.
    if (Axis(box.min, a) <= n.clip[0] && top < kStackSize * 2) stack[top++] = n.child;
  }
  return count;
}
