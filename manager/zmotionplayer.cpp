/*
 * Plays up to kMotionSlotCount motions on one scene item and blends them into its transform and
 * into light or camera properties. The player owns the motions in its list, while slots only refer
 * to a motion. Step samples each slot, sums the values per channel, writes the blended results and
 * applies propagated position deltas to the top of the link chain. It then advances the slot
 * clocks and blend ramps. ZML reading adds flags and motions, and writing emits them back.
 */
#include "manager/zmotionplayer.h"

#include <algorithm>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "manager/zcamera.h"
#include "manager/zitem.h"
#include "manager/zlight.h"
#include "manager/zmitem.h"
#include "manager/zscene.h"

namespace {

zMetaTag* Resolve(zMetaTag* tag, zMetaFile* document) {
  return zMetaResolve(tag, document ? &document->Roots() : nullptr);
}

// Adds a new empty tag named name to parent.
bool AddNew(zMetaTag* parent, const char* name) {
  // On success the parent owns the new tag. If allocation or AddChild fails, the tag is freed and
  // false is returned.
  zMetaTag* t = new (std::nothrow) zMetaTag(name);
  if (t && parent->AddChild(t)) return true;
  delete t;
  return false;
}

bool IsSlot(int32_t slot) { return slot >= 0 && slot < kMotionSlotCount; }

// Restores the idle defaults: no motion, weight 1, time 0 and no blend. Step relies on these exact
// values to tell an idle slot from one whose motion vanished. clock_scale and last_position are
// left as they were.
void Empty(zMotionSlot& s) {
  s.motion.Set(nullptr);
  s.weight = 1.0f;
  s.time = 0.0f;
  s.blend_elapsed = 0.0f;
  s.blend_duration = 0.0f;
}

// Fade-in factor of a slot: 1 when no blend is running, otherwise elapsed over duration clamped to
// [0, 1]. For example, 0.25 s into a 1 s blend gives 0.25.
float Ramp(const zMotionSlot& s) {
  if (!(s.blend_duration > 0.0f)) return 1.0f;
  return std::clamp(s.blend_elapsed / s.blend_duration, 0.0f, 1.0f);
}

// Per-channel sums of one step (see the header).
struct Accumulator {
  uint64_t touched = 0;
  float sample[kMotionChannelCount];    // sum of weight x ramp x sample
  float ramped[kMotionChannelCount];    // sum of weight x ramp
  float weight[kMotionChannelCount];    // sum of weight

  void Add(int32_t id, float value, float w, float ramp) {
    const uint64_t bit = uint64_t{1} << id;
    if (!(touched & bit)) {
      touched |= bit;
      sample[id] = ramped[id] = weight[id] = 0.0f;
    }
    sample[id] += w * ramp * value;
    ramped[id] += w * ramp;
    weight[id] += w;
  }
  bool Has(int32_t id) const { return (touched >> id) & 1u; }
  // (1 - W) x property + blended sample.
  float Blend(int32_t id, float property) const {
    // Example: one slot of weight 2 samples 10 over a property of 4. At ramp 1 the sums are 20, 2
    // and 2, giving 0*4 + 10 = 10. At ramp 0.5 they are 10, 1 and 2, giving 0.5*4 + 5 = 7. With no
    // weight the property stays as it is.
    if (!(weight[id] > 0.0f)) return property;
    return (1.0f - ramped[id] / weight[id]) * property + sample[id] / weight[id];
  }
  // Blends three consecutive channels into a vector; true when any was set.
  bool BlendVector(int32_t first, const zVector& in, zVector& out) const {
    if (!Has(first) && !Has(first + 1) && !Has(first + 2)) return false;
    out = in;
    if (Has(first)) out.x = Blend(first, in.x);
    if (Has(first + 1)) out.y = Blend(first + 1, in.y);
    if (Has(first + 2)) out.z = Blend(first + 2, in.z);
    return true;
  }
};

}  // namespace

