// The frame loop allocates nothing: global operator new is counted in this
// executable while frames run.
#include "testsupport/counting_new.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "applications/redoziz/redoziz.h"
#include "applications/redoziz/script_content.h"
#include "applications/redoziz/tests/fake_content.h"
#include "applications/redoziz/viewer_run.h"
#include "framework/data_structure/zlog.h"
#include "framework/system/ztime.h"
#include "manager/zscene.h"
#include "squirrel/include/squirrel.h"
#include "ui/zscene2d.h"
#include "ui/zwindow.h"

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

// A game round in steady state: four boards, their cameras and split
// viewports, item scripts and motions, the HUD windows, renderer none, run
// by the viewer's own loop. The script machine takes its memory from its own
// allocator (not operator new), so the count is what the engine allocates;
// the machine's own figure is printed beside it. Frames in which a HUD text
// changed (once a second per board) lay the text out again and are counted
// apart.
struct RoundWindow {
  zScriptContent* content = nullptr;
  int64_t frame = 0;
  int64_t first = 0;
  int64_t last = 0;
  long at_frame_start = 0;
  uint64_t composed = 0;
  long steady_allocations = 0;
  long text_allocations = 0;
  int64_t steady_frames = 0;
  int64_t text_frames = 0;
  SQInteger vm_blocks = 0;
};

uint64_t ComposedWindows(zScriptContent* content) {
  uint64_t count = 0;
  zScene* scene = content->Scene();
  zScene2D* ui = scene ? scene->UI() : nullptr;
  if (!ui) return 0;
  for (zSprite2D* w : ui->Windows())
    if (w->IsWindow()) count += static_cast<zWindow*>(w)->ComposeCount();
  return count;
}

void CountRoundWindow(void* user) {
  auto* w = static_cast<RoundWindow*>(user);
  ++w->frame;
  const long now = kvtest::AllocationCount();
  const uint64_t composed = ComposedWindows(w->content);
  if (w->frame > w->first && w->frame <= w->last) {
    const bool text = composed != w->composed;
    (text ? w->text_allocations : w->steady_allocations) += now - w->at_frame_start;
    ++(text ? w->text_frames : w->steady_frames);
  }
  if (w->frame == w->first) w->vm_blocks = -sq_getallocationcount(w->content->Master().VM());
  if (w->frame == w->last) w->vm_blocks += sq_getallocationcount(w->content->Master().VM());
  w->composed = composed;
  // Read again: this hook's own walk must not count for the next frame.
  w->at_frame_start = kvtest::AllocationCount();
}

TEST(FrameLoop, VersusRoundAllocatesNothingOutsideTheScripts) {
  Korvane::ResetState();
  {
    const std::string data = KV_SOURCE_DIR "/data/src";
    zLogCapture log;
    KorvaneViewer viewer;
    viewer.renderer_id = "none";
    viewer.mixer_id = "none";
    viewer.data_mode = 0;
    viewer.data_path = data.c_str();
    viewer.start_mode = 0;
    viewer.start_file = "game/play/Versus4.zms";
    PrepareRun(viewer);
    ASSERT_EQ(StartRun(viewer, nullptr), kStartOk) << log.Text();
    viewer.Engine().SetFixedDeltaFrame(kEngineClockFrequency / 60);
    RoundWindow window;
    window.content = dynamic_cast<zScriptContent*>(&viewer.Content());
    ASSERT_NE(window.content, nullptr);
    // Past the countdown (3 s) and the first rows, into play.
    window.first = 300;
    window.last = 600;
    zRunLoopHooks hooks;
    hooks.each_frame = CountRoundWindow;
    hooks.user = &window;
    EXPECT_EQ(RunLoop(viewer, window.last + 1, &hooks), window.last + 1) << log.Text();
    viewer.Shutdown();
    ASSERT_TRUE(log.Contains("Round: ")) << log.Text();
    EXPECT_GT(window.steady_frames, 200);
    EXPECT_EQ(window.steady_allocations, 0) << "over " << window.steady_frames << " frames";
    std::printf(
        "Versus 4, %lld frames: %ld engine allocation(s) in %lld steady frames, %ld in %lld frames with a HUD text "
        "change; %lld script machine block(s)\n",
        static_cast<long long>(window.last - window.first), window.steady_allocations,
        static_cast<long long>(window.steady_frames), window.text_allocations,
        static_cast<long long>(window.text_frames), static_cast<long long>(window.vm_blocks));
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
