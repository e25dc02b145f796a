// The developer viewer as a user runs it: exit statuses and printed texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <cstdlib>
#include <string>

#include "applications/redoziz/tests/redoziz_run.h"
#include "testsupport/testsupport.h"

// Passed to posix_spawn so the child gets the test's own environment.
extern char** environ;

namespace {

using redoziztest::RedozizRun;
using redoziztest::RunRedoziz;
using Result = RedozizRun;

// Starts redoziz with its standard error in log_file, sends the signal after
// wait_ms and answers the exit status (-1 when it did not end within five
// seconds) and how long it took to end after the signal.
struct Interrupted {
  // Stays -1 when the spawn fails or the child outlives the five-second poll; otherwise the exit
  // code, or 1000 plus the signal number when a signal killed the child, so an unhandled SIGTERM
  // reads 1015 rather than 143.
  int status = -1;
  // Left at zero when the child was never seen to end.
  std::chrono::milliseconds after_signal{0};
};
Interrupted RunAndSignal(const std::vector<std::string>& args, const std::string& log_file, int signal_number,
                         int wait_ms) {
  Interrupted r;
  std::string program = std::string(KV_BINARY_DIR) + "/bin/redoziz";
  std::vector<char*> argv = {program.data()};
  // argv needs non-const char pointers, so the arguments are copied into strings that live until
  // the function returns, after posix_spawn has read them.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  // The argument vector must end with a null pointer for posix_spawn.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 of the child is opened on the log file with truncation, so a test that reuses one
  // log path for several cases reads only the latest run.
  posix_spawn_file_actions_addopen(&actions, 2, log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard output is thrown away; only the log is checked.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The file actions are released whether or not the spawn worked.
  posix_spawn_file_actions_destroy(&actions);
  // No child exists on failure, so the result keeps status -1 and nothing is waited for.
  if (spawned != 0) return r;
  // The delay lets the viewer start and run for a while before the signal arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
  kill(pid, signal_number);
  // Taken after kill so after_signal measures only the time from the signal to the child ending.
  const auto sent = std::chrono::steady_clock::now();
  int raw = 0;
  // 500 non-blocking polls with a 10 ms sleep each bound the wait at about five seconds.
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      r.after_signal = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
      // An exit(130) gives 130; a death by signal 9 gives 1009, which no expected exit code
      // matches.
      r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // On timeout the child is killed and reaped so no zombie is left; status stays -1.
  kill(pid, SIGKILL);
  waitpid(pid, &raw, 0);
  return r;
}

}  // namespace

TEST(Redoziz, ListsAndUnknownIds) {
  // Listing renderers is reported with the renderer failure status 2, and the list goes to
  // standard error.
  RedozizRun renderer = RunRedoziz("--renderer list");
  EXPECT_EQ(renderer.status, 2);
  EXPECT_EQ(renderer.err,
            "Available renderer ID:\n\n'none'\t\t\t\t: No video output.\n"
            "'gl2'\t\t\t\t: OpenGL 2.0 based hardware renderer.\n\n");
  RedozizRun mixer = RunRedoziz("--mixer list");
  EXPECT_EQ(mixer.status, 3);
  EXPECT_EQ(mixer.err,
            "Available mixer ID:\n\n'none'\t\t\t\t: No sound output.\n'al'\t\t\t\t: OpenAL based hardware mixer.\n"
            "'soft'\t\t\t\t: Platform independent software mixer.\n"
            "'file' <output.wav>\t: Software mixer with output to file.\n\n");
  // IDs are matched by case, so "GL2" is unknown and fails with the same renderer status as the
  // list.
  EXPECT_EQ(RunRedoziz("--renderer GL2").status, 2);
  EXPECT_EQ(RunRedoziz("--mixer None").status, 3);
}

TEST(Redoziz, HeadlessRunOf600Frames) {
  RedozizRun r = RunRedoziz("--renderer none --mixer none --frames 600");
  EXPECT_EQ(r.status, 0) << r.err;
  // Searched rather than compared because the log holds more lines than the final one.
  EXPECT_NE(r.err.find("Run ended after 600 frame(s): frame limit.\n"), std::string::npos) << r.err;
  RedozizRun quiet = RunRedoziz("--renderer none --mixer none --frames 3 --quiet");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  kvtest::TempDir dir;
  // With --log the log goes to the file instead of standard error, which stays empty.
  RedozizRun logged = RunRedoziz("--frames 2 --log " + dir.File("run.log"));
  EXPECT_EQ(logged.status, 0);
  EXPECT_EQ(logged.err, "");
  EXPECT_NE(kvtest::ReadFile(dir.File("run.log")).find("Run ended after 2 frame(s)"), std::string::npos);
}

TEST(Redoziz, HelpAndCommandLineErrors) {
  RedozizRun help = RunRedoziz("--help");
  EXPECT_EQ(help.status, 0);
  // Each option is looked for with two spaces before it and one after, so "--mixer" is not
  // satisfied by "--mixer-out" alone.
  for (const char* option : {"--renderer", "--mixer", "--mixer-out", "--data", "--start", "--project", "--width",
                             "--height", "--fullscreen", "--escape", "--ignore-missing", "--keep-fs", "--frames",
                             "--exec", "--script-memory", "--log", "--quiet", "--record", "--replay", "--input-script", "--record-input", "--seed", "--grab", "--help"})
    EXPECT_NE(help.out.find(std::string("  ") + option + " "), std::string::npos) << option;
  struct Case {
    const char* args;
    int status;
  } cases[] = {
      {"--bogus", 64},          {"--frames", 64},          {"--frames -1", 64},
      {"--width 0", 64},        {"--height 99999", 64},    {"--frames 12x", 64},
      {"--exec tool.nut", 6},  {"--log /nonexistent/dir/x.log", 64}, {"--script-memory -5", 64},
      {"--script-memory 1e6", 64}, {"--script-memory 1000000 --frames 1", 0},
      {"--seed", 64},           {"--seed -1", 64},         {"--seed 2147483648", 64},
      {"--seed 2147483647 --frames 1", 0}, {"--input-script a.txt --record-input b.txt", 64},
      {"--input-script /no/such/input.txt --frames 1", 4},
      {"--record-input /nonexistent/dir/in.txt --frames 1", 64},
      {"--grab", 64},           {"--grab shot.tga --frames 1", 69},  // no display to grab without a renderer
  };
  // Command-line errors give 64, a missing --exec script 6, a missing input script 4 and a grab
  // without a display 69; --seed accepts 2147483647 but refuses 2147483648, one past the largest
  // 32-bit signed value, and --script-memory refuses "1e6".
  for (const auto& c : cases) EXPECT_EQ(RunRedoziz(c.args).status, c.status) << c.args;
  // A file that is no archive fails the data step (code 4).
  kvtest::TempDir dir;
  // The word "archive" as file content is not a valid archive.
  ASSERT_TRUE(dir.Write("game.zac", "archive"));
  RedozizRun archive = RunRedoziz("--frames 1 --data " + dir.File("game.zac"));
  EXPECT_EQ(archive.status, 4);
  EXPECT_NE(archive.err.find("Invalid archive type"), std::string::npos) << archive.err;
  // A directory is fine.
  EXPECT_EQ(RunRedoziz("--frames 1 --data " + dir.Path()).status, 0);
}

TEST(Redoziz, MountsAPackedArchiveAndRunsItsStartupLibrary) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("src/scriptlib/zad.nut", "print(\"from the archive\\n\");\n"));
  // The zac tool packs the src tree into game.zac and writes the index named by --index; its
  // output is silenced, and std::system answers 0 only when the command succeeds.
  std::string pack = std::string(KV_BINARY_DIR) + "/bin/zac pack " + dir.File("src") + " " + dir.File("game.zac") +
                     " --index " + dir.File("game.idx") + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  RedozizRun r = RunRedoziz("--renderer none --mixer none --frames 3 --data " + dir.File("game.zac"));
  EXPECT_EQ(r.status, 0) << r.err;
  // The "[S] " prefix marks what a script printed.
  EXPECT_NE(r.err.find("[S] from the archive"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Run ended after 3 frame(s)"), std::string::npos) << r.err;
}

// A scene or item callback that throws stops every script; the run must end
// after that frame with status 6 (the frame limit would otherwise end it with 0).
TEST(Redoziz, ScriptErrorInACallbackEndsTheRunWithStatus6) {
  // The macro joins with the following string literal at compile time.
  const std::string data = KV_SOURCE_DIR "/applications/redoziz/tests/fixtures/script_failure";
  for (const char* scene : {"scene_throws.zms", "item_throws.zms"}) {
    SCOPED_TRACE(scene);
    Result r = RunRedoziz("--renderer none --mixer none --frames 50 --data " + data + " --start " + scene);
    EXPECT_EQ(r.status, 6) << r.err;
    // Seeing update 3 but not update 4 pins the stop to the third frame.
    EXPECT_NE(r.err.find("[S] update 3\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[S] update 4\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("callback failed on purpose"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(") Exiting due to a script error.\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Run ended after 3 frame(s): a script error stopped the scripts.\n"), std::string::npos)
        << r.err;
  }
}

// A damaged archive never runs: an unreadable start-up library or start scene
// is the data failure (4) naming the entry, and so is an index beside the
// archive that no longer matches it.
TEST(Redoziz, DamagedArchiveIsADataFailureNamingTheEntry) {
  kvtest::TempDir dir;
  std::string library;
  // The comment lines lengthen the library so that the bytes zeroed below, 20 to 27 past the start
  // of its data, can lie inside its compressed data.
  for (int i = 0; i < 200; ++i) library += "// start-up library line " + std::to_string(i) + "\n";
  library += "print(\"library ran\\n\");\n";
  ASSERT_TRUE(dir.Write("src/scriptlib/zad.nut", library));
  std::string scene = "<ZML=1.0>\n<Scene=\n";
  for (int i = 0; i < 40; ++i) scene += "\t// scene comment line " + std::to_string(i) + "\n";
  scene += ">\n";
  ASSERT_TRUE(dir.Write("src/dev/Home.zms", scene));
  std::string pack = std::string(KV_BINARY_DIR) + "/bin/zac pack " + dir.File("src") + " " + dir.File("game.zac") +
                     " >/dev/null 2>&1";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  const std::string good = dir.Read("game.zac");
  const std::string index = dir.Read("game.idx");
  // zac writes game.idx beside the archive even without --index, and the cases below rely on it.
  ASSERT_FALSE(index.empty());
  const std::string run = "--renderer none --mixer none --frames 3 --start dev/Home.zms --data " + dir.File("game.zac");
  Result intact = RunRedoziz(run);
  ASSERT_EQ(intact.status, 0) << intact.err;
  EXPECT_NE(intact.err.find("[S] library ran"), std::string::npos) << intact.err;

  // Zeroes bytes in the middle of an entry's compressed data (the builder's
  // layout without alignment: name, flags, length, compressed length, data).
  auto damage_data = [&](const std::string& name) {
    std::string bytes = good;
    size_t at = bytes.find(name);
    // An empty result makes the case's ASSERT_FALSE fail instead of writing an empty archive.
    if (at == std::string::npos) return std::string();
    // For "scriptlib/zad.nut", 17 characters found at offset a, data starts at a + 26 and bytes a
    // + 46 to a + 53 are zeroed.
    size_t data = at + name.size() + 1 + 4 + 4;
    // The bound on bytes.size() keeps the writes inside the copy.
    for (size_t i = data + 20; i < data + 28 && i < bytes.size(); ++i) bytes[i] = 0;
    return bytes;
  };
  struct Case {
    const char* what;
    std::string archive;
    bool keep_index;
    const char* logged;
  } cases[] = {
      {"library", damage_data("scriptlib/zad.nut"), true, "Start-up script library 'scriptlib/zad.nut' cannot be read.\n"},
      {"scene", damage_data("dev/Home.zms"), true, "Start scene 'dev/Home.zms' could not be read.\n"},
      {"renamed entry, index beside", [&] {
         std::string bytes = good;
         size_t at = bytes.find("dev/Home.zms");
         // Offset 5 of "dev/Home.zms" is the 'o', so the entry becomes "dev/Hxme.zms": the index
         // no longer matches and the start scene cannot be found.
         if (at != std::string::npos) bytes[at + 5] = 'x';
         return bytes;
       }(), true, "' does not match archive '"},
      {"renamed entry, no index", [&] {
         std::string bytes = good;
         size_t at = bytes.find("dev/Home.zms");
         if (at != std::string::npos) bytes[at + 5] = 'x';
         return bytes;
       }(), false, "Start scene 'dev/Home.zms' could not be read.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.archive.empty());
    ASSERT_TRUE(dir.Write("game.zac", c.archive));
    if (c.keep_index) ASSERT_TRUE(dir.Write("game.idx", index));
    else ASSERT_EQ(std::remove(dir.File("game.idx").c_str()), 0);
    Result r = RunRedoziz(run);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find(c.logged), std::string::npos) << r.err;
    // No "Run ended" line means the failure came before any frame ran.
    EXPECT_EQ(r.err.find("Run ended"), std::string::npos) << r.err;
  }
  // Restoring the intact pair and running again shows the failures came from the damage and not
  // from leftover files.
  ASSERT_TRUE(dir.Write("game.idx", index));
  ASSERT_TRUE(dir.Write("game.zac", good));
  EXPECT_EQ(RunRedoziz(run).status, 0);
}

TEST(Redoziz, NoAudioDeviceFailsWithTheDeviceAndDriverNamed) {
  struct Case {
    const char* mixer;
    const char* env;
    const char* reason;
  } cases[] = {
      {"al", "ALSOFT_DRIVERS=nosuchdriver", "OpenAL: no audio device could be opened"},
      {"soft", "SDL_AUDIODRIVER=nosuchdriver", "SDL audio: "},
  };
  for (const Case& c : cases) {
    // The second argument is put before the command; here it sets a driver name that does not
    // exist.
    Result r = RunRedoziz(std::string("--frames 1 --mixer ") + c.mixer, c.env);
    // The audio device failure uses the mixer status 3.
    EXPECT_EQ(r.status, 3) << c.mixer << "\n" << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nosuchdriver"), std::string::npos) << r.err;
  }
}

TEST(Redoziz, SignalsEndAnOpenRunInOrderAndThePacedEmptySceneIdles) {
  kvtest::TempDir dir;
  struct Case {
    int signal_number;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal_number);
    const std::string log = dir.File("run.log");
    // No arguments: the empty scene, open-ended and paced.
    Interrupted r = RunAndSignal({}, log, c.signal_number, 1000);
    EXPECT_EQ(r.status, c.status);
    // The signal must end the run within a second, not after a long wait.
    EXPECT_LT(r.after_signal, std::chrono::milliseconds(1000));
    const std::string text = kvtest::ReadFile(log);
    EXPECT_NE(text.find("running an empty scene until interrupted"), std::string::npos) << text;
    const size_t at = text.find("Run ended after ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("frame(s): interrupted.\n", at), std::string::npos) << text;
    // About 60 frames a second, not thousands.
    const long frames = std::strtol(text.c_str() + at + 16, nullptr, 10);
    // Bounds of 5 and 200 allow for timing slack around the expected 60 or so frames.
    EXPECT_GT(frames, 5);
    EXPECT_LT(frames, 200);
  }
}

TEST(Redoziz, DataThatIsNotThereIsADataFailure) {
  Result r = RunRedoziz("--frames 1 --data /nonexistent/brisquel.zac");
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("--data '/nonexistent/brisquel.zac': no such file or directory."), std::string::npos) << r.err;
}

TEST(Redoziz, ExecRunsTheScriptOnDiskEvenWhenTheArchiveHasOneOfThatName) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("src/scriptlib/zad.nut", "print(\"library\\n\");\n"));
  ASSERT_TRUE(dir.Write("src/tool.nut", "print(\"from the archive\\n\");\n"));
  std::string pack = std::string(KV_BINARY_DIR) + "/bin/zac pack " + dir.File("src") + " " + dir.File("game.zac") +
                     " --index " + dir.File("game.idx") + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  ASSERT_TRUE(dir.Write("work/tool.nut", "print(\"from the disk\\n\");\n"));
  ASSERT_TRUE(dir.Write("work/only_on_disk.nut", "print(\"only on disk\\n\");\n"));
  // Prefixing a cd makes the relative "tool.nut" resolve inside work.
  const std::string cd = "cd " + dir.File("work") + " &&";
  Result same_name = RunRedoziz("--data " + dir.File("game.zac") + " --exec tool.nut", cd);
  EXPECT_EQ(same_name.status, 0) << same_name.err;
  EXPECT_NE(same_name.err.find("[S] from the disk"), std::string::npos) << same_name.err;
  EXPECT_EQ(same_name.err.find("from the archive"), std::string::npos) << same_name.err;
  Result absolute = RunRedoziz("--data " + dir.File("game.zac") + " --exec " + dir.File("work/only_on_disk.nut"));
  EXPECT_EQ(absolute.status, 0) << absolute.err;
  EXPECT_NE(absolute.err.find("[S] only on disk"), std::string::npos) << absolute.err;
  // A name that is only inside the archive is not a file on disk.
  Result archive_only = RunRedoziz("--data " + dir.File("game.zac") + " --exec scriptlib/zad.nut", cd);
  // With no such file in work, the script cannot be loaded and the run fails with 6.
  EXPECT_EQ(archive_only.status, 6) << archive_only.err;
}

