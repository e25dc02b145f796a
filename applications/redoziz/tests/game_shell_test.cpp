// The demo game's shell around its rounds (data/src/menu/), played headless
// from input scripts: every player drives the menus, ready-up waits for each
// player of the round on their own controls, any player's Menu pauses, a
// round's results reach the statistics service's local store, and the
// packed data's generated sounds and music play.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "applications/redoziz/tests/redoziz_run.h"
#include "testsupport/testsupport.h"

namespace {

const std::string kFixtures = KV_SOURCE_DIR "/applications/redoziz/tests/fixtures/input";
const std::string kHome = "--renderer none --mixer none --data " KV_SOURCE_DIR "/data/src --start dev/Home.zms ";

// The lines appear in the log in this order.
void ExpectInOrder(const redoziztest::RedozizRun& r, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = r.log.find(line, at);
    EXPECT_NE(found, std::string::npos) << "'" << line << "' (in order)\n" << r.log;
    if (found != std::string::npos) at = found + line.size();
  }
}

TEST(GameShell, MenusFollowEveryPlayerAndAnyPlayersMenuPausesTheRound) {
  kvtest::TempDir xdg;
  const redoziztest::RedozizRun r = redoziztest::RunRedozizLogged(
      kHome + "--frames 60 --input-script " + kFixtures + "/menu_pause.txt", "XDG_DATA_HOME=" + xdg.Path());
  EXPECT_EQ(r.status, 0) << r.log;
  ExpectInOrder(r, {"[S] Menu: title\n", "[S] Menu: modes\n", "[S] Menu: ready\n", "[S] Menu: player 1 ready\n",
                    "[S] Home: start\n", "[S] Menu: Endless round for 1 player(s)\n", "[S] Menu: pause\n",
                    "[S] Menu: options\n", "[S] Menu: pause\n", "[S] Menu: round\n"});
  // Player 2 plays no part in a one-player round; the title never timed out.
  EXPECT_FALSE(redoziztest::LogHas(r, "player 2 ready")) << r.log;
  EXPECT_FALSE(redoziztest::LogHas(r, "Home: ending after")) << r.log;
  EXPECT_FALSE(redoziztest::LogHas(r, "rror")) << r.log;
}

// A paused round stands still: the same round with a pause from frame 20 to
// frame 35 (player 3's Menu, Options and back, player 2's Menu) ends the same
// way exactly 16 frames later.
TEST(GameShell, APausedRoundStandsStillForThePause) {
  int over[2] = {0, 0};
  std::string result[2];
  const char* scripts[2] = {"menu_nopause.txt", "menu_pause.txt"};
  for (int i = 0; i < 2; ++i) {
    kvtest::TempDir xdg;
    const redoziztest::RedozizRun r = redoziztest::RunRedozizLogged(
        kHome + "--seed 7 --frames 6000 --input-script " + kFixtures + "/" + scripts[i], "XDG_DATA_HOME=" + xdg.Path());
    EXPECT_EQ(r.status, 0) << r.log;
    const size_t at = r.log.find("[S] Menu: round over at frame ");
    ASSERT_NE(at, std::string::npos) << scripts[i] << "\n" << r.log;
    over[i] = std::atoi(r.log.c_str() + at + std::strlen("[S] Menu: round over at frame "));
    const size_t end = r.log.find("Endless: game over at frame ");
    ASSERT_NE(end, std::string::npos) << r.log;
    result[i] = r.log.substr(end, r.log.find('\n', end) - end);
  }
  EXPECT_EQ(over[1] - over[0], 16);
  EXPECT_EQ(result[0], result[1]);
}

