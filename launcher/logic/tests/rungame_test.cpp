/*
 * Tests RunGameFlow, the launcher's path from saving the configuration through starting, running
 * and shutting down the game in a KorvaneViewer, run here against a headless viewer over
 * TestContent. Host implements both the frame callbacks and the message sink and writes each into
 * one trace, so the order of save, timer stop, hide, flush, close and message boxes can be
 * compared as one comma-joined string. SetUp works in a fresh directory with stub data files and
 * the default configuration and installs Host as the sink. TearDown removes the sink and shuts the
 * viewer down before leaving. Other tests cover the data-problem description and the launcher log.
 */
#include "launcher/logic/rungame.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>

#include <string>
#include <vector>

#include "applications/redoziz/viewer_run.h"
#include "core/zmixer.h"
#include "launcher/logic/launcherlog.h"
#include "launcher/logic/launcherseams.h"
#include "applications/redoziz/gamedata.h"
#include "framework/data_structure/zlog.h"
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
  // save_ok lets a test make the save fail.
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
  // Puts a comma before every item but the first: {"save", "close"} gives "save,close".
  for (const std::string& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

class RunGame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Enter());
    // The data files only need to exist and be non-empty here, since TestContent's MountArchive
    // accepts anything.
    ASSERT_TRUE(dir_.Write("data/brisquel.zac", "archive"));
    ASSERT_TRUE(dir_.Write("data/brisquel.idx", "index"));
    GameConfiguration config;
    // A default brisquel.conf for the flow; the settings case breaks it and writes it back the
    // same way.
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
  // A normal game: flush comes after the game has ended and before the frame closes.
  EXPECT_EQ(Join(host_.trace), "save,stop-timer,hide,flush,close");
  EXPECT_EQ(content_->frames, 3);
  // Three frames, because TestContent asks to end at its default of three, and one scene reset.
  EXPECT_EQ(content_->scene_resets, 1);
  EXPECT_FALSE(content_->HasScene());  // shut down before the flush
  EXPECT_EQ(viewer_.EndReason(), zViewerEnd::kRequested);
}

TEST_F(RunGame, ScriptErrorEndsTheGameWithAMessageAfterShutdown) {
  // ScriptsFailed turns true once two frames have run, so the game ends there with
  // kRunGameScriptFailed.
  content_->scripts_fail_after_frames = 2;
  EXPECT_EQ(RunGameFlow(host_, viewer_), kRunGameScriptFailed);
  // The Fatal Error box comes after hide and before flush; flush and close still follow, as they
  // do after a normal game.
  EXPECT_EQ(Join(host_.trace), "save,stop-timer,hide,message:Fatal Error,flush,close");
  ASSERT_EQ(host_.texts.size(), 1u);
  EXPECT_STREQ(host_.texts[0].c_str(), RunGameMessage(kRunGameScriptFailed));
  EXPECT_STREQ(RunGameMessage(kRunGameScriptFailed),
               "The game stopped after a script error. Please reinstall Brisquel if this happens again.");
  EXPECT_EQ(content_->frames, 2);
  EXPECT_EQ(viewer_.EndReason(), zViewerEnd::kScriptFailure);
}

TEST_F(RunGame, FailedStartsShutDownBeforeTheirMessage) {
  struct Case {
    const char* what;
    int32_t code;
    const char* trace;
  };
  // Only the renderer failure shows the frame again and gives a plain Error box without closing;
  // the other cases close after a Fatal Error box and never flush.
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
    // Both ids are set again each round so that only this case's part fails; 'gl2-missing' and
    // 'al-missing' are ids the viewer cannot build.
    viewer_.renderer_id = c.code == kStartVideoFailed ? "gl2-missing" : "none";
    viewer_.mixer_id = c.code == kStartAudioFailed ? "al-missing" : "none";
    if (c.code == kStartSettingsFailed) {
      // An unterminated tag makes the configuration unreadable; the file is rewritten at the end
      // of the round so later cases start from a good one.
      ASSERT_TRUE(dir_.Write("brisquel.conf", "<Width=8"));
    }
    if (c.code == kStartDataFailed) {
      ASSERT_EQ(unlink("data/brisquel.idx"), 0);
    }
    const int restores = content_->restores;
    EXPECT_EQ(RunGameFlow(host_, viewer_), c.code);
    EXPECT_EQ(Join(host_.trace), c.trace);
    ASSERT_EQ(host_.texts.size(), 1u);
    // rfind at position 0 checks that the text starts with the code's message, since some codes
    // append details after it.
    EXPECT_EQ(host_.texts[0].rfind(RunGameMessage(c.code), 0), 0u);
    if (c.code == kStartDataFailed)  // which file, and what is wrong with it
      EXPECT_EQ(host_.texts[0], std::string(RunGameMessage(c.code)) + "\n\n'data/brisquel.idx' is missing (No such file or directory).");
    // Only the video failure restores the file system, and only once.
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
  // A video failure stops before mounting, so after the failed start and the successful one the
  // archive has been mounted once in total.
  EXPECT_EQ(content_->mounts, 1);  // the failed start stopped at the renderer
}