TEST(Redoziz, ConfigIsAPlainSettingsFileOfAnyName) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("mine.conf", "<ZML=1.0>\n<Width=640>\n<Height=480>\n"));
  EXPECT_EQ(RunRedoziz("--frames 1 --config " + dir.File("mine.conf")).status, 0);
  // A config file that does not exist ends the run with status 1.
  EXPECT_EQ(RunRedoziz("--frames 1 --config " + dir.File("missing.conf")).status, 1);
}

// A script stuck in a loop still ends in order on Ctrl+C or SIGTERM: the
// script machine fails the script with "interrupted" at its next check.
TEST(Redoziz, SignalsEndAScriptStuckInALoop) {
  kvtest::TempDir dir;
  // The loop never returns to the viewer, so only the script machine's own check can stop it.
  ASSERT_TRUE(dir.Write("loop.nut", "print(\"looping\\n\");\nlocal i = 0;\nwhile (true) { i++; }\n"));
  struct Case {
    int signal_number;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal_number);
    const std::string log = dir.File("run.log");
    Interrupted r = RunAndSignal({"--renderer", "none", "--mixer", "none", "--exec", dir.File("loop.nut")}, log,
                                 c.signal_number, 1000);
    // The expected codes are 128 plus the signal number: 2 gives 130 and 15 gives 143.
    EXPECT_EQ(r.status, c.status);
    EXPECT_LT(r.after_signal, std::chrono::milliseconds(1000));
    const std::string text = kvtest::ReadFile(log);
    EXPECT_NE(text.find("[S] looping"), std::string::npos) << text;
    EXPECT_NE(text.find("interrupted"), std::string::npos) << text;
  }
}

