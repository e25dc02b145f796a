/*
 * Holds one collision shape's settings, reads and writes them as meta tags, and places the shape
 * in world space. FromMetaTag reads every child first and only then asks the loader for a mesh
 * tree. A mesh shape whose tree is missing drops to type none. Place combines the item's position,
 * rotation and scale with the shape's own offset and orientation. It yields a GColPlaced with
 * centre, rotation, radius or half sizes, mesh matrices and a world box for broad-phase queries.
 * GColMeshFromArrays forwards raw arrays to GColMeshTree::Build.
 */
#include "physic/gcolshape.h"

#include <cmath>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "framework/metafile/zmetatag.h"
#include "framework/metafile/zmetavalues.h"

namespace {

// Non-finite or wrongly typed numbers leave the field as it was.
void ReadNumber(const zMetaTag* tag, float& out) {
  if (!tag->Is(TagType_Real) && !tag->Is(TagType_Integer)) return;
  const float v = tag->AsReal();
  if (std::isfinite(v)) out = v;
}

void ReadFiniteVector(const zMetaTag* tag, zVector& out) {
  // Reads into a copy, so a non-finite result leaves out unchanged. The stored w is always 0.
  zVector v = out;
  zMetaReadVector(tag, v);
  if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) out = zVector{v.x, v.y, v.z, 0.0f};
}

void Add(zMetaTag* parent, zMetaTag* child) {
  // Skips children whose nothrow allocation returned null.
  if (parent && child) parent->AddChild(child);
}

// Names FromMetaTag reads back, so written types round-trip. "Mesh" is only accepted on reading.
const char* TypeName(int32_t type) {
  switch (type) {
    case kShapeMesh: return "Polymesh";
    case kShapeSphere: return "Sphere";
    case kShapeCuboid: return "Cuboid";
    default: return "None";
  }
}

// Gives a sphere its largest scale factor so it stays a sphere. Example: scale (1,2,0.5) with
// radius 1 gives 2.
float AbsMax(const zVector& s) { return std::fmax(std::fabs(s.x), std::fmax(std::fabs(s.y), std::fabs(s.z))); }

}  // namespace

void GColShape::SetMesh(std::shared_ptr<GColMeshTree> tree) {
  mesh_ = std::move(tree);
  // A null tree turns the shape into type none and a non-null one into a mesh, whatever the type
  // was.
  type = mesh_ ? kShapeMesh : kShapeNone;
}

int32_t GColShape::TraceKind() const {
  switch (type) {
    case kShapeMesh: return kTraceMesh;
    case kShapeSphere: return kTraceSphere;
    case kShapeCuboid: return kTraceCuboid;
    // None and unknown types give 0.
    default: return 0;
  }
}

GColPlaced GColShape::Place(const zVector& position, const zMatrix3& rotation, const zVector& scale) const {
  GColPlaced p;
  p.type = type;
  // The offset is scaled before it is rotated, and the shape orientation is applied after the item
  // rotation.
  const zVector local = zVecMul(this->position, scale);
  const zVector offset = zTxTransform(rotation, local);
  p.center = zVecAdd(position, offset);
  p.rotation = zTxMultiply(rotation, orientation);
  switch (type) {
    case kShapeSphere: {
      // Radius is dimensions.x. Cuboid dimensions are full lengths, hence the halving below.
      p.radius = std::fabs(dimensions.x) * AbsMax(scale);
      const zVector r = zVec(p.radius, p.radius, p.radius);
      p.box = zMinMax{zVecSub(p.center, r), zVecAdd(p.center, r)};
      break;
    }
    case kShapeCuboid: {
      p.half = zVec(std::fabs(dimensions.x * scale.x) * 0.5f, std::fabs(dimensions.y * scale.y) * 0.5f,
                    std::fabs(dimensions.z * scale.z) * 0.5f);
      const float* m = p.rotation.s;
      // World box extents: each row of the rotation with absolute entries, applied to the half
      // sizes.
      const zVector e = zVec(std::fabs(m[0]) * p.half.x + std::fabs(m[1]) * p.half.y + std::fabs(m[2]) * p.half.z,
                             std::fabs(m[3]) * p.half.x + std::fabs(m[4]) * p.half.y + std::fabs(m[5]) * p.half.z,
                             std::fabs(m[6]) * p.half.x + std::fabs(m[7]) * p.half.y + std::fabs(m[8]) * p.half.z);
      p.box = zMinMax{zVecSub(p.center, e), zVecAdd(p.center, e)};
      break;
    }
    case kShapeMesh: {
      // item T R S, then the shape's own offset and orientation.
      const zMatrix4 item = zTxCompose(position, rotation, scale);
      zMatrix4 shape = zTxFromMatrix3(orientation);
      zTxSetTranslation(shape, this->position);
      p.matrix = zTxMultiply(item, shape);
      zTxInverse(p.matrix, p.inverse);
      if (mesh_) {
        const zMinMax& b = mesh_->Bounds();
        const zVector c = zTxTransformPoint(p.matrix, zVecScale(zVecAdd(b.min, b.max), 0.5f));
        const zVector h = zVecScale(zVecSub(b.max, b.min), 0.5f);
        const float* m = p.matrix.s;
        // Mesh bounds go through the full matrix with the same absolute-row bound as LocalBox.
        const zVector e = zVec(std::fabs(m[0]) * h.x + std::fabs(m[1]) * h.y + std::fabs(m[2]) * h.z,
                               std::fabs(m[4]) * h.x + std::fabs(m[5]) * h.y + std::fabs(m[6]) * h.z,
                               std::fabs(m[8]) * h.x + std::fabs(m[9]) * h.y + std::fabs(m[10]) * h.z);
        p.box = zMinMax{zVecSub(c, e), zVecAdd(c, e)};
      } else {
        // Without a tree the box collapses to the centre point.
        p.box = zMinMax{p.center, p.center};
      }
      break;
    }
    default:
      p.box = zMinMax{p.center, p.center};
      break;
  }
  return p;
}

