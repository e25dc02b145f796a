#include "physic/tausolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "physic/gcollide.h"
#include "physic/tauconstraint.h"
#include "physic/tauitem.h"

namespace {

// A cached contact feeds a new one within this distance (squared) on the first body.
constexpr float kMatchDistance2 = 0.0025f;

// Two unit vectors perpendicular to n and to each other, the same for the same n.
void Tangents(const zVector& n, zVector& t1, zVector& t2) {
  if (std::fabs(n.x) >= 0.57735f)
    t1 = zVecNormalize(zVec(n.y, -n.x, 0.0f), zVec(0, 1, 0));
  else
    t1 = zVecNormalize(zVec(0.0f, n.z, -n.y), zVec(1, 0, 0));
  t2 = zVecCross(n, t1);
}

uint64_t PairKey(const GColItem* a, const GColItem* b) { return (a->serial << 32) ^ b->serial; }

// The point in the first body's axes (world point for the immovable world).
zVector LocalPoint(const TauItem* body, const zVector& p) {
  if (!body) return p;
  return zTxTransform(zTxTranspose(body->state.rotation), zVecSub(p, body->state.center_of_mass));
}

zVector LocalDirection(const TauItem* body, const zVector& d) {
  if (!body) return d;
  return zTxTransform(zTxTranspose(body->state.rotation), d);
}
zVector WorldPoint(const TauItem* body, const zVector& local) {
  if (!body) return local;
  return zVecAdd(body->state.center_of_mass, zTxTransform(body->state.rotation, local));
}
zVector WorldDirection(const TauItem* body, const zVector& local) {
  if (!body) return local;
  return zTxTransform(body->state.rotation, local);
}

// Lost resting contacts are kept this many steps at most, while their
// points stay within kHeldMargin of touching.
constexpr int32_t kMaxHeldSteps = 8;
constexpr float kHeldMargin = 0.01f;

// Geometric mean of two friction values (0 when either is 0 or negative).
float Mix(float a, float b) { return a > 0.0f && b > 0.0f ? std::sqrt(a * b) : 0.0f; }

bool Movable(const TauItem* b) { return b && b->solver_index > 0; }

// The solving passes work on four lanes at once (GCC/Clang vector
// extension); the fourth lanes of rows and bodies hold 0.
typedef float F4 __attribute__((vector_size(16)));
inline F4 Load(const zVector& v) {
  F4 r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}
inline void Store(zVector& v, F4 r) { std::memcpy(static_cast<void*>(&v), &r, sizeof r); }
inline float Sum3(F4 t) { return t[0] + t[1] + t[2]; }

// The velocities of a pair's two bodies, held in registers while the
// pair's rows are solved.
struct PairVelocity {
  F4 va, wa, vb, wb;
};
template <class R>
inline float Speed(const R& r, const PairVelocity& s) {
  return Sum3(Load(r.lin) * (s.vb - s.va) + Load(r.ang_a) * s.wa + Load(r.ang_b) * s.wb);
}
template <class R>
inline void Push(const R& r, PairVelocity& s, float impulse) {
  const F4 lin = Load(r.lin);
  s.va -= lin * (r.im_a * impulse);
  s.wa += Load(r.ia) * impulse;
  s.vb += lin * (r.im_b * impulse);
  s.wb += Load(r.ib) * impulse;
}

// m v with a 0 fourth component.
inline zVector Mul3(const zMatrix3& m, const zVector& v) {
  return zVec(m.s[0] * v.x + m.s[1] * v.y + m.s[2] * v.z, m.s[3] * v.x + m.s[4] * v.y + m.s[5] * v.z,
              m.s[6] * v.x + m.s[7] * v.y + m.s[8] * v.z);
}

}  // namespace

int32_t TauSolver::IndexOf(const TauItem* body) const { return Movable(body) ? body->solver_index : 0; }