// A script that allocates without end meets the machine's memory limit: it
// fails with "out of memory" and the run ends as a script failure.
TEST(Redoziz, AScriptAllocatingWithoutEndRunsOutOfItsMemory) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("grow.nut", "local keep = [];\nwhile (true) keep.append(array(1000, 1.5));\n"));
  // No --frames is given, so only the script's failure can end this run.
  Result r = RunRedoziz("--renderer none --mixer none --script-memory 50000000 --exec " + dir.File("grow.nut"));
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
}

// A recording written by --record and played back by --replay over the same
// start scene puts the items where the recorded run left them; a damaged
// replay file is a data failure, and the two options exclude each other.
TEST(Redoziz, RecordThenReplayReproducesThePositions) {
  const std::string data = KV_SOURCE_DIR "/applications/redoziz/tests/fixtures/replay";
  kvtest::TempDir dir;
  const std::string file = dir.File("run.kvr");
  const std::string run = "--renderer none --mixer none --data " + data + " --start mover.zms ";
  Result rec = RunRedoziz(run + "--frames 20 --record " + file);
  ASSERT_EQ(rec.status, 0) << rec.err;
  EXPECT_NE(rec.err.find("Recorded 20 sample(s) over "), std::string::npos) << rec.err;
  EXPECT_NE(rec.err.find("Recorded item 'lamp' at (6.0000, 2.0000, 0.0000).\n"), std::string::npos) << rec.err;

  // The frame limit is set far above the recording so that the replay's own end stops the run,
  // which the "asked to end" check confirms.
  Result play = RunRedoziz(run + "--frames 100000 --replay " + file);
  ASSERT_EQ(play.status, 0) << play.err;
  EXPECT_NE(play.err.find("Replayed 20 sample(s) over "), std::string::npos) << play.err;
  EXPECT_NE(play.err.find("Replayed item 'lamp' at (6.0000, 2.0000, 0.0000).\n"), std::string::npos) << play.err;
  EXPECT_NE(play.err.find("Replayed item 'eye' at (0.0000, 0.0000, -5.0000).\n"), std::string::npos) << play.err;
  EXPECT_NE(play.err.find(": the game asked to end.\n"), std::string::npos) << play.err;

  std::string bytes = kvtest::ReadFile(file);
  // The file must hold more than 40 bytes so the write at index 4 stays inside it.
  ASSERT_GT(bytes.size(), 40u);
  bytes[4] = 9;  // version 9
  ASSERT_TRUE(dir.Write("bad.kvr", bytes));
  Result bad = RunRedoziz(run + "--replay " + dir.File("bad.kvr"));
  EXPECT_EQ(bad.status, 4) << bad.err;
  EXPECT_NE(bad.err.find("invalid replay file: unsupported replay file version.\n"), std::string::npos) << bad.err;
  // A replay file that does not exist is also a data failure.
  EXPECT_EQ(RunRedoziz(run + "--replay " + dir.File("missing.kvr")).status, 4);
  // The two options are rejected as a usage error with no data given at all.
  Result both = RunRedoziz("--record a --replay b");
  EXPECT_EQ(both.status, 64);
  EXPECT_NE(both.err.find("--record and --replay cannot be used together"), std::string::npos) << both.err;
}