TEST(GameShell, ReadyUpWaitsForEachPlayerOfTheRoundOnTheirOwnControls) {
  kvtest::TempDir xdg;
  const redoziztest::RedozizRun r = redoziztest::RunRedozizLogged(
      kHome + "--frames 60 --input-script " + kFixtures + "/menu_ready.txt", "XDG_DATA_HOME=" + xdg.Path());
  EXPECT_EQ(r.status, 0) << r.log;
  ExpectInOrder(r, {"[S] Menu: modes\n", "[S] Menu: players\n", "[S] Menu: ready\n", "[S] Menu: player 1 ready\n",
                    "[S] Menu: player 2 ready\n", "[S] Menu: player 3 ready\n"});
  EXPECT_FALSE(redoziztest::LogHas(r, "player 4 ready")) << r.log;
  // The round starts only once the last of the three is ready.
  const size_t third = r.log.find("player 3 ready");
  const size_t start = r.log.find("Home: start");
  const size_t missing = r.log.find("Menu: Versus is not available");
  ASSERT_NE(third, std::string::npos) << r.log;
  EXPECT_TRUE((start != std::string::npos && start > third) || (missing != std::string::npos && missing > third))
      << r.log;
  EXPECT_EQ(r.log.find("player 1 ready"), r.log.rfind("player 1 ready")) << "a second Valid readied twice\n" << r.log;
}

TEST(GameShell, ARoundLeavesItsAchievementAndScoresInTheLocalStore) {
  kvtest::TempDir xdg;
  // The round is over at frame 552; the results stay up until the run ends.
  const std::string args = kHome + "--seed 7 --frames 600 --input-script " + kFixtures + "/endless_sweep.txt";
  const redoziztest::RedozizRun r = redoziztest::RunRedozizLogged(args, "XDG_DATA_HOME=" + xdg.Path());
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(redoziztest::LogHas(r, "[S] Stats: achievement ACH_NORMAL_X2\n")) << r.log;
  EXPECT_TRUE(redoziztest::LogHas(r, "[S] Stats: score 240 on board 0\n")) << r.log;
  EXPECT_TRUE(redoziztest::LogHas(r, "[S] Menu: results\n")) << r.log;
  const std::string store = kvtest::ReadFile(xdg.File("brisquel/steam-store.txt"));
  EXPECT_NE(store.find("achieved ACH_NORMAL_X2\n"), std::string::npos) << store;
  EXPECT_NE(store.find("best 240 1 1 - Normal\n"), std::string::npos) << store;
  // The total board: the mode boards' best plus 100 per achievement.
  EXPECT_NE(store.find("best 340 1 5 - TOTAL\n"), std::string::npos) << store;

  // A second, weaker round keeps the best score and the achievement once.
  const redoziztest::RedozizRun again = redoziztest::RunRedozizLogged(
      kHome + "--seed 7 --frames 6000 --input-script " + kFixtures + "/menu_pause.txt",
      "XDG_DATA_HOME=" + xdg.Path());
  EXPECT_EQ(again.status, 0) << again.log;
  const std::string kept = kvtest::ReadFile(xdg.File("brisquel/steam-store.txt"));
  EXPECT_NE(kept.find("best 240 1 1 - Normal\n"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("achieved ACH_NORMAL_X2"), kept.rfind("achieved ACH_NORMAL_X2")) << kept;
}

// The packed archive carries the generated effects and music; the menus
// start the menu music and the round its own, and the mixer's output is
// not silent.
TEST(GameShell, PackedSoundsAndMusicPlay) {
  kvtest::TempDir dir;
  const std::string out = dir.File("mix.wav");
  const redoziztest::RedozizRun r = redoziztest::RunRedozizLogged(
      "--renderer none --mixer file --mixer-out " + out + " --data " KV_SOURCE_DIR "/data/brisquel.zac "
      "--start dev/Home.zms --frames 60 --input-script " + kFixtures + "/menu_pause.txt",
      "XDG_DATA_HOME=" + dir.Path() + " ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(redoziztest::LogHas(r, "[S] Feedback: 9 sound(s)\n")) << r.log;
  ExpectInOrder(r, {"Opening stream 'music/menu.ogg'", "Opening stream 'music/round.ogg'"});
  const std::string wav = kvtest::ReadFile(out);
  ASSERT_GT(wav.size(), 44u) << r.log;
  size_t loud = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    const int16_t sample = static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | (static_cast<uint8_t>(wav[i + 1]) << 8));
    if (sample > 1000 || sample < -1000) ++loud;
  }
  EXPECT_GT(loud, 1000u) << "the mixer's output is silent";
}

}  // namespace