int32_t TauSolver::MakeRow(int32_t a, int32_t b, const zVector& lin, const zVector& ang_a, const zVector& ang_b) {
  Row& r = rows_.emplace_back();
  r.a = a, r.b = b;
  r.lin = zVec(lin.x, lin.y, lin.z);
  r.ang_a = zVec(ang_a.x, ang_a.y, ang_a.z);
  r.ang_b = zVec(ang_b.x, ang_b.y, ang_b.z);
  const Body& ba = bodies_[a];
  const Body& bb = bodies_[b];
  r.im_a = ba.im, r.im_b = bb.im;
  r.ia = Mul3(ba.ii, ang_a);
  r.ib = Mul3(bb.ii, ang_b);
  const float k = (ba.im + bb.im) * zVecDot(lin, lin) + zVecDot(ang_a, r.ia) + zVecDot(ang_b, r.ib);
  r.mass = k > 1e-12f && std::isfinite(k) ? 1.0f / k : 0.0f;
  return static_cast<int32_t>(rows_.size()) - 1;
}

inline float TauSolver::Velocity(const Row& r) const {
  const Body& a = bodies_[r.a];
  const Body& b = bodies_[r.b];
  return Sum3(Load(r.lin) * (Load(b.v) - Load(a.v)) + Load(r.ang_a) * Load(a.w) + Load(r.ang_b) * Load(b.w));
}

inline void TauSolver::Apply(Row& r, float impulse) {
  Body& a = bodies_[r.a];
  Body& b = bodies_[r.b];
  const F4 lin = Load(r.lin);
  Store(a.v, Load(a.v) - lin * (r.im_a * impulse));
  Store(a.w, Load(a.w) + Load(r.ia) * impulse);
  Store(b.v, Load(b.v) + lin * (r.im_b * impulse));
  Store(b.w, Load(b.w) + Load(r.ib) * impulse);
}

// Position error of the row now: its error at the start of the step plus
// what the bodies moved since (linearised about the step's start).
inline float TauSolver::Error(const Row& r) const {
  const Body& a = bodies_[r.a];
  const Body& b = bodies_[r.b];
  return r.error +
         Sum3(Load(r.lin) * (Load(b.dp) - Load(a.dp)) + Load(r.ang_a) * Load(a.dq) + Load(r.ang_b) * Load(b.dq));
}

void TauSolver::SolveJoint(Row& r, bool use_bias) {
  float bias = 0.0f, mass_scale = 1.0f, impulse_scale = 0.0f;
  if (r.kind == kRowJoint || r.kind == kRowLimit) {
    const float e = Error(r);
    if (r.kind == kRowLimit && e > 0.0f) {
      bias = e * inv_h_;  // inside the limit: may move up to it
    } else if (use_bias) {
      bias = joint_soft_.bias_rate * e;
      if (r.max_correction >= 0.0f) bias = std::clamp(bias, -r.max_correction, r.max_correction);
      mass_scale = joint_soft_.mass_scale;
      impulse_scale = joint_soft_.impulse_scale;
    }
  }
  float lambda = (-r.mass * mass_scale * (Velocity(r) + bias) - impulse_scale * r.impulse) * r.scale;
  const float old = r.impulse;
  r.impulse = r.kind == kRowLimit ? std::fmax(old + lambda, 0.0f) : old + lambda;
  Apply(r, r.impulse - old);
}

bool TauSolver::Takes(const TauItem* ta, const TauItem* tb) const {
  const bool ma = Movable(ta) && bodies_[ta->solver_index].im > 0.0f;
  const bool mb = Movable(tb) && bodies_[tb->solver_index].im > 0.0f;
  if (!ma && !mb) return false;
  return !((ta && ta->mode != kTauModeNone && (ta->flags & kTauFlagGhost)) ||
           (tb && tb->mode != kTauModeNone && (tb->flags & kTauFlagGhost)));
}

