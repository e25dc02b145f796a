#pragma once
// AI paths: named routes that scripts move things along and query for the
// place closest to a point.
//
// A path is a motion whose three position channels (PositionX, PositionY,
// PositionZ) are turned into a polyline through the positions at every key
// time of those channels; between its points the polyline is straight even
// where the curves are not. The path's name is its motion's name.
//
// zAIWorld (one per scene) holds the paths in load order. It has no
// per-frame work; its owner empties it when a scene file starts loading,
// when the scene's content is deleted and when the scene goes.

#include <cstdint>
#include <vector>

#include "framework/data_structure/zstring.h"
#include "framework/geometry/zmotion.h"
#include "framework/math/zmathtypes.h"

class zMetaFile;
class zMetaTag;

struct zAIPathPoint {
  float time = 0.0f;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

class zAIPath {
 public:
  zMotion& Motion() { return motion_; }
  const zMotion& Motion() const { return motion_; }
  const zString& Name() const { return motion_.Name(); }
  const std::vector<zAIPathPoint>& Points() const { return points_; }

  // Rebuilds the points from the motion (none when a position channel is
  // missing): one point per distinct key time of the three channels, in
  // time order, at the channels' values there.
  void BuildPoints();
  // The three position channels at time t; the zero vector when one is missing.
  zVector Position(float t) const;
  // The point of the polyline closest to p and the path time there. A
  // segment whose ends coincide answers its first point. False (and a log
  // line) without a segment (fewer than two points).
  bool GetClosestPoint(const zVector& p, zVector& point, float& time) const;

 private:
  zMotion motion_;
  std::vector<zAIPathPoint> points_;
};

class zAIWorld {
 public:
  zAIWorld() = default;
  ~zAIWorld() { Clear(); }
  zAIWorld(const zAIWorld&) = delete;
  zAIWorld& operator=(const zAIWorld&) = delete;

  const std::vector<zAIPath*>& Paths() const { return paths_; }
  // The first path of that name, or null.
  zAIPath* Find(const zString& name) const;
  void Clear();
  // Appends a path read from a "Motion" tag (its points built). Null when it
  // cannot be made.
  zAIPath* AddFromMotionTag(zMetaFile* document, zMetaTag* motion);

  // "Paths": one path per "Motion" child ("Unnamed" when the motion has no
  // "Id"); other children log a warning.
  bool FromMetaTag(zMetaFile* document, zMetaTag* tag);
  zMetaTag* AsMetaTag() const;
  // Reads the paths of a ZML file: "Scene:Paths;" or, when absent,
  // "Scene:Motions;". Nothing happens when the file cannot be read or holds
  // neither. Logs the number of paths in the world.
  void LoadPathFromScene(const zString& file);

 private:
  std::vector<zAIPath*> paths_;
};
