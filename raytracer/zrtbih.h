#pragma once
// zRtBih: the ray tracer's bounding interval hierarchy.
//
// A binary tree over items given by their boxes. A split node keeps one axis
// and two clip planes: the largest extent of its left items and the smallest
// start of its right items on that axis; a leaf keeps a run of the item order.
// The same structure serves the scene's objects and each geometry's
// triangles. Nodes are stored in one array, the two children of a split side
// by side, so a node is 16 bytes and the tree is walked without pointers.
//
// Building splits each node's box at its middle on its longest axis (x before
// y before z on ties) and sends every item to the side its box reaches
// farther into. A node becomes a leaf at the leaf threshold or at depth 64.

#include <cmath>
#include <cstdint>
#include <vector>

struct zRtBox {
  float min[3] = {0.0f, 0.0f, 0.0f};
  float max[3] = {0.0f, 0.0f, 0.0f};
};

struct zRtBihNode {
  uint32_t kind = 3;   // 0, 1, 2: split axis x, y, z; 3: leaf
  uint32_t index = 0;  // split: the left child (right = left + 1); leaf: first item of the order
  union {
    float clip[2];     // split: left maximum, right minimum
    uint32_t count;    // leaf: number of items
  };
  zRtBihNode() : clip{0.0f, 0.0f} {}
};

// A ray as the hierarchy walks it: origin, direction (not necessarily of unit
// length) and the inverse direction (zero components replaced by a huge
// value of the same sign, so that no plane distance is NaN).
struct zRtRay {
  float o[3], d[3], inv[3];
  void Set(const float origin[3], const float direction[3]) {
    for (int a = 0; a < 3; ++a) {
      o[a] = origin[a];
      d[a] = direction[a];
      const float c = direction[a];
      inv[a] = (std::fabs(c) > 1e-30f) ? 1.0f / c : (std::signbit(c) ? -1e30f : 1e30f);
    }
  }
};

class zRtBih {
 public:
  static constexpr int kMaxDepth = 64;

  // Builds over count boxes; false (the hierarchy left empty) when the arrays
  // cannot be allocated. An empty set builds an empty hierarchy (true). With
  // log, the build is announced and timed in the log.
  bool Build(const zRtBox* boxes, uint32_t count, uint32_t leaf_threshold, bool log);
  void Clear();
  bool Empty() const { return nodes_.empty(); }

  const std::vector<zRtBihNode>& Nodes() const { return nodes_; }
  // Item numbers in leaf order (leaves index runs of this array).
  const std::vector<uint32_t>& Order() const { return order_; }
  const zRtBox& RootBox() const { return root_; }
  uint32_t NodeCount() const { return node_count_; }
  uint32_t LeafCount() const { return leaf_count_; }
  uint32_t MaxDepth() const { return max_depth_; }

  // Walks the leaves the ray passes within (tmin, tmax], nearest first.
  // leaf(first, count, tmax) tests items order[first .. first + count),
  // may shrink tmax (closest hit) and answers true to end the walk (any hit).
  template <class LeafFn>
  void Traverse(const zRtRay& ray, float tmin, float tmax, LeafFn&& leaf) const;

 private:
  void Split(const zRtBox* boxes, uint32_t node, uint32_t first, uint32_t count, zRtBox box, uint32_t depth);

  std::vector<zRtBihNode> nodes_;
  std::vector<uint32_t> order_;
  zRtBox root_;
  uint32_t leaf_threshold_ = 3;
  uint32_t node_count_ = 0;
  uint32_t leaf_count_ = 0;
  uint32_t max_depth_ = 0;
};

template <class LeafFn>
void zRtBih::Traverse(const zRtRay& ray, float tmin, float tmax, LeafFn&& leaf) const {
  if (nodes_.empty()) return;
  // best: the end of the search, shrunk by the leaves; [tmin, tmax]: the
  // ray's interval inside the current node.
  float best = tmax;
  for (int a = 0; a < 3; ++a) {
    float t0 = (root_.min[a] - ray.o[a]) * ray.inv[a];
    float t1 = (root_.max[a] - ray.o[a]) * ray.inv[a];
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > tmin) tmin = t0;
    if (t1 < tmax) tmax = t1;
  }
  if (!(tmin <= tmax)) return;
  struct Entry {
    uint32_t node;
    float tmin, tmax;
  };
  Entry stack[kMaxDepth + 8];
  int top = 0;
  const zRtBihNode* nodes = nodes_.data();
  uint32_t current = 0;
  for (;;) {
    const zRtBihNode& n = nodes[current];
    bool pop = false;
    if (n.kind == 3) {
      if (leaf(n.index, n.count, best)) return;
      pop = true;
    } else if (best < tmin) {
      pop = true;
    } else {
      if (best < tmax) tmax = best;
      const uint32_t a = n.kind;
      const bool forward = ray.inv[a] >= 0.0f;
      const float near_plane = forward ? n.clip[0] : n.clip[1];
      const float far_plane = forward ? n.clip[1] : n.clip[0];
      const float t_near_exit = (near_plane - ray.o[a]) * ray.inv[a];
      const float t_far_entry = (far_plane - ray.o[a]) * ray.inv[a];
      const uint32_t near_child = forward ? n.index : n.index + 1;
      const uint32_t far_child = forward ? n.index + 1 : n.index;
      const bool visit_near = tmin <= t_near_exit;
      const bool visit_far = t_far_entry <= tmax;
      if (visit_near) {
        if (visit_far) stack[top++] = {far_child, t_far_entry > tmin ? t_far_entry : tmin, tmax};
        current = near_child;
        if (t_near_exit < tmax) tmax = t_near_exit;
      } else if (visit_far) {
        current = far_child;
        if (t_far_entry > tmin) tmin = t_far_entry;
      } else {
        pop = true;
      }
    }
    if (pop) {
      for (;;) {
        if (top == 0) return;
        const Entry& e = stack[--top];
        if (e.tmin <= best) {
          current = e.node;
          tmin = e.tmin;
          tmax = e.tmax < best ? e.tmax : best;
          break;
        }
      }
    }
  }
}
