/*
 * Runs the dynamics world: Advance turns frame time into whole fixed steps through an accumulator,
 * and each FixedStep wakes pushed sleepers, lets the collision system detect pairs and the solver
 * resolve them, then writes the solver's displacement and turn back into bodies and their
 * collision parts. Every list change goes through MoveTo, so a body's list tag always matches the
 * vector that holds it. Steps work on a copy of the active list because host callbacks may move or
 * remove bodies mid-step. After a step UpdateSleep groups the bodies the solver linked and sends
 * groups that stayed still to sleep.
 */
#include "physic/tau.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "framework/metafile/zmetatag.h"
#include "physic/gcollide.h"

namespace {

// Clock time an advance may spend on steps: 1/60 s in ticks of 1/10000 s.
constexpr int64_t kStepBudgetTicks = 166;
// Compared with the squared length of a sleeping body's force, so a force longer than 0.01 wakes
// it.
constexpr float kWakeForce2 = 1e-4f;
constexpr float kMaxFrequency = 1000.0f;  // Hz
// Together with kMaxFrequency this bounds one advance to at most 1000 steps.
constexpr float kMaxAdvance = 1.0f;       // seconds

void AddTag(zMetaTag* parent, zMetaTag* child) {
  if (parent && child) parent->AddChild(child);
}

// Union-find root lookup with path halving: each visited node is relinked to its grandparent, so
// later lookups along the same chain are shorter.
int32_t Find(int32_t* parent, int32_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

}  // namespace

Tau::Tau() = default;

// Bodies still listed may already be gone (their owners free them first).
Tau::~Tau() = default;

void Tau::Clear() {
  // Bodies are only unmarked, not destroyed, and their world pointer is left as it was.
  for (auto* list : {&active_, &sleeping_, &disabled_}) {
    for (TauItem* b : *list) b->list = TauList::kNone;
    list->clear();
  }
  snapshot_.clear();
  // The vector owns the constraints, so clearing it destroys every one.
  constraints_.clear();
  solver_.Forget();
  pair_count_ = 0;
  accumulator_ = 0.0f;
}

std::vector<TauItem*>* Tau::ListOf(TauList list) {
  switch (list) {
    case TauList::kActive: return &active_;
    case TauList::kSleeping: return &sleeping_;
    case TauList::kDisabled: return &disabled_;
    case TauList::kNone: break;
  }
  return nullptr;
}

void Tau::MoveTo(TauItem* body, TauList list) {
  // Same list: no-op, which also keeps a body from being pushed twice into one vector.
  if (body->list == list) return;
  // Linear removal that keeps the order of the other bodies; kNone has no vector, so leaving or
  // joining it only changes the tag.
  if (std::vector<TauItem*>* from = ListOf(body->list)) from->erase(std::remove(from->begin(), from->end(), body), from->end());
  body->list = list;
  if (std::vector<TauItem*>* to = ListOf(list)) to->push_back(body);
}

float Tau::Advance(float dt) {
  // Frequencies and frame times come from scripts and files: bounded, so an
  // advance owes at most kMaxFrequency x kMaxAdvance steps.
  if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
  if (dt > kMaxAdvance) dt = kMaxAdvance;
  const float hz = std::isfinite(frequency) ? std::clamp(frequency, 1.0f, kMaxFrequency) : 60.0f;
  const float h = 1.0f / hz;
  last_frame_time_ = dt;
  // accumulator_ holds time simulated ahead of the frame and goes non-positive when steps are
  // owed. At 60 Hz with 0.005 and dt 0.03: -0.025, one step gives about -0.0083, a second about
  // 0.0083, and the call answers about 0.5. At 0 (after construction or Reset) even dt 0 runs one
  // step.
  accumulator_ -= dt;
  stepped_ = false;
  const int64_t start = clock_ ? clock_(clock_context_) : 0;
  while (accumulator_ <= 0.0f) {
    // A copy, because TauPlaceItem may move bodies between lists; bodies no longer active are
    // skipped.
    snapshot_ = active_;
    for (TauItem* body : snapshot_) {
      if (body->list != TauList::kActive) continue;
      if (host_) host_->TauPlaceItem(*body);
      // Every active body is placed, but only finite-mass bodies keep a previous state and receive
      // gravity as a force of gravity x scale x mass.
      if (!body->HasFiniteMass()) continue;
      body->previous = body->state;
      if (!(body->flags & kTauFlagNoGravity))
        body->state.force = zVecAdd(body->state.force, zVecScale(gravity, body->gravity_scale * body->mass));
    }
    FixedStep(h);
    stepped_ = true;
    accumulator_ += h;
    // The clock is checked only after a step, so at least one step runs even over budget; the
    // remaining owed steps are then dropped, each reported once, until the accumulator is above
    // zero again.
    if (clock_ && clock_(clock_context_) - start > kStepBudgetTicks) {
      while (accumulator_ <= 0.0f) {
        if (host_) host_->TauStepped(false);
        accumulator_ += h;
      }
      break;
    }
  }
  // After the loop accumulator_ lies in (0, h], so the answer is the fraction of a step simulated
  // ahead of the frame.
  return hz * accumulator_;
}

void Tau::FixedStep(float h) {
  // Below the wake threshold a sleeping body's force and torque are discarded every step, so small
  // pushes never add up.
  for (size_t i = 0; i < sleeping_.size();) {
    TauItem* body = sleeping_[i];
    if (zVecLengthSquared(body->state.force) > kWakeForce2) {
      // Wake clears force and torque, so they are saved and restored to reach the solver in this
      // step.
      const zVector force = body->state.force, torque = body->state.torque;
      Wake(body);
      body->state.force = force, body->state.torque = torque;
      continue;  // the list shrank
    }
    body->state.force = body->state.torque = zVector();
    ++i;
  }
  // step_count_ is not advanced on this path, so such calls are not counted as steps.
  if (!collide_ || active_.empty()) {
    pair_count_ = 0;
    return;
  }
  ++step_count_;
  // Taken again because bodies woken above have joined active_.
  snapshot_ = active_;
  pair_count_ = collide_->Detect();
  // Sleeping bodies the step reaches are collected here and woken only after the active bodies
  // have taken their results.
  std::vector<TauItem*>& woken = woken_;
  woken.clear();
  solver_.Prepare(snapshot_, collide_, constraints_, h, solver, woken);
  solver_.Step(h, contact_iterations, constraint_iterations);
  solver_.Finish();
  for (TauItem* body : snapshot_) {
    TauMotionState& s = body->state;
    const TauSolver::Body& sb = solver_.SolverBody(body->solver_index);
    s.center_of_mass = zVecAdd(s.center_of_mass, sb.dp);
    s.center_of_mass.w = 0.0f;
    // Bodies for which IsMobile holds skip the turn; by the host contract they take their item's
    // rotation back before the next step.
    if (!body->IsMobile()) {
      // q += 1/2 (0, turn) q
      const zVector& w = sb.dq;
      const zQuaternion& q = s.orientation;
      zQuaternion n;
      // First-order quaternion update with the solver's turn dq as the angular step, n = q + 0.5
      // (dq, 0) q, normalized because the sum drifts off unit length.
      n.x = q.x + 0.5f * (w.x * q.w + w.y * q.z - w.z * q.y);
      n.y = q.y + 0.5f * (w.y * q.w + w.z * q.x - w.x * q.z);
      n.z = q.z + 0.5f * (w.z * q.w + w.x * q.y - w.y * q.x);
      n.w = q.w + 0.5f * (-w.x * q.x - w.y * q.y - w.z * q.z);
      s.orientation = zTxQuaternionNormalize(n);
    }
    // Derived values and collision transforms follow the new pose before the host callback sees
    // the bodies.
    body->UpdateDerived();
    body->SyncCollision(true);
  }
  for (TauItem* body : woken) Wake(body);
  if (host_) host_->TauStepped(true);
  // Second pass after the callback, which may have moved bodies; the parts of bodies no longer
  // active are synced as inactive.
  for (TauItem* body : snapshot_) {
    if (body->list == TauList::kNone) continue;  // left the world during the callbacks
    body->UpdateDerived();
    body->SyncCollision(body->list == TauList::kActive);
    // Damping is a factor per step, so its effect depends on frequency: 0.99 at 60 Hz leaves about
    // 0.55 of the speed after one second.
    body->state.linear_velocity = zVecScale(body->state.linear_velocity, body->linear_damping);
    body->state.angular_velocity = zVecScale(body->state.angular_velocity, body->angular_damping);
  }
  if (deactivation) UpdateSleep(h);
  // Solver indices are valid only within one step.
  for (TauItem* body : snapshot_) body->solver_index = -1;
}

void Tau::UpdateSleep(float h) {
  const int32_t n = static_cast<int32_t>(snapshot_.size());
  const float hz = 1.0f / h;
  // Without a set delay, half a second of steps: 30 at 60 Hz, never fewer than 1.
  const int32_t delay = sleep_delay > 0 ? sleep_delay : std::max(1, static_cast<int32_t>(hz * 0.5f));
  std::vector<int32_t>& parent = island_parent_;
  std::vector<uint8_t>& busy = island_busy_;
  // Node i + 1 is body i of the snapshot and node 0 is no snapshot body; unions point the larger
  // root at the smaller, so any group joined to node 0 has it as root.
  parent.resize(n + 1);
  busy.assign(n + 1, 0);
  for (int32_t i = 0; i <= n; ++i) parent[i] = i;
  for (int32_t i = 0; i < n; ++i) {
    TauItem* b = snapshot_[i];
    // Squared distance moved this step is compared with linear_threshold and the angle turned with
    // angular_threshold; at 60 Hz a speed of 0.06 gives moved2 = 0.000001.
    const float moved2 = zVecLengthSquared(b->state.linear_velocity) * h * h;
    const float turned = zVecLength(b->state.angular_velocity) * h;
    if (moved2 < b->linear_threshold && turned < b->angular_threshold)
      ++b->still_steps;
    else
      b->still_steps = 0;
  }
  // Each solver link merges the groups of its two nodes.
  for (const auto& link : solver_.Links()) {
    const int32_t a = Find(parent.data(), link.first), b = Find(parent.data(), link.second);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
  for (int32_t i = 0; i < n; ++i) {
    TauItem* b = snapshot_[i];
    // One body that is no longer active, or not yet still for the delay, keeps its whole group
    // awake.
    if (b->list != TauList::kActive || b->still_steps < delay) busy[Find(parent.data(), i + 1)] = 1;
  }
  for (int32_t i = 0; i < n; ++i) {
    TauItem* b = snapshot_[i];
    // Every active body of a group with no busy member sleeps in the same step.
    if (!busy[Find(parent.data(), i + 1)] && b->list == TauList::kActive) Sleep(b);
  }
}

void Tau::Reset() {
  // With a zero accumulator the next Advance runs at least one step.
  accumulator_ = 0.0f;
  pair_count_ = 0;
  solver_.Forget();
  while (!sleeping_.empty()) Wake(sleeping_.front());
}

void Tau::AllocateBuffers(int32_t pairs, int32_t contacts) {
  if (pairs < 0) pairs = 0;
  if (contacts < 0) contacts = 0;
  if (collide_) collide_->SetCapacity(pairs, contacts);
  // The product is taken in 64 bits and capped at INT32_MAX before the cast, so large counts
  // cannot overflow.
  ZLOG_PROGRESS() << "Tau alloc = " << static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t(contacts) * 20 + int64_t(pairs) * 64))
                  << " byte(s) (" << pairs << " node(s), " << contacts << " contact(s)).\n";
}

