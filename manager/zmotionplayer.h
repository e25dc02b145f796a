#pragma once
// zMotionPlayer: the four motion slots of a scene item and the motions the
// item owns (read from its "MotionPlayer" tag).
//
// Each slot plays one motion at its own time and clock scale, with a weight
// and a blend-in time. One step (zScene::UpdateItems, motions flag):
//   - every channel of every playing motion is sampled at its slot's time;
//   - samples of one property are accumulated over the slots: each slot adds
//     weight x ramp x sample, where ramp = blend elapsed / blend duration
//     while blending in, else 1; the property becomes
//       (1 - W) x property + (sum of weight x ramp x sample) / (sum of weights)
//     with W = (sum of weight x ramp) / (sum of weights), the sums running over
//     the slots whose motion has that channel. Two finished slots of weights
//     1 and 3 thus give 25 % and 75 % of their samples;
//   - with position propagation, position channels instead add the change
//     of their sample since the last step (x the slot's share) to a
//     displacement that moves the top-most item of the link chain, turned
//     by that item's rotation;
//   - the quaternion channel blends into the orientation the same way, by
//     spherical interpolation;
//   - a slot whose channels have all ended (Reset or Constant post-behaviour
//     past the last key, quaternion channel past its last key) is emptied;
//   - slot times advance by slot clock scale x player clock scale x dt
//     (not while paused) and blends by dt.
// A slot may play a motion owned by another item or an AI path: when that
// motion is destroyed the slot simply stops.

#include <cstdint>
#include <vector>

#include "framework/geometry/zmotion.h"
#include "framework/math/zmathtypes.h"

class zItem;
class zMItem;
class zMetaFile;
class zMetaTag;

// Player flag bits.
enum : uint32_t {
  kMotionPropagatePosition = 1,
  kMotionPropagateRotation = 2,  // stored and written back only
  kMotionPaused = 4,
};

inline constexpr int32_t kMotionSlotCount = 4;

struct zMotionSlot {
  float blend_elapsed = 0.0f;
  float blend_duration = 0.0f;  // 0: no blend running
  float time = 0.0f;
  float weight = 1.0f;
  float clock_scale = 1.0f;
  zVector last_position;  // last position sample (propagation)
  zMotionRef motion;      // null: empty
};

class zMotionPlayer {
 public:
  zMotionPlayer() = default;
  ~zMotionPlayer();
  zMotionPlayer(const zMotionPlayer&) = delete;
  zMotionPlayer& operator=(const zMotionPlayer&) = delete;

  uint32_t Flags() const { return flags_; }
  void SetFlag(uint32_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
  bool IsPaused() const { return (flags_ & kMotionPaused) != 0; }
  void SetPaused(bool on) { SetFlag(kMotionPaused, on); }
  float ClockScale() const { return clock_scale_; }
  void SetClockScale(float scale) { clock_scale_ = scale; }

  // --- the item's own motions ---------------------------------------------------------------
  const std::vector<zMotion*>& Motions() const { return motions_; }
  zMotion* Find(const zString& name) const;
  zMotion* At(int32_t index) const;  // null out of range
  // Takes ownership (deleted when adding fails: null).
  zMotion* AddMotion(zMotion* motion);

  // --- slots (indices outside 0-3 are ignored; getters answer neutral values) ---------------
  // Does nothing when motion already plays in the slot; otherwise restarts
  // the slot (a null motion empties it).
  void SetSlot(int32_t slot, zMotion* motion, float blend_time, float weight, float start_time, float clock_scale);
  void StopSlot(int32_t slot);
  void StopAll();
  zMotion* SlotMotion(int32_t slot) const;
  float SlotTime(int32_t slot) const;  // -1 for a bad slot
  void SetSlotTime(int32_t slot, float t);
  float SlotClockScale(int32_t slot) const;  // 0 for a bad slot
  void SetSlotClockScale(int32_t slot, float scale);
  // Empty slots are done; else past the last key time (positive clock scale)
  // or before the first (zero or negative clock scale). Bad slots: true.
  bool SlotIsDone(int32_t slot) const;
  bool SlotIsPlaying(int32_t slot) const { return SlotMotion(slot) != nullptr; }
  bool IsPlaying() const;
  bool IsDone() const;
  const zMotionSlot& Slot(int32_t slot) const { return slots_[slot & 3]; }
  // ItemReplicateItemMotion: every slot restarts with the source's motion at
  // the source's time and clock scale, weight 1, no blend.
  void Replicate(const zMotionPlayer& source);

  // One step for item (see above). Nothing is allocated.
  void Step(zMItem& item, float dt);

  // "MotionPlayer": "Flag" (PropagatePosition, PropagateRotation), "Motions".
  // The read motions are added to the item's own motions.
  bool FromMetaTag(zMetaFile* document, zMetaTag* tag);
  // Null when there is nothing to write (no flags, no motions).
  zMetaTag* AsMetaTag() const;

 private:
  uint32_t flags_ = 0;
  float clock_scale_ = 1.0f;
  std::vector<zMotion*> motions_;
  zMotionSlot slots_[kMotionSlotCount];
};

// Where a motion channel lands on an item, for the kinds that have that
// property (null: the item has no such property). The transform channels
// (position, rotation, scale, pivot, alpha, quaternion) go through the core
// transform and are not listed here.
float* zMotionKindProperty(zMItem& item, int32_t channel);
