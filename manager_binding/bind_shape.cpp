// Collision shape family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"ShapeSetMass", ".uf", nullptr},
    {"ShapeGetMass", ".u", nullptr},
    {"ShapeSetFriction", ".uff", nullptr},
    {"ShapeSetRestitution", ".uf", nullptr},
    {"ShapeGetItem", ".u", nullptr},
    {"ShapeSetMesh", ".uu", nullptr},
    {"ItemAddCollisionShape", ".u", nullptr},
    {"ItemCollisionActivate", ".ub", nullptr},
    {"ItemSetSelfMask", ".ui", nullptr},
    {"ItemSetCollisionMask", ".ui", nullptr},
    {"ItemGetShapeFromIndex", ".ui", nullptr},
};

const zBindConstant kConstants[] = {
    {"CollisionTraceMesh", 1},
    {"CollisionTraceSphere", 2},
    {"CollisionTraceCuboid", 4},
    {"CollisionTraceAll", -1},
};

}  // namespace

const zBindFamily kBindShapeFamily = {"Shape", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