void Tau::Add(TauItem* body) {
  // A body already in any list, the disabled one included, is left as it is.
  if (!body || body->list != TauList::kNone) return;
  body->world = this;
  MoveTo(body, TauList::kActive);
}

void Tau::Remove(TauItem* body) {
  if (!body) return;
  MoveTo(body, TauList::kNone);
  // Stillness is counted afresh if the body is added again.
  body->still_steps = 0;
  solver_.ForgetBody(body);
}

void Tau::Forget(TauItem* body) {
  if (!body) return;
  Remove(body);
  // A constraint is destroyed only when it referred to this body and now has no side; one that had
  // no side before stays. After an erase the index is not advanced.
  for (size_t i = 0; i < constraints_.size();) {
    TauConstraint* c = constraints_[i].get();
    const bool had = c->anchor == body || c->target == body;
    if (c->anchor == body) c->SetAnchor(nullptr);
    if (c->target == body) c->SetTarget(nullptr);
    if (had && !c->anchor && !c->target) {
      constraints_.erase(constraints_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

void Tau::Enable(TauItem* body, bool enabled) {
  if (!body) return;
  if (!enabled) {
    // Disabling works from the active or sleeping list; a body in no list stays out.
    if (body->list == TauList::kActive || body->list == TauList::kSleeping) MoveTo(body, TauList::kDisabled);
    return;
  }
  if (body->list != TauList::kDisabled) return;
  // Routed through the sleeping list with awake false, so Wake zeroes its velocities and returns
  // it to the active list; a body with mode kTauModeNone stays sleeping.
  MoveTo(body, TauList::kSleeping);
  body->awake = false;
  Wake(body);
}

void Tau::Wake(TauItem* body) {
  // Only sleeping bodies with a mode other than kTauModeNone are woken; active, disabled or
  // unlisted bodies are left alone.
  if (!body || body->mode == kTauModeNone || body->list != TauList::kSleeping) return;
  MoveTo(body, TauList::kActive);
  // Velocities survive only while the body is still marked awake; Sleep and Enable clear that
  // mark, so a body really put to sleep restarts at rest.
  if (!body->awake) body->state.linear_velocity = body->state.angular_velocity = zVector();
  body->state.force = body->state.torque = zVector();
  body->awake = true;
  body->still_steps = 0;
  body->SyncCollision(true);
}

void Tau::Sleep(TauItem* body) {
  if (!body || body->list != TauList::kActive) return;
  MoveTo(body, TauList::kSleeping);
  body->awake = false;
  if (body->Collision()) body->Collision()->SetActive(false);
}

TauConstraint* Tau::AddConstraint(TauConstraintKind kind) {
  // Allocation failure answers null instead of throwing; on success the world owns the constraint.
  auto* c = new (std::nothrow) TauConstraint(kind);
  if (!c) return nullptr;
  c->world = this;
  constraints_.emplace_back(c);
  return c;
}

// A pointer the world does not own is ignored; a found one is destroyed with its entry.
void Tau::DeleteConstraint(TauConstraint* constraint) {
  for (size_t i = 0; i < constraints_.size(); ++i)
    if (constraints_[i].get() == constraint) {
      constraints_.erase(constraints_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// First match in creation order.
TauConstraint* Tau::FindConstraint(const zString& name) const {
  for (const auto& c : constraints_)
    if (c->name == name) return c.get();
  return nullptr;
}

bool Tau::Owns(const TauConstraint* constraint) const {
  for (const auto& c : constraints_)
    if (c.get() == constraint) return true;
  return false;
}

bool Tau::FromMetaTag(const zMetaTag* tag, TauBodyFromUid resolve, void* context,
                      std::vector<TauConstraint*>* added) {
  if (!tag) return false;
  if (!tag->NameEquals("Tau")) {
    ZLOG_ERROR("Tau::FromMetaTag") << "could not parse physic system. Root tag id is incorrect ("
                                   << tag->NameString() << ").\n";
    return false;
  }
  static const struct {
    const char* tag;
    TauConstraintKind kind;
    const char* word;
  } kKinds[] = {{"PositionConstraint", TauConstraintKind::kPosition, "position"},
                {"DistanceConstraint", TauConstraintKind::kDistance, "distance"},
                {"HingeConstraint", TauConstraintKind::kHinge, "hinge"},
                {"VelocityConstraint", TauConstraintKind::kVelocity, "velocity"}};
  for (const zMetaTag* child : tag->Children()) {
    if (child->NameEquals("IterationCount")) {
      // Children are read in order, so a later ContactIteration or ConstraintIteration overrides
      // IterationCount and the other way round.
      if (child->Is(TagType_Integer)) contact_iterations = constraint_iterations = child->Integer();
    } else if (child->NameEquals("ContactIteration")) {
      if (child->Is(TagType_Integer)) contact_iterations = child->Integer();
    } else if (child->NameEquals("ConstraintIteration")) {
      if (child->Is(TagType_Integer)) constraint_iterations = child->Integer();
    } else if (child->NameEquals("SleepDelay")) {
      if (child->Is(TagType_Integer)) sleep_delay = child->Integer();
    } else if (child->NameEquals("Frequency")) {
      // A non-numeric or non-finite value keeps the current frequency; the range is applied only
      // when stepping.
      const float f = child->Is(TagType_Real) || child->Is(TagType_Integer) ? child->AsReal() : frequency;
      if (std::isfinite(f)) frequency = f;
    } else {
      // kKinds maps each tag to a kind and to the word for error messages; child tags matching
      // none are skipped silently.
      for (const auto& k : kKinds) {
        if (!child->NameEquals(k.tag)) continue;
        TauConstraint* c = AddConstraint(k.kind);
        if (!c) {
          ZLOG_ERROR("Tau::FromMetaTag") << "failed to allocate a new " << k.word << " constraint.\n";
          // Allocation failure skips this constraint and parsing goes on, still returning true.
          break;
        }
        c->FromMetaTag(child, resolve, context);
        if (added) added->push_back(c);
        break;
      }
    }
  }
  return true;
}

zMetaTag* Tau::AsMetaTag(TauUidFromBody uid, void* context) const {
  zMetaTag* tag = new (std::nothrow) zMetaTag("Tau");
  if (!tag) {
    ZLOG_ERROR("Tau::AsMetaTag") << "could not create physic system root tag to serialize.\n";
    return nullptr;
  }
  // The counts are written separately, never as IterationCount, and gravity and deactivation are
  // not written; AddTag drops tags that failed to allocate.
  AddTag(tag, new (std::nothrow) zMetaTag("ContactIteration", contact_iterations));
  AddTag(tag, new (std::nothrow) zMetaTag("ConstraintIteration", constraint_iterations));
  AddTag(tag, new (std::nothrow) zMetaTag("SleepDelay", sleep_delay));
  AddTag(tag, new (std::nothrow) zMetaTag("Frequency", frequency));
  for (const auto& c : constraints_) AddTag(tag, c->AsMetaTag(uid, context));
  return tag;
}

void Tau::DebugDraw(LineSink sink, void* context) const {
  if (!sink) return;
  // Draws three axis-aligned segments of length 2 x size centred on c.
  auto cross = [sink, context](const zVector& c, float size, int32_t kind) {
    for (int axis = 0; axis < 3; ++axis) {
      zVector d;
      (axis == 0 ? d.x : axis == 1 ? d.y : d.z) = size;
      sink(context, zVecSub(c, d), zVecAdd(c, d), kind);
    }
  };
  // Disabled bodies are not drawn.
  for (const auto* list : {&active_, &sleeping_}) {
    const int32_t kind = list == &active_ ? kDebugBody : kDebugSleeping;
    for (const TauItem* b : *list) {
      if (b->Collision()) GColDrawShapes(*b->Collision(), sink, context, kind);
      const zVector c = b->state.center_of_mass;
      cross(c, 0.1f, kind);
      sink(context, c, zVecAdd(c, zVecScale(b->state.linear_velocity, 0.1f)), kind);
    }
  }
  // Contacts as the solver holds them from the last step.
  for (int32_t i = 0; i < solver_.ContactCount(); ++i) {
    zVector p, n;
    solver_.Contact(i, p, n);
    cross(p, 0.05f, kDebugContact);
    sink(context, p, zVecAdd(p, zVecScale(n, 0.2f)), kDebugContact);
  }
  for (const auto& c : constraints_) {
    if (!c->enabled) continue;
    sink(context, c->anchor_hook_world, c->target_hook_world, kDebugConstraint);
    cross(c->anchor_hook_world, 0.05f, kDebugConstraint);
    if (c->Kind() == TauConstraintKind::kHinge) {
      // HingeAxisWorld is normalized, so the line is one unit long and centred on the anchor's
      // hook.
      const zVector half = zVecScale(c->HingeAxisWorld(), 0.5f);
      sink(context, zVecSub(c->anchor_hook_world, half), zVecAdd(c->anchor_hook_world, half), kDebugConstraint);
    }
  }
}
