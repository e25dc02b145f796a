#pragma once
// Tau: the dynamics world of one scene. It runs whole steps at a fixed
// frequency over the bodies of its active list and reports how far the
// simulation runs ahead of the frame so that the scene can draw an
// interpolated pose.
//
// Advance (dt, at most 1 s):
//   1. accumulator -= dt; the step clock is read once.
//   2. While accumulator <= 0: the host places every active body's item
//      (TauHost::TauPlaceItem); bodies with finite mass copy their state to
//      the previous state and take gravity x gravity scale x mass (unless
//      NoGravity); one fixed step; accumulator += h. Once more than 1/60 s
//      of step clock passed since step 1, the steps still owed are dropped:
//      each is reported to the host as TauStepped (false).
//   3. Answers frequency x accumulator, in (0, 1].
// Fixed step:
//   1. Sleeping bodies with a force above 1e-2 wake; others drop force and torque.
//   2. Without a collision system or active bodies: no pairs, nothing else.
//   3. The collision system detects contacts at the current transforms of
//      the active list (a snapshot); the solver (tausolver.h) integrates
//      forces and velocities in substeps while it applies contact and
//      constraint impulses; the bodies take their new positions and
//      orientations and the collision parts the new transforms.
//   4. TauStepped (true); then every body of the snapshot refreshes R, its
//      world inverse inertia and position, and takes its damping.
//   5. With deactivation on, groups of touching bodies that all stayed
//      still for the sleep delay go to sleep together.
// A body goes back to the active list (awake, velocities zero, its part
// active) when a script wakes it, a force or impulse reaches it, a moving
// body touches it, or the world is reset.
//
// The step clock is injected (SetClock): the world never reads the wall
// clock itself. Without a clock every owed step runs.
//
// The same bodies, constraints and calls give bit-identical states.
//
// ZML "Tau": "IterationCount" (both counts), "ContactIteration",
// "ConstraintIteration", "SleepDelay", "Frequency" and the constraints.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/math/zmathtypes.h"
#include "physic/tauconstraint.h"
#include "physic/tauitem.h"
#include "physic/tausolver.h"

class GCollide;
class zMetaTag;

// The scene side of the world.
class TauHost {
 public:
  virtual ~TauHost() = default;
  // Before each step: the body's item takes the body's position and
  // orientation (a Mobile body takes its item's rotation matrix back).
  virtual void TauPlaceItem(TauItem& body) = 0;
  // After each step (true) and each dropped step (false).
  virtual void TauStepped(bool simulated) = 0;
};

// Step clock in ticks of 1/10000 s.
using TauClock = int64_t (*)(void* context);

class Tau {
 public:
  Tau();
  ~Tau();
  Tau(const Tau&) = delete;
  Tau& operator=(const Tau&) = delete;

  void SetCollision(GCollide* collide) { collide_ = collide; }
  GCollide* Collision() const { return collide_; }
  void SetHost(TauHost* host) { host_ = host; }
  void SetClock(TauClock clock, void* context) { clock_ = clock, clock_context_ = context; }

  float frequency = 60.0f;  // Hz; stepped within [1, 1000] (60 when not finite)
  zVector gravity{0.0f, -9.8f, 0.0f, 0.0f};
  int32_t contact_iterations = 16;
  int32_t constraint_iterations = 16;
  // Steps a group must stay still before it sleeps; below 1: half a second.
  int32_t sleep_delay = 0;
  bool deactivation = true;
  TauSolverSettings solver;

  float Advance(float dt);
  float Accumulator() const { return accumulator_; }
  float LastFrameTime() const { return last_frame_time_; }
  bool Stepped() const { return stepped_; }
  int32_t PairCount() const { return pair_count_; }
  // Steps run since construction (dropped ones not counted).
  int64_t StepCount() const { return step_count_; }

  // accumulator = 0, no pairs, every sleeping body woken.
  void Reset();
  // Every body leaves (unmarked), every constraint is destroyed.
  void Clear();
  // Bounds of the collision buffers; logs the allocation.
  void AllocateBuffers(int32_t pairs, int32_t contacts);

  // Joins the active list when the body is in no list.
  void Add(TauItem* body);
  // Leaves its list (constraints keep it).
  void Remove(TauItem* body);
  // Leaves its list and every constraint; constraints left with no side
  // are destroyed.
  void Forget(TauItem* body);
  // Item activation: disabled list, or back to the active list awake.
  void Enable(TauItem* body, bool enabled);
  void Wake(TauItem* body);
  // An active body: sleeping list, not awake, its part inactive.
  void Sleep(TauItem* body);

  const std::vector<TauItem*>& ActiveBodies() const { return active_; }
  const std::vector<TauItem*>& SleepingBodies() const { return sleeping_; }
  const std::vector<TauItem*>& DisabledBodies() const { return disabled_; }

  // Constraints (owned), in creation order.
  TauConstraint* AddConstraint(TauConstraintKind kind);
  void DeleteConstraint(TauConstraint* constraint);
  TauConstraint* FindConstraint(const zString& name) const;
  const std::vector<std::unique_ptr<TauConstraint>>& Constraints() const { return constraints_; }
  // Whether the pointer is one of the world's constraints.
  bool Owns(const TauConstraint* constraint) const;

  // Reads the settings and appends the constraints (added holds the new ones).
  bool FromMetaTag(const zMetaTag* tag, TauBodyFromUid resolve, void* context,
                   std::vector<TauConstraint*>* added = nullptr);
  zMetaTag* AsMetaTag(TauUidFromBody uid, void* context) const;

  // Debug drawing: every body's shapes and a cross at its centre of mass
  // with its velocity (x 0.1 s), every contact of the last step as a cross
  // with its normal, every enabled constraint from hook to hook with a
  // cross at the anchor's hook, and a hinge's axis (one unit long) through
  // that hook.
  using LineSink = void (*)(void* context, const zVector& from, const zVector& to, int32_t kind);
  enum : int32_t { kDebugBody = 0, kDebugSleeping = 1, kDebugContact = 2, kDebugConstraint = 3 };
  void DebugDraw(LineSink sink, void* context) const;

 private:
  void FixedStep(float h);
  void MoveTo(TauItem* body, TauList list);
  void UpdateSleep(float h);
  std::vector<TauItem*>* ListOf(TauList list);

  GCollide* collide_ = nullptr;
  TauHost* host_ = nullptr;
  TauClock clock_ = nullptr;
  void* clock_context_ = nullptr;
  float accumulator_ = 0.0f;
  float last_frame_time_ = 0.0f;
  bool stepped_ = false;
  int32_t pair_count_ = 0;
  int64_t step_count_ = 0;
  std::vector<TauItem*> active_, sleeping_, disabled_;
  std::vector<TauItem*> snapshot_;
  std::vector<int32_t> island_parent_;  // sleep grouping, kept between steps
  std::vector<uint8_t> island_busy_;
  std::vector<TauItem*> woken_;         // sleeping bodies a step reached
  std::vector<std::unique_ptr<TauConstraint>> constraints_;
  TauSolver solver_;
};
