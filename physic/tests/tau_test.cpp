// Dynamics world: fixed steps and the step budget, integration, inertia,
// and the solver's behaviour (resting, stacking, friction, energy, hinges,
// determinism).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "framework/metafile/zmetatag.h"
#include "physic/tests/tau_test_util.h"

namespace {

constexpr float kPi = 3.14159265f;

struct CountingHost : TauHost {
  int32_t placed = 0, simulated = 0, dropped = 0;
  void TauPlaceItem(TauItem&) override { ++placed; }
  void TauStepped(bool s) override { ++(s ? simulated : dropped); }
};

// Each read of the clock moves it on by step ticks.
struct FakeClock {
  int64_t now = 0, step = 0;
  static int64_t Read(void* c) {
    auto* self = static_cast<FakeClock*>(c);
    self->now += self->step;
    return self->now;
  }
};

// Kinetic (linear and turning) plus potential energy, summed in double.
double Energy(const TauTestWorld& w) {
  double e = 0.0;
  for (const auto& b : w.bodies) {
    const TauItem& t = b->body;
    if (!t.HasFiniteMass()) continue;
    e += 0.5 * t.mass * zVecLengthSquared(t.state.linear_velocity);
    e -= double(t.mass) * zVecDot(w.world.gravity, t.state.center_of_mass);
    zMatrix3 tensor;
    if (zTxInverse(t.state.world_inverse_inertia, tensor))
      e += 0.5 * zVecDot(t.state.angular_velocity, zTxTransform(tensor, t.state.angular_velocity));
  }
  return e;
}

TEST(Tau, FixedStepsFollowTheFrameClock) {
  struct Case {
    float frequency, dt;
    int32_t steps;
    float answer;
  };
  // After a reset: an advance by 0 runs one step (answer 1); then 1/120 s runs none (0.5).
  // At 64 Hz, 0.1 s runs 7 steps and answers 0.6.
  for (const Case& c : {Case{60, 0.0f, 1, 1.0f}, Case{64, 0.1f, 7, 0.6f}}) {
    TauTestWorld w;
    CountingHost host;
    w.world.SetHost(&host);
    w.world.frequency = c.frequency;
    w.world.gravity = zVector();
    w.Sphere(0.5f, 1.0f, zVec(0, 0, 0));
    w.world.Reset();
    EXPECT_NEAR(w.world.Advance(c.dt), c.answer, 1e-4f) << c.frequency;
    EXPECT_EQ(host.simulated, c.steps);
    EXPECT_EQ(host.placed, c.steps);
    EXPECT_EQ(host.dropped, 0);
    if (c.frequency == 60) {
      EXPECT_NEAR(w.world.Advance(1.0f / 120.0f), 0.5f, 1e-4f);
      EXPECT_EQ(host.simulated, 1);
      EXPECT_FALSE(w.world.Stepped());
    }
  }
}

TEST(Tau, SlowStepsBeyondTheBudgetAreDropped) {
  TauTestWorld w;
  CountingHost host;
  FakeClock clock{0, 200};  // every step takes longer than 1/60 s
  w.world.SetHost(&host);
  w.world.SetClock(&FakeClock::Read, &clock);
  w.world.frequency = 64;
  w.Sphere(0.5f, 1.0f, zVec(0, 0, 0));
  w.world.Reset();
  EXPECT_NEAR(w.world.Advance(0.1f), 0.6f, 1e-4f);
  EXPECT_EQ(host.simulated, 1);
  EXPECT_EQ(host.dropped, 6);
}

TEST(Tau, HostileFrequenciesAndFrameTimesAreBounded) {
  // A file or script asking for 1e9 Hz, or an advance of an hour, owes at
  // most 1000 Hz x 1 s of steps; without a finite frequency the world runs at 60 Hz.
  struct Case {
    float frequency, dt;
    int32_t most;
  };
  for (const Case& c : {Case{1e9f, 0.2f, 200}, Case{NAN, 1.0f, 61}, Case{-5.0f, 3600.0f, 2}}) {
    TauTestWorld w;
    CountingHost host;
    w.world.SetHost(&host);
    w.world.frequency = c.frequency;
    w.Sphere(0.5f, 1.0f, zVec(0, 0, 0));
    w.world.Advance(c.dt);
    EXPECT_LE(host.simulated + host.dropped, c.most) << c.frequency;
    EXPECT_GT(host.simulated, 0);
  }
}

TEST(Tau, WorldWithoutActiveBodiesTellsNoOne) {
  TauTestWorld w;
  CountingHost host;
  w.world.SetHost(&host);
  w.Box(zVec(10, 1, 10), 0.0f, zVec(0, 0, 0));
  w.world.Advance(0.5f);
  EXPECT_EQ(host.simulated + host.dropped + host.placed, 0);
}

TEST(Tau, GravityScaleDampingAndNoGravity) {
  TauTestWorld w;
  w.world.frequency = 60;
  TauTestBody* a = w.Sphere(0.5f, 2.0f, zVec(0, 100, 0));
  TauTestBody* b = w.Sphere(0.5f, 1.0f, zVec(10, 100, 0));
  TauTestBody* c = w.Sphere(0.5f, 1.0f, zVec(20, 100, 0));
  a->body.gravity_scale = 0.5f;
  a->body.linear_damping = 1.0f;
  b->body.flags |= kTauFlagNoGravity;
  c->body.flags |= kTauFlagNoGravity;
  c->body.state.linear_velocity = zVec(1, 0, 0);
  w.Step(60);
  const float steps = static_cast<float>(w.world.StepCount());  // the first advance runs two
  EXPECT_NEAR(a->body.state.linear_velocity.y, -4.9f * steps / 60.0f, 1e-3f);
  EXPECT_FLOAT_EQ(b->body.state.center_of_mass.y, 100.0f);
  // 0.999 per step at 60 Hz keeps about 94 % after a second.
  EXPECT_NEAR(c->body.state.linear_velocity.x, std::pow(0.999f, steps), 1e-4f);
}

TEST(Tau, ImpulsesForcesAndTorqueAboutTheCentreOfMass) {
  TauTestWorld w;
  w.world.gravity = zVector();
  TauTestBody* a = w.Box(zVec(1, 1, 1), 3.0f, zVec(5, 0, 0));
  TauItem& t = a->body;
  t.ApplyLinearImpulse(zVec(1, 0, 0));
  EXPECT_FLOAT_EQ(t.state.linear_velocity.x, 1.0f);  // a velocity change whatever the mass
  t.state.linear_velocity = zVector();
  t.ApplyImpulse(t.state.center_of_mass, zVec(0, 2, 0));
  EXPECT_NEAR(t.state.linear_velocity.y, 2.0f, 1e-5f);
  EXPECT_NEAR(zVecLength(t.state.angular_velocity), 0.0f, 1e-6f);
  // A force through the centre of mass far from the origin turns nothing.
  t.ApplyForce(zVec(5, 0, 0), zVec(0, 10, 0));
  EXPECT_NEAR(zVecLength(t.state.torque), 0.0f, 1e-6f);
  t.ApplyForce(zVec(5, 0, 1), zVec(0, 10, 0));
  EXPECT_NEAR(t.state.torque.x, -10.0f, 1e-5f);

  TauTestBody* fixed = w.Sphere(0.5f, 1.0f, zVec(0, 5, 0));
  fixed->body.mass = 0.0f;
  fixed->body.UpdateInverseMass();
  fixed->body.ApplyLinearImpulse(zVec(1, 0, 0));
  EXPECT_FLOAT_EQ(fixed->body.state.linear_velocity.x, 0.0f);
}

TEST(Tau, DegenerateInertiaGivesAUsableInverse) {
  // No mass at all, a rod of two point masses along x, and a non-finite tensor.
  zMatrix3 zero{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
  zMatrix3 rod{{0, 0, 0, 0, 2, 0, 0, 0, 2}};
  zMatrix3 bad{{NAN, 0, 0, 0, 1, 0, 0, 0, 1}};
  for (const zMatrix3& m : {zero, bad})
    for (float f : TauInvertInertia(m).s) EXPECT_EQ(f, 0.0f);
  const zMatrix3 inv = TauInvertInertia(rod);
  for (float f : inv.s) EXPECT_TRUE(std::isfinite(f));
  EXPECT_NEAR(inv.s[0], 0.0f, 1e-6f);
  EXPECT_NEAR(inv.s[4], 0.5f, 1e-6f);
  EXPECT_NEAR(inv.s[8], 0.5f, 1e-6f);

  TauTestBody b;
  for (float x : {-1.0f, 1.0f}) {
    GColShape* s = b.part.AddShape();
    s->type = kShapeSphere;
    s->SetRadius(0.0f);
    s->mass = 1.0f;
    s->position = zVec(x, 0, 0);
  }
  b.body.ComputeInertiaTensorAndCoM();
  EXPECT_FLOAT_EQ(b.body.mass, 2.0f);
  EXPECT_NEAR(b.body.inverse_tensor.s[4], 0.5f, 1e-5f);
  EXPECT_NEAR(b.body.inverse_tensor.s[0], 0.0f, 1e-6f);
}

// Triangle meshes for the mesh inertia cases: positions (xyz) and indices.
struct TestMesh {
  std::vector<float> xyz;
  std::vector<int32_t> tri;
  int32_t Vertex(const zVector& p) {
    xyz.insert(xyz.end(), {p.x, p.y, p.z});
    return static_cast<int32_t>(xyz.size() / 3) - 1;
  }
};

// A box of full extents size about centre, outward-facing unless inward;
// split: every face has its own four corners (as drawn geometry has them);
// skip_top leaves the +y face out.
TestMesh BoxMesh(const zVector& centre, const zVector& size, bool split, bool inward, bool skip_top) {
  TestMesh m;
  auto corner = [&](int k) {
    return zVec(centre.x + ((k & 1) ? 0.5f : -0.5f) * size.x, centre.y + ((k & 2) ? 0.5f : -0.5f) * size.y,
                centre.z + ((k & 4) ? 0.5f : -0.5f) * size.z);
  };
  int32_t shared[8];
  if (!split)
    for (int k = 0; k < 8; ++k) shared[k] = m.Vertex(corner(k));
  // Faces as corner quads, in order around each face.
  const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  for (int f = 0; f < 6; ++f) {
    if (skip_top && f == 3) continue;
    int32_t v[4];
    for (int k = 0; k < 4; ++k) v[k] = split ? m.Vertex(corner(faces[f][k])) : shared[faces[f][k]];
    // Wind each triangle so that its normal points away from the centre (or towards it).
    for (const auto& t : {std::array<int32_t, 3>{v[0], v[1], v[2]}, std::array<int32_t, 3>{v[0], v[2], v[3]}}) {
      auto at = [&](int32_t i) { return zVec(m.xyz[i * 3], m.xyz[i * 3 + 1], m.xyz[i * 3 + 2]); };
      const zVector n = zVecCross(zVecSub(at(t[1]), at(t[0])), zVecSub(at(t[2]), at(t[0])));
      const bool out = zVecDot(n, zVecSub(at(t[0]), centre)) > 0.0f;
      if (out != inward)
        m.tri.insert(m.tri.end(), {t[0], t[1], t[2]});
      else
        m.tri.insert(m.tri.end(), {t[0], t[2], t[1]});
    }
  }
  return m;
}

TEST(Tau, MeshInertiaFromItsVolumeOrItsBounds) {
  // Unit-mass tensors: a 2 x 4 x 6 box, and the corner tetrahedron of legs
  // a = 2 (centre a/4 on each axis; 3a²/40 on the diagonal, a²/80 off it).
  const zMatrix3 box{{(16 + 36) / 12.0f, 0, 0, 0, (4 + 36) / 12.0f, 0, 0, 0, (4 + 16) / 12.0f}};
  const zMatrix3 tetra{{0.3f, 0.05f, 0.05f, 0.05f, 0.3f, 0.05f, 0.05f, 0.05f, 0.3f}};
  TestMesh tetrahedron;
  for (const zVector& p : {zVec(0, 0, 0), zVec(2, 0, 0), zVec(0, 2, 0), zVec(0, 0, 2)}) tetrahedron.Vertex(p);
  tetrahedron.tri = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  TestMesh square;  // a flat square seen from both sides: closed, but no volume
  for (const zVector& p : {zVec(0, 0, 0), zVec(2, 0, 0), zVec(2, 0, 2), zVec(0, 0, 2)}) square.Vertex(p);
  square.tri = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  const zVector c = zVec(1, 2, 3), size = zVec(2, 4, 6);
  struct Case {
    const char* name;
    TestMesh mesh;
    bool solid;
    zVector centre;  // mesh space
    zMatrix3 unit;   // unit-mass tensor about the centre
  } cases[] = {
      {"closed box", BoxMesh(c, size, false, false, false), true, c, box},
      {"closed box, split corners", BoxMesh(c, size, true, false, false), true, c, box},
      {"inward-facing box", BoxMesh(c, size, false, true, false), true, c, box},
      {"tetrahedron", tetrahedron, true, zVec(0.5f, 0.5f, 0.5f), tetra},
      // Not solids: their bounding boxes stand in.
      {"open box", BoxMesh(c, size, false, false, true), false, c, box},
      {"flat square", square, false, zVec(1, 0, 1), zMatrix3{{4 / 12.0f, 0, 0, 0, 8 / 12.0f, 0, 0, 0, 4 / 12.0f}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto tree = GColMeshTree::Build(k.mesh.xyz.data(), static_cast<int32_t>(k.mesh.xyz.size() / 3), k.mesh.tri.data(),
                                    static_cast<int32_t>(k.mesh.tri.size() / 3));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Solid(), k.solid);
    if (k.solid) {
      EXPECT_NEAR(tree->Volume(), k.centre.x == c.x ? 48.0f : 8.0f / 6.0f, 1e-3f);
    }

    TauTestBody b;
    GColShape* s = b.part.AddShape();
    s->SetMesh(tree);
    s->mass = 3.0f;
    s->position = zVec(0.5f, 0, 0);
    b.body.ComputeInertiaTensorAndCoM();
    EXPECT_FLOAT_EQ(b.body.mass, 3.0f);
    EXPECT_NEAR(b.body.pivot.x, k.centre.x + 0.5f, 1e-3f);
    EXPECT_NEAR(b.body.pivot.y, k.centre.y, 1e-3f);
    EXPECT_NEAR(b.body.pivot.z, k.centre.z, 1e-3f);
    zMatrix3 expected;
    for (int i = 0; i < 9; ++i) expected.s[i] = 3.0f * k.unit.s[i];
    const zMatrix3 want = TauInvertInertia(expected);
    for (int i = 0; i < 9; ++i) {
      ASSERT_TRUE(std::isfinite(b.body.inverse_tensor.s[i]));
      EXPECT_NEAR(b.body.inverse_tensor.s[i], want.s[i], 2e-3f * std::fabs(want.s[i]) + 1e-5f) << i;
    }
  }
}

TEST(Tau, SphereComesToRestOnTheFloorAndSleeps) {
  TauTestWorld w;
  w.Box(zVec(20, 1, 20), 0.0f, zVec(0, -0.5f, 0));
  TauTestBody* s = w.Sphere(0.5f, 1.0f, zVec(0, 3, 0));
  w.Step(180);
  EXPECT_NEAR(s->body.state.position.y, 0.5f, 1e-3f);
  EXPECT_TRUE(s->body.list == TauList::kSleeping);
  EXPECT_FALSE(s->body.awake);
  // A push wakes it; it leaves the floor and lands again.
  s->body.ApplyLinearImpulse(zVec(0, 4, 0));
  EXPECT_TRUE(s->body.list == TauList::kActive);
  w.Step(10);
  EXPECT_GT(s->body.state.position.y, 0.9f);
  w.Step(240);
  EXPECT_NEAR(s->body.state.position.y, 0.5f, 1e-3f);
}

TEST(Tau, StackOfTenBoxesStands) {
  TauTestWorld w;
  w.Box(zVec(20, 1, 20), 0.0f, zVec(0, -0.5f, 0));
  std::vector<TauTestBody*> boxes;
  for (int i = 0; i < 10; ++i) boxes.push_back(w.Box(zVec(1, 1, 1), 1.0f, zVec(0, 0.5f + i * 1.0f, 0)));
  w.world.deactivation = false;  // the stack must hold by itself, not by sleeping
  w.Step(60);                    // settles into its contacts
  std::vector<zVector> settled;
  for (TauTestBody* b : boxes) settled.push_back(b->body.state.position);
  w.Step(600);
  for (int i = 0; i < 10; ++i) {
    const zVector p = boxes[i]->body.state.position;
    EXPECT_LT(zVecLength(zVecSub(p, settled[i])), 0.01f) << "box " << i;
    EXPECT_NEAR(p.y, 0.5f + i * 1.0f, 0.02f) << "box " << i;  // sunk by less than 2 mm a contact
  }
}

TEST(Tau, SlopeHoldsOrSlidesByFrictionAngle) {
  // Friction 0.5 holds below atan(0.5) = 26.6 degrees.
  for (float degrees : {15.0f, 40.0f}) {
    TauTestWorld w;
    const zMatrix3 tilt = zTxRotationFromEuler(zVec(0, 0, degrees * kPi / 180.0f), 4);
    w.Box(zVec(40, 1, 10), 0.0f, zVec(0, 0, 0), tilt);
    // On the slope: the box's centre a hair more than 1 unit above the slope's centre.
    const zVector up = zTxTransform(tilt, zVec(0, 1, 0));
    const zVector start = zVecScale(up, 0.5f + 0.5f + 0.001f);
    TauTestBody* box = w.Box(zVec(1, 1, 1), 1.0f, start, tilt);
    w.Step(120);
    const float moved = zVecLength(zVecSub(box->body.state.position, start));
    if (degrees < 26.0f)
      EXPECT_LT(moved, 0.02f) << degrees;
    else
      EXPECT_GT(moved, 1.0f) << degrees;
  }
}

TEST(Tau, EnergyNeverGrowsWithoutRestitution) {
  TauTestWorld w;
  // A closed box (floor and four walls) with bodies sliding, spinning and
  // knocking into each other and the walls; no restitution anywhere.
  w.Box(zVec(8, 1, 8), 0.0f, zVec(0, -0.5f, 0));
  w.Box(zVec(1, 4, 8), 0.0f, zVec(-4.5f, 2, 0));
  w.Box(zVec(1, 4, 8), 0.0f, zVec(4.5f, 2, 0));
  w.Box(zVec(8, 4, 1), 0.0f, zVec(0, 2, -4.5f));
  w.Box(zVec(8, 4, 1), 0.0f, zVec(0, 2, 4.5f));
  for (int i = 0; i < 12; ++i) {
    const zVector p = zVec(-3.0f + (i % 4) * 2.0f, 0.0f, -2.5f + (i / 4) * 2.5f);
    TauTestBody* b = i % 2 ? w.Sphere(0.4f, 1.0f, zVec(p.x, 0.4f, p.z))
                           : w.Box(zVec(0.8f, 0.6f, 0.7f), 1.0f, zVec(p.x, 0.3f, p.z));
    b->body.state.linear_velocity = zVec(std::sin(i * 2.1f) * 3.0f, 0.0f, std::cos(i * 1.7f) * 3.0f);
    b->body.state.angular_velocity = zVec(0.0f, 2.0f - i * 0.3f, 0.0f);
  }
  w.Step(1);
  double before = Energy(w);
  const double start = before;
  double worst = 0.0;
  for (int i = 0; i < 600; ++i) {
    w.Step(1);
    const double e = Energy(w);
    worst = std::max(worst, e - before);
    before = e;
  }
  // A step may gain no more than pushing one body out of a sub-millimetre
  // overlap gives it in height (0.5 mm x 1 kg x 9.8); a bounce would.
  EXPECT_LT(worst, 0.5e-3 * 9.8);
  EXPECT_LT(before, start * 0.6);  // sliding and knocks took energy out
}

TEST(Tau, SameSceneGivesTheSameHash) {
  uint64_t hashes[2];
  for (uint64_t& hash : hashes) {
    auto* w = new TauTestWorld();
    w->Box(zVec(20, 1, 20), 0.0f, zVec(0, -0.5f, 0));
    for (int i = 0; i < 30; ++i) {
      const zMatrix3 r = zTxRotationFromEuler(zVec(0.2f * i, 0.5f * i, 0.0f), 4);
      w->Box(zVec(0.7f, 0.5f, 0.6f), 1.0f, zVec(std::sin(i * 1.3f), 0.5f + i * 0.6f, std::cos(i * 0.7f)), r);
    }
    w->Step(600);
    hash = w->Hash();
    delete w;
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(Tau, HingedPendulumKeepsItsLength) {
  TauTestWorld w;
  w.world.deactivation = false;
  // A rod two units long, level at first, hinged at one end to a fixed point.
  TauTestBody* rod = w.Box(zVec(2, 0.1f, 0.1f), 1.0f, zVec(1, 5, 0));
  TauConstraint* hinge = w.world.AddConstraint(TauConstraintKind::kHinge);
  hinge->axis = zVec(0, 0, 1);
  hinge->SetAnchorHook(zVec(0, 5, 0));
  hinge->SetTarget(&rod->body);
  hinge->SetTargetHook(zVec(-1, 0, 0));
  float worst = 0.0f, lowest = 5.0f;
  for (int i = 0; i < 600; ++i) {
    w.Step(1);
    const zVector tip = zVecAdd(rod->body.state.position, zTxTransform(rod->body.state.rotation, zVec(1, 0, 0)));
    worst = std::max(worst, std::fabs(zVecLength(zVecSub(tip, zVec(0, 5, 0))) - 2.0f) / 2.0f);
    lowest = std::min(lowest, tip.y);
  }
  EXPECT_LT(worst, 0.01f);
  EXPECT_NEAR(lowest, 3.0f, 0.02f);  // it swung through the bottom
  EXPECT_NEAR(rod->body.state.position.z, 0.0f, 1e-3f);  // in the hinge's plane
  EXPECT_LT(hinge->CurrentHookDistance(), 0.01f);
}

TEST(Tau, ConstraintsLoseDeletedBodies) {
  TauTestWorld w;
  TauTestBody* a = w.Sphere(0.5f, 1.0f, zVec(0, 0, 0));
  TauTestBody* b = w.Sphere(0.5f, 1.0f, zVec(3, 0, 0));
  TauConstraint* c = w.world.AddConstraint(TauConstraintKind::kPosition);
  c->SetAnchor(&a->body);
  c->SetTarget(&b->body);
  w.world.Forget(&a->body);
  ASSERT_EQ(w.world.Constraints().size(), 1u);
  EXPECT_EQ(c->anchor, nullptr);
  EXPECT_EQ(c->target, &b->body);
  w.world.Forget(&b->body);
  EXPECT_TRUE(w.world.Constraints().empty());
}

TEST(Tau, SettingsBodiesAndConstraintsSurviveZml) {
  TauTestWorld w;
  w.world.contact_iterations = 7;
  w.world.constraint_iterations = 9;
  w.world.sleep_delay = 12;
  w.world.frequency = 120;
  TauTestBody* a = w.Sphere(0.5f, 1.0f, zVec(0, 0, 0));
  TauConstraint* c = w.world.AddConstraint(TauConstraintKind::kDistance);
  c->name = zString("rope");
  c->min_distance = 1, c->max_distance = 2;
  c->SetTarget(&a->body);
  c->SetAnchorHook(zVec(1, 2, 3));
  auto uid = [](void*, const TauItem*) { return 42; };
  auto body = [](void* ctx, int32_t id) { return id == 42 ? static_cast<TauItem*>(ctx) : nullptr; };
  zMetaTag* tag = w.world.AsMetaTag(uid, nullptr);
  ASSERT_NE(tag, nullptr);
  Tau copy;
  std::vector<TauConstraint*> added;
  ASSERT_TRUE(copy.FromMetaTag(tag, body, &a->body, &added));
  delete tag;
  EXPECT_EQ(copy.contact_iterations, 7);
  EXPECT_EQ(copy.constraint_iterations, 9);
  EXPECT_EQ(copy.sleep_delay, 12);
  EXPECT_FLOAT_EQ(copy.frequency, 120.0f);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]->Kind(), TauConstraintKind::kDistance);
  EXPECT_EQ(added[0]->name, zString("rope"));
  EXPECT_FLOAT_EQ(added[0]->max_distance, 2.0f);
  EXPECT_EQ(added[0]->target, &a->body);
  EXPECT_FLOAT_EQ(added[0]->anchor_hook_world.z, 3.0f);
  EXPECT_TRUE(copy.FindConstraint(zString("rope")));

  a->body.flags = kTauFlagMobile | kTauFlagGhost;
  a->body.gravity_scale = 0.25f;
  zMetaTag* item = a->body.AsMetaTag();
  TauItem back;
  back.gravity_scale = 3.0f;
  ASSERT_TRUE(back.FromMetaTag(item));
  delete item;
  EXPECT_EQ(back.mode, kTauModeRigid);
  EXPECT_EQ(back.flags, kTauFlagMobile | kTauFlagGhost);
  EXPECT_FLOAT_EQ(back.gravity_scale, 0.25f);
  EXPECT_FLOAT_EQ(back.inverse_tensor.s[0], a->body.inverse_tensor.s[0]);

  zMetaTag wrong("Tao");
  EXPECT_FALSE(copy.FromMetaTag(&wrong, nullptr, nullptr));
}

}  // namespace
