// Item family, the dynamics rows: the item's rigid body (TauItem) in the
// scene's world. On a null item setters do nothing and getters answer 0,
// false or the zero vector.
#include "manager_binding/bind_item_physics.h"

#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "manager/zmitem.h"
#include "manager/zscene.h"
#include "manager_binding/zbindpush.h"

namespace {

// Answered by getters when the item is null or its body is not simulated; ReturnVector sets w to 1
// in either case.
constexpr zVector kZeroVector{0.0f, 0.0f, 0.0f, 1.0f};

// Binds stack slot 2, the script's item handle, to a zMItem pointer named var; every native below
// tests it for null before touching the body.
#define KV_ITEM(var) KV_BIND_HANDLE(var, zMItem, 2, kHandleItem)

// Every vector handed back to scripts gets w = 1, whatever the source held (KeepCentre stores the
// centre of mass with w = 0). The helper's result is returned as the native's count of pushed
// values.
SQInteger ReturnVector(HSQUIRRELVM v, zVector value) {
  value.w = 1.0f;
  return zBindReturnVector(v, value);
}

// Rebuilds a script vector from x, y and z alone through zVec, so the w a script passes never
// reaches the body.
zVector Plain(const zVector& v) { return zVec(v.x, v.y, v.z); }

// Position, orientation and centre of mass agree after a setter.
void KeepCentre(TauItem& b) {
  // The centre of mass is the position plus the pivot rotated into world space: position (1,0,0),
  // identity rotation and pivot (0,2,0) give (1,2,0). Callers must store the new position or
  // rotation before calling this.
  b.state.center_of_mass = zVecAdd(b.state.position, zTxTransform(b.state.rotation, b.pivot));
  b.state.center_of_mass.w = 0.0f;
}

// The displacement of the item-space point r over the last update.
zVector PointDisplacement(zMItem* item, const zVector& r) {
  // With w = 1 both matrices apply their translation. If the item only moved by (0,0,1) between
  // updates, the result is (0,0,1) for every r. The value is a displacement per update and is not
  // divided by a time step.
  zVector p = r;
  p.w = 1.0f;
  return zVecSub(zTxTransformPoint(item->Core()->WorldMatrix(), p),
                 zTxTransformPoint(item->Core()->PreviousWorldMatrix(), p));
}

// A simulated body with finite mass answers from its own velocity state. Any other body, asleep or
// of infinite mass, falls back to the movement between the last two world matrices.
zVector PointVelocity(zMItem* item, const zVector& r) {
  const TauItem& b = item->Body();
  if (b.IsSimulated() && b.HasFiniteMass()) return b.PointVelocity(r);
  return PointDisplacement(item, r);
}

}  // namespace

SQInteger ItemWake(HSQUIRRELVM v) {
  KV_ITEM(item);
  // Wake and Sleep both go through the body's world, so a body that has no world is left as it is.
  if (item && item->Body().world) item->Body().world->Wake(&item->Body());
  return 0;
}

SQInteger ItemSleep(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item && item->Body().world) item->Body().world->Sleep(&item->Body());
  return 0;
}

SQInteger ItemIsSleeping(HSQUIRRELVM v) {
  KV_ITEM(item);
  // Here sleeping means not simulated, and a null item answers false.
  return zBindReturnBool(v, item && !item->Body().IsSimulated());
}

SQInteger ItemPhysicGetFlag(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnInteger(v, item ? item->Body().flags : 0);
}

// Bits are ORed in, never cleared.
SQInteger ItemPhysicSetFlag(HSQUIRRELVM v) {
  KV_ITEM(item);
  // The mask comes from slot 3 as a 32-bit integer.
  if (item) item->Body().flags |= zBindInt32(v, 3);
  return 0;
}

SQInteger ItemGetPhysicMode(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnInteger(v, item ? item->PhysicMode() : 0);
}

SQInteger ItemSetPhysicMode(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->SetPhysicMode(zBindInt32(v, 3));
  return 0;
}

// The tensor is read from slot 3 and the centre from slot 4; both are passed to the body
// unchanged, without Plain.
SQInteger ItemSetInertiaTensorAndCom(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_MATRIX3(tensor, 3);
  KV_BIND_VECTOR(centre, 4);
  if (item) item->Body().SetInertiaTensorAndCoM(tensor, centre);
  return 0;
}

SQInteger ItemUpdateInertiaTensorFromCollision(HSQUIRRELVM v) {
  KV_ITEM(item);
  // Tensor and centre come from the body's own collision data here, not from script arguments.
  if (item) item->Body().ComputeInertiaTensorAndCoM();
  return 0;
}

SQInteger ItemApplyLinearForce(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(force, 3);
  if (item) item->Body().ApplyLinearForce(Plain(force));
  return 0;
}

SQInteger ItemApplyForce(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(point, 3);
  KV_BIND_VECTOR(force, 4);
  if (item) item->Body().ApplyForce(Plain(point), Plain(force));
  return 0;
}

SQInteger ItemApplyTorque(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(torque, 3);
  if (item) item->Body().ApplyTorque(Plain(torque));
  return 0;
}

SQInteger ItemApplyLinearImpulse(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(impulse, 3);
  if (item) item->Body().ApplyLinearImpulse(Plain(impulse));
  return 0;
}

SQInteger ItemApplyImpulse(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(point, 3);
  KV_BIND_VECTOR(impulse, 4);
  if (item) item->Body().ApplyImpulse(Plain(point), Plain(impulse));
  return 0;
}

