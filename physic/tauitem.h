#pragma once
// TauItem: the dynamics part of one scene item, a rigid body with mass,
// inertia, velocities and the force and torque accumulated since the last
// step. The body knows its item only as an opaque owner pointer and its
// collision part (GColItem) as the shapes the contact solver reads.
//
// Motion state (world axes): the centre of mass moves with the linear
// velocity; position (the item's origin) = centre of mass - R x pivot; R is
// the orientation's matrix except for Mobile bodies (their item rotates them
// and the solver leaves their rotation alone); world inverse inertia =
// R x inverse tensor x Rt, exactly symmetric.
//
// A body is simulated while its mode is non-zero and it is awake. Waking,
// sleeping and list membership belong to the world (Tau); the force and
// impulse operations below wake a sleeping body first through it.
//
// ZML "TauItem": "Mode" (children "Rigid", "Soft"), "Flag" (children
// "NoGravity", "NoForceField", "Mobile", "Ghost"), "Mass", "ITensor" (3x3),
// "Pivot", "LinearThreshold", "AngularThreshold", "LinearDamping",
// "AngularDamping", "GravityScale".

#include <cstdint>

#include "framework/math/zmathtypes.h"

class GColItem;
class Tau;
class zMetaTag;

// Physic modes (script PhysicMode*): any non-zero mode is simulated alike;
// a soft body moves as a rigid one (nothing deforms).
enum : int32_t { kTauModeNone = 0, kTauModeRigid = 1, kTauModeSoft = 2 };
// Physic flags (script PhysicFlag*).
enum : int32_t { kTauFlagNoGravity = 1, kTauFlagNoForceField = 2, kTauFlagMobile = 4, kTauFlagGhost = 8 };
// The world list a body is in.
enum class TauList : int8_t { kNone, kActive, kSleeping, kDisabled };

struct TauMotionState {
  zVector force, torque;     // accumulated, world axes
  zVector linear_velocity;   // of the centre of mass, units/s
  zVector angular_velocity;  // rad/s, world axes
  zVector position;          // the item's origin
  zVector center_of_mass;    // world
  zQuaternion orientation;
  zMatrix3 rotation;                // R
  zMatrix3 world_inverse_inertia{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
};

class TauItem {
 public:
  explicit TauItem(void* owner = nullptr, GColItem* collision = nullptr) : owner_(owner), collision_(collision) {}
  TauItem(const TauItem&) = delete;
  TauItem& operator=(const TauItem&) = delete;

  void* Owner() const { return owner_; }
  GColItem* Collision() const { return collision_; }
  // The world whose lists the body joins (set by the scene that owns the item).
  Tau* world = nullptr;

  int32_t mode = kTauModeNone;
  int32_t flags = 0;
  bool awake = true;
  TauMotionState state;
  TauMotionState previous;  // as the state was at the start of the last step
  float mass = 1.0f;
  float inverse_mass = 0.0f;  // 1 / mass once set up, 0 for mass 0 (immovable)
  zMatrix3 inverse_tensor{{0, 0, 0, 0, 0, 0, 0, 0, 0}};  // body axes ("ITensor")
  zVector pivot;  // centre of mass in body axes
  // Sleep thresholds: the squared distance the centre of mass may move and
  // the angle (radians) the body may turn in one step while it counts as still.
  float linear_threshold = 5.625e-7f;
  float angular_threshold = 7.5e-4f;
  float linear_damping = 0.999f;   // velocity factor after every step
  float angular_damping = 0.999f;
  float gravity_scale = 1.0f;

  bool IsSimulated() const { return mode != kTauModeNone && awake; }
  bool IsMobile() const { return (flags & kTauFlagMobile) != 0; }
  bool HasFiniteMass() const { return inverse_mass > 0.0f; }

  // Forces and impulses (world axes); each wakes a sleeping body first.
  void ApplyLinearForce(const zVector& force);
  // Torque about the centre of mass: (point - centre of mass) x force.
  void ApplyForce(const zVector& point, const zVector& force);
  // Torque given in body axes.
  void ApplyTorque(const zVector& torque);
  // A velocity change (not divided by the mass); nothing for an immovable body.
  void ApplyLinearImpulse(const zVector& impulse);
  // The velocity of the point along the impulse changes by its length.
  void ApplyImpulse(const zVector& point, const zVector& impulse);

  // Velocity of the point at offset r (world axes) from the centre of mass
  // of a simulated body with finite mass (no angular term for Mobile).
  zVector PointVelocity(const zVector& r) const;

  // Position, orientation and zero velocities; the previous state follows.
  // Nothing for mode 0.
  void ResetTransformation(const zVector& position, const zMatrix3& rotation);
  // R (unless Mobile), world inverse inertia and position from the
  // orientation and the centre of mass.
  void UpdateDerived();
  // Gives the collision part the body's transform (scale kept); marks it
  // active when asked.
  void SyncCollision(bool mark_active) const;

  // Mass, pivot and inverse tensor from the collision shapes: mass the sum
  // of theirs, pivot their mass-weighted centre, the tensor their tensors
  // (sphere, cuboid; a mesh that is a solid by its volume, another mesh by
  // its bounding box) turned into item axes and moved to the pivot.
  void ComputeInertiaTensorAndCoM();
  // Pivot and the inverse of tensor (a singular tensor gives the inverse on
  // the axes it can turn about and zero on the others).
  void SetInertiaTensorAndCoM(const zMatrix3& tensor, const zVector& center);
  // inverse mass from mass (0 for mass 0 or below, or not finite).
  void UpdateInverseMass();

  bool FromMetaTag(const zMetaTag* tag);
  zMetaTag* AsMetaTag() const;

  // World bookkeeping.
  TauList list = TauList::kNone;
  int32_t still_steps = 0;  // steps in a row the body stayed still
  int32_t solver_index = -1;

 private:
  void WakeFirst();
  void* owner_ = nullptr;
  GColItem* collision_ = nullptr;
};

// Inverse of a symmetric inertia tensor, made exactly symmetric. A singular
// or nearly singular tensor (a flat or point-like body) gives the inverse
// over the axes with inertia and zero elsewhere: never NaN.
zMatrix3 TauInvertInertia(const zMatrix3& tensor);
