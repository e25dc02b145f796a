/*
 * Tests GameConfiguration's handling of the plain-text settings file: loading, repairing a damaged
 * file, saving atomically, resolving the user path and moving an old file out of the working
 * directory. They also cover the binding, choice and controller-name accessors. Each test runs in
 * a fresh working directory, so the relative name "brisquel.conf" always points into that
 * directory. RecordingUi stands in for the dialogs, so a test can compare the exact sequence of
 * warnings, errors and frame closes. Fixtures are read from the source tree and compared byte for
 * byte with what the code writes.
 */
#include "launcher/config/gameconfiguration.h"
#include "launcher/config/configlocation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zatomicfile.h"
#include "launcher/config/configchoices.h"
#include "launcher/config/controllernames.h"
#include "testsupport/testsupport.h"

namespace {

// What a save of the settings file writes first.
std::string TempName() { return zAtomicTemporaryName("brisquel.conf"); }

// Compared byte for byte with the text the loader shows when it reverts a file, so it must match
// that string exactly.
const char kWarningText[] = "The configuration file seems corrupted, it will be reverted to default";

// Reads through KV_SOURCE_DIR rather than a relative path, because each test has already moved
// into its own temporary working directory.
std::string Fixture(const char* name) {
  return kvtest::ReadFile(std::string(KV_SOURCE_DIR) + "/launcher/config/tests/fixtures/" + name);
}

// Changes only the first occurrence. If `from` is absent, it records a non-fatal failure and
// returns the text unchanged, so a fixture that no longer contains the expected tag shows up as a
// failure instead of quietly testing the default file.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Flattens each message into "caption|text|warning-or-error|frame-or-none", so a whole sequence of
// messages compares as a vector of strings. Any icon other than kWarning is recorded as "error".
struct RecordingUi : ConfigurationUi {
  void ShowMessage(const char* caption, const char* text, Icon icon, bool parent_frame) override {
    messages.push_back(std::string(caption) + "|" + text + "|" + (icon == kWarning ? "warning" : "error") + "|" +
                       (parent_frame ? "frame" : "none"));
  }
  void CloseFrame() override { ++closes; }
  std::vector<std::string> messages;
  int closes = 0;
};

// Runs each test inside a fresh working directory.
class Configuration : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so no test ever writes into the real working
  // directory.
  void SetUp() override {
    ASSERT_TRUE(dir_.Enter());
  }
  void TearDown() override { ASSERT_TRUE(dir_.Leave()); }

  // The settings file at its default relative name, which only applies while no other path has
  // been set with SetGameConfigurationPath.
  std::string FileBytes() const { return kvtest::ReadFile(dir_.File("brisquel.conf")); }

  kvtest::WorkDir dir_;
};

}  // namespace

// DefaultFileText and WriteDefaultConfiguration must both produce exactly the fixture. Writing the
// defaults to disk must also leave the configuration's own document empty.
TEST_F(Configuration, DefaultFileIsByteExact) {
  std::string text;
  ASSERT_TRUE(GameConfiguration::DefaultFileText(text));
  EXPECT_EQ(text, Fixture("default.conf"));
  GameConfiguration config;
  EXPECT_TRUE(config.WriteDefaultConfiguration());
  EXPECT_EQ(FileBytes(), Fixture("default.conf"));
  EXPECT_TRUE(config.Document().Roots().IsEmpty());  // the held document is untouched
}