TEST(Redoziz, ListNativesPrintsTheRegisteredInterfaceOnly) {
  // Standard output holds the list alone (the log goes to standard error);
  // every line is a row of the catalogue table, the core family first.
  Result r = RunRedoziz("--list-natives");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string table = kvtest::ReadFile(KV_SOURCE_DIR "/manager_binding/tests/catalogue/catalogue.txt");
  ASSERT_FALSE(table.empty());
  // rfind with position 0 checks only whether the output starts with this row.
  EXPECT_EQ(r.out.rfind("function\tCore\t__Assert\t.bs\n", 0), 0u) << r.out.substr(0, 200);
  size_t lines = 0, start = 0;
  // start advances past each newline, so after the loop it is the offset just after the last full
  // line.
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
    const std::string line = r.out.substr(start, end - start + 1);
    // Each line, with its newline, must be found in the table either at its start or right after a
    // newline, so it matches a whole row from its beginning.
    EXPECT_TRUE(table.rfind("\n" + line) != std::string::npos || table.rfind(line, 0) == 0) << line;
  }
  EXPECT_EQ(start, r.out.size());  // ends with a full line
  EXPECT_GT(lines, 900u);
  Result doc = RunRedoziz("--quiet --script-reference");
  ASSERT_EQ(doc.status, 0) << doc.err;
  EXPECT_EQ(doc.out.rfind("# Script API\n", 0), 0u);
  EXPECT_NE(doc.out.find("| `NullItem` | 23 |"), std::string::npos);
}
