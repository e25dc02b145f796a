#pragma once
// zMotion: a named set of channels (curves over time, each driving one
// property of an item) and an optional quaternion channel driving the
// orientation. Scene items play motions through their motion players;
// AI paths turn a motion's position channels into a polyline.
//
// Motions can be referenced from other owners than their own (a slot of
// another item's player, an AI path's user): such references are
// zMotionRef, which the motion clears when it is destroyed, so no holder is
// ever left pointing at a freed motion.

#include <cstdint>
#include <vector>

#include "framework/data_structure/zstring.h"
#include "framework/geometry/zchannel.h"
#include "framework/math/zmathtypes.h"

class zMetaFile;
class zMetaTag;
class zMotionRef;

// Most channels a motion reads from a file.
inline constexpr int32_t kMotionMaxChannels = 4096;

class zMotion {
 public:
  zMotion() = default;
  ~zMotion();  // clears every zMotionRef on it
  zMotion(const zMotion&) = delete;
  zMotion& operator=(const zMotion&) = delete;

  const zString& Name() const { return name_; }
  void SetName(const zString& name) { name_ = name; }

  const std::vector<zChannel>& Channels() const { return channels_; }
  std::vector<zChannel>& Channels() { return channels_; }
  // The first channel of that id, or null.
  const zChannel* Find(int32_t id) const;
  zChannel* Add(int32_t id);  // a new empty channel (null past the limit)

  bool HasQuaternion() const { return has_quaternion_; }
  const zQuaternionChannel& QuaternionChannel() const { return quaternion_; }
  zQuaternionChannel& QuaternionChannel() { return quaternion_; }
  void SetHasQuaternion(bool on) { has_quaternion_ = on; }

  // Largest / smallest key time over every channel (0 without keys).
  float Length() const;
  float FirstTime() const;
  // The three position channels at t (a missing channel gives 0).
  zVector EvaluatePosition(float t) const;

  // "Motion": "Id", "Channel"s, at most one "QChannel". Unknown children are
  // logged and skipped. Clears the motion first.
  bool FromMetaTag(zMetaFile* document, zMetaTag* tag);
  zMetaTag* AsMetaTag() const;

 private:
  friend class zMotionRef;
  zString name_{"NewMotion"};
  std::vector<zChannel> channels_;
  zQuaternionChannel quaternion_;
  bool has_quaternion_ = false;
  std::vector<zMotionRef*> refs_;
};

// A reference that reads as null once its motion is destroyed.
class zMotionRef {
 public:
  zMotionRef() = default;
  ~zMotionRef() { Set(nullptr); }
  zMotionRef(const zMotionRef&) = delete;
  zMotionRef& operator=(const zMotionRef&) = delete;

  zMotion* Get() const { return motion_; }
  void Set(zMotion* motion);

 private:
  friend class zMotion;
  zMotion* motion_ = nullptr;
};
