/*
 * Turns a motion's three position channels into a polyline of timed points, finds the point on
 * that polyline nearest a query, and keeps a world's list of paths read from ZML tags or scene
 * files. zAIWorld owns each path through a raw pointer: AddFromMotionTag allocates one path, names
 * it, reads it, builds its points and appends it, and Clear (also run by the destructor) deletes
 * them all. Only BuildPoints fills the points, so after a path's motion changes it must be called
 * again before GetClosestPoint sees the change; Position reads the curves directly.
 */
#include "ai/zaipath.h"

#include <algorithm>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/math/zvectorops.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

// Gives zMetaResolve the document's roots, or null when there is no document.
zMetaTag* Resolve(zMetaTag* tag, zMetaFile* document) {
  return zMetaResolve(tag, document ? &document->Roots() : nullptr);
}

}  // namespace

// --- zAIPath -------------------------------------------------------------------------------------

void zAIPath::BuildPoints() {
  // Cleared first, so a path missing a position channel ends with no points rather than stale
  // ones.
  points_.clear();
  const zChannel* x = motion_.Find(kMotionChannelPositionX);
  const zChannel* y = motion_.Find(kMotionChannelPositionY);
  const zChannel* z = motion_.Find(kMotionChannelPositionZ);
  if (!x || !y || !z) return;
  std::vector<float> times;
  // The reserve is the total key count, before shared times are removed below; e.g. keys at {0,2},
  // {0,1} and {0,2} give six times that reduce to 0, 1, 2.
  times.reserve(static_cast<size_t>(x->curve.KeyCount() + y->curve.KeyCount() + z->curve.KeyCount()));
  for (const zChannel* c : {x, y, z})
    for (const zCurveKey& k : c->curve.Keys()) times.push_back(k.time);
  std::sort(times.begin(), times.end());
  // unique only removes neighbours, hence the sort first; exactly equal times collapse into one
  // point.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  points_.reserve(times.size());
  for (float t : times)
    points_.push_back(zAIPathPoint{t, x->curve.Evaluate(t), y->curve.Evaluate(t), z->curve.Evaluate(t)});
}

zVector zAIPath::Position(float t) const {
  const zChannel* x = motion_.Find(kMotionChannelPositionX);
  const zChannel* y = motion_.Find(kMotionChannelPositionY);
  const zChannel* z = motion_.Find(kMotionChannelPositionZ);
  if (!x || !y || !z) return zVector();
  return zVec(x->curve.Evaluate(t), y->curve.Evaluate(t), z->curve.Evaluate(t));
}

bool zAIPath::GetClosestPoint(const zVector& p, zVector& point, float& time) const {
  if (points_.size() < 2) {
    ZLOG_ERROR("zAIPath::GetClosestPoint") << "Failed to query closest point to path.\n";
    return false;
  }
  // The starting value is never compared: the first segment always sets best through the i == 0
  // test.
  float best = 0.0f;
  for (size_t i = 0; i + 1 < points_.size(); ++i) {
    const zAIPathPoint& pa = points_[i];
    const zAIPathPoint& pb = points_[i + 1];
    const zVector a = zVec(pa.x, pa.y, pa.z);
    const zVector ab = zVecSub(zVec(pb.x, pb.y, pb.z), a);
    const float length2 = zVecLengthSquared(ab);
    // Coincident ends have no direction to project on: the first point.
    float u = length2 > 0.0f ? zVecDot(zVecSub(p, a), ab) / length2 : 0.0f;
    // u is the fraction along the segment where p projects; clamping keeps the answer on the
    // segment, so a query before a segment's start answers that start.
    u = std::clamp(u, 0.0f, 1.0f);
    const zVector candidate = zVecAdd(a, zVecScale(ab, u));
    const float d2 = zVecLengthSquared(zVecSub(p, candidate));
    // Only a strictly smaller distance replaces the answer, so on equal distances the earlier
    // segment is kept.
    if (i == 0 || d2 < best) {
      best = d2;
      point = candidate;
      // The time uses the same fraction, e.g. u = 0.5 between times 1 and 3 gives 2.
      time = pa.time + (pb.time - pa.time) * u;
    }
  }
  return true;
}

// --- zAIWorld ---------------------------------------------------------------------------------------

zAIPath* zAIWorld::Find(const zString& name) const {
  // A linear scan in load order, so with duplicate names the earliest path wins.
  for (zAIPath* path : paths_)
    if (path->Name() == name) return path;
  return nullptr;
}

void zAIWorld::Clear() {
  for (zAIPath* path : paths_) delete path;
  paths_.clear();
}

zAIPath* zAIWorld::AddFromMotionTag(zMetaFile* document, zMetaTag* motion) {
  zAIPath* path = new (std::nothrow) zAIPath;
  if (!path) return nullptr;
  // The default name is set before reading, so a motion with its own Id replaces it and one
  // without keeps "Unnamed".
  path->Motion().SetName(zString("Unnamed"));
  path->Motion().FromMetaTag(document, motion);
  path->BuildPoints();
  paths_.push_back(path);
  return path;
}

bool zAIWorld::FromMetaTag(zMetaFile* document, zMetaTag* tag) {
  if (!tag) return false;
  for (zMetaTag* child : tag->Children()) {
    zMetaTag* c = Resolve(child, document);
    if (!c) continue;
    // The name is tested on the tag as written while the data comes from the resolved tag;
    // children that do not resolve are skipped without a warning.
    if (!child->NameEquals("Motion")) {
      // Ended, so that it does not run into the next log line.
      ZLOG_WARNING("zAIWorld::FromMetaTag") << "Unexpected tag '" << child->NameString() << "' in <Paths>.\n";
      continue;
    }
    if (!AddFromMotionTag(document, c))
      ZLOG_WARNING("zAIWorld::FromMetaTag") << "Failed to allocate a new AI path.\n";
  }
  // True even when children were skipped or could not be made; only a null tag fails.
  return true;
}

zMetaTag* zAIWorld::AsMetaTag() const {
  zMetaTag* tag = new (std::nothrow) zMetaTag("Paths");
  if (!tag) return nullptr;
  for (const zAIPath* path : paths_) {
    zMetaTag* m = path->Motion().AsMetaTag();
    // When a child cannot be made or added, the partial tag is deleted and null returned, so the
    // caller gets either every path or nothing.
    if (!m || !tag->AddChild(m)) {
      delete m;
      delete tag;
      return nullptr;
    }
  }
  return tag;
}

void zAIWorld::LoadPathFromScene(const zString& file) {
  // The document is local and is freed when this returns.
  zMetaFile document;
  if (!document.Load(file)) return;
  zMetaTag* block = document.GetTag("Scene:Paths;");
  // Motions is read only when no Paths block exists; never both from one file.
  if (!block) block = document.GetTag("Scene:Motions;");
  if (!block) return;
  for (zMetaTag* child : block->Children()) {
    zMetaTag* c = Resolve(child, &document);
    // Unlike FromMetaTag, children other than Motion are skipped without a warning.
    if (!c || !child->NameEquals("Motion")) continue;
    if (!AddFromMotionTag(&document, c))
      ZLOG_WARNING("zAIWorld::LoadPathFromScene") << "Failed to allocate a new AI path.\n";
  }
  // The count covers the whole world, including paths from earlier loads.
  zLog << static_cast<int32_t>(paths_.size()) << " AI path(s) in world.\n";
}