// Returns the address of the field a kind channel drives, or null when the item's kind has none.
// Camera fog channels write the scene's fog fields, so the scene's cameras all act on the same
// values.
float* zMotionKindProperty(zMItem& item, int32_t channel) {
  if (item.Type() == kItemTypeLight) {
    zLight* l = static_cast<zLight*>(item.Core());
    switch (channel) {
      case kMotionChannelDiffuseR: return &l->diffuse_color.r;
      case kMotionChannelDiffuseG: return &l->diffuse_color.g;
      case kMotionChannelDiffuseB: return &l->diffuse_color.b;
      case kMotionChannelSpecularR: return &l->specular_color.r;
      case kMotionChannelSpecularG: return &l->specular_color.g;
      case kMotionChannelSpecularB: return &l->specular_color.b;
      case kMotionChannelDiffuseI: return &l->diffuse_intensity;
      case kMotionChannelSpecularI: return &l->specular_intensity;
      case kMotionChannelConeAngle: return &l->cone_angle;
      case kMotionChannelEdgeAngle: return &l->edge_angle;
      case kMotionChannelRange: return &l->range;
      default: return nullptr;
    }
  }
  if (item.Type() == kItemTypeCamera) {
    zCamera* c = static_cast<zCamera*>(item.Core());
    zScene* scene = item.Scene();
    switch (channel) {
      case kMotionChannelZoom: return &c->zoom_factor;
      case kMotionChannelFogStart: return scene ? &scene->fog_near : nullptr;
      case kMotionChannelFogEnd: return scene ? &scene->fog_far : nullptr;
      case kMotionChannelFogR: return scene ? &scene->fog_color.r : nullptr;
      case kMotionChannelFogG: return scene ? &scene->fog_color.g : nullptr;
      case kMotionChannelFogB: return scene ? &scene->fog_color.b : nullptr;
      default: return nullptr;
    }
  }
  return nullptr;
}

zMotionPlayer::~zMotionPlayer() {
  for (zMotionSlot& s : slots_) s.motion.Set(nullptr);
  for (zMotion* m : motions_) delete m;
}

// --- own motions ------------------------------------------------------------------------------------

zMotion* zMotionPlayer::Find(const zString& name) const {
  for (zMotion* m : motions_)
    if (m->Name() == name) return m;
  return nullptr;
}

zMotion* zMotionPlayer::At(int32_t index) const {
  return (index >= 0 && index < static_cast<int32_t>(motions_.size())) ? motions_[index] : nullptr;
}

zMotion* zMotionPlayer::AddMotion(zMotion* motion) {
  if (!motion) return nullptr;
  motions_.push_back(motion);
  return motion;
}

// --- slots ----------------------------------------------------------------------------------------------

void zMotionPlayer::SetSlot(int32_t slot, zMotion* motion, float blend_time, float weight, float start_time,
                            float clock_scale) {
  // Invalid slots are ignored, and a null motion empties the slot. Passing the motion the slot
  // already plays keeps its time, weight and blend unchanged. Otherwise the blend restarts, with a
  // negative blend time meaning none. The start position is also sampled so propagation measures
  // its first delta from start_time.
  if (!IsSlot(slot)) return;
  zMotionSlot& s = slots_[slot];
  if (s.motion.Get() == motion && motion) return;
  if (!motion) {
    Empty(s);
    return;
  }
  s.blend_elapsed = 0.0f;
  s.blend_duration = blend_time > 0.0f ? blend_time : 0.0f;
  s.weight = weight;
  s.time = start_time;
  s.motion.Set(motion);
  s.last_position = motion->EvaluatePosition(start_time);
  s.clock_scale = clock_scale;
}

void zMotionPlayer::StopSlot(int32_t slot) {
  if (IsSlot(slot)) Empty(slots_[slot]);
}

void zMotionPlayer::StopAll() {
  for (zMotionSlot& s : slots_) Empty(s);
}

zMotion* zMotionPlayer::SlotMotion(int32_t slot) const { return IsSlot(slot) ? slots_[slot].motion.Get() : nullptr; }

float zMotionPlayer::SlotTime(int32_t slot) const { return IsSlot(slot) ? slots_[slot].time : -1.0f; }

void zMotionPlayer::SetSlotTime(int32_t slot, float t) {
  if (IsSlot(slot)) slots_[slot].time = t;
}

float zMotionPlayer::SlotClockScale(int32_t slot) const { return IsSlot(slot) ? slots_[slot].clock_scale : 0.0f; }

void zMotionPlayer::SetSlotClockScale(int32_t slot, float scale) {
  if (IsSlot(slot)) slots_[slot].clock_scale = scale;
}

// With a positive clock scale a slot is done once past the motion's length. With zero or negative
// scale it is done once before the motion's first time. Invalid or empty slots count as done.
bool zMotionPlayer::SlotIsDone(int32_t slot) const {
  if (!IsSlot(slot)) return true;
  const zMotionSlot& s = slots_[slot];
  const zMotion* m = s.motion.Get();
  if (!m) return true;
  return s.clock_scale > 0.0f ? s.time > m->Length() : s.time < m->FirstTime();
}

bool zMotionPlayer::IsPlaying() const {
  for (const zMotionSlot& s : slots_)
    if (s.motion.Get()) return true;
  return false;
}

bool zMotionPlayer::IsDone() const {
  for (int32_t i = 0; i < kMotionSlotCount; ++i)
    if (!SlotIsDone(i)) return false;
  return true;
}