void TauSolver::AddPair(const PairInput& in, float h, const TauSolverSettings& settings) {
  const int32_t ia = IndexOf(in.a), ib = IndexOf(in.b);
  if (ia == ib) return;  // two parts of one body do not push each other
  if (ia > 0 && ib > 0) links_.emplace_back(ia, ib);
  auto cached = std::lower_bound(cache_.begin(), cache_.end(), in.key,
                                 [](const Cached& c, uint64_t k) { return c.key < k; });
  const zVector ca = ia > 0 ? in.a->state.center_of_mass : zVector();
  const zVector cb = ib > 0 ? in.b->state.center_of_mass : zVector();
  PairRef pref;
  pref.key = in.key;
  pref.a = in.a, pref.b = in.b;
  pref.static_friction = in.static_friction;
  pref.dynamic_friction = in.dynamic_friction;
  pref.restitution = in.restitution;
  pref.age = in.age;
  pref.first = static_cast<int32_t>(contacts_.size());
  zVector centre, normal_sum;
  for (int32_t k = 0; k < in.count; ++k) {
    const PointInput& c = in.points[k];
    const zVector n = c.normal;
    const zVector ra = zVecSub(c.point, ca), rb = zVecSub(c.point, cb);
    centre = zVecAdd(centre, c.point);
    normal_sum = zVecAdd(normal_sum, n);
    const int32_t rn = MakeRow(ia, ib, n, zVecScale(zVecCross(ra, n), -1.0f), zVecCross(rb, n));
    Row& normal = rows_[rn];
    normal.kind = kRowContact;
    normal.error = -c.depth;
    // Restitution acts once, after the substeps, on approach speeds above the threshold.
    const float vn = Velocity(normal);
    normal.bounce = vn < -settings.restitution_threshold && in.restitution > 0.0f ? -in.restitution * vn : 0.0f;
    ContactRef ref;
    ref.normal = rn;
    ref.point = c.point;
    ref.la = c.la, ref.lb = c.lb, ref.ln = c.ln, ref.depth0 = c.depth0;
    // Warm start from the nearest cached contact of the pair; each cached
    // contact feeds one new contact at most.
    Cached* best = nullptr;
    float best_d = kMatchDistance2;
    for (auto it = cached; it != cache_.end() && it->key == in.key; ++it) {
      const float d = zVecLengthSquared(zVecSub(it->la, ref.la));
      if (!it->used && d < best_d) best_d = d, best = &*it;
    }
    if (best) {
      best->used = true;
      normal.impulse = best->jn;
    }
    contacts_.push_back(ref);
  }
  pref.count = static_cast<int32_t>(contacts_.size()) - pref.first;
  // Friction acts at the middle of the contacts: two sliding directions and
  // the twist about the normal, bounded by friction x the pair's whole
  // normal impulse (the twist by that times the contacts' spread).
  centre = zVecScale(centre, 1.0f / static_cast<float>(in.count));
  const zVector n = zVecNormalize(normal_sum, in.points[0].normal);
  float spread = 0.0f;
  for (int32_t k = 0; k < in.count; ++k) spread += zVecLength(zVecSub(in.points[k].point, centre));
  pref.spread = spread / static_cast<float>(in.count);
  const zVector ra = zVecSub(centre, ca), rb = zVecSub(centre, cb);
  zVector t1, t2;
  Tangents(n, t1, t2);
  pref.friction_row = MakeRow(ia, ib, t1, zVecScale(zVecCross(ra, t1), -1.0f), zVecCross(rb, t1));
  MakeRow(ia, ib, t2, zVecScale(zVecCross(ra, t2), -1.0f), zVecCross(rb, t2));
  MakeRow(ia, ib, zVector(), zVecScale(n, -1.0f), n);
  for (int k = 0; k < 3; ++k) rows_[pref.friction_row + k].kind = kRowFriction;
  // Sticking pairs hold by static friction, sliding ones by dynamic friction.
  const float v1 = Velocity(rows_[pref.friction_row]), v2 = Velocity(rows_[pref.friction_row + 1]);
  pref.friction = v1 * v1 + v2 * v2 < settings.sticking_speed * settings.sticking_speed ? in.static_friction
                                                                                        : in.dynamic_friction;
  auto held = std::lower_bound(pair_cache_.begin(), pair_cache_.end(), in.key,
                               [](const CachedPair& c, uint64_t k) { return c.key < k; });
  if (held != pair_cache_.end() && held->key == in.key)
    for (int k = 0; k < 3; ++k) rows_[pref.friction_row + k].impulse = held->j[k];
  for (; held != pair_cache_.end() && held->key == in.key; ++held) held->seen = true;
  pairs_.push_back(pref);
}

