#pragma once
// Motion channels: the property each channel drives (ids and ZML names, one
// table), a channel (id + curve) and the quaternion channel that drives an
// orientation.

#include <cstdint>
#include <vector>

#include "framework/geometry/zcurve.h"
#include "framework/math/zmathtypes.h"

class zMetaFile;
class zMetaTag;

// X(id, enum name, ZML "Id" name or null)
#define KV_MOTION_CHANNELS(X)                        \
  X(0, None, nullptr)                                \
  X(1, Orientation, "Orientation")                   \
  X(2, PositionX, "PositionX")                       \
  X(3, PositionY, "PositionY")                       \
  X(4, PositionZ, "PositionZ")                       \
  X(5, RotationX, "RotationX")                       \
  X(6, RotationY, "RotationY")                       \
  X(7, RotationZ, "RotationZ")                       \
  X(8, ScaleX, "ScaleX")                             \
  X(9, ScaleY, "ScaleY")                             \
  X(10, ScaleZ, "ScaleZ")                            \
  X(11, Quaternion, "Quaternion")                    \
  X(12, PivotX, "PivotX")                            \
  X(13, PivotY, "PivotY")                            \
  X(14, PivotZ, "PivotZ")                            \
  X(15, DiffuseR, "DiffuseR")                        \
  X(16, DiffuseG, "DiffuseG")                        \
  X(17, DiffuseB, "DiffuseB")                        \
  X(18, SpecularR, "SpecularR")                      \
  X(19, SpecularG, "SpecularG")                      \
  X(20, SpecularB, "SpecularB")                      \
  X(21, DiffuseI, "DiffuseI")                        \
  X(22, SpecularI, "SpecularI")                      \
  X(23, ConeAngle, "ConeAngle")                      \
  X(24, EdgeAngle, "EdgeAngle")                      \
  X(25, Alpha, "Alpha")                              \
  X(26, Zoom, "Zoom")                                \
  X(27, Range, "Range")                              \
  X(28, FogStart, "FogStart")                        \
  X(29, FogEnd, "FogEnd")                            \
  X(30, FogR, "FogR")                                \
  X(31, FogG, "FogG")                                \
  X(32, FogB, "FogB")

enum zChannelId : int32_t {
#define KV_CHANNEL_ENUM(id, name, zml) kMotionChannel##name = id,
  KV_MOTION_CHANNELS(KV_CHANNEL_ENUM)
#undef KV_CHANNEL_ENUM
  kMotionChannelCount = 33,
};

// ZML name of a channel id (null for None and ids outside the table), and
// the id of a name (-1 when unknown).
const char* zChannelName(int32_t id);
int32_t zChannelFromName(const char* name);

struct zChannel {
  int32_t id = kMotionChannelNone;
  zCurve curve;

  // "Channel": "Id" and "Curve". An unknown id string reads as None (kept,
  // so the channel is written back; writing it then logs).
  bool FromMetaTag(zMetaFile* document, zMetaTag* tag);
  zMetaTag* AsMetaTag() const;  // null (and a log line) for an id without a name
};

struct zQuaternionKey {
  float time = 0.0f;
  zQuaternion q;
};

class zQuaternionChannel {
 public:
  const std::vector<zQuaternionKey>& Keys() const { return keys_; }
  int32_t KeyCount() const { return static_cast<int32_t>(keys_.size()); }
  // Inserts in time order (after keys of equal time).
  void AddKey(float time, const zQuaternion& q);
  void Clear();
  // At or before the first key: the first quaternion; at or after the last:
  // the last one and false (ended); between: the spherical interpolation of
  // the bracketing keys. Without keys: identity, false.
  bool Evaluate(float t, zQuaternion& out) const;
  float FirstTime() const { return keys_.empty() ? 0.0f : keys_.front().time; }
  float LastTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }

  // "QChannel": a "Kf" block of "Count" then that many "t:x,y,z,w" strings.
  // A corrupted block empties the channel (false).
  bool FromMetaTag(zMetaFile* document, zMetaTag* tag);
  zMetaTag* AsMetaTag() const;

 private:
  std::vector<zQuaternionKey> keys_;
  mutable int32_t last_segment_ = -1;
};