// Each case starts with either no file or the given bytes, then loads. LoadConfiguration succeeds
// in every case. A reverted file is replaced by the defaults, kept in a ".bad" copy, and reported
// with exactly one warning. An accepted file stays untouched and produces no message.
TEST_F(Configuration, LoadTable) {
  const std::string defaults = Fixture("default.conf");
  const std::string warned = std::string("Warning|") + kWarningText + "|warning|none";
  struct Case {
    const char* what;
    bool exists;
    std::string bytes;
    bool reverted;  // the file is rewritten with the defaults, after the warning
  };
  // Each case changes a single value. Width and height must form a pair from the resolution table:
  // 1024 with 600 reverts, while 1024 with 768 is kept. Sound accepts 3 but not 4 or -1. A
  // controller accepts only the exact "Joypad n" form for 1 to 4, so lower case, decoration and 5
  // revert.
  const Case cases[] = {
      {"default file", true, defaults, false},
      {"missing file: defaults, silently", false, "", false},
      {"hand-edited file with unknown tags", true, Fixture("hand_edited.conf"), false},
      {"empty file", true, "", true},
      {"no header", true, defaults.substr(defaults.find('\n') + 1), true},
      {"not ZML at all", true, "Width=800\n", true},
      {"width and height not a table pair", true, Replace(defaults, "<Width=800>", "<Width=1024>"), true},
      {"a table pair", true, Replace(Replace(defaults, "<Width=800>", "<Width=1024>"), "<Height=600>", "<Height=768>"),
       false},
      {"width as a real", true, Replace(defaults, "<Width=800>", "<Width=800.0>"), true},
      {"height missing", true, Replace(defaults, "<Height=600>\n", ""), true},
      {"detail in lower case", true, Replace(defaults, "\"MEDIUM\"", "\"medium\""), true},
      {"detail as an integer", true, Replace(defaults, "\"MEDIUM\"", "1"), true},
      {"fullscreen 2", true, Replace(defaults, "<Fullscreen=0>", "<Fullscreen=2>"), true},
      {"fullscreen -1", true, Replace(defaults, "<Fullscreen=0>", "<Fullscreen=-1>"), true},
      {"fullscreen as a real", true, Replace(defaults, "<Fullscreen=0>", "<Fullscreen=0.0>"), true},
      {"fullscreen missing", true, Replace(defaults, "<Fullscreen=0>\n", ""), true},
      {"language in lower case", true, Replace(defaults, "\"EN\"", "\"en\""), true},
      {"language FR", true, Replace(defaults, "\"EN\"", "\"FR\""), false},
      {"language unknown", true, Replace(defaults, "\"EN\"", "\"PT\""), true},
      {"sound 3", true, Replace(defaults, "<Sound=0>", "<Sound=3>"), false},
      {"sound 4", true, Replace(defaults, "<Sound=0>", "<Sound=4>"), true},
      {"sound -1", true, Replace(defaults, "<Sound=0>", "<Sound=-1>"), true},
      {"sound missing", true, Replace(defaults, "<Sound=0>\n", ""), true},
      {"joypad 5", true, Replace(defaults, "<Player2=\n\t<Controller=\"Keyboard\">", "<Player2=\n\t<Controller=\"Joypad 5\">"),
       true},
      {"joypad in lower case", true,
       Replace(defaults, "<Player2=\n\t<Controller=\"Keyboard\">", "<Player2=\n\t<Controller=\"joypad 1\">"), true},
      {"decorated joypad name", true,
       Replace(defaults, "<Player2=\n\t<Controller=\"Keyboard\">",
               "<Player2=\n\t<Controller=\"Joypad 3 (not connected!)\">"),
       true},
      {"joypad 3", true, Replace(defaults, "<Player2=\n\t<Controller=\"Keyboard\">", "<Player2=\n\t<Controller=\"Joypad 3\">"),
       false},
      {"player 3 missing", true, defaults.substr(0, defaults.find("<Player3=")), true},
      {"a parse error late in the file", true, defaults + "<Broken=1 2>\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file left by the previous case. A missing file is ignored, so the first case and
    // the "missing file" case start clean.
    unlink("brisquel.conf");
    if (c.exists) {
      ASSERT_TRUE(kvtest::WriteFile("brisquel.conf", c.bytes));
    }
    RecordingUi ui;
    GameConfiguration config;
    config.SetUi(&ui);
    EXPECT_TRUE(config.LoadConfiguration());
    // Example: "empty file" exists and is reverted, so the defaults are expected. "language FR"
    // exists and is not reverted, so its own bytes must be left as they were.
    const std::string expected_bytes = (!c.exists || c.reverted) ? defaults : c.bytes;
    EXPECT_EQ(FileBytes(), expected_bytes);
    // A damaged file is kept as it was, beside the repaired one.
    if (c.reverted) EXPECT_EQ(kvtest::ReadFile(dir_.File("brisquel.conf.bad")), c.bytes);
    // Removed after every case, so a later reverted case must produce its own copy rather than
    // pass on a stale one.
    unlink("brisquel.conf.bad");
    // A reverted case must show exactly one warning, without a parent frame. A kept file must show
    // nothing.
    EXPECT_EQ(ui.messages, c.reverted ? std::vector<std::string>{warned} : std::vector<std::string>{});
    EXPECT_TRUE(config.IsValid());
    EXPECT_EQ(ui.closes, 0);
  }
}

// A repair keeps everything that still parses, including unknown tags and the player's own values.
// Only the damaged values go back to their defaults. The file is still rewritten, one warning is
// shown, and the damaged original is kept in ".bad".
TEST_F(Configuration, RepairKeepsEverySettingThatStillReads) {
  const std::string defaults = Fixture("default.conf");
  // The player's own choices, with one damaged value each time.
  std::string own = Replace(Replace(defaults, "<Width=800>", "<Width=1024>"), "<Height=600>", "<Height=768>");
  own = Replace(own, "\"MEDIUM\"", "\"HIGH\"");
  own = Replace(own, "<Sound=0>", "<Sound=3>");
  own = Replace(own, "<Player1=\n\t<Controller=\"Keyboard\">", "<Player1=\n\t<Controller=\"Joypad 2\">");
  // Only the exact text "<Up=7>" is replaced later. Other "Up" tags keep their longer values, so
  // that replacement hits this binding alone.
  own = Replace(own, "<Up=7995446>", "<Up=7>");  // player 1's first binding (character z)
  own += "<AspectRatio=1.600000>\n<Mod=\"kept\">\n";
  struct Case {
    const char* what;
    std::string damaged;
    std::string repaired;
  } cases[] = {
      {"language unknown", Replace(own, "\"EN\"", "\"PT\""), own},
      {"resolution not a pair: both back to the default pair", Replace(own, "<Height=768>", "<Height=600>"),
       Replace(Replace(own, "<Width=1024>", "<Width=800>"), "<Height=768>", "<Height=600>")},
      {"player 2's controller unknown, one binding of another type",
       Replace(Replace(own, "<Player2=\n\t<Controller=\"Keyboard\">", "<Player2=\n\t<Controller=\"Joypad 9\">"),
               "<Up=7>", "<Up=\"seven\">"),
       Replace(own, "<Up=7>", "<Up=7995446>")},
      {"cut short inside the last tag: what was read stays, the cut tag goes", own + "<Broken=\"no end",
       Replace(own, "<Mod=\"kept\">\n", "")},
  };
  // Each expected repaired text differs from `own` only where the damage was. Example: an unknown
  // language goes back to "EN", and an unreadable resolution pair becomes 800 by 600 for both
  // values. In the truncated case the expected bytes lose both the cut tag and the Mod tag before
  // it, while AspectRatio stays.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(kvtest::WriteFile("brisquel.conf", c.damaged));
    RecordingUi ui;
    GameConfiguration config;
    config.SetUi(&ui);
    EXPECT_TRUE(config.LoadConfiguration());
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(FileBytes(), c.repaired);
    EXPECT_EQ(kvtest::ReadFile(dir_.File("brisquel.conf.bad")), c.damaged);
    EXPECT_TRUE(config.IsValid());
  }
}