// Copies which motion each source slot plays, its time and clock scale, with weight 1 and no
// blend. The motions stay in the source's list and are not added to this player's.
void zMotionPlayer::Replicate(const zMotionPlayer& source) {
  if (&source == this) return;
  for (int32_t i = 0; i < kMotionSlotCount; ++i) {
    const zMotionSlot& from = source.slots_[i];
    Empty(slots_[i]);
    if (from.motion.Get()) SetSlot(i, from.motion.Get(), 0.0f, 1.0f, from.time, from.clock_scale);
  }
}

// --- step -------------------------------------------------------------------------------------------------

void zMotionPlayer::Step(zMItem& item, float dt) {
  // total is the weight sum of playing slots. A zero total, from nothing playing or weights
  // cancelling out, skips the whole step, including the clock advance.
  float total = 0.0f;
  for (zMotionSlot& s : slots_) {
    if (s.motion.Get())
      total += s.weight;
    else if (s.weight != 1.0f || s.time != 0.0f || s.blend_duration != 0.0f)
      Empty(s);  // its motion was destroyed
  }
  if (total == 0.0f) return;

  const bool propagate = (flags_ & kMotionPropagatePosition) != 0;
  Accumulator acc;
  zVector displacement;
  bool moved = false;
  zQuaternion orientation;
  float q_weight = 0.0f, q_ramped = 0.0f;
  bool ended[kMotionSlotCount] = {false, false, false, false};

  for (int32_t i = 0; i < kMotionSlotCount; ++i) {
    zMotionSlot& s = slots_[i];
    const zMotion* m = s.motion.Get();
    if (!m) continue;
    const float ramp = Ramp(s);
    bool running = false;
    for (const zChannel& c : m->Channels()) {
      bool channel_running = false;
      const float v = c.curve.Evaluate(s.time, -1, &channel_running);
      running = running || channel_running;
      // Ids up to kMotionChannelOrientation, the quaternion id and ids at or past
      // kMotionChannelCount feed no accumulator. Orientation is blended through the quaternion
      // curve below.
      if (c.id <= kMotionChannelOrientation || c.id >= kMotionChannelCount || c.id == kMotionChannelQuaternion) continue;
      // With propagation on, position channels give a delta instead of an absolute value. The
      // delta is the change since the last sample, times the slot's share of the total weight and
      // its ramp. For example, weight 1 of total 2 at ramp 1 moving from 3 to 5 adds 1.
      if (propagate && c.id >= kMotionChannelPositionX && c.id <= kMotionChannelPositionZ) {
        float& last = (&s.last_position.x)[c.id - kMotionChannelPositionX];
        (&displacement.x)[c.id - kMotionChannelPositionX] += (v - last) * (s.weight / total) * ramp;
        last = v;
        moved = true;
        continue;
      }
      acc.Add(c.id, v, s.weight, ramp);
    }
    if (m->HasQuaternion()) {
      zQuaternion q;
      running = m->QuaternionChannel().Evaluate(s.time, q) || running;
      // Running average on the sphere: each slot pulls by its share so far.
      const float share = q_weight + s.weight > 0.0f ? s.weight / (q_weight + s.weight) : 1.0f;
      // Example: with weights 1 and then 3, the second slot pulls 3/4 of the way from the first
      // one's orientation.
      orientation = q_weight > 0.0f ? zTxSlerp(orientation, q, share) : q;
      q_weight += s.weight;
      q_ramped += s.weight * ramp;
    }
    ended[i] = !running;
  }

  zItem& core = *item.Core();
  zVector v;
  if (acc.BlendVector(kMotionChannelPositionX, core.Position(), v)) core.SetPosition(v);
  if (acc.BlendVector(kMotionChannelRotationX, core.Rotation(), v)) core.SetRotation(v);
  if (acc.BlendVector(kMotionChannelScaleX, core.Scale(), v)) core.SetScale(v);
  if (acc.BlendVector(kMotionChannelPivotX, core.Pivot(), v)) core.SetPivot(v);
  if (acc.Has(kMotionChannelAlpha)) core.SetAlpha(acc.Blend(kMotionChannelAlpha, core.Alpha()));
  bool kind_changed = false;
  for (int32_t id = kMotionChannelDiffuseR; id < kMotionChannelCount; ++id) {
    if (id == kMotionChannelAlpha || !acc.Has(id)) continue;
    if (float* p = zMotionKindProperty(item, id)) {
      *p = acc.Blend(id, *p);
      kind_changed = true;
    }
  }
  if (kind_changed && item.Type() == kItemTypeLight) static_cast<zLight*>(item.Core())->UpdateDerived();
  // The blended orientation is applied by the average ramp. For example, a single slot halfway
  // through its blend moves the orientation halfway from the current one.
  if (q_weight > 0.0f) core.SetQuaternion(zTxSlerp(core.Quaternion(), orientation, q_ramped / q_weight));

  // The summed delta is rotated by the world rotation of the top of the link chain and added to
  // that item's position. The whole linked hierarchy moves with it.
  if (moved) {
    zItem* top = &core;
    while (top->Link()) top = top->Link();
    zVector p, scale;
    zMatrix3 rotation;
    zTxDecompose(top->WorldMatrix(), p, rotation, scale);
    top->SetPosition(zVecAdd(top->Position(), zTxTransform(rotation, displacement)));
  }

  // Ended slots are emptied even while paused. A pause stops slot time, but blends still advance
  // by dt. Once a blend is over, its duration is set to 0 and Ramp returns 1.
  const bool paused = IsPaused();
  for (int32_t i = 0; i < kMotionSlotCount; ++i) {
    zMotionSlot& s = slots_[i];
    if (ended[i]) {
      Empty(s);
      continue;
    }
    if (!s.motion.Get()) continue;
    if (!paused) s.time += s.clock_scale * clock_scale_ * dt;
    if (s.blend_duration > 0.0f) {
      s.blend_elapsed += dt;
      if (s.blend_elapsed > s.blend_duration) s.blend_duration = 0.0f;
    }
  }
}

