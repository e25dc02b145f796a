#pragma once
// TauSolver: sequential impulses over the contacts of one detection and the
// world's constraints, for one fixed step.
//
// Every contact point gives a normal row (impulse >= 0). Friction acts once
// per pair at the middle of its contacts: two sliding rows bounded by the
// shapes' friction x the pair's normal impulse (Coulomb, box form) and a
// twist row (the static friction applies while the pair sticks, the dynamic
// one while it slides). Restitution (the larger of the two shapes') acts
// only on approach speeds above the threshold. Impulses of the last step's
// contacts start the new ones (warm starting), matched by pair and by
// nearness of the point on the first body.
//
// A step runs in four substeps over one detection: the position error of
// every row is tracked from the bodies' movement since the step began. Each
// substep integrates the forces, solves with soft position correction
// (penetration beyond the slop, constraint errors), moves the bodies, then
// relaxes the rows without correction: the push that removes an overlap
// leaves no speed behind, so correcting never adds kinetic energy. Points
// still apart may close their gap within a substep (speculative contacts).
//
// Order and arithmetic depend only on the order of the pairs and bodies:
// the same input gives bit-identical impulses.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/math/zmathtypes.h"

class GCollide;
class TauConstraint;
class TauItem;

struct TauSolverSettings {
  float slop = 0.0005f;                // penetration left alone, world units
  float restitution_threshold = 0.5f;  // approach speed (units/s) below which nothing bounces
  float sticking_speed = 0.05f;        // tangential speed under which static friction holds
};

class TauSolver {
 public:
  // Solver view of a body; index 0 is the immovable world. The vectors'
  // fourth components stay 0. What the solving passes read comes first.
  struct alignas(64) Body {
    zVector v, w;        // velocities
    zVector dp, dq;      // movement of the centre of mass and turn (rad) during the step
    zVector acc, alpha;  // accelerations of the step's force and torque
    float im = 0.0f;
    zMatrix3 ii{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    TauItem* item = nullptr;
  };

  // Takes the bodies of the step (their solver_index is set; others are
  // immovable for the step) with their force and torque, the contacts of
  // the collision system's pairs and the enabled constraints. woken
  // receives sleeping bodies a moving body touched.
  void Prepare(const std::vector<TauItem*>& bodies, const GCollide* collide,
               const std::vector<std::unique_ptr<TauConstraint>>& constraints, float h,
               const TauSolverSettings& settings, std::vector<TauItem*>& woken);
  // Integrates forces, solves and moves the bodies (SolverBody dp, dq).
  void Step(float h, int32_t contact_iterations, int32_t constraint_iterations);
  // Velocities back to the bodies (forces cleared); impulses kept for the next step.
  void Finish();

  const Body& SolverBody(int32_t index) const { return bodies_[index]; }
  // Pairs of body indices (both movable) that touch or are linked.
  const std::vector<std::pair<int32_t, int32_t>>& Links() const { return links_; }
  int32_t ContactCount() const { return static_cast<int32_t>(contacts_.size()); }
  // World point and normal of a contact of the last step (debug drawing).
  void Contact(int32_t index, zVector& point, zVector& normal) const;
  // Drops what the solver remembers of a body leaving the world.
  void ForgetBody(const TauItem* body);
  // Drops the warm-start memory (world reset).
  void Forget() {
    cache_.clear();
    pair_cache_.clear();
  }

  static constexpr int32_t kSubsteps = 4;
  static constexpr float kContactHertz = 60.0f;
  static constexpr float kContactDamping = 10.0f;
  static constexpr float kJointHertz = 60.0f;
  static constexpr float kJointDamping = 2.0f;
  static constexpr float kMaxPushSpeed = 3.0f;  // units/s