// The path is resolved in this order: an absolute XDG_CONFIG_HOME, then HOME plus ".config", then
// the bare name in the working directory. A relative XDG_CONFIG_HOME is skipped, as the second
// expectation shows.
TEST_F(Configuration, UserPathAndTheMoveFromTheWorkingDirectory) {
  struct Env {
    const char* name;
    std::string old;
    bool had;
    // Saves the variable and restores it in its destructor, so the environment is restored even
    // when an assertion returns early from the test.
    explicit Env(const char* n) : name(n), had(getenv(n) != nullptr) {
      if (had) old = getenv(n);
    }
    ~Env() {
      if (had) setenv(name, old.c_str(), 1);
      else unsetenv(name);
    }
  } xdg("XDG_CONFIG_HOME"), home("HOME");
  setenv("XDG_CONFIG_HOME", dir_.File("xdg").c_str(), 1);
  EXPECT_EQ(GameConfigurationUserPath(), dir_.File("xdg") + "/brisquel/brisquel.conf");
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  setenv("HOME", dir_.File("home").c_str(), 1);
  EXPECT_EQ(GameConfigurationUserPath(), dir_.File("home") + "/.config/brisquel/brisquel.conf");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_EQ(GameConfigurationUserPath(), "brisquel.conf");

  // An old file in the working directory moves, once, into a fresh directory.
  const std::string target = dir_.File("xdg/brisquel/brisquel.conf");
  // Changes the language to "DE", so the later LanguageIndex check proves the moved file is the
  // one being read.
  const std::string old = Replace(Fixture("default.conf"), "\"EN\"", "\"DE\"");
  ASSERT_TRUE(kvtest::WriteFile("brisquel.conf", old));
  zLogCapture capture;
  // The move must log its message, copy the bytes unchanged and remove the file from the working
  // directory.
  EXPECT_TRUE(MoveWorkingDirectoryConfiguration(target));
  EXPECT_TRUE(capture.Contains("Moved 'brisquel.conf' from the working directory to '" + target + "'.\n"));
  EXPECT_EQ(kvtest::ReadFile(target), old);
  EXPECT_EQ(access("brisquel.conf", F_OK), -1);
  // The settings then live there.
  SetGameConfigurationPath(target.c_str());
  GameConfiguration config;
  EXPECT_TRUE(config.LoadConfiguration());
  // "DE" reads back as language index 3.
  EXPECT_EQ(config.LanguageIndex(), 3);
  // Detail index 2 is saved as "HIGH".
  config.SetDetail(2);
  EXPECT_TRUE(config.SaveConfiguration(false));
  EXPECT_NE(kvtest::ReadFile(target).find("\"HIGH\""), std::string::npos);
  EXPECT_EQ(access("brisquel.conf", F_OK), -1);
  // A second old file does not replace the user's settings.
  ASSERT_TRUE(kvtest::WriteFile("brisquel.conf", Fixture("default.conf")));
  // The target already exists, so the move is refused. Both the user's settings and the
  // working-directory file stay as they are.
  EXPECT_FALSE(MoveWorkingDirectoryConfiguration(target));
  EXPECT_NE(kvtest::ReadFile(target).find("\"HIGH\""), std::string::npos);
  EXPECT_EQ(access("brisquel.conf", F_OK), 0);
  // The path is process-wide, so it is reset to the default name before later tests run.
  SetGameConfigurationPath(zString());
  EXPECT_EQ(GameConfigurationPath(), "brisquel.conf");
}