void TauSolver::Prepare(const std::vector<TauItem*>& bodies, const GCollide* collide,
                        const std::vector<std::unique_ptr<TauConstraint>>& constraints, float h,
                        const TauSolverSettings& settings, std::vector<TauItem*>& woken) {
  slop_ = settings.slop;
  bodies_.clear();
  rows_.clear();
  joint_rows_.clear();
  contacts_.clear();
  pairs_.clear();
  links_.clear();
  next_cache_.clear();
  bodies_.emplace_back();
  for (TauItem* item : bodies) {
    Body b;
    b.item = item;
    const zVector& v = item->state.linear_velocity;
    const zVector& w = item->state.angular_velocity;
    b.v = zVec(v.x, v.y, v.z);
    b.w = zVec(w.x, w.y, w.z);
    if (item->HasFiniteMass()) {
      b.im = item->inverse_mass;
      if (!item->IsMobile()) b.ii = item->state.world_inverse_inertia;
      b.acc = zVecScale(item->state.force, b.im);
      b.alpha = Mul3(item->state.world_inverse_inertia, item->state.torque);
    } else {
      b.v = b.w = zVector();
    }
    item->solver_index = static_cast<int32_t>(bodies_.size());
    bodies_.push_back(b);
  }

  if (collide) {
    for (const GColPair& pair : collide->Pairs()) {
      TauItem* ta = pair.a->body;
      TauItem* tb = pair.b->body;
      if (!Takes(ta, tb)) continue;
      // A sleeping body stays put unless a moving body reaches it.
      for (TauItem* side : {ta, tb}) {
        TauItem* other = side == ta ? tb : ta;
        if (side && side->list == TauList::kSleeping && Movable(other) && other->still_steps == 0 &&
            std::find(woken.begin(), woken.end(), side) == woken.end())
          woken.push_back(side);
      }
      PairInput in;
      in.key = PairKey(pair.a, pair.b);
      in.a = ta, in.b = tb;
      const GColContact& first = pair.contacts[0];
      const bool shaped = first.shape_a && first.shape_b;
      in.static_friction = shaped ? Mix(first.shape_a->static_friction, first.shape_b->static_friction) : 0.5f;
      in.dynamic_friction = shaped ? Mix(first.shape_a->dynamic_friction, first.shape_b->dynamic_friction) : 0.5f;
      in.restitution = shaped ? std::max(first.shape_a->restitution, first.shape_b->restitution) : 0.0f;
      for (int32_t k = 0; k < pair.count && k < kMaxContactsPerPair; ++k) {
        const GColContact& c = pair.contacts[k];
        PointInput& pt = in.points[in.count++];
        pt.point = c.point, pt.normal = c.normal, pt.depth = c.depth;
        pt.la = LocalPoint(ta, c.point);
        pt.lb = LocalPoint(tb, c.point);
        pt.ln = LocalDirection(ta, c.normal);
        pt.depth0 = c.depth;
      }
      AddPair(in, h, settings);
    }
  }
  // Resting pairs the detection lost for a step (a box lifted by a hair
  // loses all its contacts) keep their contacts while the cached points
  // stay within the margin of each other.
  for (const CachedPair& held : pair_cache_) {
    if (held.age >= kMaxHeldSteps || held.seen) continue;
    if (!Takes(held.a, held.b)) continue;
    if ((held.a && held.a->list == TauList::kSleeping) || (held.b && held.b->list == TauList::kSleeping)) continue;
    PairInput in;
    in.key = held.key;
    in.a = held.a, in.b = held.b;
    in.static_friction = held.static_friction;
    in.dynamic_friction = held.dynamic_friction;
    in.restitution = held.restitution;
    in.age = held.age + 1;
    auto it = std::lower_bound(cache_.begin(), cache_.end(), held.key,
                               [](const Cached& c, uint64_t k) { return c.key < k; });
    for (; it != cache_.end() && it->key == held.key && in.count < kMaxContactsPerPair; ++it) {
      const zVector pa = WorldPoint(held.a, it->la), pb = WorldPoint(held.b, it->lb);
      const zVector n = WorldDirection(held.a, it->ln);
      const zVector d = zVecSub(pb, pa);
      const float sep = zVecDot(d, n) - it->depth0;
      const zVector slide = zVecSub(d, zVecScale(n, zVecDot(d, n)));
      if (sep > kHeldMargin || zVecLengthSquared(slide) > kHeldMargin * kHeldMargin) continue;
      PointInput& pt = in.points[in.count++];
      pt.point = zVecScale(zVecAdd(pa, pb), 0.5f);
      pt.normal = n;
      pt.depth = -sep;
      pt.la = it->la, pt.lb = it->lb, pt.ln = it->ln, pt.depth0 = it->depth0;
    }
    if (in.count > 0) AddPair(in, h, settings);
  }
  // Constraint rows live in rows_ while built, then move to joint_rows_.
  const size_t contact_rows = rows_.size();
  for (const auto& c : constraints)
    if (c->enabled && (Movable(c->anchor) || Movable(c->target))) AddConstraint(*c);
  joint_rows_.assign(rows_.begin() + static_cast<std::ptrdiff_t>(contact_rows), rows_.end());
  rows_.resize(contact_rows);
}