TEST_F(RunGame, FailedSaveClosesWithoutStarting) {
  host_.save_ok = false;
  // A failed save returns -1 and closes the frame at once: no timer stop, no hide and no mount.
  EXPECT_EQ(RunGameFlow(host_, viewer_), -1);
  EXPECT_EQ(Join(host_.trace), "save,close");
  EXPECT_EQ(content_->mounts, 0);
}

TEST_F(RunGame, SoundOffOpensNoAudioDeviceAndSoundOnFailsWithTheDeviceNamed) {
  // A mixer id that cannot be built stands for a machine without a sound
  // card: with Sound OFF it is never asked for.
  viewer_.mixer_id = "al-missing";
  LauncherSetSoundMode(kSoundModeOff);
  // The exit status is cleared first, so the check below shows that this run set nothing.
  LauncherSetExitStatus(0);
  EXPECT_EQ(RunGameFlow(host_, viewer_), kStartOk);
  EXPECT_EQ(viewer_.mixer_id, "al-missing");  // the chosen id is back for the next start
  EXPECT_EQ(LauncherExitStatus(), 0);

  LauncherSetSoundMode(kSoundModeOn);
  host_.texts.clear();
  // Stale failure text is set before a start that opens no device; the message must not carry it.
  zMixerSetOpenFailure("OpenAL: stale text from an earlier start");
  EXPECT_EQ(RunGameFlow(host_, viewer_), kStartAudioFailed);
  ASSERT_EQ(host_.texts.size(), 1u);
  EXPECT_EQ(host_.texts[0], RunGameMessage(kStartAudioFailed));  // no device was tried: nothing to add
  EXPECT_EQ(LauncherExitStatus(), kStartAudioFailed);

  zMixerSetOpenFailure("OpenAL: no audio device could be opened (drivers: nothing).");
  // RunGameFailureText joins the message and the mixer's failure text with a blank line between
  // them.
  EXPECT_EQ(RunGameFailureText(kStartAudioFailed),
            std::string(RunGameMessage(kStartAudioFailed)) +
                "\n\nOpenAL: no audio device could be opened (drivers: nothing).");
  EXPECT_EQ(RunGameFailureText(kStartDataFailed),
            std::string(RunGameMessage(kStartDataFailed)) + "\n\n" + DescribeDataProblem());
  // Sound mode, exit status and the mixer failure text are global, so they are cleared for the
  // tests that follow.
  LauncherSetSoundMode(-1);
  LauncherSetExitStatus(0);
  zMixerSetOpenFailure(zString());
}

TEST_F(RunGame, SignalDuringTheGameEndsItInOrderWithTheSignalStatus) {
  struct Raising : TestContent {
    void SceneUpdate(int32_t flags) override {
      TestContent::SceneUpdate(flags);
      // Raised inside the second frame's update. end_after_frames is 1000, so only the signal can
      // end this game.
      if (frames == 2) raise(SIGTERM);
    }
  };
  auto content = std::make_unique<Raising>();
  content->end_after_frames = 1000;
  Raising* raw = content.get();
  viewer_.SetContent(std::move(content));
  LauncherSetExitStatus(0);
  EXPECT_EQ(RunGameFlow(host_, viewer_), kStartOk);
  // The game stops after the frame that raised the signal.
  EXPECT_EQ(raw->frames, 2);
  EXPECT_EQ(viewer_.EndReason(), zViewerEnd::kInterrupted);
  EXPECT_EQ(Join(host_.trace), "save,stop-timer,hide,flush,close");  // shutdown and statistics as after any game
  // 143 is 128 plus SIGTERM's number 15, the usual status for a process ended by that signal.
  EXPECT_EQ(LauncherExitStatus(), 143);
  LauncherSetExitStatus(0);
}