// A directory at the settings path can neither be read nor replaced by a rename. Loading must fail
// with exactly one message and leave no temporary file behind.
TEST_F(Configuration, DefaultsThatCannotBeWrittenFailOnce) {
  // A directory where the file should be: unreadable, and nothing can be
  // renamed over it.
  ASSERT_EQ(mkdir("brisquel.conf", 0755), 0);
  RecordingUi ui;
  GameConfiguration config;
  config.SetUi(&ui);
  EXPECT_FALSE(config.LoadConfiguration());
  EXPECT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(access(TempName().c_str(), F_OK), -1);  // no leftover
}

// Loads the hand-edited fixture and checks that its indexes and real values read correctly. It
// then saves with a changed detail level and checks three things: unknown tags and odd binding
// values are written back unchanged, the temporary file is gone, and a reload serializes to the
// same bytes.
TEST_F(Configuration, UnknownTagsAndOddValuesSurviveASave) {
  const std::string edited = Fixture("hand_edited.conf");
  ASSERT_TRUE(kvtest::WriteFile("brisquel.conf", edited));
  RecordingUi ui;
  GameConfiguration config;
  config.SetUi(&ui);
  ASSERT_TRUE(config.LoadConfiguration());
  // Index 7 is the resolution table entry that the fixture's width and height match.
  EXPECT_EQ(config.ResolutionIndexOfDocument(), 7);
  EXPECT_EQ(config.DetailIndex(), 2);
  EXPECT_EQ(config.LanguageIndex(), 5);
  EXPECT_EQ(config.Document().GetReal("AspectRatio;", 0.0f), 1.6f);

  config.SetDetail(0);
  // SaveConfiguration writes to the temporary name first, so after a successful save no file may
  // remain under that name.
  ASSERT_TRUE(config.SaveConfiguration(true));
  const std::string saved = FileBytes();
  EXPECT_NE(saved.find("<DetailLevel=\"LOW\">\n"), std::string::npos);
  EXPECT_NE(saved.find("<AspectRatio=1.600000>\n"), std::string::npos);
  EXPECT_NE(saved.find("<Extra=\"kept as it is\">\n"), std::string::npos);
  EXPECT_NE(saved.find("\t<Up=65535>\n\t<Down=\"not a number\">\n\t<Left=-1>\n"), std::string::npos);
  EXPECT_EQ(access(TempName().c_str(), F_OK), -1);

  // Reading it back gives the same document.
  GameConfiguration again;
  again.SetUi(&ui);
  ASSERT_TRUE(again.LoadConfiguration());
  std::string text;
  ASSERT_TRUE(again.Document().SaveToText(text));
  EXPECT_EQ(text, saved);
  EXPECT_TRUE(ui.messages.empty());
}

