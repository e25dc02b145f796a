// Collision shape family: the shapes of an item's collision part, its masks
// and its registration. Shape handles point at the `GColShape` and carry
// their item's life record: once the item is destroyed they read as null.
#include "core/zresources.h"
#include "manager/zmitem.h"
#include "manager/zscene.h"
#include "manager_binding/zbindregistry.h"
#include "physic/gcolitem.h"

namespace {

// Shape and item bindings both take their subject from argument 2.
#define KV_SHAPE(var) KV_BIND_HANDLE(var, GColShape, 2, kHandleCollisionShape)
#define KV_ITEM(var) KV_BIND_HANDLE(var, zMItem, 2, kHandleItem)

// Goes from the shape to its collision item and then to that item's owner. A null at either step
// gives null.
zMItem* ItemOf(const GColShape* shape) {
  return shape && shape->Item() ? static_cast<zMItem*>(shape->Item()->Owner()) : nullptr;
}

// A shape without an owning item is pushed as a null handle, because only the item's
// PushPartHandle ties the handle to the item.
SQInteger PushShape(HSQUIRRELVM v, GColShape* shape) {
  zMItem* item = ItemOf(shape);
  if (item)
    item->PushPartHandle(v, kHandleCollisionShape, shape);
  else
    zBindPushHandle(v, kHandleCollisionShape, nullptr);
  return 1;
}

SQInteger ShapeSetMass(HSQUIRRELVM v) {
  KV_SHAPE(shape);
  // A null shape leaves nothing changed, and the mass argument is not read.
  if (shape) shape->mass = zBindFloat(v, 3);
  return 0;
}

SQInteger ShapeGetMass(HSQUIRRELVM v) {
  KV_SHAPE(shape);
  sq_pushfloat(v, shape ? shape->mass : 0.0f);
  return 1;
}

SQInteger ShapeSetFriction(HSQUIRRELVM v) {
  KV_SHAPE(shape);
  if (!shape) return 0;
  shape->static_friction = zBindFloat(v, 3);
  // Friction takes two floats: argument 3 is static friction and argument 4 is dynamic friction.
  shape->dynamic_friction = zBindFloat(v, 4);
  return 0;
}

SQInteger ShapeSetRestitution(HSQUIRRELVM v) {
  KV_SHAPE(shape);
  if (shape) shape->restitution = zBindFloat(v, 3);
  return 0;
}

SQInteger ShapeGetItem(HSQUIRRELVM v) {
  KV_SHAPE(shape);
  zPushItemHandle(v, kHandleItem, ItemOf(shape));
  return 1;
}

// ShapeSetMesh (shape, geometry) -> bool: the shape becomes a mesh over the
// geometry's triangles.
SQInteger ShapeSetMesh(HSQUIRRELVM v) {
  KV_SHAPE(shape);
  KV_BIND_HANDLE(geometry, zGeometry, 3, kHandleGeometry);
  bool ok = false;
  if (shape && geometry) {
    // If no mesh tree can be built, the shape is left unchanged and false is returned.
    std::shared_ptr<GColMeshTree> tree = zScene::CollisionMeshFromGeometry(geometry);
    if (tree) {
      shape->SetMesh(tree);
      shape->mesh_uri = geometry->source_path;
      // After the mesh changes, the item's current position, rotation and scale are re-applied
      // through ResetTransform.
      if (shape->Item()) shape->Item()->ResetTransform(shape->Item()->Position(), shape->Item()->Rotation(),
                                                       shape->Item()->Scale());
      ok = true;
    }
  }
  sq_pushbool(v, ok ? SQTrue : SQFalse);
  return 1;
}

SQInteger ItemAddCollisionShape(HSQUIRRELVM v) {
  KV_ITEM(item);
  // A null item gives a null shape, so PushShape pushes a null handle.
  return PushShape(v, item ? item->Collision().AddShape() : nullptr);
}

SQInteger ItemCollisionActivate(HSQUIRRELVM v) {
  KV_ITEM(item);
  // An item that is not in a scene is ignored.
  if (item && item->Scene()) item->Scene()->SetItemCollision(item, zBindBool(v, 3));
  return 0;
}

SQInteger ItemSetSelfMask(HSQUIRRELVM v) {
  KV_ITEM(item);
  // The integer is narrowed to int32_t before it is stored as the mask.
  if (item) item->Collision().self_mask = static_cast<int32_t>(zBindInteger(v, 3));
  return 0;
}

SQInteger ItemSetCollisionMask(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->Collision().mask = static_cast<int32_t>(zBindInteger(v, 3));
  return 0;
}

SQInteger ItemGetShapeFromIndex(HSQUIRRELVM v) {
  KV_ITEM(item);
  // The index defaults to -1 and must be at least 0 and below ShapeCount. For example, with 3
  // shapes, index 3 gives a null handle.
  const SQInteger index = zBindInteger(v, 3, -1);
  GColShape* shape = nullptr;
  if (item && index >= 0 && index < item->Collision().ShapeCount())
    shape = item->Collision().Shape(static_cast<int32_t>(index));
  return PushShape(v, shape);
}

// Each typemask starts with '.' for the receiver. After it, 'u' is a handle userdata, 'f' a float,
// 'i' an integer and 'b' a bool.
const zBindFunction kFunctions[] = {
    {"ShapeSetMass", ".uf", ShapeSetMass},
    {"ShapeGetMass", ".u", ShapeGetMass},
    {"ShapeSetFriction", ".uff", ShapeSetFriction},
    {"ShapeSetRestitution", ".uf", ShapeSetRestitution},
    {"ShapeGetItem", ".u", ShapeGetItem},
    {"ShapeSetMesh", ".uu", ShapeSetMesh},
    {"ItemAddCollisionShape", ".u", ItemAddCollisionShape},
    {"ItemCollisionActivate", ".ub", ItemCollisionActivate},
    {"ItemSetSelfMask", ".ui", ItemSetSelfMask},
    {"ItemSetCollisionMask", ".ui", ItemSetCollisionMask},
    {"ItemGetShapeFromIndex", ".ui", ItemGetShapeFromIndex},
};

// These constants are exposed to scripts under the names shown, with the engine's trace values.
const zBindConstant kConstants[] = {
    {"CollisionTraceMesh", kTraceMesh},
    {"CollisionTraceSphere", kTraceSphere},
    {"CollisionTraceCuboid", kTraceCuboid},
    {"CollisionTraceAll", kTraceAll},
};

}  // namespace

// The family holds the name, the functions with their count and the constants with their count; it
// has no null handles and no registration hook.
const zBindFamily kBindShapeFamily = {"Shape", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
