/*
 * Runs collision detection over the registered parts in two phases. The broad phase lists the
 * pairs whose swept boxes overlap, and the narrow phase collides the shapes of each such pair.
 * Detect refreshes the boxes, then runs either the sweep-and-prune search or the all-pairs search,
 * as chosen by use_sap. Candidates are encoded as 64-bit keys with the earlier registration index
 * in the high half, then sorted, so pairs come out in registration order. Narrow merges
 * near-duplicate contacts, reduces them to at most kMaxContactsPerPair, and stores the pair if
 * both capacities allow. Register and Unregister keep each part's registration equal to its index
 * in parts_ and mark the sweep order for a re-sort.
 */
#include "physic/gcollide.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/math/zvectorops.h"
#include "framework/metafile/zmetatag.h"
#include "physic/gcolnarrow.h"

namespace {

// Axes 0, 1 and 2 select x, y and z; any other value reads z.
inline float Lo(const zMinMax& b, int a) { return a == 0 ? b.min.x : (a == 1 ? b.min.y : b.min.z); }
inline float Hi(const zMinMax& b, int a) { return a == 0 ? b.max.x : (a == 1 ? b.max.y : b.max.z); }

// Exactly touching boxes overlap.
inline bool Overlap(const zMinMax& a, const zMinMax& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Keeps a candidate contact unless a kept one is nearly the same.
void Merge(std::vector<GColContact>& kept, const GColContact& c) {
  // The merge is linear in the number of kept contacts. A squared distance of 0.005 is about 0.071
  // world units, and a dot product above 0.996 means normals less than about 5.1 degrees apart.
  for (const GColContact& k : kept)
    if (zVecLengthSquared(zVecSub(k.point, c.point)) < kContactMergeDistance2 &&
        zVecDot(k.normal, c.normal) > kContactMergeDot)
      return;
  kept.push_back(c);
}

// At most kMaxContactsPerPair of the candidates, spread to cover the touching
// area (a pile resting on a face needs its corners, not the first points
// found): the deepest, the farthest from it, the one making the largest
// triangle with those two, the one adding the most area to that triangle.
// The chosen ones keep their order of discovery.
void Reduce(const std::vector<GColContact>& in, GColPair& pair) {
  const int32_t n = static_cast<int32_t>(in.size());
  // Up to four candidates are all kept, in their order of discovery.
  if (n <= kMaxContactsPerPair) {
    for (int32_t i = 0; i < n; ++i) pair.contacts[pair.count++] = in[i];
    return;
  }
  // The deepest contact is taken with a strict comparison, so among equal depths the earliest one
  // wins.
  int32_t pick[4] = {0, -1, -1, -1};
  for (int32_t i = 1; i < n; ++i)
    if (in[i].depth > in[pick[0]].depth) pick[0] = i;
  // best returns the unpicked candidate with the highest score. Since n exceeds four here, a
  // candidate always remains, and top starting at -1 lets a zero score still win.
  auto best = [&](auto score) {
    int32_t at = -1;
    float top = -1.0f;
    for (int32_t i = 0; i < n; ++i) {
      if (i == pick[0] || i == pick[1] || i == pick[2]) continue;
      const float v = score(in[i].point);
      if (v > top) top = v, at = i;
    }
    return at;
  };
  const zVector p0 = in[pick[0]].point;
  pick[1] = best([&](const zVector& p) { return zVecLengthSquared(zVecSub(p, p0)); });
  const zVector p1 = in[pick[1]].point;
  auto area = [](const zVector& a, const zVector& b, const zVector& c) {
    // The squared length of the cross product is four times the squared triangle area. That scale
    // is enough for comparing candidates.
    return zVecLengthSquared(zVecCross(zVecSub(b, a), zVecSub(c, a)));
  };
  pick[2] = best([&](const zVector& p) { return area(p0, p1, p); });
  const zVector p2 = in[pick[2]].point;
  pick[3] = best([&](const zVector& p) {
    // The fourth point is scored by the largest triangle it forms with any edge of the first
    // three, so a point beyond any side of the triangle can win.
    return std::fmax(area(p0, p1, p), std::fmax(area(p1, p2, p), area(p2, p0, p)));
  });
  // Sorting the indices restores the order of discovery. A -1 entry would be skipped.
  std::sort(pick, pick + 4);
  for (int32_t i : pick)
    if (i >= 0) pair.contacts[pair.count++] = in[i];
}

}  // namespace

namespace {

// First tag of that name anywhere below tag, depth first (bounded depth).
const zMetaTag* FindBelow(const zMetaTag* tag, const char* name, int depth = 0) {
  // The search gives up below 64 levels and returns null.
  if (depth > 64) return nullptr;
  for (const zMetaTag* child : tag->Children()) {
    if (child->NameEquals(name)) return child;
    if (const zMetaTag* found = FindBelow(child, name, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

GCollide::GCollide() = default;

// Registered parts must still exist (the scene unregisters its items first).
GCollide::~GCollide() { Clear(); }

void GCollide::Register(GColItem* part) {
  // A null part or an already registered part is ignored, so registering twice changes nothing.
  if (!part || part->registration >= 0) return;
  part->registration = static_cast<int32_t>(parts_.size());
  // serial keeps growing across registrations and is never reset here.
  part->serial = next_serial_++;
  part->SetCollided(false);
  parts_.push_back(part);
  order_dirty_ = true;
}

void GCollide::Unregister(GColItem* part) {
  if (!part || part->registration < 0) return;
  const int32_t at = part->registration;
  // The check guards against a stale registration index. After the erase, the later parts are
  // renumbered; for example, removing index 2 of 5 moves parts 3 and 4 to 2 and 3.
  if (at < static_cast<int32_t>(parts_.size()) && parts_[at] == part) {
    parts_.erase(parts_.begin() + at);
    for (size_t i = at; i < parts_.size(); ++i) parts_[i]->registration = static_cast<int32_t>(i);
  }
  part->registration = -1;
  part->SetCollided(false);
  // Pairs naming it would dangle.
  pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(),
                              [part](const GColPair& p) { return p.a == part || p.b == part; }),
               pairs_.end());
  // The contact count is recomputed from the pairs that remain.
  contact_count_ = 0;
  for (const GColPair& p : pairs_) contact_count_ += p.count;
  // The indices in the sweep order have shifted, so the next sweep re-sorts.
  order_dirty_ = true;
}

void GCollide::Clear() {
  for (GColItem* p : parts_) {
    p->registration = -1;
    p->SetCollided(false);
  }
  parts_.clear();
  ClearPairs();
  sweep_order_.clear();
  order_dirty_ = true;
}

// A value that is not positive leaves that capacity unchanged.
void GCollide::SetCapacity(int32_t pairs, int32_t contacts) {
  if (pairs > 0) pair_capacity_ = pairs;
  if (contacts > 0) contact_capacity_ = contacts;
}

void GCollide::ClearPairs() {
  pairs_.clear();
  contact_count_ = 0;
  candidate_count_ = 0;
}

int32_t GCollide::Detect() {
  ClearPairs();
  // Each kind of overflow warning is logged at most once per Detect.
  full_logged_ = false;
  manifold_logged_ = false;
  bool any_active = false;
  for (GColItem* p : parts_) {
    // A part without a box gets one even when inactive, for example after ResetTransform. Its
    // collided flag is cleared only when its box is refreshed.
    if (p->IsActive() || !p->HasBox()) {
      p->SetCollided(false);
      p->UpdateBox();
    }
    any_active = any_active || p->IsActive();
  }
  // Pairs were already cleared above, so a detection in which nothing moved reports no pairs at
  // all.
  if (!any_active) return 0;
  candidates_.clear();
  if (use_sap) FindCandidates();
  else FindCandidatesBrute();
  // Sorting the keys orders pairs by the first part's index and then the second's. For example,
  // (1, 3) comes before (1, 4), which comes before (2, 4).
  std::sort(candidates_.begin(), candidates_.end());
  candidate_count_ = static_cast<int32_t>(candidates_.size());
  for (uint64_t key : candidates_) {
    GColItem* a = parts_[key >> 32];
    GColItem* b = parts_[key & 0xffffffffu];
    Narrow(a, b);
  }
  return static_cast<int32_t>(pairs_.size());
}

// Mask and activity filters shared by both searches; i < j in registration order.
#define KV_GCOL_ACCEPT(i, j)                                                                          \
  ((parts_[i]->IsActive() || parts_[j]->IsActive()) && (parts_[i]->self_mask & parts_[j]->mask) != 0)

void GCollide::FindCandidatesBrute() {
  const int32_t n = static_cast<int32_t>(parts_.size());
  for (int32_t i = 0; i < n; ++i) {
    // Since j always exceeds i, the first part of each candidate is the earlier registered one.
    // This search costs n squared box tests.
    if (!parts_[i]->HasBox()) continue;
    for (int32_t j = i + 1; j < n; ++j) {
      if (!parts_[j]->HasBox() || !KV_GCOL_ACCEPT(i, j)) continue;
      if (Overlap(parts_[i]->Box(), parts_[j]->Box()))
        candidates_.push_back((static_cast<uint64_t>(i) << 32) | static_cast<uint32_t>(j));
    }
  }
}

void GCollide::FindCandidates() {
  const int32_t n = static_cast<int32_t>(parts_.size());
  // The axis along which box centres spread most separates best.
  double sum[3] = {0, 0, 0}, sum2[3] = {0, 0, 0};
  int32_t used = 0;
  for (GColItem* p : parts_) {
    if (!p->HasBox()) continue;
    ++used;
    for (int a = 0; a < 3; ++a) {
      // Box centre on axis a, computed in double to limit rounding in the sums of squares.
      const double c = 0.5 * (static_cast<double>(Lo(p->Box(), a)) + Hi(p->Box(), a));
      sum[a] += c, sum2[a] += c * c;
    }
  }
  // Fewer than two boxed parts cannot form a pair. In that case the kept axis and order stay as
  // they were.
  if (used < 2) return;
  int axis = 0;
  double best = -1.0, var[3];
  for (int a = 0; a < 3; ++a) {
    // The variance is the mean of the squares minus the square of the mean. For example, centres 0
    // and 2 on x give 4/2 - 1 = 1.
    var[a] = sum2[a] / used - (sum[a] / used) * (sum[a] / used);
    if (var[a] > best) best = var[a], axis = a;
  }
  // The kept axis stays unless another spreads clearly more: re-sorting
  // costs more than a slightly worse sweep.
  if (sweep_axis_ >= 0 && axis != sweep_axis_ && var[axis] < var[sweep_axis_] * 1.25) axis = sweep_axis_;
  // A full sort happens only when the axis changes, the registrations changed, or the size no
  // longer matches. Otherwise the previous order is reused.
  if (axis != sweep_axis_ || order_dirty_ || static_cast<int32_t>(sweep_order_.size()) != n) {
    if (sweep_order_.capacity() < static_cast<size_t>(sap_size)) sweep_order_.reserve(sap_size);
    sweep_order_.resize(n);
    for (int32_t i = 0; i < n; ++i) sweep_order_[i] = i;
    sweep_axis_ = axis;
    order_dirty_ = false;
    std::sort(sweep_order_.begin(), sweep_order_.end(), [&](int32_t x, int32_t y) {
      // Parts without a box sort as if they started at 0; they are dropped when sweep_ is built.
      const float lx = parts_[x]->HasBox() ? Lo(parts_[x]->Box(), axis) : 0.0f;
      const float ly = parts_[y]->HasBox() ? Lo(parts_[y]->Box(), axis) : 0.0f;
      return lx < ly || (lx == ly && x < y);
    });
  }
  // Rebuild the sweep array in the kept order and repair it by insertion
  // (boxes move little between detections).
  sweep_.clear();
  sweep_.reserve(n);
  for (int32_t idx : sweep_order_) {
    const GColItem* p = parts_[idx];
    if (!p->HasBox()) continue;
    const zMinMax& b = p->Box();
    sweep_.push_back(SweepEntry{Lo(b, axis), Hi(b, axis), {b.min.x, b.min.y, b.min.z}, {b.max.x, b.max.y, b.max.z},
                                idx, p->self_mask, p->mask, p->IsActive()});
  }
  for (size_t i = 1; i < sweep_.size(); ++i) {
    const SweepEntry e = sweep_[i];
    size_t j = i;
    // This is an insertion sort on min with the part index as tie-break. It is near-linear when
    // the order is almost sorted and gives a deterministic order for equal starts.
    while (j > 0 && (sweep_[j - 1].min > e.min || (sweep_[j - 1].min == e.min && sweep_[j - 1].part > e.part))) {
      sweep_[j] = sweep_[j - 1];
      --j;
    }
    sweep_[j] = e;
  }
  // The kept order follows the repaired one (parts without a box go last).
  size_t k = 0;
  // sweep_order_ again holds n entries, the boxed parts in sweep order followed by the rest, so
  // the size test above passes next time.
  for (const SweepEntry& e : sweep_) sweep_order_[k++] = e.part;
  for (int32_t i = 0; i < n; ++i)
    if (!parts_[i]->HasBox()) sweep_order_[k++] = i;
  const size_t m = sweep_.size();
  const int u = (axis + 1) % 3, w = (axis + 2) % 3;
  for (size_t i = 0; i < m; ++i) {
    const SweepEntry& a = sweep_[i];
    // The inner loop stops once an entry starts beyond a's end on the sweep axis. Entries are
    // sorted by start, so no later one can overlap, and the <= keeps touching boxes.
    for (size_t j = i + 1; j < m && sweep_[j].min <= a.max; ++j) {
      const SweepEntry& b = sweep_[j];
      // At least one of the two parts must be active, the same rule that KV_GCOL_ACCEPT applies.
      if (!a.active && !b.active) continue;
      // Exactly touching boxes overlap.
      if (a.lo[u] > b.hi[u] || b.lo[u] > a.hi[u] || a.lo[w] > b.hi[w] || b.lo[w] > a.hi[w]) continue;
      // The masks are not symmetric. The earlier part's self_mask is tested against the later
      // part's mask, as in the all-pairs search.
      const bool a_first = a.part < b.part;
      const SweepEntry& x = a_first ? a : b;
      const SweepEntry& y = a_first ? b : a;
      if ((x.self_mask & y.mask) == 0) continue;
      candidates_.push_back((static_cast<uint64_t>(x.part) << 32) | static_cast<uint32_t>(y.part));
    }
  }
}

void GCollide::Narrow(GColItem* a, GColItem* b) {
  GColPair pair;
  pair.a = a;
  pair.b = b;
  GColManifold manifold;
  // A reused member vector spares an allocation for each pair.
  std::vector<GColContact>& kept = merge_scratch_;
  kept.clear();
  for (int32_t i = 0; i < a->ShapeCount(); ++i) {
    const GColShape* sa = a->Shape(i);
    // Inactive shapes and kShapeNone shapes are skipped on both sides. The placements tested are
    // the ones UpdateBox stored.
    if (!sa->active || sa->type == kShapeNone) continue;
    for (int32_t j = 0; j < b->ShapeCount(); ++j) {
      const GColShape* sb = b->Shape(j);
      if (!sb->active || sb->type == kShapeNone) continue;
      if (!Overlap(sa->placed.box, sb->placed.box)) continue;
      manifold.count = 0;
      manifold.overflow = false;
      GColCollideShapes(sa->placed, sa->Mesh(), sb->placed, sb->Mesh(), manifold);
      if (manifold.overflow && !manifold_logged_) {
        ZLOG_WARNING("GCollide::Detect") << "shape contact buffer full, contacts dropped.\n";
        manifold_logged_ = true;
      }
      for (int32_t c = 0; c < manifold.count; ++c) {
        const GColRawContact& r = manifold.contacts[c];
        // A contact is dropped when its depth, or the x component of its normal or point, is not
        // finite.
        if (!std::isfinite(r.depth) || !std::isfinite(r.normal.x) || !std::isfinite(r.point.x)) continue;
        Merge(kept, GColContact{r.point, r.normal, r.depth, sa, sb});
      }
    }
  }
  Reduce(kept, pair);
  // Parts whose boxes overlap but whose shapes do not touch add no pair and are not marked
  // collided.
  if (pair.count == 0) return;
  // The whole pair is dropped when it would exceed either the pair capacity or the contact
  // capacity.
  if (static_cast<int32_t>(pairs_.size()) >= pair_capacity_ || contact_count_ + pair.count > contact_capacity_) {
    if (!full_logged_) {
      ZLOG_WARNING("GCollide::Detect") << "contact buffers full (" << static_cast<int32_t>(pairs_.size())
                                       << " pairs, " << contact_count_ << " contacts): further pairs dropped.\n";
      full_logged_ = true;
    }
    return;
  }
  contact_count_ += pair.count;
  a->SetCollided(true);
  b->SetCollided(true);
  pairs_.push_back(pair);
}

bool GCollide::Raytrace(const zVector& from, const zVector& to, int32_t mask, int32_t kinds,
                        GColTraceHit& hit) const {
  hit = GColTraceHit();
  const float length = zVecLength(zVecSub(to, from));
  if (!std::isfinite(length)) return false;
  float best = 2.0f;
  for (GColItem* part : parts_) {
    // The mask is tested against each part's self_mask, and kinds against each shape's TraceKind.
    if ((part->self_mask & mask) == 0) continue;
    for (int32_t i = 0; i < part->ShapeCount(); ++i) {
      GColShape* s = part->Shape(i);
      if (!s->active || (s->TraceKind() & kinds) == 0) continue;
      // Traces see the current transform even before the first detection.
      const GColPlaced placed = s->Place(part->Position(), part->Rotation(), part->Scale());
      float t = 0.0f;
      zVector n;
      int32_t material = -1;
      bool ok = false;
      // Other shape types, and mesh shapes that have no mesh, never report a hit.
      if (s->type == kShapeSphere) ok = GColRaySphere(placed, from, to, t, n);
      else if (s->type == kShapeCuboid) ok = GColRayCuboid(placed, from, to, t, n);
      else if (s->type == kShapeMesh && s->Mesh()) ok = GColRayMesh(placed, *s->Mesh(), from, to, t, n, material);
      if (ok && t < best) {
        best = t;
        hit.hit = true;
        hit.shape = s;
        hit.item = part;
        hit.material = material;
        hit.point = zVecLerp(from, to, t);
        hit.normal = n;
        hit.distance = t * length;
      }
    }
  }
  return hit.hit;
}

bool GCollide::FromMetaTag(const zMetaTag* tag) {
  if (!tag) return false;
  if (!tag->NameEquals("GCollide")) {
    ZLOG_ERROR("GCollide::FromMetaTag") << "could not parse collision system. Root tag id is incorrect ("
                                        << tag->NameString() << ").\n";
    return false;
  }
  const zMetaTag* sap = FindBelow(tag, "UseSAP");
  // An absent UseSAP tag, or one that is not an integer, leaves SAP on; only an integer 0 turns it
  // off. FindBelow also finds tags nested deeper.
  use_sap = !sap || !sap->Is(TagType_Integer) || sap->Integer() != 0;
  if (use_sap) {
    const zMetaTag* size = FindBelow(tag, "SAPSize");
    // SAPSize is read only when SAP is on. Values that are not positive are ignored, and larger
    // ones are capped at 1 << 20, which is 1048576.
    if (size && size->Is(TagType_Integer) && size->Integer() > 0)
      sap_size = std::min<int32_t>(size->Integer(), 1 << 20);
  }
  return true;
}

zMetaTag* GCollide::AsMetaTag() const {
  zMetaTag* tag = new (std::nothrow) zMetaTag("GCollide");
  if (!tag) {
    ZLOG_ERROR("GCollide::AsMetaTag") << "could not create gcollide root tag to serialize.\n";
    return nullptr;
  }
  // A child that fails to allocate is left out, while the root tag is still returned.
  if (zMetaTag* t = new (std::nothrow) zMetaTag("UseSAP", use_sap ? 1 : 0)) tag->AddChild(t);
  if (zMetaTag* t = new (std::nothrow) zMetaTag("SAPSize", sap_size)) tag->AddChild(t);
  return tag;
}

// Shapes are placed at the current transform on each call. Only cuboids and spheres draw lines.
void GColDrawShapes(const GColItem& part, GCollide::LineSink sink, void* context, int32_t kind) {
  if (!sink) return;
  for (int32_t i = 0; i < part.ShapeCount(); ++i) {
    const GColShape* s = part.Shape(i);
    const GColPlaced p = s->Place(part.Position(), part.Rotation(), part.Scale());
    if (p.type == kShapeCuboid) {
      zVector corner[8];
      for (int k = 0; k < 8; ++k) {
        // Bits 0, 1 and 2 of k choose the sign on x, y and z. For example, k = 5 gives (+x, -y,
        // +z).
        const zVector l = zVec((k & 1) ? p.half.x : -p.half.x, (k & 2) ? p.half.y : -p.half.y,
                               (k & 4) ? p.half.z : -p.half.z);
        const float* m = p.rotation.s;
        corner[k] = zVec(p.center.x + m[0] * l.x + m[1] * l.y + m[2] * l.z,
                         p.center.y + m[3] * l.x + m[4] * l.y + m[5] * l.z,
                         p.center.z + m[6] * l.x + m[7] * l.y + m[8] * l.z);
      }
      // Each edge joins two corners that differ in one bit and is drawn only from the corner with
      // that bit clear. That gives 8 × 3 / 2 = 12 edges, each drawn once.
      for (int k = 0; k < 8; ++k)
        for (int bit = 1; bit < 8; bit <<= 1)
          if (!(k & bit)) sink(context, corner[k], corner[k | bit], kind);
    } else if (p.type == kShapeSphere) {
      // Each sphere is drawn as three circles in the axis planes, 16 segments each, for 48 lines
      // in all.
      constexpr int kSegments = 16;
      for (int plane = 0; plane < 3; ++plane)
        for (int k = 0; k < kSegments; ++k) {
          // 6.2831853 is 2π, so k running from 0 to 15 covers the full circle.
          const float a0 = 6.2831853f * k / kSegments, a1 = 6.2831853f * (k + 1) / kSegments;
          auto at = [&](float a) {
            const float c = std::cos(a) * p.radius, s2 = std::sin(a) * p.radius;
            const zVector o = plane == 0 ? zVec(c, s2, 0) : (plane == 1 ? zVec(c, 0, s2) : zVec(0, c, s2));
            return zVecAdd(p.center, o);
          };
          sink(context, at(a0), at(a1), kind);
        }
    }
  }
}

void GCollide::DebugDraw(LineSink sink, void* context) const {
  if (!sink) return;
  for (const GColItem* part : parts_) {
    // The shapes are drawn in the collided colour when the last detection stored a pair for this
    // part.
    GColDrawShapes(*part, sink, context, part->Collided() ? kDebugCollided : kDebugShape);
    if (part->HasBox()) {
      const zMinMax& b = part->Box();
      for (int k = 0; k < 8; ++k)
        for (int bit = 1; bit < 8; bit <<= 1) {
          if (k & bit) continue;
          const int o = k | bit;
          // This uses the same corner-bit scheme as the cuboid, applied to the swept box's min and
          // max.
          const zVector p0 = zVec((k & 1) ? b.max.x : b.min.x, (k & 2) ? b.max.y : b.min.y, (k & 4) ? b.max.z : b.min.z);
          const zVector p1 = zVec((o & 1) ? b.max.x : b.min.x, (o & 2) ? b.max.y : b.min.y, (o & 4) ? b.max.z : b.min.z);
          sink(context, p0, p1, kDebugBox);
        }
    }
  }
}
