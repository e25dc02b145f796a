#pragma once
// GCollide: the collision system of one scene. Collision parts register while
// their item is active; Detect finds the pairs of parts whose shapes
// overlap and builds their contacts; Raytrace answers segment traces.
//
// Detection:
//   1. Every registered active part clears its collided flag and recomputes
//      its swept box (previous and current transform). A part that never
//      moved gets its box once, so moving parts still find it. Without any
//      active part nothing is reported.
//   2. Pair search: with the sweep on ("UseSAP"), boxes are swept along the
//      axis where their centres spread most (chosen every detection; the
//      sorted order is kept between detections and repaired by insertion);
//      otherwise every two parts are tested. Boxes that exactly touch
//      overlap. At least one part of a pair must be active.
//   3. Masks: the earlier registered part's self mask AND the later part's
//      mask must be non-zero.
//   4. Narrow phase over every two active shapes with overlapping boxes
//      (sphere, cuboid, mesh; mesh against mesh never collides).
//   5. Pairs with contacts are kept in registration order (see
//      gcolcontact.h), at most kMaxContactsPerPair contacts each (chosen to
//      span the touching area); both parts get their collided flag.
// The same registrations and transforms give bit-identical pairs whatever
// the memory layout or the order the pair search met them in.
//
// Buffers are bounded (SetCapacity): when the pair or contact buffer is full
// further pairs are dropped and one warning is logged per detection; a shape
// pair gives at most GColManifold::kCapacity contacts (likewise logged once).
//
// ZML "GCollide": "UseSAP" (integer, absent or non-zero = on), "SAPSize"
// (integer, read when the sweep is on).

#include <cstdint>
#include <vector>

#include "framework/math/zmathtypes.h"
#include "physic/gcolcontact.h"
#include "physic/gcolitem.h"
#include "physic/gcolshape.h"

class zMetaTag;

struct GColTraceHit {
  bool hit = false;
  GColShape* shape = nullptr;
  GColItem* item = nullptr;
  int32_t material = -1;  // mesh: the hit triangle's material index
  zVector point;
  zVector normal;
  float distance = 0.0f;  // along the segment, world units
};

class GCollide {
 public:
  GCollide();
  ~GCollide();
  GCollide(const GCollide&) = delete;
  GCollide& operator=(const GCollide&) = delete;

  // Registration order is the order parts joined; unregistering keeps the
  // order of the others. Registering twice does nothing.
  void Register(GColItem* part);
  void Unregister(GColItem* part);
  bool IsRegistered(const GColItem* part) const { return part && part->registration >= 0; }
  const std::vector<GColItem*>& Parts() const { return parts_; }
  // Unregisters every part and empties the pairs (scene reset and content deletion).
  void Clear();

  bool use_sap = true;
  int32_t sap_size = 1024;  // initial capacity of the sweep arrays

  // Bounds of the pair and contact buffers (ScenePhysicAllocateCollisionNode).
  // Values below 1 keep the current bound.
  void SetCapacity(int32_t pairs, int32_t contacts);
  int32_t PairCapacity() const { return pair_capacity_; }
  int32_t ContactCapacity() const { return contact_capacity_; }

  void ClearPairs();
  // Runs a detection; answers the number of pairs.
  int32_t Detect();
  const std::vector<GColPair>& Pairs() const { return pairs_; }
  int32_t ContactCount() const { return contact_count_; }
  // Candidate box pairs of the last detection (after masks), for diagnostics.
  int32_t CandidateCount() const { return candidate_count_; }

  // Nearest hit of the segment among parts whose self mask shares a bit
  // with mask, shapes whose kind bit is in kinds. A segment starting inside
  // a sphere or cuboid does not hit it.
  bool Raytrace(const zVector& from, const zVector& to, int32_t mask, int32_t kinds, GColTraceHit& hit) const;

  // "GCollide" settings: "UseSAP" and "SAPSize" are looked up anywhere
  // below the tag. A tag of another name is refused (logged).
  bool FromMetaTag(const zMetaTag* tag);
  zMetaTag* AsMetaTag() const;

  // Debug drawing: every registered part's shapes as line segments (cuboid
  // edges, three circles per sphere, the mesh's bounds) and its swept box.
  using LineSink = void (*)(void* context, const zVector& from, const zVector& to, int32_t kind);
  enum : int32_t { kDebugShape = 0, kDebugBox = 1, kDebugCollided = 2 };
  void DebugDraw(LineSink sink, void* context) const;

 private:
  void FindCandidates();
  void FindCandidatesBrute();
  void Narrow(GColItem* a, GColItem* b);

  std::vector<GColItem*> parts_;
  uint64_t next_serial_ = 1;
  std::vector<GColPair> pairs_;
  int32_t contact_count_ = 0;
  int32_t candidate_count_ = 0;
  int32_t pair_capacity_ = 65536;
  int32_t contact_capacity_ = 262144;
  bool full_logged_ = false;      // one warning per detection
  bool manifold_logged_ = false;

  // Sweep state.
  // A part's box and filters, copied so that the sweep reads one array.
  struct SweepEntry {
    float min, max;              // along the sweep axis
    float lo[3], hi[3];          // the whole box
    int32_t part;                // index into parts_
    int32_t self_mask, mask;
    bool active;
  };
  std::vector<int32_t> sweep_order_;  // part indices sorted along sweep_axis_
  std::vector<SweepEntry> sweep_;
  std::vector<uint64_t> candidates_;  // (first index << 32) | second index
  int32_t sweep_axis_ = -1;
  bool order_dirty_ = true;
  std::vector<int32_t> scratch_;
  std::vector<GColContact> merge_scratch_;
};

// The part's cuboids (twelve edges) and spheres (three circles of sixteen
// segments) at its current transform, each segment given to sink with kind.
void GColDrawShapes(const GColItem& part, GCollide::LineSink sink, void* context, int32_t kind);