void TauSolver::AddPointRows(TauConstraint& c, int32_t a, int32_t b, const zVector& ra, const zVector& rb,
                             const zVector& error) {
  static const zVector kAxes[3] = {zVec(1, 0, 0), zVec(0, 1, 0), zVec(0, 0, 1)};
  for (const zVector& axis : kAxes) {
    const int32_t i = MakeRow(a, b, axis, zVecScale(zVecCross(ra, axis), -1.0f), zVecCross(rb, axis));
    Row& r = rows_[i];
    r.kind = kRowJoint;
    r.scale = std::clamp(c.strength, 0.0f, 1.0f);
    r.max_correction = c.max_error_correction;
    r.error = zVecDot(error, axis);
    // With the correction vector in use, the error is corrected along it only.
    if (c.use_correction_vector) r.error = zVecDot(error, c.CorrectionVector()) * zVecDot(c.CorrectionVector(), axis);
  }
}

void TauSolver::AddConstraint(TauConstraint& c) {
  c.UpdateHookWorld();
  const int32_t a = IndexOf(c.anchor), b = IndexOf(c.target);
  if (a == b) return;
  const zVector ra = a > 0 ? zVecSub(c.anchor_hook_world, c.anchor->state.center_of_mass) : zVector();
  const zVector rb = b > 0 ? zVecSub(c.target_hook_world, c.target->state.center_of_mass) : zVector();
  const size_t first = rows_.size();
  const zVector error = zVecSub(c.target_hook_world, c.anchor_hook_world);
  switch (c.Kind()) {
    case TauConstraintKind::kPosition:
      AddPointRows(c, a, b, ra, rb, error);
      break;
    case TauConstraintKind::kHinge: {
      AddPointRows(c, a, b, ra, rb, error);
      // The target's copy of the axis must stay along the anchor's axis.
      const zVector axis_a = c.HingeAxisWorld();
      zVector axis_b = axis_a;
      if (c.target) {
        if (!c.target_axis_set) {
          c.target_axis_local = zTxTransform(zTxTranspose(c.target->state.rotation), axis_a);
          c.target_axis_set = true;
        }
        axis_b = zVecNormalize(zTxTransform(c.target->state.rotation, c.target_axis_local), axis_a);
      }
      zVector p, q;
      Tangents(axis_a, p, q);
      // axis_b = axis_a turned by err: turning the target by -err realigns them.
      const zVector err = zVecCross(axis_a, axis_b);
      for (const zVector& d : {p, q}) {
        const int32_t i = MakeRow(a, b, zVector(), zVecScale(d, -1.0f), d);
        Row& r = rows_[i];
        r.kind = kRowJoint;
        r.scale = std::clamp(c.strength, 0.0f, 1.0f);
        r.max_correction = c.max_error_correction;
        r.error = zVecDot(err, d);
      }
      break;
    }
    case TauConstraintKind::kDistance: {
      const float d = zVecLength(error);
      const zVector n = zVecNormalize(error, zVec(0, 1, 0));
      const bool has_max = c.max_distance >= c.min_distance;
      // One-sided rows: error >= 0 inside the limit.
      if (c.min_distance > 0.0f) {
        const int32_t i = MakeRow(a, b, n, zVecScale(zVecCross(ra, n), -1.0f), zVecCross(rb, n));
        rows_[i].kind = kRowLimit;
        rows_[i].error = d - c.min_distance;
      }
      if (has_max) {
        const zVector m = zVecScale(n, -1.0f);
        const int32_t i = MakeRow(a, b, m, zVecScale(zVecCross(ra, m), -1.0f), zVecCross(rb, m));
        rows_[i].kind = kRowLimit;
        rows_[i].error = c.max_distance - d;
      }
      for (size_t k = first; k < rows_.size(); ++k) {
        rows_[k].scale = std::clamp(c.strength, 0.0f, 1.0f);
        rows_[k].max_correction = c.max_error_correction;
      }
      break;
    }
    case TauConstraintKind::kVelocity: {
      static const zVector kAxes[3] = {zVec(1, 0, 0), zVec(0, 1, 0), zVec(0, 0, 1)};
      for (int k = 0; k < 6; ++k) {
        if (!(c.mask & (1 << k))) continue;
        const zVector axis = kAxes[k % 3];
        const int32_t i = k < 3 ? MakeRow(a, b, axis, zVector(), zVector())
                                : MakeRow(a, b, zVector(), zVecScale(axis, -1.0f), axis);
        rows_[i].kind = kRowVelocity;
        rows_[i].scale = std::clamp(c.strength, 0.0f, 1.0f);
      }
      break;
    }
  }
  if (rows_.size() > first && a > 0 && b > 0) links_.emplace_back(a, b);
}

