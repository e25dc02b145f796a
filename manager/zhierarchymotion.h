#pragma once
// zHierarchyMotion: one motion per bone of a skin, under one name. A skinned
// object keeps its hierarchy motions (read from "MObject" -> "SkinMotion");
// playing one sets the i-th motion on the i-th bone's motion player.
//
// ZML "HierarchyMotion": "Id", "Count" (required, before the entries), then
// "Entry" children with "Index" (below Count) and "Motion". Entries that
// are incomplete or out of range are logged and skipped.

#include <cstdint>
#include <vector>

#include "framework/data_structure/zstring.h"
#include "framework/geometry/zmotion.h"

class zMetaFile;
class zMetaTag;

// Most bones a hierarchy motion reads from a file.
inline constexpr int32_t kHierarchyMotionMaxCount = 4096;

class zHierarchyMotion {
 public:
  zHierarchyMotion() = default;
  ~zHierarchyMotion() { Clear(); }
  zHierarchyMotion(const zHierarchyMotion&) = delete;
  zHierarchyMotion& operator=(const zHierarchyMotion&) = delete;

  const zString& Name() const { return name_; }
  void SetName(const zString& name) { name_ = name; }
  int32_t Count() const { return static_cast<int32_t>(motions_.size()); }
  // The motion of bone index (null when none or out of range).
  zMotion* At(int32_t index) const;
  // Sizes the table (motions past count are deleted); false above the limit.
  bool SetCount(int32_t count);
  // Takes ownership of motion as bone index's motion (the previous one goes).
  bool Set(int32_t index, zMotion* motion);
  void Clear();

  // False when the tag has no usable "Count".
  bool FromMetaTag(zMetaFile* document, zMetaTag* tag);
  zMetaTag* AsMetaTag() const;

 private:
  zString name_;
  std::vector<zMotion*> motions_;
};
