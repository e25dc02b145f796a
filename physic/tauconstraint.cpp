/*
 * Keeps a constraint's two sides, each an optional body with a hook in that body's space, and
 * turns hooks into world points from the body's rotation and position; a side without a body uses
 * its hook as the world point. Each construction registers the constraint in a process-wide list
 * and destruction removes it, so IsLive can vet a raw handle by address alone. FromMetaTag reads
 * the kind's own fields and hands the nested Constraint tag to ReadCommon; AsMetaTag writes the
 * same layout back. World hooks change only in UpdateHookWorld, the hook setters or when a side
 * loses its body.
 */
#include "physic/tauconstraint.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "framework/metafile/zmetatag.h"
#include "framework/metafile/zmetavalues.h"
#include "physic/tauitem.h"

namespace {

// Indexed by the kind's integer value, so the order follows TauConstraintKind.
const char* const kKindTags[4] = {"PositionConstraint", "DistanceConstraint", "HingeConstraint",
                                  "VelocityConstraint"};
// Log sources for warnings, in the same order.
const char* const kKindReaders[4] = {"TauPositionConstraint::FromMetaTag", "TauDistanceConstraint::FromMetaTag",
                                     "TauHingeConstraint::FromMetaTag", "TauVelocityConstraint::FromMetaTag"};

// w is not checked.
bool Finite(const zVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The hook in body space, turned by the body's rotation and offset by its position.
zVector Point(const TauItem* body, const zVector& hook) {
  return zVecAdd(body->state.position, zTxTransform(body->state.rotation, hook));
}

void Add(zMetaTag* parent, zMetaTag* child) {
  if (parent && child) parent->AddChild(child);
}

// Non-numeric or non-finite values keep fallback, so a bad tag never replaces a setting.
float ReadReal(const zMetaTag* tag, float fallback) {
  if (!tag->Is(TagType_Real) && !tag->Is(TagType_Integer)) return fallback;
  const float v = tag->AsReal();
  return std::isfinite(v) ? v : fallback;
}

// Every constraint alive, for handle checks (main thread only).
std::vector<const TauConstraint*>& Live() {
  static std::vector<const TauConstraint*> live;
  return live;
}

}  // namespace

// Registered at construction and removed at destruction, so the list follows construction and
// destruction.
TauConstraint::TauConstraint(TauConstraintKind kind) : kind_(kind) { Live().push_back(this); }

TauConstraint::~TauConstraint() {
  std::vector<const TauConstraint*>& live = Live();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Compares addresses only and never dereferences, so a stale handle can be tested; the search is
// linear.
bool TauConstraint::IsLive(const void* pointer) {
  if (!pointer) return false;
  for (const TauConstraint* c : Live())
    if (c == pointer) return true;
  return false;
}

const char* TauConstraint::KindTag() const { return kKindTags[static_cast<int32_t>(kind_)]; }

void TauConstraint::SetAnchorHook(const zVector& hook) {
  if (!Finite(hook)) return;
  // Rebuilt from x, y, z only. Without an anchor body the hook is itself the world point; with one
  // the world point waits for UpdateHookWorld.
  anchor_hook_ = zVec(hook.x, hook.y, hook.z);
  if (!anchor) anchor_hook_world = anchor_hook_;
}

void TauConstraint::SetTargetHook(const zVector& hook) {
  if (!Finite(hook)) return;
  target_hook_ = zVec(hook.x, hook.y, hook.z);
  if (!target) target_hook_world = target_hook_;
}

void TauConstraint::SetAnchor(TauItem* body) {
  anchor = body;
  // target_axis_set is cleared whenever either side changes.
  target_axis_set = false;
  // Losing the body makes the stored hook the world point.
  if (!body) anchor_hook_world = anchor_hook_;
}

void TauConstraint::SetTarget(TauItem* body) {
  target = body;
  target_axis_set = false;
  if (!body) target_hook_world = target_hook_;
}

void TauConstraint::UpdateHookWorld() {
  if (anchor) anchor_hook_world = Point(anchor, anchor_hook_);
  if (target) target_hook_world = Point(target, target_hook_);
}

float TauConstraint::CurrentHookDistance() const { return zVecLength(zVecSub(target_hook_world, anchor_hook_world)); }

zVector TauConstraint::HingeAxisWorld() const {
  // The axis is given in anchor_rotation, turned by the anchor body's rotation when there is one;
  // a zero result falls back to +y.
  const zMatrix3 frame = anchor ? zTxMultiply(anchor->state.rotation, anchor_rotation) : anchor_rotation;
  return zVecNormalize(zTxTransform(frame, axis), zVec(0, 1, 0));
}

void TauConstraint::SetCorrectionVector(const zVector& v) {
  // A zero vector keeps the previous correction vector.
  correction_vector_ = zVecNormalize(zVec(v.x, v.y, v.z), correction_vector_);
}

bool TauConstraint::ReadCommon(const zMetaTag* tag, TauBodyFromUid resolve, void* context) {
  // Disabled unless an Enable tag appears; an Enable without an integer counts as on, which is the
  // bare tag AsMetaTag writes.
  enabled = false;
  for (const zMetaTag* child : tag->Children()) {
    if (child->NameEquals("Id")) {
      if (child->Is(TagType_String)) name = zString(child->Text());
    } else if (child->NameEquals("Enable")) {
      enabled = child->Is(TagType_Integer) ? child->Integer() != 0 : true;
    } else if (child->NameEquals("Strength")) {
      strength = ReadReal(child, strength);
    } else if (child->NameEquals("MaxErrorCorrection")) {
      max_error_correction = ReadReal(child, max_error_correction);
    } else if (child->NameEquals("Anchor") || child->NameEquals("Target")) {
      // A missing resolver, a non-integer uid or an unresolved body detaches that side.
      TauItem* body = resolve && child->Is(TagType_Integer) ? resolve(context, child->Integer()) : nullptr;
      if (child->NameEquals("Anchor")) SetAnchor(body);
      else SetTarget(body);
    } else if (child->NameEquals("AnchorHook") || child->NameEquals("TargetHook")) {
      zVector v;
      // Hooks that cannot be read as vectors are skipped; the setters reject non-finite ones.
      if (!zMetaReadVector(child, v)) continue;
      if (child->NameEquals("AnchorHook")) SetAnchorHook(v);
      else SetTargetHook(v);
    } else {
      ZLOG_WARNING("TauConstraint::FromMetaTag") << "Unexpected <" << child->NameString()
                                                 << "> sub-tag in <Constraint>.\n";
    }
  }
  // Done after all children, so the result does not depend on whether bodies or hooks came first.
  UpdateHookWorld();
  return true;
}

bool TauConstraint::FromMetaTag(const zMetaTag* tag, TauBodyFromUid resolve, void* context) {
  if (!tag) return false;
  const int32_t k = static_cast<int32_t>(kind_);
  for (const zMetaTag* child : tag->Children()) {
    if (child->NameEquals("Constraint")) {
      // Kind-specific fields are read only for their own kind; for any other kind they reach the
      // warning, logged under this kind's reader name.
      ReadCommon(child, resolve, context);
    } else if (kind_ == TauConstraintKind::kDistance && child->NameEquals("Min")) {
      min_distance = ReadReal(child, min_distance);
    } else if (kind_ == TauConstraintKind::kDistance && child->NameEquals("Max")) {
      max_distance = ReadReal(child, max_distance);
    } else if (kind_ == TauConstraintKind::kHinge && child->NameEquals("Axis")) {
      zVector v;
      if (zMetaReadVector(child, v) && Finite(v)) axis = zVec(v.x, v.y, v.z);
    } else if (kind_ == TauConstraintKind::kVelocity && child->NameEquals("Mask")) {
      if (child->Is(TagType_Integer)) mask = child->Integer();
    } else {
      ZLOG_WARNING(kKindReaders[k]) << "Unexpected <" << child->NameString() << "> sub-tag in <" << kKindTags[k]
                                    << ">.\n";
    }
  }
  // Always true once a tag is given; bad children only warn.
  return true;
}

zMetaTag* TauConstraint::AsMetaTag(TauUidFromBody uid, void* context) const {
  zMetaTag* tag = new (std::nothrow) zMetaTag(KindTag());
  if (!tag) return nullptr;
  // Kind fields come first, then the nested Constraint tag with the common ones.
  switch (kind_) {
    case TauConstraintKind::kDistance:
      Add(tag, new (std::nothrow) zMetaTag("Min", min_distance));
      Add(tag, new (std::nothrow) zMetaTag("Max", max_distance));
      break;
    case TauConstraintKind::kHinge:
      Add(tag, zMetaVectorTag(axis, "Axis"));
      break;
    case TauConstraintKind::kVelocity:
      Add(tag, new (std::nothrow) zMetaTag("Mask", mask));
      break;
    case TauConstraintKind::kPosition:
      break;
  }
  zMetaTag* c = new (std::nothrow) zMetaTag("Constraint");
  // If the nested tag cannot be allocated, only the kind fields are written.
  if (!c) return tag;
  Add(c, new (std::nothrow) zMetaTag("Id", name.CStr()));
  // Enable is written only when on, as a bare tag.
  if (enabled) Add(c, new (std::nothrow) zMetaTag("Enable"));
  Add(c, new (std::nothrow) zMetaTag("Strength", strength));
  Add(c, new (std::nothrow) zMetaTag("MaxErrorCorrection", max_error_correction));
  // Sides are written only with a uid callback; without one they read back as no body.
  if (anchor && uid) Add(c, new (std::nothrow) zMetaTag("Anchor", uid(context, anchor)));
  if (target && uid) Add(c, new (std::nothrow) zMetaTag("Target", uid(context, target)));
  // The stored hooks are written, not the world points.
  Add(c, zMetaVectorTag(anchor_hook_, "AnchorHook"));
  Add(c, zMetaVectorTag(target_hook_, "TargetHook"));
  tag->AddChild(c);
  return tag;
}
