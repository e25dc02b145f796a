// The demo game played through by the viewer from input scripts: every
// Puzzle level finished, Versus and Co-op rounds of one (against the CPU),
// two and four players, headless; every level and Co-op rounds of two and four
// under gl2 on a private X server (Xvfb, llvmpipe), and one frame of a level
// against its golden picture.
// The game's Play scenes (game/play/*.zms) run one round without menus and
// print one results line per player.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "applications/redoziz/tests/redoziz_run.h"
#include "core/zpicture.h"
#include "manager_binding/tests/golden_image.h"
#include "picture/zpicture_io.h"
#include "testsupport/testsupport.h"

extern char** environ;

namespace {

const std::string kFixtures = KV_SOURCE_DIR "/applications/redoziz/tests/fixtures/playthrough";
const std::string kHeadless = "--renderer none --mixer none --data " KV_SOURCE_DIR "/data/src --seed 3 --frames 30000 ";

// The log's lines that start with `prefix`.
std::vector<std::string> Lines(const std::string& log, const std::string& prefix) {
  std::vector<std::string> lines;
  for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
    if (at > 0 && log[at - 1] != ' ' && log[at - 1] != '\n') continue;
    lines.push_back(log.substr(at, log.find('\n', at) - at));
  }
  return lines;
}

bool Has(const std::string& line, const std::string& text) { return line.find(text) != std::string::npos; }

redoziztest::RedozizRun Play(const std::string& scene, const std::string& script, const std::string& env = "",
                             const std::string& options = kHeadless) {
  const std::string args =
      options + "--start game/play/" + scene + ".zms --input-script " + kFixtures + "/" + script + ".txt";
  if (env.empty()) return redoziztest::RunRedozizLogged(args);
  kvtest::TempDir dir;
  const std::string log = dir.File("run.log");
  redoziztest::RedozizRun r = redoziztest::RunRedoziz(args + " --log " + log, env);
  r.log = kvtest::ReadFile(log);
  return r;
}

TEST(Playthrough, EveryPuzzleLevelIsFinishedInItsMoves) {
  struct Case {
    int level;
    int moves;
    int best_chain;  // the level's design: 2 and 6 end in chains
  };
  const Case cases[] = {{1, 1, 0}, {2, 1, 2}, {3, 2, 2}, {4, 2, 2}, {5, 3, 3}, {6, 3, 4}};
  for (const Case& c : cases) {
    const std::string n = std::to_string(c.level);
    const redoziztest::RedozizRun r = Play("Puzzle" + n, "puzzle" + n);
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(redoziztest::LogHas(r, "Round: level " + n + " cleared in " + std::to_string(c.moves) + " move(s)"))
        << r.log;
    const std::vector<std::string> results = Lines(r.log, "Play: player ");
    ASSERT_EQ(results.size(), 1u) << r.log;
    EXPECT_TRUE(Has(results[0], "best chain " + std::to_string(c.best_chain) + ",")) << results[0];
    EXPECT_TRUE(Has(results[0], ", won")) << results[0];
  }
  // Swaps that do not solve the level use up its moves: the round ends lost.
  const redoziztest::RedozizRun wrong = Play("Puzzle4", "puzzle3");
  EXPECT_EQ(wrong.status, 0) << wrong.log;
  EXPECT_TRUE(redoziztest::LogHas(wrong, "Round: Puzzle over at frame ")) << wrong.log;
  EXPECT_TRUE(redoziztest::LogHas(wrong, "no moves left")) << wrong.log;
  EXPECT_TRUE(redoziztest::LogHas(wrong, "Play: player 1: score 0, chains 0, best chain 0, combos 0, cleared 0, lost"))
      << wrong.log;
}

TEST(Playthrough, VersusAndCoopRoundsEndWithAResultPerPlayer) {
  struct Case {
    const char* scene;
    const char* script;
    size_t players;
    int winners;       // -1: every player (Co-op)
    bool garbage;      // grey rows were sent
    const char* ends;  // the round's end
  };
  const Case cases[] = {
      {"Versus1", "versus1", 2, 1, true, "Round: Versus over"},
      {"Versus2", "versus2", 2, 1, true, "last board standing"},
      {"Versus4", "versus4", 4, 1, true, "last board standing"},
      {"Coop2", "coop2", 2, -1, false, "target 600 reached"},
      {"Coop4", "coop4", 4, -1, false, "target 1200 reached"},
  };
  for (const Case& c : cases) {
    const redoziztest::RedozizRun r = Play(c.scene, c.script);
    EXPECT_EQ(r.status, 0) << c.scene << "\n" << r.log;
    EXPECT_TRUE(redoziztest::LogHas(r, c.ends)) << c.scene << "\n" << r.log;
    EXPECT_TRUE(redoziztest::LogHas(r, "Round: go at frame 180")) << c.scene;
    const std::vector<std::string> results = Lines(r.log, "Play: player ");
    ASSERT_EQ(results.size(), c.players) << c.scene << "\n" << r.log;
    size_t won = 0;
    for (size_t i = 0; i < results.size(); ++i) {
      EXPECT_TRUE(Has(results[i], "Play: player " + std::to_string(i + 1))) << results[i];
      if (Has(results[i], ", won")) ++won;
    }
    EXPECT_EQ(won, c.winners < 0 ? c.players : size_t(c.winners)) << c.scene << "\n" << r.log;
    EXPECT_EQ(redoziztest::LogHas(r, "grey row(s) to player"), c.garbage) << c.scene;
    if (std::string(c.scene) == "Versus1") {
      EXPECT_TRUE(Has(results[1], "Play: player 2 (cpu)")) << results[1];
      EXPECT_TRUE(redoziztest::LogHas(r, "player 2 is the CPU")) << r.log;
    }
    if (std::string(c.scene) == "Versus2") {
      // The player who never played lost, the one who did won.
      EXPECT_TRUE(Has(results[0], ", won")) << results[0];
      EXPECT_TRUE(Has(results[1], "score 0,") && Has(results[1], "lost, out")) << results[1];
    }
  }
}

