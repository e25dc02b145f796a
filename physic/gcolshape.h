#pragma once
// GColShape: one collision shape of a collision part, placed relative to its
// item: a sphere (radius in all three dimensions), a cuboid (full extents)
// or a mesh searched through its interval hierarchy.
//
// ZML "GColShape": "Active", "Type" ("Polymesh"/"Mesh", "Sphere", "Cuboid"),
// "Position", "Orientation", "Dimensions" / "Scale", "Radius", "Polymesh" /
// "Mesh" (geometry URI), "Mass", "StaticFriction", "DynamicFriction",
// "Restitution"; "AnisotropicFriction", "VStaticFriction" and
// "VDynamicFriction" are accepted and ignored.

#include <cstdint>
#include <memory>

#include "framework/data_structure/zstring.h"
#include "framework/math/zmathtypes.h"
#include "physic/gcolmeshtree.h"

class GColItem;
class zMetaTag;

enum GColShapeType : int32_t { kShapeNone = 0, kShapeMesh = 1, kShapeSphere = 2, kShapeCuboid = 3 };

// Trace kinds (script CollisionTrace*), a bit mask.
enum : int32_t { kTraceMesh = 1, kTraceSphere = 2, kTraceCuboid = 4, kTraceAll = -1 };

// Turns a geometry URI into its mesh tree (the scene installs one that goes
// through the engine's geometry set). Null: the mesh cannot be loaded.
using GColMeshLoader = std::shared_ptr<GColMeshTree> (*)(void* context, const zString& uri);

// The shape at one transform of its part, in world space.
struct GColPlaced {
  int32_t type = kShapeNone;
  zVector center;
  zMatrix3 rotation;
  zVector half;        // cuboid half extents
  float radius = 0.0f; // sphere
  zMatrix4 matrix;     // mesh: shape space to world
  zMatrix4 inverse;    // mesh: world to shape space
  zMinMax box;
};

class GColShape {
 public:
  explicit GColShape(GColItem* item = nullptr) : item_(item) {}

  GColItem* Item() const { return item_; }
  void SetItem(GColItem* item) { item_ = item; }

  int32_t type = kShapeNone;
  bool active = true;
  zVector position;    // relative to the item
  zMatrix3 orientation;
  zVector dimensions{1.0f, 1.0f, 1.0f, 0.0f};  // sphere: radius in x, y, z; cuboid: full extents
  float mass = 0.0f;
  float static_friction = 0.5f;
  float dynamic_friction = 0.5f;
  float restitution = 0.0f;
  zString mesh_uri;  // the geometry the mesh tree was built from

  void SetRadius(float r) { dimensions = zVector{r, r, r, 0.0f}; }
  // Makes the shape a mesh over tree (null: type none).
  void SetMesh(std::shared_ptr<GColMeshTree> tree);
  const GColMeshTree* Mesh() const { return mesh_.get(); }

  // Trace kind bit of the type (0 for none).
  int32_t TraceKind() const;
  // World placement for an item at position, rotation and scale.
  GColPlaced Place(const zVector& position, const zMatrix3& rotation, const zVector& scale) const;

  bool FromMetaTag(const zMetaTag* tag, GColMeshLoader loader, void* context);
  zMetaTag* AsMetaTag() const;

  // Placement at the part's current transform (set by the detection).
  GColPlaced placed;

 private:
  GColItem* item_ = nullptr;
  std::shared_ptr<GColMeshTree> mesh_;
};

// Adapter from plain geometry arrays to a mesh tree: positions (xyz per
// vertex), indices (three per triangle), material index per triangle (may be
// null). The one place that will read the engine's geometry.
std::shared_ptr<GColMeshTree> GColMeshFromArrays(const float* positions, int32_t vertex_count,
                                                 const int32_t* indices, int32_t triangle_count,
                                                 const int32_t* materials);
