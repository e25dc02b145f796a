// A project frame (Evaluate and Render over layered scenes) allocates
// nothing once warm: global operator new is counted in this executable.
#include "testsupport/counting_new.h"

#include <gtest/gtest.h>

#include "core/korvane.h"
#include "framework/filesystem/zfilesystem.h"
#include "manager_binding/zbindregistry.h"
#include "project/zproject.h"

TEST(ProjectFrame, AllocatesNothingPerFrame) {
  // `counting_new.h` is included first so its global `operator new` counts every allocation in
  // this executable.
  const char* fixtures = KV_SOURCE_DIR "/project/tests/fixtures";
  // Global engine state is reset before and after, so nothing leaks between tests.
  Korvane::ResetState();
  zAddSearchDirectory(fixtures);
  {
    Korvane engine;
    zProject project(&engine);
    project.SetNativeRegistrar(zBindRegisterAll);
    ASSERT_TRUE(project.FromFile(zString(KV_SOURCE_DIR "/project/tests/fixtures/quiet.zenv")));
    ASSERT_TRUE(project.Open(true));
    zProjectSceneInstance* scene = project.Instantiate(project.FindDeclaration("quiet.zms"), kProjectLayerFront);
    ASSERT_NE(scene, nullptr);
    project.AddLayer(scene, kProjectLayerFront);
    // Ten warm-up frames let buffers and caches reach a steady size before counting starts.
    for (int i = 0; i < 10; ++i) {
      project.Evaluate(63);
      project.Render(0);
    }
    long before = kvtest::AllocationCount();
    for (int i = 0; i < 500; ++i) {
      project.Evaluate(63);
      project.Render(0);
    }
    // The 500 measured frames must add zero allocations.
    EXPECT_EQ(kvtest::AllocationCount() - before, 0);
  }
  // The search directory is removed only after the scope has destroyed the engine and project.
  zRemoveSearchDirectory(fixtures);
  Korvane::ResetState();
}
