#pragma once
// zRtMesh: the triangles of one geometry prepared for ray casting, with
// their bounding interval hierarchy. Built on first use and kept with the
// geometry (zGeometry::ray_data); a posed copy of a skinned geometry is a
// mesh of its own, owned by the tracer.
//
// Every polygon is fanned over its corners (triangle k: corners 0, k + 1,
// k + 2). Triangles are stored in the hierarchy's leaf order as a corner and
// two edges, so a leaf test reads one contiguous run.

#include <cstdint>
#include <vector>

#include "core/zgeometry.h"
#include "raytracer/zrtbih.h"

struct zMatrix4;

// Leaf threshold of the triangle hierarchies.
inline constexpr uint32_t kRtTriangleLeafSize = 4;
// Geometries with more triangles than this are not traced (logged).
inline constexpr uint32_t kRtMaxTriangles = 1u << 26;

struct zRtTriangle {
  float v0[3], e1[3], e2[3];
  uint32_t polygon;  // polygon index
};

// The nearest triangle a cast found.
struct zRtTriangleHit {
  float t = 0.0f;          // along the (unnormalised) direction
  uint32_t triangle = 0;   // index into the mesh's triangle array
  float u = 0.0f, v = 0.0f;  // weights of corners k + 1 and k + 2
  bool back = false;       // hit from behind (against the winding)
};

class zRtMesh : public zGeometryRayData {
 public:
  // Fans the geometry's polygons (positions from `positions` when given,
  // else the geometry's vertices) and builds the hierarchy. false when the
  // mesh is inconsistent, too large or cannot be allocated.
  bool Build(const zGeometry* geometry, const std::vector<zVector>* positions);

  // Closest hit in (0, tmax) (tmax shrinks to it) or, with any, the first
  // hit found. tests counts the triangle tests made.
  bool Cast(const zRtRay& ray, float& tmax, bool any, zRtTriangleHit& hit, uint64_t& tests) const;

  const zRtTriangle& Triangle(uint32_t i) const { return triangles_[i]; }
  uint32_t Fan(uint32_t i) const { return fans_[i]; }
  uint32_t TriangleCount() const { return static_cast<uint32_t>(triangles_.size()); }
  const zRtBih& Hierarchy() const { return bih_; }
  // Bounds of the positions.
  const zRtBox& Bounds() const { return bounds_; }
  // Positions used (per vertex); the geometry's own or the posed ones.
  const std::vector<zVector>& Positions() const { return positions_; }
  // Normals of a posed copy, per binding and per polygon (empty for a
  // geometry's own mesh: the geometry's normals hold then).
  const std::vector<zVector>& PosedVertexNormals() const { return posed_vertex_normals_; }
  const std::vector<zVector>& PosedPolygonNormals() const { return posed_polygon_normals_; }
  // Skins the geometry's per-binding normals with the rotation part of the
  // palette (weights as for the positions, normalised) and computes the
  // polygon normals from the posed positions. Call after Build.
  void PoseNormals(const zGeometry& geometry, const std::vector<zMatrix4>& palette);

 private:
  std::vector<zRtTriangle> triangles_;
  std::vector<uint32_t> fans_;  // fan triangle k within its polygon
  std::vector<zVector> positions_;
  zRtBih bih_;
  zRtBox bounds_;
  std::vector<zVector> posed_vertex_normals_;
  std::vector<zVector> posed_polygon_normals_;
};

// The mesh kept with a geometry, built when missing. null (logged) when the
// geometry cannot be traced.
const zRtMesh* zRtGeometryMesh(zGeometry* geometry);

// Skinned positions of a geometry under a bone palette: per vertex the sum
// over its weights (up to four, ending at the first zero) of weight x (bone
// matrix x position); a bone outside the palette counts as the identity.
std::vector<zVector> zRtSkinPositions(const zGeometry& geometry, const std::vector<zMatrix4>& palette);