 private:
  enum RowKind : int8_t { kRowContact, kRowFriction, kRowJoint, kRowLimit, kRowVelocity };
  // One row of the solver; the vectors' fourth components stay 0.
  struct alignas(16) Row {
    zVector lin;            // along the row for b (negated for a)
    zVector ang_a, ang_b;   // angular parts
    zVector ia, ib;         // inverse inertia x angular parts
    int32_t a = 0, b = 0;
    float im_a = 0.0f, im_b = 0.0f;  // the bodies' inverse masses
    float mass = 0.0f;      // effective mass
    float impulse = 0.0f;
    float error = 0.0f;     // position error at the step's start (contacts: separation)
    float lo = -3.4e38f, hi = 3.4e38f;
    float bounce = 0.0f;    // restitution target speed
    float scale = 1.0f;     // strength
    float max_correction = -1.0f;
    RowKind kind = kRowContact;
  };
  // Soft constraint coefficients for one substep.
  struct Softness {
    float bias_rate = 0.0f, mass_scale = 1.0f, impulse_scale = 0.0f;
  };
  struct ContactRef {
    int32_t normal;  // row index
    zVector point;
    // Where the contact sat on each body (body axes; world for the
    // immovable side), its normal in the first body's axes and its depth
    // when the detection found it.
    zVector la, lb, ln;
    float depth0;
  };
  // The contacts of one pair and its friction rows (two sliding, one twist).
  struct PairRef {
    uint64_t key = 0;
    TauItem* a = nullptr;
    TauItem* b = nullptr;
    int32_t first = 0, count = 0;  // into contacts_
    int32_t friction_row = 0;
    float friction = 0.0f;
    float spread = 0.0f;  // mean distance of the contacts from their middle
    float static_friction = 0.0f, dynamic_friction = 0.0f, restitution = 0.0f;
    int32_t age = 0;  // steps the detection has not reported the pair
  };
  struct Cached {
    uint64_t key;
    zVector la, lb, ln;
    float depth0;
    float jn;
    bool used;  // already fed a contact of this step
  };
  struct CachedPair {
    uint64_t key;
    float j[3];
    TauItem* a;
    TauItem* b;
    float static_friction, dynamic_friction, restitution;
    int32_t age;
    bool seen;  // the detection reported the pair this step
  };
  struct PointInput {
    zVector point, normal;
    float depth = 0.0f;
    zVector la, lb, ln;
    float depth0 = 0.0f;
  };
  struct PairInput {
    uint64_t key = 0;
    TauItem* a = nullptr;
    TauItem* b = nullptr;
    float static_friction = 0.5f, dynamic_friction = 0.5f, restitution = 0.0f;
    int32_t age = 0;
    int32_t count = 0;
    PointInput points[4];
  };

  bool Takes(const TauItem* a, const TauItem* b) const;
  void AddPair(const PairInput& in, float h, const TauSolverSettings& settings);
  int32_t MakeRow(int32_t a, int32_t b, const zVector& lin, const zVector& ang_a, const zVector& ang_b);
  void Apply(Row& r, float impulse);
  float Velocity(const Row& r) const;
  float Error(const Row& r) const;
  void SolveJoint(Row& r, bool use_bias);
  template <bool kUseBias>
  void SolveContacts();
  void AddConstraint(TauConstraint& c);
  void AddPointRows(TauConstraint& c, int32_t a, int32_t b, const zVector& ra, const zVector& rb,
                    const zVector& error);
  int32_t IndexOf(const TauItem* body) const;
  static Softness MakeSoft(float hertz, float damping_ratio, float h);

  float inv_h_ = 0.0f;
  float slop_ = 0.0f;
  Softness contact_soft_, joint_soft_;
  std::vector<Body> bodies_;
  std::vector<Row> rows_;            // contacts: normal, friction, friction
  std::vector<Row> joint_rows_;      // constraints
  std::vector<ContactRef> contacts_;
  std::vector<PairRef> pairs_;
  std::vector<Cached> cache_, next_cache_;
  std::vector<CachedPair> pair_cache_, next_pair_cache_;
  std::vector<int32_t> order_;
  std::vector<std::pair<int32_t, int32_t>> links_;
};