SQInteger ItemPhysicResetTransformation(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(position, 3);
  KV_BIND_VECTOR(rotation, 4);
  // The reset goes through the item's scene, so an item with no scene is left untouched.
  if (item && item->Scene()) item->Scene()->ResetItemPhysics(item, Plain(position), Plain(rotation));
  return 0;
}

SQInteger ItemSetLinearDamping(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->Body().linear_damping = zBindFloat(v, 3);
  return 0;
}

SQInteger ItemSetAngularDamping(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->Body().angular_damping = zBindFloat(v, 3);
  return 0;
}

SQInteger ItemSetGravityScale(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->Body().gravity_scale = zBindFloat(v, 3);
  return 0;
}

SQInteger ItemGetAngularVelocity(HSQUIRRELVM v) {
  KV_ITEM(item);
  return ReturnVector(v, item ? item->Body().state.angular_velocity : kZeroVector);
}

SQInteger ItemSetAngularVelocity(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(w, 3);
  if (item) item->Body().state.angular_velocity = Plain(w);
  return 0;
}

SQInteger ItemGetLinearVelocity(HSQUIRRELVM v) {
  KV_ITEM(item);
  // A body that is not simulated reports zero, whatever velocity is stored in its state.
  const bool on = item && item->Body().IsSimulated();
  return ReturnVector(v, on ? item->Body().state.linear_velocity : kZeroVector);
}

SQInteger ItemGetPreviousLinearVelocity(HSQUIRRELVM v) {
  KV_ITEM(item);
  const bool on = item && item->Body().IsSimulated();
  return ReturnVector(v, on ? item->Body().previous.linear_velocity : kZeroVector);
}

// The change over the last step (not divided by the step).
SQInteger ItemGetLinearAcceleration(HSQUIRRELVM v) {
  KV_ITEM(item);
  const bool on = item && item->Body().IsSimulated();
  // For example, a previous velocity of (0,0,2) and a current one of (0,0,5) answer (0,0,3).
  return ReturnVector(
      v, on ? zVecSub(item->Body().state.linear_velocity, item->Body().previous.linear_velocity) : kZeroVector);
}

// Neither wakes nor checks.
SQInteger ItemSetLinearVelocity(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(velocity, 3);
  if (item) item->Body().state.linear_velocity = Plain(velocity);
  return 0;
}

SQInteger ItemGetCenterOfMass(HSQUIRRELVM v) {
  KV_ITEM(item);
  // Answers the body's pivot, the item-space offset that KeepCentre rotates and adds to the
  // position. It is not the world-space state.center_of_mass.
  return ReturnVector(v, item ? item->Body().pivot : kZeroVector);
}

SQInteger ItemPointVelocity(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(r, 3);
  // r is taken in item space, the same space that PointDisplacement transforms.
  return ReturnVector(v, item ? PointVelocity(item, Plain(r)) : kZeroVector);
}

SQInteger ItemWorldPointVelocity(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(point, 3);
  if (!item) return ReturnVector(v, kZeroVector);
  const TauItem& b = item->Body();
  zVector r;
  // With finite mass, r is the world-space offset from the centre of mass and is left unrotated.
  // Otherwise the point is carried into item space through the inverse world matrix. PointVelocity
  // then makes its own choice of method on both paths.
  if (b.HasFiniteMass()) {
    r = zVecSub(Plain(point), b.state.center_of_mass);
  } else {
    zVector p = Plain(point);
    p.w = 1.0f;
    r = zTxTransformPoint(item->Core()->InverseWorldMatrix(), p);
  }
  return ReturnVector(v, PointVelocity(item, r));
}

SQInteger ItemGetPhysicPosition(HSQUIRRELVM v) {
  KV_ITEM(item);
  return ReturnVector(v, item ? item->Body().state.position : kZeroVector);
}

SQInteger ItemSetPhysicPosition(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(position, 3);
  if (!item) return 0;
  // previous.position is left alone, so the next step sees the jump as movement.
  item->Body().state.position = Plain(position);
  KeepCentre(item->Body());
  return 0;
}

SQInteger ItemGetPhysicPreviousPosition(HSQUIRRELVM v) {
  KV_ITEM(item);
  return ReturnVector(v, item ? item->Body().previous.position : kZeroVector);
}

SQInteger ItemSetPhysicPreviousPosition(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(position, 3);
  if (item) item->Body().previous.position = Plain(position);
  return 0;
}

SQInteger ItemGetPhysicRotation(HSQUIRRELVM v) {
  KV_ITEM(item);
  // Euler angles are answered in YXZ order, the same order the setter reads.
  return ReturnVector(v, item ? zTxEulerFromRotation(item->Body().state.rotation, kRotationOrderYXZ) : kZeroVector);
}

SQInteger ItemSetPhysicRotation(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(rotation, 3);
  if (!item) return 0;
  TauItem& b = item->Body();
  // The matrix goes through a quaternion and back so that orientation and rotation agree. The
  // rotation must be rebuilt before KeepCentre, which reads it, and UpdateDerived runs last on the
  // finished state.
  b.state.orientation = zTxQuaternionFromRotation(zTxRotationFromEuler(Plain(rotation), kRotationOrderYXZ));
  b.state.rotation = zTxRotationFromQuaternion(b.state.orientation);
  KeepCentre(b);
  b.UpdateDerived();
  return 0;
}
