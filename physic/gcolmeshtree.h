#pragma once
// GColMeshTree: a bounding interval hierarchy over the triangles of a mesh,
// in the mesh's own space. Collision meshes are only ever searched through
// it: segment traces (nearest or any hit) and box queries (the triangles
// whose boxes overlap a box).
//
// Build: the root box is the union of the triangles' boxes widened by 1e-4;
// a node with at most kLeafSize triangles, or at depth kMaxDepth, is a leaf;
// otherwise it splits its box's largest axis in the middle, triangles going
// to the side their box mostly lies on, each child keeping a clip plane
// (left: largest maximum + 1e-4; right: smallest minimum - 1e-4).

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/math/zmathtypes.h"

struct GColTriangle {
  zVector v0, e1, e2;  // first vertex and the two edges from it
  zVector normal;      // unit face normal (counter-clockwise front)
  int32_t material = -1;
};

struct GColRayHit {
  float t = 0.0f;  // fraction of the segment, 0..1
  int32_t triangle = -1;
};

class GColMeshTree {
 public:
  static constexpr int32_t kLeafSize = 8;
  static constexpr int32_t kMaxDepth = 64;
  static constexpr int32_t kStackSize = 65;
  static constexpr int32_t kMaxQueryTriangles = 1024;

  // Builds from plain arrays: positions (xyz), triangle indices (three per
  // triangle) and, optionally, one material index per triangle. Triangles
  // naming a vertex out of range are skipped (logged once). Null when
  // nothing usable remains.
  static std::shared_ptr<GColMeshTree> Build(const float* positions, int32_t vertex_count, const int32_t* indices,
                                             int32_t triangle_count, const int32_t* materials = nullptr);

  int32_t TriangleCount() const { return static_cast<int32_t>(triangles_.size()); }
  const GColTriangle& Triangle(int32_t i) const { return triangles_[i]; }
  const zMinMax& Bounds() const { return bounds_; }
  int32_t NodeCount() const { return static_cast<int32_t>(nodes_.size()); }
  int32_t LeafCount() const { return leaves_; }
  int32_t Depth() const { return depth_; }

  // The mesh as a solid of uniform density, when it is one: closed (every
  // edge, by vertex positions, runs once each way between two triangles;
  // inward-facing meshes count) and holding volume. Then Volume() is its
  // volume, Centroid() its centre of mass and UnitInertia() the inertia
  // tensor of a unit mass about that centre, in the mesh's axes.
  bool Solid() const { return solid_; }
  float Volume() const { return volume_; }
  const zVector& Centroid() const { return centroid_; }
  const zMatrix3& UnitInertia() const { return unit_inertia_; }

  // Segment from + t (to - from), t in [0, 1]. nearest: the smallest t; else
  // the first hit found. Back faces hit too.
  bool Raycast(const zVector& from, const zVector& to, bool nearest, GColRayHit& hit) const;
  // Triangles whose boxes overlap box (inclusive), at most capacity of them
  // (further ones are not listed; truncated is set). Answers the count.
  int32_t QueryBox(const zMinMax& box, int32_t* out, int32_t capacity, bool* truncated = nullptr) const;

 private:
  struct Node {
    // Inner: axis 0..2, children at child and child + 1, clip planes.
    // Leaf: axis 3, range [first, first + count) of order_.
    int32_t axis = 3;
    int32_t child = 0;
    int32_t first = 0, count = 0;
    float clip[2] = {0, 0};
  };
  void Split(int32_t node, zMinMax box, int32_t first, int32_t count, int32_t depth,
             const std::vector<zMinMax>& boxes);
  // Sets the solid properties from the kept triangles (indices into indices / 3).
  void ComputeSolid(const float* positions, const int32_t* indices, const std::vector<int32_t>& kept);
  bool TriangleHit(int32_t tri, const zVector& o, const zVector& d, float tmax, float& t) const;

  std::vector<GColTriangle> triangles_;
  std::vector<zMinMax> boxes_;
  std::vector<int32_t> order_;
  std::vector<Node> nodes_;
  zMinMax bounds_;
  int32_t leaves_ = 0;
  int32_t depth_ = 0;
  bool solid_ = false;
  float volume_ = 0.0f;
  zVector centroid_;
  zMatrix3 unit_inertia_;
};