// Binding always returns a code within 0..65535. An absent tag, or a player without bindings,
// gives 0 and 0. Unreadable or out-of-range inputs give the codes and details listed in the cases,
// with detail -1.
TEST_F(Configuration, BindingsAreBoundedHalves) {
  ASSERT_TRUE(kvtest::WriteFile("brisquel.conf", Fixture("hand_edited.conf")));
  GameConfiguration config;
  ASSERT_TRUE(config.LoadConfiguration());
  struct Case {
    int32_t action, player, code, detail;
  };
  const Case cases[] = {
      {0, 0, 65535, 0},     // Up=65535
      {1, 0, 64537, -1},    // a string-typed binding
      {2, 0, 65535, -1},    // -1
      {3, 0, 0, 0},         // absent
      {0, 3, 64537, -1},    // a real-typed binding
      {0, 2, 0, 0},         // player without bindings
      {8, 0, 64537, -1},    // out-of-range action
      {-1, 0, 64537, -1},
      {0, 4, 64537, -1},    // out-of-range player
  };
  for (const Case& c : cases) {
    const ConfigBinding b = config.Binding(c.action, c.player);
    EXPECT_EQ(b.code, c.code) << c.action << "," << c.player;
    EXPECT_EQ(b.detail, c.detail) << c.action << "," << c.player;
    EXPECT_GE(b.code, 0);
    EXPECT_LE(b.code, 65535);
  }
}

// Several players share one keyboard: every bound action of the default
// sets has a key that no other action of any set uses (the first player
// binds eight actions, the others five and Menu, so each can pause).
TEST_F(Configuration, DefaultKeyboardSetsGiveEveryActionAKeyOfItsOwn) {
  // Player 0 binds eight actions. Each other player binds six, because actions 5 and 6 are
  // skipped. Every (code, detail) pair must be distinct across all four keyboard sets.
  GameConfiguration config;
  ASSERT_TRUE(config.LoadConfiguration());
  std::map<std::pair<int32_t, int32_t>, std::string> owner;
  for (int32_t player = 0; player < kPlayerCount; ++player) {
    EXPECT_STREQ(config.ControllerName(player).CStr(), "Keyboard");
    for (int32_t action = 0; action < kActionCount; ++action) {
      if (player != 0 && (action == 5 || action == 6)) continue;  // Valid, Back: player 1's only
      const ConfigBinding b = config.Binding(action, player);
      EXPECT_NE(b.code, 0) << "player " << player << " " << kActionNames[action] << " is unbound";
      const std::string who = "player " + std::to_string(player) + " " + kActionNames[action];
      // emplace only inserts a key that is not already present. A false `fresh` means the pair
      // already belongs to the action named by at->second.
      const auto [at, fresh] = owner.emplace(std::make_pair(b.code, b.detail), who);
      EXPECT_TRUE(fresh) << who << " shares its key with " << at->second;
    }
  }
  // 8 + 3 × 6 = 26. Every checked action must own a distinct key.
  EXPECT_EQ(owner.size(), 8u + 3u * 6u);
}

