// The frame loop allocates nothing: global operator new is counted in this
// executable while frames run.
#include "testsupport/counting_new.h"

#include <gtest/gtest.h>

#include <memory>

#include "applications/redoziz/redoziz.h"
#include "applications/redoziz/tests/fake_content.h"
#include "applications/redoziz/viewer_run.h"
#include "framework/system/ztime.h"

TEST(FrameLoop, AllocatesNothingPerFrame) {
  Korvane::ResetState();
  struct Mode {
    int32_t start_mode;
    uint8_t escape_ignored;
  } modes[] = {{0, 1}, {0, 0}, {1, 0}};
  for (const auto& m : modes) {
    KorvaneViewer viewer;
    auto content = std::make_unique<FakeContent>();
    viewer.SetContent(std::move(content));
    viewer.renderer_id = "none";
    viewer.mixer_id = "none";
    viewer.start_mode = m.start_mode;
    viewer.escape_ignored = m.escape_ignored;
    PrepareRun(viewer);
    ASSERT_EQ(StartRun(viewer, nullptr), kStartOk);
    // Some textures in the current set: BeginDraw walks them every frame.
    viewer.Engine().LoadTexture("a.tga");
    viewer.Engine().LoadTexture("b.tga");
    viewer.ignore_missing_resources = 1;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(viewer.RunFrame());  // warm up

    long before = kvtest::AllocationCount();
    bool running = true;
    for (int i = 0; i < 2000 && running; ++i) running = viewer.RunFrame();
    long allocations = kvtest::AllocationCount() - before;

    EXPECT_TRUE(running);
    EXPECT_EQ(allocations, 0) << "start mode " << m.start_mode;
    viewer.Shutdown();
  }
  Korvane::ResetState();
}

TEST(FrameLoop, CounterSeesAllocations) {
  // The counter itself works (guards against a vacuous pass).
  long before = kvtest::AllocationCount();
  // volatile: an optimiser may otherwise drop a new/delete pair whose
  // result is never used.
  int* volatile p = new int(3);
  delete p;
  EXPECT_EQ(kvtest::AllocationCount() - before, 1);
}