TauSolver::Softness TauSolver::MakeSoft(float hertz, float damping_ratio, float h) {
  Softness soft;
  if (hertz <= 0.0f || h <= 0.0f) return soft;
  const float omega = 2.0f * 3.14159265f * hertz;
  const float a1 = 2.0f * damping_ratio + h * omega;
  const float a2 = h * omega * a1;
  const float a3 = 1.0f / (1.0f + a2);
  soft.bias_rate = omega / a1;
  soft.mass_scale = a2 * a3;
  soft.impulse_scale = a3;
  return soft;
}

void TauSolver::Step(float h, int32_t contact_iterations, int32_t constraint_iterations) {
  // Four substeps share the iteration counts: each solves with soft
  // position correction, moves the bodies, then relaxes without it, so the
  // correction leaves no speed behind.
  contact_iterations = std::clamp(contact_iterations, 1, 1024);
  constraint_iterations = std::clamp(constraint_iterations, 1, 1024);
  const int32_t substeps = kSubsteps;
  const int32_t contact_passes = std::max(1, contact_iterations / (2 * substeps));
  const int32_t joint_passes = std::max(1, constraint_iterations / (2 * substeps));
  const int32_t per_substep = std::max(contact_passes, joint_passes);
  const float hs = h / static_cast<float>(substeps);
  inv_h_ = hs > 0.0f ? 1.0f / hs : 0.0f;
  contact_soft_ = MakeSoft(std::fmin(kContactHertz, 0.25f * inv_h_), kContactDamping, hs);
  joint_soft_ = MakeSoft(std::fmin(kJointHertz, 0.5f * inv_h_), kJointDamping, hs);
  for (int32_t sub = 0; sub < substeps; ++sub) {
    for (size_t i = 1; i < bodies_.size(); ++i) {
      Body& b = bodies_[i];
      Store(b.v, Load(b.v) + Load(b.acc) * hs);
      Store(b.w, Load(b.w) + Load(b.alpha) * hs);
    }
    // Warm start with the impulses of the last substep (or step).
    for (Row& r : joint_rows_)
      if (r.impulse != 0.0f) Apply(r, r.impulse);
    for (Row& r : rows_)
      if (r.impulse != 0.0f) Apply(r, r.impulse);
    for (int32_t pass = 0; pass < 2 * per_substep; ++pass) {
      const bool use_bias = pass < per_substep;
      const int32_t k = use_bias ? pass : pass - per_substep;
      if (k < joint_passes)
        for (Row& r : joint_rows_) SolveJoint(r, use_bias);
      if (k < contact_passes) {
        if (use_bias)
          SolveContacts<true>();
        else
          SolveContacts<false>();
      }
      if (pass + 1 == per_substep) {
        // Move the bodies between the solving and the relaxing passes.
        for (size_t i = 1; i < bodies_.size(); ++i) {
          Body& b = bodies_[i];
          Store(b.dp, Load(b.dp) + Load(b.v) * hs);
          Store(b.dq, Load(b.dq) + Load(b.w) * hs);
        }
      }
    }
  }
  // Restitution, once, towards the bounce speed of each contact that had one.
  for (const PairRef& p : pairs_)
    for (int32_t k = 0; k < p.count; ++k) {
      Row& r = rows_[contacts_[p.first + k].normal];
      if (r.bounce <= 0.0f || r.impulse <= 0.0f) continue;
      const float lambda = -r.mass * (Velocity(r) - r.bounce);
      const float old = r.impulse;
      r.impulse = std::fmax(old + lambda, 0.0f);
      Apply(r, r.impulse - old);
    }
}