bool GColShape::FromMetaTag(const zMetaTag* tag, GColMeshLoader loader, void* context) {
  if (!tag) return false;
  zString uri;
  bool has_uri = false;
  for (const zMetaTag* child : tag->Children()) {
    if (child->NameEquals("Active")) {
      // Active without an integer value counts as true. Later children override earlier ones, and
      // Dimensions and Scale write the same field.
      active = child->Is(TagType_Integer) ? child->Integer() != 0 : true;
    } else if (child->NameEquals("Type")) {
      const zString s(child->Text());
      if (s == "Polymesh" || s == "Mesh") type = kShapeMesh;
      else if (s == "Sphere") type = kShapeSphere;
      else if (s == "Cuboid") type = kShapeCuboid;
      else type = kShapeNone;
    } else if (child->NameEquals("Position")) {
      ReadFiniteVector(child, position);
    } else if (child->NameEquals("Orientation")) {
      zMatrix3 m = orientation;
      zMetaReadMatrix3(child, m);
      bool finite = true;
      for (float f : m.s) finite = finite && std::isfinite(f);
      if (finite) orientation = m;
    } else if (child->NameEquals("Dimensions") || child->NameEquals("Scale")) {
      ReadFiniteVector(child, dimensions);
    } else if (child->NameEquals("Radius")) {
      // Starts from dimensions.x so a rejected value passes the previous radius on.
      float r = dimensions.x;
      ReadNumber(child, r);
      SetRadius(r);
    } else if (child->NameEquals("Polymesh") || child->NameEquals("Mesh")) {
      uri = zString(child->Text());
      has_uri = true;
    } else if (child->NameEquals("Mass")) {
      ReadNumber(child, mass);
    } else if (child->NameEquals("StaticFriction")) {
      ReadNumber(child, static_friction);
    } else if (child->NameEquals("DynamicFriction")) {
      ReadNumber(child, dynamic_friction);
    } else if (child->NameEquals("Restitution")) {
      ReadNumber(child, restitution);
    } else if (child->NameEquals("AnisotropicFriction") || child->NameEquals("VStaticFriction") ||
               child->NameEquals("VDynamicFriction")) {
      // Accepted, not used.
    } else {
      ZLOG_WARNING("GColShape::FromMetaTag") << "Unknown tag '" << child->NameString() << "' in <GColShape>.\n";
    }
  }
  // Loading happens after all children, so tag order does not matter. A failed load clears any
  // earlier tree but keeps mesh_uri, so AsMetaTag still writes it.
  if (has_uri) {
    mesh_uri = uri;
    std::shared_ptr<GColMeshTree> tree = loader ? loader(context, uri) : nullptr;
    if (tree) {
      mesh_ = tree;
    } else {
      ZLOG_WARNING("GColShape::FromMetaTag") << "could not load collision mesh '" << uri << "'.\n";
      mesh_.reset();
    }
  }
  // A mesh shape without its tree never collides.
  if (type == kShapeMesh && !mesh_) type = kShapeNone;
  return true;
}

zMetaTag* GColShape::AsMetaTag() const {
  // Returns null only when the root allocation fails. Child tags use the names FromMetaTag reads,
  // and the friction vector tags are not written.
  zMetaTag* tag = new (std::nothrow) zMetaTag("GColShape");
  if (!tag) return nullptr;
  if (active) Add(tag, new (std::nothrow) zMetaTag("Active"));
  Add(tag, new (std::nothrow) zMetaTag("Type", TypeName(type)));
  Add(tag, zMetaVectorTag(position, "Position"));
  Add(tag, zMetaMatrix3Tag(orientation, "Orientation"));
  Add(tag, zMetaVectorTag(dimensions, "Dimensions"));
  if (!mesh_uri.IsEmpty()) Add(tag, new (std::nothrow) zMetaTag("Polymesh", mesh_uri.CStr()));
  Add(tag, new (std::nothrow) zMetaTag("Mass", mass));
  Add(tag, new (std::nothrow) zMetaTag("StaticFriction", static_friction));
  Add(tag, new (std::nothrow) zMetaTag("DynamicFriction", dynamic_friction));
  Add(tag, new (std::nothrow) zMetaTag("Restitution", restitution));
  return tag;
}

std::shared_ptr<GColMeshTree> GColMeshFromArrays(const float* positions, int32_t vertex_count,
                                                 const int32_t* indices, int32_t triangle_count,
                                                 const int32_t* materials) {
  // Inputs are passed to GColMeshTree::Build unchanged.
  return GColMeshTree::Build(positions, vertex_count, indices, triangle_count, materials);
}
