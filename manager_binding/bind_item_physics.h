/*
 * Declares the Squirrel natives for an item's rigid-body state: waking and sleeping, flags and
 * mode, mass properties, forces and impulses, damping, velocities, positions and rotation. Each
 * takes the VM, finds the item handle at stack slot 2 and its arguments from slot 3 on. It returns
 * how many values it pushed: 0 for setters and the result of the return helper for getters.
 */
#pragma once
// Natives of the Item family's dynamics rows (bind_item_physics.cpp); the
// family's table (bind_item.cpp) lists them.
#include "manager_binding/zbinding.h"

// The order here does not follow the definitions; callers depend only on the names.
SQInteger ItemWake(HSQUIRRELVM v);
SQInteger ItemSleep(HSQUIRRELVM v);
SQInteger ItemIsSleeping(HSQUIRRELVM v);
SQInteger ItemPhysicGetFlag(HSQUIRRELVM v);
SQInteger ItemPhysicSetFlag(HSQUIRRELVM v);
SQInteger ItemSetInertiaTensorAndCom(HSQUIRRELVM v);
SQInteger ItemUpdateInertiaTensorFromCollision(HSQUIRRELVM v);
SQInteger ItemApplyLinearForce(HSQUIRRELVM v);
SQInteger ItemApplyForce(HSQUIRRELVM v);
SQInteger ItemApplyLinearImpulse(HSQUIRRELVM v);
SQInteger ItemApplyImpulse(HSQUIRRELVM v);
SQInteger ItemApplyTorque(HSQUIRRELVM v);
SQInteger ItemPhysicResetTransformation(HSQUIRRELVM v);
SQInteger ItemSetLinearDamping(HSQUIRRELVM v);
SQInteger ItemSetAngularDamping(HSQUIRRELVM v);
SQInteger ItemGetAngularVelocity(HSQUIRRELVM v);
SQInteger ItemSetAngularVelocity(HSQUIRRELVM v);
SQInteger ItemGetPhysicMode(HSQUIRRELVM v);
SQInteger ItemSetPhysicMode(HSQUIRRELVM v);
SQInteger ItemGetLinearAcceleration(HSQUIRRELVM v);
SQInteger ItemGetCenterOfMass(HSQUIRRELVM v);
SQInteger ItemGetLinearVelocity(HSQUIRRELVM v);
SQInteger ItemGetPreviousLinearVelocity(HSQUIRRELVM v);
SQInteger ItemSetLinearVelocity(HSQUIRRELVM v);
SQInteger ItemSetGravityScale(HSQUIRRELVM v);
SQInteger ItemWorldPointVelocity(HSQUIRRELVM v);
SQInteger ItemPointVelocity(HSQUIRRELVM v);
SQInteger ItemGetPhysicPosition(HSQUIRRELVM v);
SQInteger ItemSetPhysicPosition(HSQUIRRELVM v);
SQInteger ItemGetPhysicPreviousPosition(HSQUIRRELVM v);
SQInteger ItemSetPhysicPreviousPosition(HSQUIRRELVM v);
SQInteger ItemGetPhysicRotation(HSQUIRRELVM v);
SQInteger ItemSetPhysicRotation(HSQUIRRELVM v);