// One pass over the contact pairs. Each pair's rows all join the same two
// bodies (ia != ib), so their velocities stay in registers meanwhile.
template <bool kUseBias>
void TauSolver::SolveContacts() {
  for (const PairRef& p : pairs_) {
    Row* f = &rows_[p.friction_row];
    Body& body_a = bodies_[f[0].a];
    Body& body_b = bodies_[f[0].b];
    PairVelocity s{Load(body_a.v), Load(body_a.w), Load(body_b.v), Load(body_b.w)};
    const F4 dp = Load(body_b.dp) - Load(body_a.dp), dqa = Load(body_a.dq), dqb = Load(body_b.dq);
    float total = 0.0f;
    for (int32_t k = 0; k < p.count; ++k) {
      Row& r = rows_[contacts_[p.first + k].normal];
      // Separation now, negative when overlapping.
      const float sep = r.error + Sum3(Load(r.lin) * dp + Load(r.ang_a) * dqa + Load(r.ang_b) * dqb);
      float bias = 0.0f, mass_scale = 1.0f, impulse_scale = 0.0f;
      if (sep > 0.0f) {
        bias = sep * inv_h_;  // still apart: may close the gap within the substep
      } else if (kUseBias) {
        const float deep = sep + slop_ < 0.0f ? sep + slop_ : 0.0f;
        bias = contact_soft_.bias_rate * deep;
        if (bias < -kMaxPushSpeed) bias = -kMaxPushSpeed;
        mass_scale = contact_soft_.mass_scale;
        impulse_scale = contact_soft_.impulse_scale;
      }
      const float lambda = -r.mass * mass_scale * (Speed(r, s) + bias) - impulse_scale * r.impulse;
      const float old = r.impulse;
      r.impulse = old + lambda > 0.0f ? old + lambda : 0.0f;
      Push(r, s, r.impulse - old);
      total += r.impulse;
    }
    const float limit = p.friction * total;
    f[0].lo = f[1].lo = -limit;
    f[0].hi = f[1].hi = limit;
    f[2].lo = -limit * p.spread;
    f[2].hi = limit * p.spread;
    for (int32_t k = 0; k < (p.spread > 0.0f ? 3 : 2); ++k) {  // a single point holds no twist
      Row& r = f[k];
      const float old = r.impulse;
      r.impulse = std::clamp(old - r.mass * Speed(r, s), r.lo, r.hi);
      Push(r, s, r.impulse - old);
    }
    Store(body_a.v, s.va);
    Store(body_a.w, s.wa);
    Store(body_b.v, s.vb);
    Store(body_b.w, s.wb);
  }
}

