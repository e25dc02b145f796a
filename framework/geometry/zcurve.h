#pragma once
// zCurve: a key-framed envelope, the curve behind every motion channel and
// AI path coordinate.
//
// Keys are kept in time order. The shape of a segment [k0, k1] is the shape
// of its end key k1:
//   1 linear, 2 TCB (Kochanek-Bartels: tension, continuity, bias),
//   3 and 4 Hermite (explicit tangents in param[0] (incoming) and param[1]
//   (outgoing)), 5 two-dimensional Bezier (handles: param[0] incoming time
//   offset, param[1] incoming value offset, param[2] outgoing time offset,
//   param[3] outgoing value offset), 6 stepped, 0 none (the segment answers 0).
// The outgoing tangent of k0 follows k0's shape, the incoming tangent of k1
// follows k1's shape; both are taken from the neighbouring keys and scaled by
// the ratio of time spans when a neighbour exists.
//
// Outside the key range the pre-behaviour (before the first key) or the
// post-behaviour (after the last) applies: 0 Reset (value 0), 1 Constant
// (the end key's value), 2 Repeat, 3 Oscillate (every other cycle mirrored),
// 4 OffsetRepeat (each wrapped cycle adds last value - first value),
// 5 Linear (the end tangent extended).
//
// ZML: "Curve" with "Knot" (a "Count" then that many "Knot" (time:value,
// linear) or "KnotEx" strings), "PreBehavior" and "PostBehavior". Shape
// numbers in "KnotEx" are the file's own numbering, mapped on reading and
// mapped back on writing (see kCurveFileShapes in zcurve.cpp).

#include <cstdint>
#include <vector>

class zMetaFile;
class zMetaTag;

enum zCurveShape : int32_t {
  kCurveShapeNone = 0,
  kCurveShapeLinear = 1,
  kCurveShapeTCB = 2,
  kCurveShapeHermite = 3,
  kCurveShapeHermite2 = 4,
  kCurveShapeBezier = 5,
  kCurveShapeStepped = 6,
  kCurveShapeCount = 7,
};

enum zCurveBehavior : int32_t {
  kCurveReset = 0,
  kCurveConstant = 1,
  kCurveRepeat = 2,
  kCurveOscillate = 3,
  kCurveOffsetRepeat = 4,
  kCurveLinear = 5,
  kCurveBehaviorCount = 6,
};

struct zCurveKey {
  int32_t shape = kCurveShapeLinear;
  float time = 0.0f;
  float value = 0.0f;
  float tension = 0.0f;
  float continuity = 0.0f;
  float bias = 0.0f;
  float param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Most keys a curve reads from a file (a larger count empties the curve).
inline constexpr int32_t kCurveMaxKeys = 1 << 20;

class zCurve {
 public:
  const std::vector<zCurveKey>& Keys() const { return keys_; }
  int32_t KeyCount() const { return static_cast<int32_t>(keys_.size()); }
  // Inserts the key at its place in time order (after keys of equal time).
  void AddKey(const zCurveKey& key);
  void Clear();

  int32_t PreBehavior() const { return pre_; }
  int32_t PostBehavior() const { return post_; }
  // Values outside 0-5 are ignored.
  void SetPreBehavior(int32_t behavior);
  void SetPostBehavior(int32_t behavior);

  // Value at time t. behavior_override (0-5) replaces both behaviours; -1
  // keeps them. running (may be null) is false once t is past the last key
  // under Reset or Constant, and for a curve without keys. Never NaN for
  // finite keys and a finite t; a non-finite t answers the first key's value.
  float Evaluate(float t, int32_t behavior_override = -1, bool* running = nullptr) const;

  // Earliest and latest key times (0 without keys).
  float FirstTime() const { return keys_.empty() ? 0.0f : keys_.front().time; }
  float LastTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }

  // See the ZML form above. A failure empties the curve (false).
  bool FromMetaTag(zMetaFile* document, zMetaTag* tag);
  zMetaTag* AsMetaTag(const char* name = "Curve") const;

  // File shape number <-> internal shape.
  static int32_t ShapeFromFile(int32_t file_shape);
  static int32_t ShapeToFile(int32_t shape);
  // "Reset" ... "Linear" (null for other values) and back (-1 when unknown).
  static const char* BehaviorName(int32_t behavior);
  static int32_t BehaviorFromName(const char* name);

 private:
  // Index i of the segment [keys_[i], keys_[i + 1]] holding t (first <= t <= last).
  int32_t FindSegment(float t) const;
  float Interpolate(int32_t segment, float t) const;
  float Outgoing(int32_t k0, int32_t k1) const;
  float Incoming(int32_t k0, int32_t k1) const;

  std::vector<zCurveKey> keys_;
  int32_t pre_ = kCurveConstant;
  int32_t post_ = kCurveConstant;
  mutable int32_t last_segment_ = -1;  // cache of the last segment used
};
