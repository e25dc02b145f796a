#pragma once
// Narrow phase: contacts between two placed shapes, normals from the first
// shape towards the second, depths positive. Used by GCollide; the fuzz
// target and the tests call it directly.

#include <cstdint>

#include "framework/math/zmathtypes.h"
#include "physic/gcolshape.h"

struct GColRawContact {
  zVector point;
  zVector normal;
  float depth = 0.0f;
};

// Contacts of one shape pair, in the order the tests produced them.
struct GColManifold {
  static constexpr int32_t kCapacity = 64;
  GColRawContact contacts[kCapacity];
  int32_t count = 0;
  bool overflow = false;  // further contacts were dropped
  void Add(const zVector& point, const zVector& normal, float depth);
};

// Any two shapes: ordered by type (mesh, sphere, cuboid) for the test, two
// cuboids in a fixed order of their placements, the normals negated
// afterwards when that swapped them: B against A mirrors A against B. Mesh
// against mesh and type none give nothing. mesh_a / mesh_b: the shapes'
// trees (mesh types).
int32_t GColCollideShapes(const GColPlaced& a, const GColMeshTree* mesh_a, const GColPlaced& b,
                          const GColMeshTree* mesh_b, GColManifold& out);

int32_t GColSphereSphere(const GColPlaced& a, const GColPlaced& b, GColManifold& out);
int32_t GColSphereCuboid(const GColPlaced& s, const GColPlaced& c, GColManifold& out);
// Face contacts of two cuboids keep incident corners up to this fraction of
// the smaller half extent off the reference face (negative depth).
inline constexpr float kCuboidContactMargin = 0.02f;
int32_t GColCuboidCuboid(const GColPlaced& a, const GColPlaced& b, GColManifold& out);
int32_t GColMeshSphere(const GColPlaced& m, const GColMeshTree& tree, const GColPlaced& s, GColManifold& out);
int32_t GColMeshCuboid(const GColPlaced& m, const GColMeshTree& tree, const GColPlaced& c, GColManifold& out);

// Segment from + t (to - from) against one placed shape: t in [0, 1] of the
// nearest entry, the world normal and, for meshes, the triangle's material.
bool GColRaySphere(const GColPlaced& s, const zVector& from, const zVector& to, float& t, zVector& normal);
bool GColRayCuboid(const GColPlaced& c, const zVector& from, const zVector& to, float& t, zVector& normal);
bool GColRayMesh(const GColPlaced& m, const GColMeshTree& tree, const zVector& from, const zVector& to, float& t,
                 zVector& normal, int32_t& material);
