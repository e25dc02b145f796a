/*
 * Builds a bounding interval hierarchy top-down over boxes the caller gives. Build resets the tree
 * and fills order_ with 0 to count - 1. It takes the union of all boxes, widened by kWiden, as the
 * root box, then calls Split on node 0. Split partitions its run of order_ in place and appends
 * each split's two children together at the end of nodes_. Leaves record a run of order_, so after
 * Build order_ is the item permutation the leaves index.
 */
#include "raytracer/zrtbih.h"

#include <chrono>
#include <new>

#include "framework/data_structure/zlog.h"

namespace {
// Margin pushed outward on the root box and on each clip plane of a non-empty side.
constexpr float kWiden = 1e-4f;
constexpr float kHuge = 3.4028235e38f;
}  // namespace

void zRtBih::Clear() {
  std::vector<zRtBihNode>().swap(nodes_);
  std::vector<uint32_t>().swap(order_);
  root_ = zRtBox();
  node_count_ = leaf_count_ = max_depth_ = 0;
}

bool zRtBih::Build(const zRtBox* boxes, uint32_t count, uint32_t leaf_threshold, bool log) {
  Clear();
  const auto start = std::chrono::steady_clock::now();
  if (log) zLog << "Building bounding interval hierarchy BIH...\n";
  leaf_threshold_ = leaf_threshold < 1 ? 1 : leaf_threshold;
  // An empty set leaves nodes_ empty, so Empty() reports true and Traverse returns at once.
  if (count == 0) return true;
  // A tree over n items has fewer than 2n nodes when every leaf holds an
  // item; empty leaves (all items on one side) add at most one node per
  // level, hence the depth term.
  const size_t capacity = static_cast<size_t>(count) * 2 + 2 * kMaxDepth + 2;
  order_.resize(count);
  nodes_.reserve(capacity);
  for (uint32_t i = 0; i < count; ++i) order_[i] = i;
  zRtBox box;
  for (int a = 0; a < 3; ++a) {
    box.min[a] = kHuge;
    box.max[a] = -kHuge;
  }
  for (uint32_t i = 0; i < count; ++i)
    for (int a = 0; a < 3; ++a) {
      if (boxes[i].min[a] < box.min[a]) box.min[a] = boxes[i].min[a];
      if (boxes[i].max[a] > box.max[a]) box.max[a] = boxes[i].max[a];
    }
  for (int a = 0; a < 3; ++a) {
    box.min[a] -= kWiden;
    box.max[a] += kWiden;
  }
  root_ = box;
  nodes_.emplace_back();
  node_count_ = 1;
  Split(boxes, 0, 0, count, box, 0);
  if (log) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    zLog << "Done in " << ms << "ms. " << node_count_ << " nodes, " << leaf_count_ << " leaves, depth = "
         << max_depth_ << ".\n";
  }
  return true;
}

void zRtBih::Split(const zRtBox* boxes, uint32_t node, uint32_t first, uint32_t count, zRtBox box, uint32_t depth) {
  // With a threshold of 4, a run of 4 items becomes a leaf. So does a run of 0, which appears when
  // every item went to the other side.
  if (count <= leaf_threshold_ || depth >= kMaxDepth) {
    nodes_[node].kind = 3;
    nodes_[node].index = first;
    nodes_[node].count = count;
    ++leaf_count_;
    if (depth > max_depth_) max_depth_ = depth;
    return;
  }
  int axis = 0;
  float longest = box.max[0] - box.min[0];
  for (int a = 1; a < 3; ++a)
    if (box.max[a] - box.min[a] > longest) {
      longest = box.max[a] - box.min[a];
      axis = a;
    }
  const float middle = 0.5f * (box.min[axis] + box.max[axis]);
  // Partition in place: items reaching farther above the middle go right.
  uint32_t* items = order_.data() + first;
  uint32_t left = 0, right = count;
  while (left < right) {
    const zRtBox& b = boxes[items[left]];
    // An item goes right when its box reaches farther above the middle than below it. With middle
    // 4, [2, 5] stays left (1 against 2) and [3, 9] goes right (5 against 1). Ties stay left.
    if (b.max[axis] - middle > middle - b.min[axis]) {
      std::swap(items[left], items[--right]);
    } else {
      ++left;
    }
  }
  float left_max = -kHuge, right_min = kHuge;
  for (uint32_t i = 0; i < left; ++i) {
    const float m = boxes[items[i]].max[axis];
    if (m > left_max) left_max = m;
  }
  for (uint32_t i = left; i < count; ++i) {
    const float m = boxes[items[i]].min[axis];
    if (m < right_min) right_min = m;
  }
  // A side with no items keeps its sentinel plane, so no ray interval reaches into that child.
  if (left > 0) left_max += kWiden;
  if (left < count) right_min -= kWiden;
  // nodes_[node] is written by index only after both children are appended, so growth of the
  // vector cannot leave a stale reference.
  const uint32_t child = static_cast<uint32_t>(nodes_.size());
  nodes_.emplace_back();
  nodes_.emplace_back();
  node_count_ += 2;
  nodes_[node].kind = static_cast<uint32_t>(axis);
  nodes_[node].index = child;
  nodes_[node].clip[0] = left_max;
  nodes_[node].clip[1] = right_min;
  // Children get the node's box halved at the middle, not the clip planes. A run that did not
  // split still shrinks its box, so a later split can separate it.
  zRtBox left_box = box, right_box = box;
  left_box.max[axis] = middle;
  right_box.min[axis] = middle;
  Split(boxes, child, first, left, left_box, depth + 1);
  Split(boxes, child + 1, first + left, count - left, right_box, depth + 1);
}
