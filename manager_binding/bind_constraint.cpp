// Physic constraint family: constraints of a scene's dynamics world
// (TauConstraint). The world owns them; a handle to a constraint that was
// destroyed (both its items deleted, its scene gone) reads as null.
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "manager/zmitem.h"
#include "manager/zscene.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

// The hook getters answer this for a null or destroyed constraint.
constexpr zVector kZeroVector{0.0f, 0.0f, 0.0f, 1.0f};

// The constraint of the native's first argument; null or destroyed does nothing.
#define KV_CONSTRAINT(var)                                            \
  KV_BIND_HANDLE(var, TauConstraint, 2, kHandlePhysicConstraint);     \
  if (!TauConstraint::IsLive(var)) var = nullptr

// Rebuilds the vector from x, y and z through zVec, so any w the script passed is dropped.
zVector Plain(const zVector& v) { return zVec(v.x, v.y, v.z); }

// The item's body when it belongs to the constraint's world (else none).
TauItem* BodyIn(const TauConstraint* c, zMItem* item) {
  // A null item, or an item whose body lives in another world, gives null. The setters then clear
  // the anchor or target, so a constraint never links to a body of another world.
  return item && item->Body().world == c->world ? &item->Body() : nullptr;
}

// PositionConstraintNew (scene, anchor item or null, target item or null, anchor hook, target hook).
SQInteger PositionConstraintNew(HSQUIRRELVM v) {
  KV_BIND_HANDLE(scene, zScene, 2, kHandleScene);
  KV_BIND_HANDLE(anchor, zMItem, 3, kHandleItem);
  KV_BIND_HANDLE(target, zMItem, 4, kHandleItem);
  KV_BIND_VECTOR(anchor_hook, 5);
  KV_BIND_VECTOR(target_hook, 6);
  // The scene's dynamics world owns the new constraint. With no scene, or if AddConstraint answers
  // null, a null handle is returned and nothing is set up.
  TauConstraint* c = scene ? scene->Dynamics().AddConstraint(TauConstraintKind::kPosition) : nullptr;
  if (c) {
    // Bodies and hooks are set first; UpdateHookWorld runs last so the hook world positions come
    // from all four values.
    c->SetAnchor(BodyIn(c, anchor));
    c->SetTarget(BodyIn(c, target));
    c->SetAnchorHook(Plain(anchor_hook));
    c->SetTargetHook(Plain(target_hook));
    c->UpdateHookWorld();
  }
  return zBindReturnHandle(v, kHandlePhysicConstraint, c);
}

SQInteger ConstraintEnable(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  // This setter and every setter below do nothing for a null or destroyed constraint.
  if (c) c->enabled = zBindBool(v, 3);
  return 0;
}

SQInteger ConstraintSetAnchorRotation(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  KV_BIND_VECTOR(euler, 3);
  // The script's Euler angles, in degrees or radians as zTxRotationFromEuler expects, become a
  // rotation applied in Y, X, Z order.
  if (c) c->anchor_rotation = zTxRotationFromEuler(Plain(euler), kRotationOrderYXZ);
  return 0;
}

SQInteger ConstraintSetStrength(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  if (c) c->strength = zBindFloat(v, 3);
  return 0;
}

SQInteger ConstraintSetMaximumErrorCorrection(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  if (c) c->max_error_correction = zBindFloat(v, 3);
  return 0;
}

// 0.1 for a null handle.
SQInteger ConstraintGetCurrentHookDistance(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  return zBindReturnFloat(v, c ? c->CurrentHookDistance() : 0.1f);
}

SQInteger ConstraintGetAnchorHookWorld(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  zVector p = c ? c->anchor_hook_world : kZeroVector;
  // Forced to 1 because the answer is a position.
  p.w = 1.0f;
  return zBindReturnVector(v, p);
}

SQInteger ConstraintGetTargetHookWorld(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  zVector p = c ? c->target_hook_world : kZeroVector;
  p.w = 1.0f;
  return zBindReturnVector(v, p);
}

SQInteger ConstraintSetAnchorItem(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  KV_BIND_HANDLE(item, zMItem, 3, kHandleItem);
  // A null item, or an item from another world, clears the anchor instead of being refused.
  if (c) c->SetAnchor(BodyIn(c, item));
  return 0;
}

SQInteger ConstraintSetTargetItem(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  KV_BIND_HANDLE(item, zMItem, 3, kHandleItem);
  if (c) c->SetTarget(BodyIn(c, item));
  return 0;
}

SQInteger ConstraintSetAnchorHook(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  KV_BIND_VECTOR(hook, 3);
  if (c) c->SetAnchorHook(Plain(hook));
  return 0;
}

SQInteger ConstraintSetTargetHook(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  KV_BIND_VECTOR(hook, 3);
  if (c) c->SetTargetHook(Plain(hook));
  return 0;
}

SQInteger ConstraintSetCorrectionVector(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  KV_BIND_VECTOR(vector, 3);
  // Only stores the vector. Whether it is used is the separate flag that
  // ConstraintUseCorrectionVector sets.
  if (c) c->SetCorrectionVector(Plain(vector));
  return 0;
}

SQInteger ConstraintUseCorrectionVector(HSQUIRRELVM v) {
  KV_CONSTRAINT(c);
  if (c) c->use_correction_vector = zBindBool(v, 3);
  return 0;
}

// In these masks 'f' takes a float, 'b' a bool, 'x' a class instance for vectors, and 'u' a
// handle.
const zBindFunction kFunctions[] = {
    {"PositionConstraintNew", ".uuuxx", PositionConstraintNew},
    {"ConstraintEnable", ".ub", ConstraintEnable},
    {"ConstraintSetAnchorRotation", ".ux", ConstraintSetAnchorRotation},
    {"ConstraintSetStrength", ".uf", ConstraintSetStrength},
    {"ConstraintSetMaximumErrorCorrection", ".uf", ConstraintSetMaximumErrorCorrection},
    {"ConstraintGetCurrentHookDistance", ".u", ConstraintGetCurrentHookDistance},
    {"ConstraintGetAnchorHookWorld", ".u", ConstraintGetAnchorHookWorld},
    {"ConstraintGetTargetHookWorld", ".u", ConstraintGetTargetHookWorld},
    {"ConstraintSetAnchorItem", ".uu", ConstraintSetAnchorItem},
    {"ConstraintSetTargetItem", ".uu", ConstraintSetTargetItem},
    {"ConstraintSetAnchorHook", ".ux", ConstraintSetAnchorHook},
    {"ConstraintSetTargetHook", ".ux", ConstraintSetTargetHook},
    {"ConstraintSetCorrectionVector", ".ux", ConstraintSetCorrectionVector},
    {"ConstraintUseCorrectionVector", ".ub", ConstraintUseCorrectionVector},
};

const zBindConstant kConstants[] = {
    {"PhysicModeNone", 0},
    {"PhysicModeSoftBody", 2},
    {"PhysicModeRigidBody", 1},
};

}  // namespace

// The fields are the name, the functions and constants with their counts, and null for null
// handles and the last slot.
const zBindFamily kBindConstraintFamily = {"Constraint", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