void TauSolver::Finish() {
  for (size_t i = 1; i < bodies_.size(); ++i) {
    TauItem* item = bodies_[i].item;
    item->state.force = item->state.torque = zVector();
    if (!item->HasFiniteMass()) continue;
    item->state.linear_velocity = bodies_[i].v;
    if (!item->IsMobile()) item->state.angular_velocity = bodies_[i].w;
  }
  // Caches sorted by pair key; equal keys (none expected) keep the pairs'
  // fixed order, so the order depends on the input only.
  order_.clear();
  for (int32_t i = 0; i < static_cast<int32_t>(pairs_.size()); ++i) order_.push_back(i);
  std::sort(order_.begin(), order_.end(), [this](int32_t x, int32_t y) {
    return pairs_[x].key < pairs_[y].key || (pairs_[x].key == pairs_[y].key && x < y);
  });
  next_pair_cache_.clear();
  for (int32_t i : order_) {
    const PairRef& p = pairs_[i];
    for (int32_t k = 0; k < p.count; ++k) {
      const ContactRef& c = contacts_[p.first + k];
      next_cache_.push_back(Cached{p.key, c.la, c.lb, c.ln, c.depth0, rows_[c.normal].impulse, false});
    }
    const Row* f = &rows_[p.friction_row];
    next_pair_cache_.push_back(CachedPair{p.key, {f[0].impulse, f[1].impulse, f[2].impulse}, p.a, p.b,
                                          p.static_friction, p.dynamic_friction, p.restitution, p.age, false});
  }
  cache_.swap(next_cache_);
  pair_cache_.swap(next_pair_cache_);
}

void TauSolver::ForgetBody(const TauItem* body) {
  auto named = [body](const CachedPair& c) { return c.a == body || c.b == body; };
  for (const CachedPair& c : pair_cache_)
    if (named(c)) {
      const uint64_t key = c.key;
      cache_.erase(std::remove_if(cache_.begin(), cache_.end(), [key](const Cached& k) { return k.key == key; }),
                   cache_.end());
    }
  pair_cache_.erase(std::remove_if(pair_cache_.begin(), pair_cache_.end(), named), pair_cache_.end());
}

void TauSolver::Contact(int32_t index, zVector& point, zVector& normal) const {
  if (index < 0 || index >= ContactCount()) return;
  point = contacts_[index].point;
  normal = rows_[contacts_[index].normal].lin;
}
