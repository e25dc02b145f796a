/*
 * Tests of the collision system: pair detection under the sweep and the full search, mask rules,
 * activity of parts, reduction of a pair's contacts, full buffers, bit-identical results, ray
 * traces, mesh shapes and reading and writing tags. Each scene follows the same order: shapes are
 * added, parts are placed and registered, then moved, and only then is Detect called. Place gives
 * a part its starting transform and Move its new one. Detect returns the number of pairs, and
 * Pairs() holds them with their contacts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "framework/metafile/zmetatag.h"
#include "framework/metafile/zmetavalues.h"
#include "physic/gcollide.h"
#include "physic_test_util.h"

namespace {

TEST(GCollide, ExactlyTouchingBoxesArePaired) {
  // Cuboids whose faces touch: boxes meet at x = 1, the SAT sees zero overlap.
  GCollide col;
  // Cuboid dimensions are full extents: a spans x -1..1 and b, placed at x 2, spans 1..3.
  GColItem a, b;
  AddCuboid(a, V(2, 2, 2));
  AddCuboid(b, V(2, 2, 2));
  Place(a, V(0, 0, 0));
  Place(b, V(2, 0, 0));
  col.Register(&a);
  col.Register(&b);
  Move(b, V(2, 0, 0.5f));  // b moves along the touching face
  // Detect runs once per search mode with no Move in between, so both modes must find the pair
  // from the same state.
  for (bool sap : {true, false}) {
    col.use_sap = sap;
    EXPECT_EQ(col.Detect(), 1) << "sap " << sap;
    EXPECT_EQ(col.CandidateCount(), 1);
    ASSERT_EQ(col.Pairs().size(), 1u);
    EXPECT_NEAR(col.Pairs()[0].contacts[0].depth, 0.0f, 1e-6f);
    EXPECT_TRUE(a.Collided() && b.Collided());
  }
}

TEST(GCollide, MasksFollowRegistrationOrder) {
  // A pair exists only when the earlier registered part's self_mask ANDed with the later part's
  // mask is nonzero. For example, {1, 0, 0, 1} gives 1 & 1, which is one pair, while {0, 1, 1, 0}
  // gives 0 & 0 even though b's self_mask & a's mask is 1.
  struct Case {
    int32_t self_a, mask_a, self_b, mask_b;
    int pairs;
  } cases[] = {
      {1, 2, 1, 2, 0},  // self 1, mask 2 on both: no pair
      {1, 1, 1, 1, 1},
      {1, 0, 4, 0, 0},  // a's self mask against b's mask (0)
      {1, 0, 0, 1, 1},  // earlier part's self mask & later part's mask
      {0, 1, 1, 0, 0},  // not symmetric: b's self & a's mask is not looked at
  };
  for (const Case& c : cases) {
    for (bool sap : {true, false}) {
      GCollide col;
      col.use_sap = sap;
      GColItem a, b;
      AddSphere(a, 1);
      AddSphere(b, 1);
      a.self_mask = c.self_a, a.mask = c.mask_a, b.self_mask = c.self_b, b.mask = c.mask_b;
      // b placed at lower x, so the sweep meets it first: the order must not matter.
      Place(a, V(1, 0, 0));
      Place(b, V(0, 0.5f, 0));
      col.Register(&a);
      col.Register(&b);
      // After the move the centres are sqrt(0.81 + 0.25), about 1.03 apart, less than the radii's
      // sum of 2. The normal's x is then about -0.9 / 1.03, roughly -0.87, which lies inside the
      // checked range.
      Move(a, V(0.9f, 0, 0));
      EXPECT_EQ(col.Detect(), c.pairs) << c.self_a << c.mask_a << c.self_b << c.mask_b << " sap " << sap;
      if (c.pairs) {
        EXPECT_EQ(col.Pairs()[0].a, &a);  // registered first
        EXPECT_GT(col.Pairs()[0].contacts[0].normal.x, -1.01f);
        EXPECT_LT(col.Pairs()[0].contacts[0].normal.x, 0.0f);  // from a (right) towards b (left)
      }
    }
  }
}

// The spheres overlap from the start (centres 1 apart, radii 1), so any missing pair comes from
// activity, not distance.
TEST(GCollide, StillPartsAreNotTestedUntilOneMoves) {
  GCollide col;
  GColItem a, b;
  AddSphere(a, 1);
  AddSphere(b, 1);
  Place(a, V(0, 0, 0));
  Place(b, V(1, 0, 0));
  col.Register(&a);
  col.Register(&b);
  // An inactive part that never moved still has a box: a moving part finds it.
  Move(a, V(0, 0, 0));  // unchanged: stays inactive
  EXPECT_FALSE(a.IsActive());
  EXPECT_EQ(col.Detect(), 0);
  Move(a, V(1e-6f, 0, 0));
  EXPECT_TRUE(a.IsActive());
  EXPECT_EQ(col.Detect(), 1);
  // The same position as before counts as no movement, so a is not tested again.
  Move(a, V(1e-6f, 0, 0));
  EXPECT_EQ(col.Detect(), 0);
  // A turn activates it too.
  Move(a, V(1e-6f, 0, 0), zTxRotationFromEuler(V(0, 0.1f, 0), 4));
  EXPECT_EQ(col.Detect(), 1);
  // Unregistered: neither traced nor collided.
  col.Unregister(&b);
  // The ray at x 1.5 passes only through the unregistered b, which reaches x 2. Sphere a, near x
  // 0, ends at x 1, so the trace must hit nothing.
  Move(a, V(2e-6f, 0, 0));
  EXPECT_EQ(col.Detect(), 0);
  GColTraceHit hit;
  EXPECT_FALSE(col.Raytrace(V(1.5f, 5, 0), V(1.5f, -5, 0), -1, kTraceAll, hit));
}

TEST(GCollide, PairKeepsFourContactsAndDropsNearDuplicates) {
  GCollide col;
  GColItem a, b;
  // Six small spheres on b, all touching a's large box from above.
  AddCuboid(a, V(10, 2, 10));
  const float xs[] = {-2, -1, 0, 0.05f, 1, 2};
  for (float x : xs) AddSphere(b, 0.5f)->position = V(x, 0, 0);
  // The box's top is at y 1. The spheres' bottoms sit at 1.45 - 0.5 = 0.95, so every contact is
  // 0.05 deep, and the contact at x 0.05 lies only 0.05 from the one at x 0.
  Place(a, V(0, 0, 0));
  Place(b, V(0, 1.4f, 0));
  col.Register(&a);
  col.Register(&b);
  Move(b, V(0, 1.45f, 0));
  ASSERT_EQ(col.Detect(), 1);
  const GColPair& p = col.Pairs()[0];
  ASSERT_EQ(p.count, 4);
  // 0.05 after 0 with the same normal is dropped; of the five left the four
  // kept span the row (both ends), in the order they were found.
  const float kept[] = {-2, -1, 0, 2};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(p.contacts[i].point.x, kept[i], 1e-5f);
  EXPECT_EQ(p.contacts[0].shape_a, a.Shape(0));
  EXPECT_EQ(p.contacts[0].shape_b, b.Shape(0));
}

TEST(GCollide, FullBuffersDropPairsAndSayItOnce) {
  zLogCapture log;
  std::vector<std::unique_ptr<GColItem>> items;
  GCollide col;
  // Twelve pairs overlap here: spheres 0.5 apart with radius 1 touch whenever their indices differ
  // by at most 3 (5 + 4 + 3). Detect reports only 2, and the log must name the full buffers on a
  // single line, not once per dropped pair.
  col.SetCapacity(2, 100);
  for (int i = 0; i < 6; ++i) {
    items.emplace_back(new GColItem());
    AddSphere(*items.back(), 1);
    Place(*items.back(), V(i * 0.5f, 0, 0));
    col.Register(items.back().get());
    Move(*items.back(), V(i * 0.5f, 0.01f, 0));
  }
  EXPECT_EQ(col.Detect(), 2);
  int lines = 0;
  for (const std::string& l : log.Lines()) lines += l.find("contact buffers full") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

// A box of moving spheres and cuboids stepped with random motion.
struct World {
  std::vector<std::unique_ptr<GColItem>> items;  // outlive the system
  GCollide col;
  std::mt19937 rng;
  // Every other part is a cuboid; the rest are spheres of radius 0.8. Positions come from the
  // seeded generator, so two worlds built with the same seed hold the same scene. With
  // shuffle_memory, a junk item is allocated before each part; it only lives through the
  // constructor, and the parts land at other addresses while their registration order stays the
  // same.
  World(int n, uint32_t seed, bool shuffle_memory) : rng(seed) {
    std::uniform_real_distribution<float> pos(-10, 10);
    std::vector<std::unique_ptr<GColItem>> junk;
    for (int i = 0; i < n; ++i) {
      // Different allocation patterns give different addresses.
      if (shuffle_memory) junk.emplace_back(new GColItem());
      items.emplace_back(new GColItem());
      GColItem& it = *items.back();
      if (i % 2) AddSphere(it, 0.8f);
      else AddCuboid(it, V(1.2f, 1.0f, 1.4f));
      Place(it, V(pos(rng), pos(rng), pos(rng)));
      col.Register(&it);
    }
  }
  // Each part is moved by up to 0.3 per axis and turned by up to 0.2 rad per axis, drawn in item
  // order, so equal seeds give equal motion.
  void Step() {
    std::uniform_real_distribution<float> d(-0.3f, 0.3f), a(-0.2f, 0.2f);
    for (auto& it : items) {
      zVector p = it->Position();
      Move(*it, V(p.x + d(rng), p.y + d(rng), p.z + d(rng)), zTxRotationFromEuler(V(a(rng), a(rng), a(rng)), 4));
    }
    col.Detect();
  }
  // Pairs as registration indices plus the contact bytes.
  std::string Snapshot() const {
    // Parts are written as registration indices rather than pointers, so the two worlds' different
    // addresses cannot make the strings differ.
    std::string s;
    for (const GColPair& p : col.Pairs()) {
      s.append(reinterpret_cast<const char*>(&p.a->registration), 4);
      s.append(reinterpret_cast<const char*>(&p.b->registration), 4);
      for (int i = 0; i < p.count; ++i) {
        s.append(reinterpret_cast<const char*>(&p.contacts[i].point), sizeof(zVector));
        s.append(reinterpret_cast<const char*>(&p.contacts[i].normal), sizeof(zVector));
        s.append(reinterpret_cast<const char*>(&p.contacts[i].depth), 4);
      }
    }
    return s;
  }
};

TEST(GCollide, SameSceneSteppedTwiceGivesIdenticalContacts) {
  // Only w2's addresses differ, so equal bytes at every step show that pair order and contacts do
  // not depend on where the parts were allocated. The total check makes sure the scene had pairs
  // to compare.
  World w1(400, 7, false), w2(400, 7, true);
  size_t total = 0;
  for (int step = 0; step < 20; ++step) {
    w1.Step();
    w2.Step();
    ASSERT_EQ(w1.Snapshot(), w2.Snapshot()) << "step " << step;
    total += w1.col.Pairs().size();
  }
  EXPECT_GT(total, 20u);
}

TEST(GCollide, SweepFindsTheSamePairsAsTheFullSearch) {
  World w(300, 11, false);
  for (int step = 0; step < 10; ++step) {
    w.col.use_sap = true;
    w.Step();
    const std::string sap = w.Snapshot();
    const int32_t candidates = w.col.CandidateCount();
    // Same transforms, brute force: re-detect without moving (keep them active).
    for (auto& it : w.items) it->SetActive(true);
    w.col.use_sap = false;
    w.col.Detect();
    EXPECT_EQ(sap, w.Snapshot()) << "step " << step;
    EXPECT_EQ(candidates, w.col.CandidateCount());
  }
}

TEST(GCollide, TraceKindsMasksAndNearestHit) {
  GCollide col;
  GColItem box, ball;
  AddCuboid(box, V(2, 2, 2));
  AddSphere(ball, 0.5f);
  Place(box, V(0, 0, 0));
  Place(ball, V(0, 3, 0));
  ball.self_mask = 2;
  col.Register(&box);
  col.Register(&ball);
  GColTraceHit hit;
  ASSERT_TRUE(col.Raytrace(V(0, 10, 0), V(0, -10, 0), -1, kTraceAll, hit));
  EXPECT_EQ(hit.item, &ball);
  // The ball's top is at y 3.5, which is 6.5 below the ray's start at y 10.
  EXPECT_NEAR(hit.distance, 6.5f, 1e-4f);
  ASSERT_TRUE(col.Raytrace(V(0, 10, 0), V(0, -10, 0), -1, kTraceCuboid, hit));
  EXPECT_EQ(hit.item, &box);
  // Restricted to cuboids, the trace skips the ball and reaches the box's top at y 1, which is 9
  // from the start.
  EXPECT_NEAR(hit.distance, 9.0f, 1e-4f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-6f);
  EXPECT_NEAR(hit.point.y, 1.0f, 1e-5f);
  ASSERT_TRUE(col.Raytrace(V(0, 10, 0), V(0, -10, 0), 1, kTraceAll, hit));  // ball's self mask 2 misses mask 1
  EXPECT_EQ(hit.item, &box);
  // Sphere and mesh kinds may hit the ball but never the box.
  EXPECT_FALSE(col.Raytrace(V(0, 10, 0), V(0, -10, 0), -1, kTraceSphere | kTraceMesh, hit) && hit.item == &box);
  EXPECT_FALSE(col.Raytrace(V(5, 10, 0), V(5, -10, 0), -1, kTraceAll, hit));
  EXPECT_FALSE(hit.hit);
}

TEST(GCollide, MeshShapesCollideAndAnswerTraces) {
  GridMesh grid(8, 16.0f);
  GCollide col;
  GColItem floor, ball, crate;
  GColShape* m = floor.AddShape();
  m->SetMesh(GColMeshFromArrays(grid.positions.data(), static_cast<int32_t>(grid.positions.size() / 3),
                                grid.indices.data(), static_cast<int32_t>(grid.indices.size() / 3), nullptr));
  ASSERT_EQ(m->type, kShapeMesh);
  AddSphere(ball, 1.0f);
  AddCuboid(crate, V(1, 1, 1));
  // With the floor at y -1, the ball's bottom reaches -1.1 and the crate's bottom reaches -0.55 -
  // 0.5 = -1.05. That gives the expected depths of 0.1 and 0.05.
  Place(floor, V(0, -1, 0));
  Place(ball, V(2.5f, 0, 0.5f));
  Place(crate, V(-3.3f, 0, 0.1f));
  col.Register(&floor);
  col.Register(&ball);
  col.Register(&crate);
  Move(ball, V(2.5f, -0.1f, 0.5f));  // 0.1 into one triangle
  Move(crate, V(-3.3f, -0.55f, 0.1f));  // bottom 0.05 into the floor
  ASSERT_EQ(col.Detect(), 2);
  for (const GColPair& p : col.Pairs()) {
    EXPECT_EQ(p.a, &floor);
    ASSERT_GE(p.count, 1);
    for (int i = 0; i < p.count; ++i) {
      EXPECT_NEAR(p.contacts[i].normal.y, 1.0f, 1e-5f);
      EXPECT_NEAR(p.contacts[i].depth, p.b == &ball ? 0.1f : 0.05f, 1e-4f);
    }
  }
  // The pairs come in registration order, so index 1 is the crate's pair.
  EXPECT_EQ(col.Pairs()[1].count, 4);  // the crate's bottom face
  GColTraceHit hit;
  ASSERT_TRUE(col.Raytrace(V(1.1f, 5, 1.3f), V(1.1f, -5, 1.3f), -1, kTraceMesh, hit));
  // The ray from y 5 meets the floor at y -1, which is 6 along.
  EXPECT_NEAR(hit.distance, 6.0f, 1e-4f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
}

TEST(GCollide, ReadsAndWritesItsTags) {
  zLogCapture log;
  GCollide col;
  zMetaTag wrong("Scene");
  EXPECT_FALSE(col.FromMetaTag(&wrong));
  EXPECT_TRUE(log.Contains("could not parse collision system. Root tag id is incorrect (Scene).\n"));
  zMetaTag tag("GCollide");
  // SAPSize is given while UseSAP is 0, so the size must stay at its default and the value 77 is
  // never taken.
  tag.AddChild(new zMetaTag("UseSAP", 0));
  tag.AddChild(new zMetaTag("SAPSize", 77));
  ASSERT_TRUE(col.FromMetaTag(&tag));
  EXPECT_FALSE(col.use_sap);
  EXPECT_EQ(col.sap_size, 1024);  // read only with the sweep on
  std::unique_ptr<zMetaTag> out(col.AsMetaTag());
  GCollide back;
  ASSERT_TRUE(back.FromMetaTag(out.get()));
  EXPECT_FALSE(back.use_sap);
}

TEST(GColItem, ReadsShapesAndResetsMasks) {
  zLogCapture log;
  GColItem item;
  // The tag has no SelfMask, so reading must bring self_mask back from 9 to 1, while Mask and
  // Active come from the tag.
  item.self_mask = 9;
  zMetaTag tag("GColItem");
  tag.AddChild(new zMetaTag("Active"));
  tag.AddChild(new zMetaTag("Mask", 6));
  tag.AddChild(new zMetaTag("Bogus", 1));
  zMetaTag* shapes = tag.AddChild(new zMetaTag("Shapes"));
  zMetaTag* s = shapes->AddChild(new zMetaTag("GColShape"));
  s->AddChild(new zMetaTag("Type", "Sphere"));
  s->AddChild(zMetaVectorTag(V(3, 4, 5), "Dimensions"));
  s->AddChild(new zMetaTag("Radius", 2.0f));
  s->AddChild(new zMetaTag("Mass", 1.5f));
  s->AddChild(new zMetaTag("VStaticFriction", 1.0f));
  s->AddChild(new zMetaTag("Odd", 1.0f));
  zMetaTag* m = shapes->AddChild(new zMetaTag("GColShape"));
  m->AddChild(new zMetaTag("Type", "Mesh"));
  m->AddChild(new zMetaTag("Mesh", "missing.nmg"));
  ASSERT_TRUE(item.FromMetaTag(&tag, nullptr, nullptr));
  EXPECT_EQ(item.self_mask, 1);
  EXPECT_EQ(item.mask, 6);
  EXPECT_TRUE(item.IsActive());
  ASSERT_EQ(item.ShapeCount(), 2);
  EXPECT_EQ(item.Shape(0)->type, kShapeSphere);
  // For a sphere, the Radius tag wins over the Dimensions vector: x and z become 2, not 3 and 5.
  EXPECT_FLOAT_EQ(item.Shape(0)->dimensions.x, 2.0f);
  EXPECT_FLOAT_EQ(item.Shape(0)->dimensions.z, 2.0f);
  EXPECT_FLOAT_EQ(item.Mass(), 1.5f);
  // A mesh shape whose file cannot be loaded is still counted, but it becomes a shape of no type.
  EXPECT_EQ(item.Shape(1)->type, kShapeNone);  // mesh could not be loaded
  EXPECT_TRUE(log.Contains("Unknown tag 'Bogus' in <GColItem>.\n"));
  EXPECT_TRUE(log.Contains("Unknown tag 'Odd' in <GColShape>.\n"));
  // VStaticFriction is a known shape tag, so it is read without a log line, unlike Bogus and Odd.
  EXPECT_FALSE(log.Contains("VStaticFriction"));
  // Written and read back.
  std::unique_ptr<zMetaTag> out(item.AsMetaTag());
  GColItem back;
  // Tags written by AsMetaTag must read back with the same shape count, sphere dimensions and
  // mask.
  ASSERT_TRUE(back.FromMetaTag(out.get(), nullptr, nullptr));
  ASSERT_EQ(back.ShapeCount(), 2);
  EXPECT_FLOAT_EQ(back.Shape(0)->dimensions.y, 2.0f);
  EXPECT_EQ(back.mask, 6);
}

}  // namespace