TEST_F(RunGame, DataProblemNamesTheFileAndWhatIsWrong) {
  // With both files present and non-empty, the fault reported is the archive failing to load as
  // the game.
  EXPECT_EQ(DescribeDataProblem(),
            "'data/brisquel.zac' is there but could not be read as the game (the archive or its start scene is damaged).");
  ASSERT_TRUE(dir_.Write("data/brisquel.idx", ""));
  // The empty brisquel.idx is reported before the archive is tried.
  EXPECT_EQ(DescribeDataProblem(), "'data/brisquel.idx' is empty.");
  ASSERT_EQ(unlink("data/brisquel.zac"), 0);
  ASSERT_EQ(mkdir("data/brisquel.zac", 0755), 0);
  // The directory in place of brisquel.zac is named even though brisquel.idx is still empty, so
  // the zac file is checked first.
  EXPECT_EQ(DescribeDataProblem(), "'data/brisquel.zac' is not a file.");
  // In another data directory the names follow it.
  SetGameDataDirectory(dir_.File("elsewhere"));
  EXPECT_EQ(DescribeDataProblem(), "'" + dir_.File("elsewhere") + "/brisquel.zac' is missing (No such file or directory).");
  // The data directory is set back for the tests that follow.
  SetGameDataDirectory("data");
  ASSERT_EQ(rmdir("data/brisquel.zac"), 0);
}

TEST(LauncherLog, WritesUnderTheStateDirectoryAndRotates) {
  kvtest::TempDir dir;
  // Env saves XDG_STATE_HOME when built and restores or unsets it when destroyed, so the change
  // below does not reach other tests.
  struct Env {
    std::string old;
    bool had = getenv("XDG_STATE_HOME") != nullptr;
    Env() {
      if (had) old = getenv("XDG_STATE_HOME");
    }
    ~Env() {
      if (had) setenv("XDG_STATE_HOME", old.c_str(), 1);
      else unsetenv("XDG_STATE_HOME");
    }
  } env;
  setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
  const std::string path = LauncherLogPath();
  // The log path is $XDG_STATE_HOME/brisquel/launcher.log.
  EXPECT_EQ(path, dir.File("state") + "/brisquel/launcher.log");
  ASSERT_TRUE(LauncherOpenLog(path));
  EXPECT_EQ(LauncherLogFile(), path);
  ZLOG_ERROR("RunGameFlow") << "a line for the log\n";
  // A failure message points at the log.
  EXPECT_NE(RunGameFailureText(kStartDataFailed).find("\nDetails are in '" + path + "'."), std::string::npos);
  LauncherCloseLog();
  // After closing, no log file is reported.
  EXPECT_EQ(LauncherLogFile(), "");
  const std::string text = kvtest::ReadFile(path);
  // Opening writes a header line, and logged messages follow it.
  EXPECT_NE(text.find("[H] Brisquel launcher started "), std::string::npos) << text;
  EXPECT_NE(text.find("a line for the log"), std::string::npos) << text;
  // Past 1 MiB the old log is set aside.
  ASSERT_TRUE(kvtest::WriteFile(path, std::string((1 << 20) + 1, 'x')));
  ASSERT_TRUE(LauncherOpenLog(path));
  LauncherCloseLog();
  // The file of 1 MiB plus one byte was moved whole to launcher.log.old, and the new log holds
  // little more than its header.
  EXPECT_EQ(kvtest::ReadFile(path + ".old").size(), size_t((1 << 20) + 1));
  EXPECT_LT(kvtest::ReadFile(path).size(), size_t(200));
}
