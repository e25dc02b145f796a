// The viewer's script content with its project: the script globals in both
// start modes, project mode driven frame by frame until ProjectEnd, and the
// start scene leaving g_scene when it is destroyed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "applications/redoziz/redoziz.h"
#include "applications/redoziz/script_content.h"
#include "applications/redoziz/viewer_run.h"
#include "framework/data_structure/zlog.h"
#include "framework/system/ztime.h"
#include "testsupport/testsupport.h"

namespace {

// Fixture data directory. Configure passes data_mode 0, so it is read as a plain directory rather
// than mounted as an archive, and each test names its start file inside it.
const std::string kData = KV_SOURCE_DIR "/applications/redoziz/tests/fixtures/project_run";

// Frame hook. Each call moves the manual clock on by 50'000 ticks, which the script later prints
// as dt 0.05 and as 500 more on its clock.
void Advance(void* user) { static_cast<zManualTime*>(user)->Advance(50'000); }

// Engine state is reset both before and after each test, so script globals and devices from one
// run cannot reach the next. The manual clock and the log capture live for the whole test, so
// every frame reads time_ and every print lands in capture_.
class ScriptContentRun : public ::testing::Test {
 protected:
  void SetUp() override { Korvane::ResetState(); }
  void TearDown() override { Korvane::ResetState(); }
  // Start mode 0 runs a single scene and 1 runs a project, as the tests below use them. The "none"
  // ids keep every run free of video and audio.
  void Configure(KorvaneViewer& viewer, int32_t start_mode, const std::string& start) {
    viewer.renderer_id = "none";
    viewer.mixer_id = "none";
    viewer.data_mode = 0;
    viewer.data_path = kData.c_str();
    viewer.start_mode = start_mode;
    viewer.start_file = start.c_str();
  }
  zManualTime time_;
  zLogCapture capture_;
};

TEST_F(ScriptContentRun, ProjectModeRunsUntilProjectEnd) {
  KorvaneViewer viewer;
  Configure(viewer, 1, kData + "/game.zenv");
  // PrepareRun must come before StartRun. Both are called again for every start.
  PrepareRun(viewer);
  ASSERT_EQ(StartRun(viewer, nullptr), kStartOk) << capture_.Text();
  zRunLoopHooks hooks;
  hooks.each_frame = Advance;
  hooks.user = &time_;
  // RunLoop is given a limit of 100 but returns 3. That is the frame on which the project ends
  // itself.
  EXPECT_EQ(RunLoop(viewer, 100, &hooks), 3);
  EXPECT_EQ(viewer.EndReason(), zViewerEnd::kRequested);
  viewer.Shutdown();
  std::vector<std::string> printed = kvtest::PrintedLines(capture_);
  // Three start-up lines plus three lines for each of the three frames make 12. "close" comes
  // after them and only appears once Shutdown has run.
  ASSERT_GE(printed.size(), 12u) << capture_.Text();
  EXPECT_EQ(printed[0], "include userdata false");
  EXPECT_EQ(printed[1], "zad true userdata 0.0166667");
  EXPECT_EQ(printed[2], "setup true");
  // Each frame sees the clock as the previous frame's end left it; the
  // first frame's end only starts the clock.
  EXPECT_EQ(printed[3], "frame 1 dt 0");
  EXPECT_EQ(printed[4], "level 1 dt 0 raw 0 clock 0");
  EXPECT_EQ(printed[5], "render 1");
  EXPECT_EQ(printed[6], "frame 2 dt 0");
  EXPECT_EQ(printed[8], "render 2");
  EXPECT_EQ(printed[9], "frame 3 dt 0.05");
  EXPECT_EQ(printed[10], "level 3 dt 0.05 raw 0.05 clock 500");
  EXPECT_EQ(printed[11], "render 3");
  EXPECT_EQ(printed.back(), "close");
}

// Single-scene mode prints no include or setup lines. The level script reports the published clock
// on every frame until the limit of 4 is reached.
TEST_F(ScriptContentRun, SingleSceneModeRepublishesTheClockEveryFrame) {
  KorvaneViewer viewer;
  Configure(viewer, 0, kData + "/level.zms");
  PrepareRun(viewer);
  ASSERT_EQ(StartRun(viewer, nullptr), kStartOk) << capture_.Text();
  zRunLoopHooks hooks;
  hooks.each_frame = Advance;
  hooks.user = &time_;
  EXPECT_EQ(RunLoop(viewer, 4, &hooks), 4);
  auto* content = dynamic_cast<zScriptContent*>(&viewer.Content());
  ASSERT_NE(content, nullptr);
  zScriptMaster& master = content->Master();
  // A second script-side reference to the scene is kept in g_start. The check can then show that
  // both the global and a copy taken from it stop being valid.
  ASSERT_TRUE(zScriptMaster::CompileAndRunText(master.VM(), "g_start <- g_scene;", -1, "test"));

  // Destroying the start scene leaves no handle to it.
  content->DestroyScene();
  ASSERT_TRUE(zScriptMaster::CompileAndRunText(
      master.VM(), "print(\"after \" + ObjectIsValid(g_scene) + \" \" + ObjectIsValid(g_start));", -1, "test"));
  viewer.Shutdown();

  std::vector<std::string> printed = kvtest::PrintedLines(capture_);
  // Exactly six lines are expected: the zad line, four level lines and the check line. Any extra
  // print from the start or from DestroyScene would fail this.
  ASSERT_EQ(printed.size(), 6u) << capture_.Text();
  EXPECT_EQ(printed[0], "zad false userdata 0.0166667");
  EXPECT_EQ(printed[1], "level 1 dt 0 raw 0 clock 0");
  EXPECT_EQ(printed[2], "level 2 dt 0 raw 0 clock 0");
  EXPECT_EQ(printed[3], "level 3 dt 0.05 raw 0.05 clock 500");
  EXPECT_EQ(printed[4], "level 4 dt 0.05 raw 0.05 clock 1000");
  EXPECT_EQ(printed[5], "after false false");
}

// The viewer's script properties become root-table slots once the start
// scripts ran; a null entry is passed over.
TEST_F(ScriptContentRun, ScriptPropertiesReachTheRootTable) {
  KorvaneViewer viewer;
  Configure(viewer, 0, kData + "/level.zms");
  zProperty level;
  level.name = "g_start_level";
  level.kind = zScriptValue::kInteger;
  level.integer = 3;
  zProperty title;
  title.name = "g_title";
  title.kind = zScriptValue::kString;
  title.text = "Brisquel";
  zProperty volume;
  volume.name = "g_volume";
  volume.kind = zScriptValue::kReal;
  volume.real = 0.5f;
  // The list receives the addresses of these locals. It is cleared after Shutdown, before the
  // locals go out of scope.
  viewer.script_properties.Add(&level);
  // Despite the null entry between them, the start still succeeds and the properties after it
  // still arrive.
  viewer.script_properties.Add(nullptr);
  viewer.script_properties.Add(&title);
  viewer.script_properties.Add(&volume);
  PrepareRun(viewer);
  ASSERT_EQ(StartRun(viewer, nullptr), kStartOk) << capture_.Text();
  auto* content = dynamic_cast<zScriptContent*>(&viewer.Content());
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(zScriptMaster::CompileAndRunText(
      content->Master().VM(), "print(\"props \" + g_start_level + \" \" + g_title + \" \" + g_volume);", -1, "test"));
  viewer.Shutdown();
  viewer.script_properties.Clear();
  std::vector<std::string> printed = kvtest::PrintedLines(capture_);
  ASSERT_FALSE(printed.empty()) << capture_.Text();
  EXPECT_EQ(printed.back(), "props 3 Brisquel 0.5");
}

// Project mode with a project file that cannot be read gives the data code. Shutdown is still
// called after the failed start.
TEST_F(ScriptContentRun, UnreadableProjectFailsTheStart) {
  KorvaneViewer viewer;
  Configure(viewer, 1, kData + "/missing.zenv");
  PrepareRun(viewer);
  EXPECT_EQ(StartRun(viewer, nullptr), kStartDataFailed);
  viewer.Shutdown();
}

}  // namespace
