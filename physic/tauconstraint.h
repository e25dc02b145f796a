#pragma once
// TauConstraint and its kinds: links between two bodies (or a body and a
// fixed world point) that the world's solver enforces with the world's
// constraint iteration count.
//
//   TauPositionConstraint  the two hooks coincide (a ball joint)
//   TauDistanceConstraint  the hooks stay between min and max distance apart
//   TauHingeConstraint     the hooks coincide and the target turns only about
//                          the axis (anchor axes; world axes without anchor)
//   TauVelocityConstraint  relative velocity zero on the masked axes: bits
//                          0-2 linear x, y, z, bits 3-5 angular x, y, z
//                          (world axes); the default 56 locks rotation
//
// Common: a side without a body is the fixed world point of its hook.
// Strength (0..1) scales the corrective impulses; the maximum error
// correction bounds the speed (units/s) at which a position error is
// corrected, below 0 unbounded. With the correction vector in use, position
// errors of position and hinge constraints are corrected only along it.
//
// ZML: "PositionConstraint", "DistanceConstraint" ("Min", "Max"),
// "HingeConstraint" ("Axis"), "VelocityConstraint" ("Mask"), each with a
// "Constraint" child: "Id", "Enable", "Strength", "MaxErrorCorrection",
// "Anchor", "Target" (item UIDs), "AnchorHook", "TargetHook".

#include <cstdint>

#include "framework/data_structure/zstring.h"
#include "framework/math/zmathtypes.h"

class Tau;
class TauItem;
class zMetaTag;

enum class TauConstraintKind : int32_t { kPosition, kDistance, kHinge, kVelocity };

// Turns a UID of the file into a body (null: none) and a body into its UID.
using TauBodyFromUid = TauItem* (*)(void* context, int32_t uid);
using TauUidFromBody = int32_t (*)(void* context, const TauItem* body);

class TauConstraint {
 public:
  explicit TauConstraint(TauConstraintKind kind);
  virtual ~TauConstraint();
  TauConstraint(const TauConstraint&) = delete;
  TauConstraint& operator=(const TauConstraint&) = delete;

  TauConstraintKind Kind() const { return kind_; }
  // Whether a constraint lives at this address (script handles hold bare
  // pointers; a destroyed constraint reads as null through this).
  static bool IsLive(const void* pointer);
  // The world that owns it (set by Tau::AddConstraint); its bodies must be that world's.
  Tau* world = nullptr;
  // The ZML tag of the kind ("PositionConstraint" ...).
  const char* KindTag() const;

  zString name{"Constraint"};
  TauItem* anchor = nullptr;
  TauItem* target = nullptr;
  zMatrix3 anchor_rotation;
  bool enabled = true;
  float strength = 1.0f;
  float max_error_correction = -1.0f;
  bool use_correction_vector = false;

  const zVector& AnchorHook() const { return anchor_hook_; }
  const zVector& TargetHook() const { return target_hook_; }
  // Setting a hook of a side without a body also sets its world point.
  void SetAnchorHook(const zVector& hook);
  void SetTargetHook(const zVector& hook);
  void SetAnchor(TauItem* body);
  void SetTarget(TauItem* body);
  // World points: stored, refreshed by the solver for sides with a body.
  zVector anchor_hook_world, target_hook_world;
  void UpdateHookWorld();
  // Hinge: the axis in world axes (the anchor's frame turned by its body), unit length.
  zVector HingeAxisWorld() const;
  float CurrentHookDistance() const;

  const zVector& CorrectionVector() const { return correction_vector_; }
  void SetCorrectionVector(const zVector& v);  // stored normalised

  // Kind data.
  float min_distance = 0.0f, max_distance = 0.0f;  // distance
  zVector axis{0.0f, 1.0f, 0.0f, 0.0f};            // hinge, anchor axes
  int32_t mask = 56;                               // velocity
  // Hinge: the axis in the target's axes, taken when first enforced.
  zVector target_axis_local;
  bool target_axis_set = false;

  // Reads the tag of the kind (KindTag()).
  bool FromMetaTag(const zMetaTag* tag, TauBodyFromUid resolve, void* context);
  zMetaTag* AsMetaTag(TauUidFromBody uid, void* context) const;

 private:
  bool ReadCommon(const zMetaTag* tag, TauBodyFromUid resolve, void* context);
  TauConstraintKind kind_;
  zVector anchor_hook_, target_hook_;
  zVector correction_vector_{1.0f, 0.0f, 0.0f, 0.0f};
};
