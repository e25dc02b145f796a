// The developer viewer as a user runs it: exit statuses and printed texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "applications/redoziz/tests/redoziz_run.h"
#include "testsupport/testsupport.h"

namespace {

using redoziztest::RedozizRun;
using redoziztest::RunRedoziz;

}  // namespace

TEST(Redoziz, ListsAndUnknownIds) {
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
  EXPECT_EQ(RunRedoziz("--renderer GL2").status, 2);
  EXPECT_EQ(RunRedoziz("--mixer None").status, 3);
}

TEST(Redoziz, HeadlessRunOf600Frames) {
  RedozizRun r = RunRedoziz("--renderer none --mixer none --frames 600");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Run ended after 600 frame(s): frame limit.\n"), std::string::npos) << r.err;
  RedozizRun quiet = RunRedoziz("--renderer none --mixer none --frames 3 --quiet");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  kvtest::TempDir dir;
  RedozizRun logged = RunRedoziz("--frames 2 --log " + dir.File("run.log"));
  EXPECT_EQ(logged.status, 0);
  EXPECT_EQ(logged.err, "");
  EXPECT_NE(kvtest::ReadFile(dir.File("run.log")).find("Run ended after 2 frame(s)"), std::string::npos);
}

TEST(Redoziz, HelpAndCommandLineErrors) {
  RedozizRun help = RunRedoziz("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--renderer", "--mixer", "--mixer-out", "--data", "--start", "--project", "--width",
                             "--height", "--fullscreen", "--escape", "--ignore-missing", "--keep-fs", "--frames",
                             "--exec", "--log", "--quiet", "--help"})
    EXPECT_NE(help.out.find(std::string("  ") + option + " "), std::string::npos) << option;
  struct Case {
    const char* args;
    int status;
  } cases[] = {
      {"--bogus", 64},          {"--frames", 64},          {"--frames -1", 64},
      {"--width 0", 64},        {"--height 99999", 64},    {"--frames 12x", 64},
      {"--exec tool.nut", 6},  {"--log /nonexistent/dir/x.log", 64},
  };
  for (const auto& c : cases) EXPECT_EQ(RunRedoziz(c.args).status, c.status) << c.args;
  // A file that is no archive fails the data step (code 4).
  kvtest::TempDir dir;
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
  std::string pack = std::string(KV_BINARY_DIR) + "/bin/zac pack " + dir.File("src") + " " + dir.File("game.zac") +
                     " --index " + dir.File("game.idx") + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  RedozizRun r = RunRedoziz("--renderer none --mixer none --frames 3 --data " + dir.File("game.zac"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("[S] from the archive"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Run ended after 3 frame(s)"), std::string::npos) << r.err;
}
