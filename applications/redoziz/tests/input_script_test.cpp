// Player input scripts: the line parser, whole scripts, the state a frame
// sees and the recording; then the viewer playing a script to a scene and
// the demo's Endless board played from one.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "applications/redoziz/input_script.h"
#include "applications/redoziz/tests/redoziz_run.h"
#include "framework/metafile/zmetafile.h"
#include "framework/system/device/zkeystate.h"
#include "framework/data_structure/zlog.h"
#include "testsupport/testsupport.h"

namespace {

// Each row gives a line and the kind the parser must answer; the fields after kind have defaults,
// so skipped and bad rows name only those two. As the rows show, "down" and "pressed" both mean
// held, "up" and "released" both mean let go, and frames run from 1 to 100000000.
TEST(InputScriptLine, ReadsGoodLinesAndRefusesBadOnes) {
  struct Case {
    const char* line;
    zInputLine kind;
    int64_t frame = 0;
    int32_t player = 0;
    const char* action = "";
    bool down = false;
  };
  const Case cases[] = {
      {"120 2 Switch down", zInputLine::kEvent, 120, 2, "Switch", true},
      {"  1\t4 Menu released\r", zInputLine::kEvent, 1, 4, "Menu", false},
      {"100000000 1 Valid pressed", zInputLine::kEvent, 100000000, 1, "Valid", true},
      {"5 3 Back up", zInputLine::kEvent, 5, 3, "Back", false},
      {"", zInputLine::kSkip},
      {"   ", zInputLine::kSkip},
      {"# 1 1 Up down", zInputLine::kSkip},
      {"0 1 Up down", zInputLine::kBad},            // frames count from 1
      {"100000001 1 Up down", zInputLine::kBad},    // past the bound
      {"99999999999999999999 1 Up down", zInputLine::kBad},
      {"-3 1 Up down", zInputLine::kBad},
      {"12 0 Up down", zInputLine::kBad},
      {"12 5 Up down", zInputLine::kBad},
      {"12 1 up down", zInputLine::kBad},           // action names are exact
      {"12 1 Jump down", zInputLine::kBad},
      {"12 1 Up held", zInputLine::kBad},
      {"12 1 Up", zInputLine::kBad},
      {"12 1 Up down extra", zInputLine::kBad},
      {"12x 1 Up down", zInputLine::kBad},
      {"+12 1 Up down", zInputLine::kBad},
  };
  for (const Case& c : cases) {
    zInputEvent e;
    std::string error;
    // The same e and error are reused across rows; only the returned kind says what the line was.
    EXPECT_EQ(zParseInputLine(c.line, e, error), c.kind) << c.line;
    if (c.kind == zInputLine::kBad) {
      EXPECT_FALSE(error.empty()) << c.line;
    }
    // Only an event fills e, so field checks for skipped and bad lines would read an earlier row's
    // values.
    if (c.kind != zInputLine::kEvent) continue;
    EXPECT_EQ(e.frame, c.frame) << c.line;
    EXPECT_EQ(e.player, c.player) << c.line;
    // e.action is an index into kInputActionNames, so the expected action is compared by its name.
    EXPECT_STREQ(kInputActionNames[e.action], c.action) << c.line;
    EXPECT_EQ(e.down, c.down) << c.line;
    // Round trip: the text zFormatInputEvent writes for an event must parse back as an event.
    EXPECT_EQ(zParseInputLine(zFormatInputEvent(e).c_str(), e, error), zInputLine::kEvent) << c.line;
  }
  std::string error;
  zInputEvent e;
  // A run of 300 digits and a null line are both answered as bad lines.
  EXPECT_EQ(zParseInputLine(std::string(300, '1').c_str(), e, error), zInputLine::kBad);
  EXPECT_EQ(zParseInputLine(nullptr, e, error), zInputLine::kBad);
}

TEST(InputScript, RefusesAWholeScriptWithABadLineOrFramesGoingBack) {
  std::vector<zInputEvent> events;
  zLogCapture log;
  // The blank line and the # line are skipped, so five lines give three events; two events on
  // frame 1 are accepted, since only a frame going back is refused.
  EXPECT_TRUE(zParseInputScript("1 1 Up down\n\n# note\n1 1 Up up\n9 2 Left down", "ok.txt", events));
  EXPECT_EQ(events.size(), 3u);
  EXPECT_FALSE(zParseInputScript("1 1 Up down\n2 1 Up sideways\n", "bad.txt", events));
  // A refused script leaves events empty, although the call before had filled it with three.
  EXPECT_TRUE(events.empty());
  // Errors are logged with the script's name and its line number counted from 1.
  EXPECT_NE(log.Text().find("bad.txt line 2:"), std::string::npos) << log.Text();
  EXPECT_FALSE(zParseInputScript("5 1 Up down\n4 1 Up up\n", "back.txt", events));
  EXPECT_NE(log.Text().find("back.txt line 2: frame 4 comes after frame 5"), std::string::npos) << log.Text();
  EXPECT_FALSE(zLoadInputScript("/no/such/input.txt", events));
}

TEST(InputScript, FramesSeeTheirEventsAndARecordingReadsBack) {
  std::vector<zInputEvent> events;
  // Player 1's Switch is held on frames 2 to 2 and player 2's Menu on 3 to 5; an up event takes
  // effect on its own frame.
  ASSERT_TRUE(zParseInputScript("2 1 Switch down\n3 1 Switch up\n3 2 Menu down\n6 2 Menu up\n", "s", events));
  kvtest::TempDir dir;
  const std::string record = dir.File("record.txt");
  std::string seen;
  {
    zPlayerInput input;
    input.Play(events);
    ASSERT_TRUE(input.Record(record.c_str()));
    // Down(player, action) uses players from 1 and action indexes 4 for Switch and 7 for Menu.
    // Trace: frame 2 sees Switch down ("S-"), frame 3 both Switch up and Menu down ("-M"), frame 6
    // Menu up ("--").
    for (int64_t frame = 1; frame <= 7; ++frame) {
      input.BeginFrame(frame, nullptr);
      seen += std::string(input.Down(1, 4) ? "S" : "-") + (input.Down(2, 7) ? "M" : "-") + " ";
    }
    // Player 0 and action 8 lie outside the ranges and answer false.
    EXPECT_FALSE(input.Down(0, 4));
    EXPECT_FALSE(input.Down(1, 8));
  }
  EXPECT_EQ(seen, "-- S- -M -M -M -- -- ");
  // The recording is read back only after input has left its scope.
  std::vector<zInputEvent> again;
  ASSERT_TRUE(zLoadInputScript(record.c_str(), again));
  ASSERT_EQ(again.size(), events.size());
  // Events are compared through their formatted text, which holds frame, player, action and state.
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(zFormatInputEvent(again[i]), zFormatInputEvent(events[i]));
}

// Without a script, a frame reads each player's binding in the settings: a
// keyboard set through the key state the game window reports.
class HeldKeys : public zKeyStateProvider {
 public:
  // Reports as down only the one key in held; kSourceCount is its starting value, so no key is
  // down until a test sets one.
  bool KeyDown(zKeySource key) override { return key == held; }
  zKeySource held = kSourceCount;
};

TEST(InputScript, WithoutAScriptPlayersReadTheirKeyboardSets) {
  // Player0 in the settings is player 1 for Down; its Up and Switch share one binding, and Down=0
  // counts as unbound. Player1's controller is not a keyboard, so player 2 reads nothing.
  const char kSettings[] =
      "<ZML=1.0>\n<Player0=<Controller=\"Keyboard\"><Up=22><Switch=22><Down=0>>\n"
      "<Player1=<Controller=\"Nothing\"><Up=22>>\n";
  zMetaFile settings;
  // The size leaves out the array's terminating NUL.
  ASSERT_TRUE(settings.Parse(kSettings, sizeof kSettings - 1, zString("test.conf")));
  HeldKeys keys;
  // The provider is global; it is set back to nullptr at the end so that no later test reads this
  // stack object.
  zInputSetKeyStateProvider(&keys);
  zPlayerInput input;
  input.BeginFrame(1, &settings);
  EXPECT_FALSE(input.Down(1, 0));
  keys.held = kSourceUp;
  input.BeginFrame(2, &settings);
  EXPECT_TRUE(input.Down(1, 0));   // Up
  EXPECT_TRUE(input.Down(1, 4));   // Switch on the same key
  EXPECT_FALSE(input.Down(1, 1));  // Down unbound
  EXPECT_FALSE(input.Down(2, 0));  // no such controller
  input.BeginFrame(3, nullptr);
  EXPECT_FALSE(input.Down(1, 0));  // no settings: nothing bound
  zInputSetKeyStateProvider(nullptr);
}

const std::string kFixtures = KV_SOURCE_DIR "/applications/redoziz/tests/fixtures/input";

TEST(InputScriptRun, AScenesScriptSeesTheEventsOnTheirFrames) {
  redoziztest::RedozizRun r = redoziztest::RunRedozizLogged("--renderer none --mixer none --data " + kFixtures +
                                                            " --start probe.zms --input-script " + kFixtures +
                                                            "/probe.txt --frames 100");
  EXPECT_EQ(r.status, 0) << r.log;
  const char* expected[] = {"Probe: frame 1 player 1 Up down",     "Probe: frame 3 player 2 Switch down",
                            "Probe: frame 3 player 1 Up up",       "Probe: frame 7 player 2 Switch up",
                            "Probe: frame 7 player 4 Menu down"};
  size_t at = 0;
  for (const char* line : expected) {
    const size_t found = r.log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << r.log;
    // at stays on the match, not past it, so the next line is searched from this one's start.
    if (found != std::string::npos) at = found;
  }
  EXPECT_FALSE(redoziztest::LogHas(r, "out of range answered true")) << r.log;
  EXPECT_TRUE(redoziztest::LogHas(r, "fixed frame clock")) << r.log;

  kvtest::TempDir dir;
  const std::string bad = dir.File("bad.txt");
  kvtest::WriteFile(bad, "1 1 Up down\n2 1 Upp down\n");
  // The bad script's second line names an unknown action, so the run must stop with status 4 and a
  // log line naming that line and action.
  r = redoziztest::RunRedozizLogged("--renderer none --mixer none --data " + kFixtures + " --start probe.zms --input-script " +
                                    bad);
  EXPECT_EQ(r.status, 4) << r.log;
  EXPECT_TRUE(redoziztest::LogHas(r, "line 2: unknown action 'Upp'")) << r.log;
}

TEST(InputScriptRun, EndlessIsPlayedToTheEndWithAScoreAndAChain) {
  const std::string args = "--renderer none --mixer none --data " KV_SOURCE_DIR "/data/src --start game/Endless.zms --seed 7 "
                           "--frames 30000 --input-script " + kFixtures + "/endless_sweep.txt";
  redoziztest::RedozizRun r = redoziztest::RunRedozizLogged(args);
  EXPECT_EQ(r.status, 0) << r.log;
  const size_t over = r.log.find("Endless: game over at frame ");
  ASSERT_NE(over, std::string::npos) << r.log;
  const std::string summary = r.log.substr(over, r.log.find('\n', over) - over);
  int frame = 0, score = 0, chains = 0;
  // All three numbers must be read, or the summary's format has changed.
  ASSERT_EQ(std::sscanf(summary.c_str(), "Endless: game over at frame %d: score %d, chains %d", &frame, &score, &chains), 3)
      << summary;
  EXPECT_GT(score, 0) << summary;
  EXPECT_GE(chains, 1) << summary;
  EXPECT_TRUE(redoziztest::LogHas(r, "Endless: chain of ")) << r.log;
  // The same seed and inputs play the same round, also started from the
  // demo's start scene (player 1's Switch leaves its menu a frame later).
  // The round's score goes to the statistics store, kept in a folder of the test's own.
  const std::string result = summary.substr(summary.find("score "));
  // XDG_DATA_HOME points at a private folder, so the statistics store this run writes stays out of
  // the user's data.
  kvtest::TempDir xdg;
  redoziztest::RedozizRun home = redoziztest::RunRedozizLogged(
      "--renderer none --mixer none --data " KV_SOURCE_DIR "/data/src --start dev/Home.zms --seed 7 --frames 30000 "
      "--input-script " + kFixtures + "/endless_sweep.txt",
      "XDG_DATA_HOME=" + xdg.Path());
  EXPECT_EQ(home.status, 0) << home.log;
  EXPECT_TRUE(redoziztest::LogHas(home, "Home: start")) << home.log;
  EXPECT_TRUE(redoziztest::LogHas(home, result)) << result << "\n" << home.log;
}

}  // namespace
