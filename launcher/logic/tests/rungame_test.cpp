#include "launcher/logic/rungame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "applications/redoziz/viewer_run.h"
#include "launcher/logic/launcherseams.h"
#include "launcher/logic/tests/launchertest.h"
#include "steam/steamlocalservice.h"
#include "launcher/logic/tests/testcontent.h"
#include "testsupport/testsupport.h"

namespace {

// Records the frame's steps and every message, in one trace.
struct Host : LauncherHost, LauncherMessageSink {
  std::vector<std::string> trace;
  bool save_ok = true;
  KorvaneViewer* viewer = nullptr;
  bool SaveConfiguration() override {
    trace.push_back("save");
    return save_ok;
  }
  void StopTimer() override { trace.push_back("stop-timer"); }
  void HideFrame() override { trace.push_back("hide"); }
  void ShowFrame() override { trace.push_back("show"); }
  void CloseFrame() override { trace.push_back("close"); }
  void FlushSteam() override { trace.push_back("flush"); }
  void ShowMessage(const char* caption, const char* text, ConfigurationUi::Icon icon, bool parent_frame) override {
    // The game must be gone before any box: the viewer has no scene then.
    trace.push_back(std::string("message:") + caption + (viewer && viewer->Content().HasScene() ? ":game-up" : "") +
                    (parent_frame ? "" : ":no-parent"));
    texts.push_back(text);
  }
  std::vector<std::string> texts;
};

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

class RunGame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Enter());
    ASSERT_TRUE(dir_.Write("data/brisquel.zac", "archive"));
    ASSERT_TRUE(dir_.Write("data/brisquel.idx", "index"));
    GameConfiguration config;
    ASSERT_TRUE(config.WriteDefaultConfiguration());
    content_ = MakeHeadless(viewer_);
    host_.viewer = &viewer_;
    LauncherSetMessageSink(&host_);
  }
  void TearDown() override {
    LauncherSetMessageSink(nullptr);
    viewer_.Shutdown();
    ASSERT_TRUE(dir_.Leave());
  }

  kvtest::WorkDir dir_;
  SteamLocalService steam_{launchertest::SteamWithoutStore()};
  KorvaneViewer viewer_;
  TestContent* content_ = nullptr;
  Host host_;
};

}  // namespace

TEST_F(RunGame, StartedGameRunsToItsEndThenFlushesAndCloses) {
  EXPECT_EQ(RunGameFlow(host_, viewer_), kStartOk);
  EXPECT_EQ(Join(host_.trace), "save,stop-timer,hide,flush,close");
  EXPECT_EQ(content_->frames, 3);
  EXPECT_EQ(content_->scene_resets, 1);
  EXPECT_FALSE(content_->HasScene());  // shut down before the flush
  EXPECT_EQ(viewer_.EndReason(), zViewerEnd::kRequested);
}

TEST_F(RunGame, FailedStartsShutDownBeforeTheirMessage) {
  struct Case {
    const char* what;
    int32_t code;
    const char* trace;
  };
  const Case cases[] = {
      {"settings unreadable", kStartSettingsFailed, "save,stop-timer,hide,message:Fatal Error,close"},
      {"renderer", kStartVideoFailed, "save,stop-timer,hide,show,message:Error"},
      {"mixer", kStartAudioFailed, "save,stop-timer,hide,message:Fatal Error,close"},
      {"data files", kStartDataFailed, "save,stop-timer,hide,message:Fatal Error,close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.trace.clear();
    host_.texts.clear();
    viewer_.renderer_id = c.code == kStartVideoFailed ? "gl2-missing" : "none";
    viewer_.mixer_id = c.code == kStartAudioFailed ? "al-missing" : "none";
    if (c.code == kStartSettingsFailed) {
      ASSERT_TRUE(dir_.Write("brisquel.conf", "<Width=8"));
    }
    if (c.code == kStartDataFailed) {
      ASSERT_EQ(unlink("data/brisquel.idx"), 0);
    }
    const int restores = content_->restores;
    EXPECT_EQ(RunGameFlow(host_, viewer_), c.code);
    EXPECT_EQ(Join(host_.trace), c.trace);
    ASSERT_EQ(host_.texts.size(), 1u);
    EXPECT_EQ(host_.texts[0], RunGameMessage(c.code));
    EXPECT_EQ(content_->restores - restores, c.code == kStartVideoFailed ? 1 : 0);
    if (c.code == kStartSettingsFailed) {
      GameConfiguration config;
      ASSERT_TRUE(config.WriteDefaultConfiguration());
    }
  }
  EXPECT_EQ(std::string(RunGameMessage(kStartAudioFailed)),
            std::string("Audio init fatal error, please check that OpenAL (") + kOpenAlAddress +
                ") is correctly installed.");
  EXPECT_STREQ(RunGameMessage(kStartDataFailed), "Game data is missing or corrupted. Please reinstall Brisquel.");
}

TEST_F(RunGame, SecondStartAfterAVideoFailureWorks) {
  viewer_.renderer_id = "nope";
  EXPECT_EQ(RunGameFlow(host_, viewer_), kStartVideoFailed);
  viewer_.renderer_id = "none";
  host_.trace.clear();
  EXPECT_EQ(RunGameFlow(host_, viewer_), kStartOk);
  EXPECT_EQ(Join(host_.trace), "save,stop-timer,hide,flush,close");
  EXPECT_EQ(content_->mounts, 1);  // the failed start stopped at the renderer
}

TEST_F(RunGame, FailedSaveClosesWithoutStarting) {
  host_.save_ok = false;
  EXPECT_EQ(RunGameFlow(host_, viewer_), -1);
  EXPECT_EQ(Join(host_.trace), "save,close");
  EXPECT_EQ(content_->mounts, 0);
}