TEST_F(Configuration, DefaultBindingsAndSetters) {
  GameConfiguration config;
  ASSERT_TRUE(config.LoadConfiguration());
  // These checks pin down the default keyboard sets. Players 1 to 3 have no tags for actions 5 and
  // 6, so those actions read as code 0.
  EXPECT_EQ(config.Binding(0, 0).code, 22);
  EXPECT_EQ(config.Binding(7, 0).code, 26);
  EXPECT_EQ(config.Binding(0, 1).code, 54);
  EXPECT_EQ(config.Binding(0, 1).detail, 'z');
  EXPECT_EQ(config.Binding(2, 1).detail, 'q');
  EXPECT_EQ(config.Binding(3, 2).detail, 'l');
  EXPECT_EQ(config.Binding(1, 3).code, 49);
  EXPECT_EQ(config.Binding(5, 1).code, 0);  // not written for players 1 to 3
  EXPECT_EQ(config.Binding(6, 3).code, 0);
  EXPECT_EQ(config.Binding(7, 1).code, 10);  // but each set has a Menu key
  EXPECT_EQ(config.Binding(7, 2).detail, 'p');
  EXPECT_EQ(config.Binding(7, 3).code, 43);

  // Bindings are written only into existing tags.
  config.SetBinding(0, 1, 5 | (0x80 << 16));
  config.SetBinding(5, 1, 99);
  config.SetBinding(9, 1, 99);
  config.SetBinding(0, -1, 99);
  EXPECT_EQ(config.Binding(0, 1).code, 5);
  EXPECT_EQ(config.Binding(0, 1).detail, 0x80);
  EXPECT_EQ(config.Document().GetTag("Player1:Valid;"), nullptr);

  // ResolutionIndex reads -1 after loading the defaults. After SetResolution(10) it reads 10, with
  // the width and height of table entry 10.
  EXPECT_EQ(config.ResolutionIndex(), -1);
  config.SetResolution(10);
  EXPECT_EQ(config.ResolutionIndex(), 10);
  EXPECT_EQ(config.IntegerSetting("Width"), 1600);
  EXPECT_EQ(config.IntegerSetting("Height"), 1200);
  // Out-of-range indexes are ignored, so the document keeps entry 10.
  config.SetResolution(11);
  config.SetResolution(-1);
  EXPECT_EQ(config.ResolutionIndexOfDocument(), 10);
  // Detail 3, language 6 and sound 4 are out of range and ignored. The values set before them
  // stay.
  config.SetDetail(3);
  EXPECT_EQ(config.DetailIndex(), 1);
  config.SetDetail(2);
  EXPECT_EQ(config.DetailIndex(), 2);
  config.SetLanguage(6);
  config.SetLanguage(1);
  EXPECT_EQ(config.LanguageIndex(), 1);
  config.SetSound(4);
  config.SetSound(2);
  EXPECT_EQ(config.IntegerSetting("Sound"), 2);
  config.SetFullscreen(1);
  EXPECT_EQ(config.IntegerSetting("Fullscreen"), 1);
  // A tag that does not exist reads as -1.
  EXPECT_EQ(config.IntegerSetting("Missing"), -1);
  EXPECT_TRUE(config.IsValid());
}

