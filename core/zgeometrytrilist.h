#pragma once
// zGeometryTrilist: one triangle list of a geometry, as the renderer uploads
// and draws it.
//
// The conversion cuts the polygons of each material, in material-table order,
// into lists of at most max_triangles triangles (16384 for the renderer) and
// 28 bones, so that every list fits 16-bit indices and one bone-matrix
// palette. Polygons are fanned (c0, ci, ci+1) over their first 256 corners.
// Corners whose vertex is shareable (zGeometry::ComputeVertexSharing) share
// one output vertex per list; every other corner gets its own.
//
// Per-vertex arrays of one list, all vertex_count long when present:
//   vertices   x, y, z, w = 1 (geometry space)
//   normals    x, y, z, w (empty when the geometry has no vertex normals)
//   tangents   tangent then bitangent (empty unless the geometry has frames
//              and the material has NormalMapTangent)
//   colors     r, g, b, unused (empty without colours)
//   uvs[0..2]  u, v; always three zero-filled arrays, the first uv_set_count
//              carrying the geometry's sets
//   skin       four weights and four palette slots (empty unless skinned);
//              the bone of slot s is palette[s]
// indices: three vertex numbers (< vertex_count) per triangle.
//
// The renderer's vertex buffer of a list (gl3) packs, one attribute after
// the other: positions (3 reals), normals (3), tangents (3) and bitangents
// (3), palette slots (4 bytes) and weights x 255 (4 reals), colours (3),
// then each UV set (2 reals). The index buffer holds 16-bit indices.

#include <cstdint>
#include <vector>

#include "core/zgeometry.h"

constexpr int32_t kTrilistMaxTriangles = 16384;
constexpr int32_t kTrilistMaxBones = 28;
// The palette refuses bones past this many (a safeguard the 28-bone cut
// keeps from being reached).
constexpr int32_t kTrilistPaletteSafeguard = 32;
// Entries of the simulated vertex cache of the optimiser.
constexpr int32_t kTrilistCacheSize = 32;

struct zTrilistSkin {
  float weight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t slot[4] = {0, 0, 0, 0};  // palette slots
};

struct zGeometryTrilist {
  int32_t vertex_count = 0;
  std::vector<zVector> vertices;
  int32_t triangle_count = 0;
  std::vector<uint32_t> indices;
  std::vector<uint16_t> palette;  // bone indices into the geometry's bone list
  std::vector<zTrilistSkin> skin;
  std::vector<zVector> normals;
  std::vector<zTangentFrame> tangents;
  std::vector<zVector> colors;
  int32_t uv_set_count = 0;
  std::vector<zVector2> uvs[kGeometryUVSetCount];
  uint16_t material = 0;

  // Converts a geometry (its binding offsets and sharing flags are computed
  // on the way). False, with out empty, for a geometry without polygons or
  // an inconsistent one. With optimise and tool mode NoTool every list is
  // reordered by Optimize.
  static bool GeometryToTriangleList(zGeometry* geometry, int32_t max_triangles, bool optimise,
                                     std::vector<zGeometryTrilist>& out);

  // Reorders the triangles for a 32-entry vertex cache (Forsyth's linear
  // score). Greedy: each step takes the unused triangle with the highest sum
  // of its vertices' scores, the lower triangle number on ties. A list with
  // indices out of range, or none, keeps its order.
  void Optimize();
};

// The optimiser on a bare index array (benchmarks and tests): the new order
// of `indices` (three per triangle, each < vertex_count). False, order kept,
// when an index is out of range.
bool zTrilistOptimizeIndices(std::vector<uint32_t>& indices, int32_t vertex_count);
// Score of a vertex with `remaining` unused triangles at cache position
// `position` (-1: not cached).
float zTrilistVertexScore(int32_t position, int32_t remaining);