TEST(Playthrough, ARoundTakesOddSetupsWithItsDefaults) {
  const redoziztest::RedozizRun r = redoziztest::RunRedozizLogged(
      "--renderer none --mixer none --data " KV_SOURCE_DIR "/data/src --exec " + kFixtures + "/round_setup.nut");
  EXPECT_EQ(r.status, 0) << r.log;
  const std::vector<std::string> expected = {
      "Check: odd Endless 1 1 5",          // a mode, players and level of the wrong type
      "Check: versus alone 2 true",        // one human in Versus plays the CPU
      "Check: puzzle 1 1 1",               // no level 42: level 1, one player
      "Check: no setup Endless 1",         // no table at all
      "Check: coop 4 10800 3600",          // 9 players: 4; 7 minutes: 3
      "Check: results 4 4 false false",    // one result per board
      "Check: items true true",            // cells and split-screen cameras
      "Check: countdown 180 0 false",      // 3 s of countdown: no play yet
      "Check: playing 1 6",                // then the first frame of play
      // Events of a round nobody plays: the countdown 3, 2, 1, the danger
      // at the top, the board out, the end; no swap.
      "Check: events Endless 321 1 true 1 1 false true",
  };
  EXPECT_EQ(Lines(r.log, "Check: "), expected) << r.log;
  EXPECT_TRUE(redoziztest::LogHas(r, "Round: setup 'mode' has the wrong type, taking Endless")) << r.log;
  EXPECT_TRUE(redoziztest::LogHas(r, "Round: no Puzzle level 42, playing level 1")) << r.log;
}

TEST(Playthrough, ARoundReplaysExactlyFromItsSeedAndInputs) {
  const redoziztest::RedozizRun a = Play("Versus4", "versus4");
  const redoziztest::RedozizRun b = Play("Versus4", "versus4");
  ASSERT_EQ(a.status, 0) << a.log;
  EXPECT_EQ(Lines(a.log, "Round: "), Lines(b.log, "Round: "));
  EXPECT_EQ(Lines(a.log, "Play: "), Lines(b.log, "Play: "));
  // Another seed deals other rows.
  const redoziztest::RedozizRun other =
      Play("Versus4", "versus4", "", "--renderer none --mixer none --data " KV_SOURCE_DIR "/data/src --seed 11 --frames 30000 ");
  EXPECT_EQ(other.status, 0) << other.log;
  EXPECT_NE(Lines(a.log, "Play: "), Lines(other.log, "Play: "));
}

// A private X server for the gl2 runs: its display number comes from Xvfb
// itself (-displayfd), so parallel tests never collide; it ends with the
// test (and by itself when its last client goes, -terminate).
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) {
      why_ = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd_text = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid_ = 0;
      why_ = std::string("cannot start Xvfb: ") + std::strerror(rc);
      return;
    }
    std::string number;
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 15000) <= 0) break;
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) why_ = "Xvfb did not report a display number within 15 s";
    else display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  bool Up() const { return !display_.empty(); }
  const std::string& Why() const { return why_; }
  std::string Env() const {
    return "DISPLAY=" + display_ + " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 WAYLAND_DISPLAY=";
  }

 private:
  pid_t pid_ = 0;
  std::string display_;
  std::string why_;
};