TEST_F(Configuration, ControllerNames) {
  // ControllerNames is process-wide. Constructing a GameConfiguration resets it to "Keyboard" and
  // clears the other entries, which this stale value checks.
  ControllerNames().entries[3] = "stale";
  GameConfiguration config;
  EXPECT_EQ(ControllerNames().entries[0], "Keyboard");
  EXPECT_TRUE(ControllerNames().entries[3].IsEmpty());
  ASSERT_TRUE(config.LoadConfiguration());

  // Only the exact text "Joypad " followed by one digit from 1 to 4 gives a number. Any other
  // form, including a null pointer, gives 0.
  EXPECT_EQ(GameConfiguration::JoypadNumber("Joypad 1"), 1);
  EXPECT_EQ(GameConfiguration::JoypadNumber("Joypad 4"), 4);
  EXPECT_EQ(GameConfiguration::JoypadNumber("Joypad 5"), 0);
  EXPECT_EQ(GameConfiguration::JoypadNumber("Joypad 0"), 0);
  EXPECT_EQ(GameConfiguration::JoypadNumber("joypad 1"), 0);
  EXPECT_EQ(GameConfiguration::JoypadNumber("Joypad 1 (not connected!)"), 0);
  EXPECT_EQ(GameConfiguration::JoypadNumber("Joypad 01"), 0);
  EXPECT_EQ(GameConfiguration::JoypadNumber(nullptr), 0);

  // The decorated list entry is stored bare, so the file stays valid.
  config.SetControllerName(2, "Joypad 3 (not connected!)");
  EXPECT_EQ(config.ControllerName(2), "Joypad 3");
  config.SetControllerName(1, "Joypad 2");
  EXPECT_EQ(config.ControllerName(1), "Joypad 2");
  // Player 4 is out of range: nothing is stored and the name reads back empty.
  config.SetControllerName(4, "Joypad 2");
  EXPECT_TRUE(config.ControllerName(4).IsEmpty());
  ASSERT_TRUE(config.SaveConfiguration(true));
  GameConfiguration again;
  RecordingUi ui;
  again.SetUi(&ui);
  ASSERT_TRUE(again.LoadConfiguration());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(again.ControllerName(2), "Joypad 3");
}

// A directory at the temporary name makes every save fail before the old file is touched. Each
// failure shows the fatal message with a parent frame. Only SaveConfiguration(true) also closes
// the frame, which is why `closes` goes from 0 to 1.
TEST_F(Configuration, SaveFailureKeepsTheOldFile) {
  GameConfiguration config;
  RecordingUi ui;
  config.SetUi(&ui);
  ASSERT_TRUE(config.LoadConfiguration());
  const std::string before = FileBytes();
  // The temporary file cannot be created: the old file must stay whole.
  ASSERT_EQ(mkdir(TempName().c_str(), 0755), 0);
  config.SetDetail(2);
  EXPECT_FALSE(config.SaveConfiguration(false));
  EXPECT_EQ(ui.closes, 0);
  EXPECT_FALSE(config.SaveConfiguration(true));
  EXPECT_EQ(ui.closes, 1);
  EXPECT_EQ(FileBytes(), before);
  const std::string fatal = "Fatal Error|Cannot save to configuration file.|error|frame";
  EXPECT_EQ(ui.messages, (std::vector<std::string>{fatal, fatal}));
  // With the directory gone, the next save succeeds and writes the pending detail change.
  rmdir(TempName().c_str());
  EXPECT_TRUE(config.SaveConfiguration(true));
  EXPECT_NE(FileBytes().find("\"HIGH\""), std::string::npos);
}

// A custom name is written as plain text, byte-equal to the default fixture. A second load reads
// it without warnings. The path is reset afterwards because it is process-wide.
TEST_F(Configuration, AnyFileNameIsPlainText) {
  // Other names ending in ".conf" are compressed engine documents; the
  // settings file given with --config is not.
  SetGameConfigurationPath("my settings.conf");
  GameConfiguration config;
  RecordingUi ui;
  config.SetUi(&ui);
  EXPECT_TRUE(config.LoadConfiguration());
  EXPECT_EQ(kvtest::ReadFile(dir_.File("my settings.conf")), Fixture("default.conf"));
  EXPECT_TRUE(config.LoadConfiguration());
  EXPECT_TRUE(ui.messages.empty());
  SetGameConfigurationPath(zString());
}