// --- ZML -----------------------------------------------------------------------------------------------------

bool zMotionPlayer::FromMetaTag(zMetaFile* document, zMetaTag* tag) {
  // Flags are added to those already set and motions are appended, never replaced. Unknown
  // children are logged and skipped. The result is true whenever tag is non-null.
  if (!tag) return false;
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    if (child->NameEquals("Flag")) {
      for (zMetaTag* f : c->Children()) {
        if (f->NameEquals("PropagatePosition"))
          flags_ |= kMotionPropagatePosition;
        else if (f->NameEquals("PropagateRotation"))
          flags_ |= kMotionPropagateRotation;
        else
          ZLOG_WARNING("zMotionPlayer::FromMetaTag") << "Unknown tag '" << f->NameString() << "' in <Flag>.\n";
      }
    } else if (child->NameEquals("Motions")) {
      for (zMetaTag* m : c->Children()) {
        zMetaTag* mt = Resolve(m, document);
        if (!mt) continue;
        if (!m->NameEquals("Motion")) {
          ZLOG_WARNING("zMotionPlayer::FromMetaTag") << "Unknown tag '" << m->NameString() << "' in <Motions>.\n";
          continue;
        }
        zMotion* motion = new (std::nothrow) zMotion;
        if (!motion) {
          ZLOG_ERROR("zMotionPlayer::FromMetaTag") << "Failed to allocate new motion.\n";
          continue;
        }
        motion->FromMetaTag(document, mt);
        AddMotion(motion);
      }
    } else {
      ZLOG_WARNING("zMotionPlayer::FromMetaTag") << "Unknown tag '" << child->NameString() << "' in <MotionPlayer>.\n";
    }
  }
  return true;
}

// Only the two propagation flags are written, and with nothing to write the result is null. Any
// allocation or attach failure deletes the partial tag and returns null. Otherwise the caller owns
// the result.
zMetaTag* zMotionPlayer::AsMetaTag() const {
  const uint32_t written = flags_ & (kMotionPropagatePosition | kMotionPropagateRotation);
  if (!written && motions_.empty()) return nullptr;
  zMetaTag* tag = new (std::nothrow) zMetaTag("MotionPlayer");
  if (!tag) return nullptr;
  bool ok = true;
  if (written) {
    zMetaTag* flag = new (std::nothrow) zMetaTag("Flag");
    if (!flag || !tag->AddChild(flag)) {
      delete flag;
      ok = false;
    }
    if (ok && (written & kMotionPropagatePosition)) ok = AddNew(flag, "PropagatePosition");
    if (ok && (written & kMotionPropagateRotation)) ok = AddNew(flag, "PropagateRotation");
  }
  if (ok && !motions_.empty()) {
    zMetaTag* list = new (std::nothrow) zMetaTag("Motions");
    ok = list && tag->AddChild(list);
    if (!ok) delete list;
    for (const zMotion* m : motions_) {
      if (!ok) break;
      zMetaTag* mt = m->AsMetaTag();
      ok = mt && list->AddChild(mt);
      if (!ok) delete mt;
    }
  }
  if (!ok) {
    delete tag;
    return nullptr;
  }
  return tag;
}
