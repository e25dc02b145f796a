// Scenes and their dynamics world: items with a physic mode fall and rest,
// activation and deletion move their bodies, constraints lose deleted
// items, and the world, bodies and constraints survive a save and a load.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include "core/korvane.h"
#include "framework/math/zvectorops.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "script/zscriptmaster.h"
#include "testsupport/testsupport.h"

namespace {

const zString kFixture(KV_SOURCE_DIR "/manager/tests/fixtures/scene_dynamics.zms");

class ScenePhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Korvane::ResetState();
    ASSERT_TRUE(master.Open());
    scene = std::make_unique<zScene>(&engine, &master);
    scene->SetFrameTimeOverride(1.0f / 60.0f);
    scene->SetPhysicClock(nullptr, nullptr);  // every owed step runs
    ASSERT_TRUE(zSceneFromFile(*scene, kFixture));
    scene->Setup();
    scene->Reset();
    ball = scene->Find(zString("ball"));
    rod = scene->Find(zString("rod"));
    ASSERT_TRUE(ball && rod);
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) scene->Update();
  }

  kvtest::TempDir dir;
  zScriptMaster master;
  Korvane engine;
  std::unique_ptr<zScene> scene;
  zMItem* ball = nullptr;
  zMItem* rod = nullptr;
};

TEST_F(ScenePhysicsTest, BallFallsRestsAndIsDrawnBetweenSteps) {
  const Tau& world = scene->Dynamics();
  ASSERT_EQ(world.ActiveBodies().size(), 2u);  // the floor has mode 0
  Run(1);
  // Drawn between its last two steps: the item is at or above the body.
  EXPECT_GE(ball->Core()->WorldPosition().y, ball->Body().state.position.y);
  Run(180);
  EXPECT_NEAR(ball->Core()->WorldPosition().y, 0.5f, 2e-3f);
  EXPECT_TRUE(ball->Body().list == TauList::kSleeping);
  // The collision part follows the body, not the drawn pose.
  EXPECT_NEAR(ball->Collision().Position().y, ball->Body().state.position.y, 1e-6f);
}

TEST_F(ScenePhysicsTest, ActivationAndDeletionMoveBodies) {
  Tau& world = scene->Dynamics();
  scene->ActivateItem(ball, false, false);
  Run(1);
  EXPECT_TRUE(ball->Body().list == TauList::kDisabled);
  const float y = ball->Body().state.position.y;
  Run(10);
  EXPECT_EQ(ball->Body().state.position.y, y);  // not simulated while inactive
  scene->ActivateItem(ball, true, false);
  Run(1);
  EXPECT_TRUE(ball->Body().list == TauList::kActive);
  EXPECT_TRUE(ball->Body().awake);

  // The hinge's only item goes: the constraint goes with it.
  ASSERT_NE(world.FindConstraint(zString("hinge")), nullptr);
  scene->DeleteItem(rod);
  Run(1);
  EXPECT_EQ(world.FindConstraint(zString("hinge")), nullptr);
  EXPECT_EQ(world.ActiveBodies().size(), 1u);
}

TEST_F(ScenePhysicsTest, WorldBodiesAndConstraintsSurviveSaveAndLoad) {
  scene->Dynamics().frequency = 120.0f;
  scene->Dynamics().sleep_delay = 7;
  ball->Body().gravity_scale = 0.5f;
  const zString path(dir.File("dynamics.zms").c_str());
  ASSERT_TRUE(zSceneSaveToFile(*scene, path));

  zScene copy(&engine, &master);
  ASSERT_TRUE(zSceneFromFile(copy, path));
  EXPECT_FLOAT_EQ(copy.Dynamics().frequency, 120.0f);
  EXPECT_EQ(copy.Dynamics().sleep_delay, 7);
  zMItem* ball2 = copy.Find(zString("ball"));
  zMItem* rod2 = copy.Find(zString("rod"));
  ASSERT_TRUE(ball2 && rod2);
  EXPECT_EQ(ball2->PhysicMode(), kPhysicModeRigidBody);
  EXPECT_FLOAT_EQ(ball2->Body().gravity_scale, 0.5f);
  EXPECT_EQ(copy.Find(zString("floor"))->PhysicMode(), kPhysicModeNone);
  const TauConstraint* hinge = copy.Dynamics().FindConstraint(zString("hinge"));
  ASSERT_NE(hinge, nullptr);
  EXPECT_EQ(hinge->Kind(), TauConstraintKind::kHinge);
  EXPECT_TRUE(hinge->enabled);
  EXPECT_EQ(hinge->target, &rod2->Body());  // remapped to the copy's item
  EXPECT_EQ(hinge->anchor, nullptr);
  EXPECT_FLOAT_EQ(hinge->anchor_hook_world.x, 20.0f);
  EXPECT_FLOAT_EQ(hinge->axis.z, 1.0f);
}

}  // namespace