// Every Puzzle level is finished under gl2 as headless; the heaviest (6) at
// 640 x 360, the others at a small size to keep the run short.
TEST(PlaythroughGl2, EveryLevelIsFinishedUnderGl2) {
  XServer x;
  ASSERT_TRUE(x.Up()) << x.Why();
  const int moves[] = {1, 1, 2, 2, 3, 3};
  for (int level = 1; level <= 6; ++level) {
    const std::string n = std::to_string(level);
    const std::string size = level == 6 ? "--width 640 --height 360 " : "--width 160 --height 120 ";
    const redoziztest::RedozizRun r =
        Play("Puzzle" + n, "puzzle" + n, x.Env(),
             "--renderer gl2 --mixer none " + size + "--data " KV_SOURCE_DIR "/data/src --seed 3 --frames 3000 ");
    EXPECT_EQ(r.status, 0) << "level " << n << "\n" << r.err << r.log;
    EXPECT_TRUE(redoziztest::LogHas(r, "Round: level " + n + " cleared in " + std::to_string(moves[level - 1]) + " move(s)"))
        << r.log;
    EXPECT_EQ(Lines(r.log, "Play: player ").size(), 1u) << r.log;
    EXPECT_EQ(Lines(r.log, "[!]").size(), 0u) << r.log;
  }
}

// Rounds of two and four boards under gl2 (a split-screen view each, drawn
// every frame at a small size to keep the run short) end with the results
// of the same round headless: the frame clock of input scripts is fixed, so
// the renderer changes nothing of the play.
TEST(PlaythroughGl2, RoundsOfTwoAndFourPlayersEndAsHeadless) {
  XServer x;
  ASSERT_TRUE(x.Up()) << x.Why();
  struct Case {
    const char* scene;
    const char* script;
    size_t players;
    const char* ends;
  };
  const Case cases[] = {{"Coop2", "coop2", 2, "target 600 reached"}, {"Coop4", "coop4", 4, "target 1200 reached"}};
  for (const Case& c : cases) {
    const redoziztest::RedozizRun headless = Play(c.scene, c.script);
    const redoziztest::RedozizRun r =
        Play(c.scene, c.script, x.Env(),
             "--renderer gl2 --mixer none --width 160 --height 120 --data " KV_SOURCE_DIR "/data/src --seed 3 --frames 30000 ");
    EXPECT_EQ(r.status, 0) << c.scene << "\n" << r.err << r.log;
    EXPECT_TRUE(redoziztest::LogHas(r, c.ends)) << c.scene << "\n" << r.log;
    const std::vector<std::string> results = Lines(r.log, "Play: player ");
    ASSERT_EQ(results.size(), c.players) << c.scene << "\n" << r.log;
    for (const std::string& line : results) EXPECT_TRUE(Has(line, ", won")) << line;
    EXPECT_EQ(results, Lines(headless.log, "Play: player ")) << c.scene;
    EXPECT_EQ(Lines(r.log, "Round: "), Lines(headless.log, "Round: ")) << c.scene;
    EXPECT_EQ(Lines(r.log, "[!]").size(), 0u) << c.scene << "\n" << r.log;
  }
}

// Level 6 four seconds into the round (the countdown over, its decorations
// in motion on the fixed frame clock of input scripts, the HUD over the
// board) through gl2 on llvmpipe, grabbed by the Play scene itself.
TEST(PlaythroughGl2, ALevelLooksLikeItsGoldenPicture) {
  XServer x;
  ASSERT_TRUE(x.Up()) << x.Why();
  kvtest::TempDir dir;
  const std::string picture_file = dir.File("level6.tga");
  std::string scene = kvtest::ReadFile(KV_SOURCE_DIR "/data/src/game/play/Puzzle6.zms");
  const std::string anchor = "<Parm=<Id=\"cpu\"><Value=0>>";
  const size_t at = scene.find(anchor);
  ASSERT_NE(at, std::string::npos) << scene;
  scene.insert(at + anchor.size(), "\n\t\t\t<Parm=<Id=\"snapshot_frame\"><Value=240>>\n\t\t\t<Parm=<Id=\"snapshot_file\"><Value=\"" +
                                       picture_file + "\">>");
  ASSERT_TRUE(kvtest::WriteFile(dir.File("Snap.zms"), scene));
  const std::string log = dir.File("run.log");
  redoziztest::RedozizRun r = redoziztest::RunRedoziz(
      "--renderer gl2 --mixer none --width 640 --height 360 --data " KV_SOURCE_DIR "/data/src --seed 3 --frames 250 --start " +
          dir.File("Snap.zms") + " --input-script " + kFixtures + "/still.txt --log " + log,
      x.Env());
  r.log = kvtest::ReadFile(log);
  ASSERT_EQ(r.status, 0) << r.err << r.log;
  ASSERT_TRUE(redoziztest::LogHas(r, "Play: snapshot written to")) << r.log;
  const std::string bytes = kvtest::ReadFile(picture_file);
  zPicture frame;
  ASSERT_TRUE(ReadPictureTGA(&frame, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << bytes.size();
  frame.ConvertToDefaultFormat();
  ASSERT_EQ(frame.Width(), 640);
  ASSERT_EQ(frame.Height(), 360);
  const kvtest::GoldenResult golden =
      kvtest::CompareWithGolden(frame, kFixtures + "/level6_golden.png", "playthrough_level6", 12, 0.02);
  EXPECT_TRUE(golden.match) << golden.message;
}

}  // namespace
