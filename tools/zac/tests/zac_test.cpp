// The zac command line: exit codes and messages.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/testsupport.h"

namespace {

// KV_BINARY_DIR is fixed at compile time, so the tests run the zac built alongside them.
const std::string kZac = std::string(KV_BINARY_DIR) + "/bin/zac";

struct ZacRun {
  int code;
  std::string out, err;
};

// Runs zac inside dir through the shell, with stdout and stderr sent to out.log and err.log in dir
// and read back from there. The code is -1 when zac did not exit normally. The arguments are
// pasted in unquoted, so the shell splits them.
ZacRun Zac(const kvtest::TempDir& dir, const std::string& arguments) {
  std::string command = "cd '" + dir.Path() + "' && '" + kZac + "' " + arguments + " >out.log 2>err.log";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("out.log"), dir.Read("err.log")};
}

}  // namespace

TEST(Zac, PackListExtractVerify) {
  ASSERT_EQ(access(kZac.c_str(), X_OK), 0) << "zac was not built at " << kZac;
  kvtest::TempDir dir;
  std::string big;
  // The 5000 numbered lines are repetitive text, which the later check expects to compress to less
  // than half its size.
  for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + "\n";
  ASSERT_TRUE(dir.Write("src/scripts/zad.nut", big));
  ASSERT_TRUE(dir.Write("src/dev/Home.zms", "<Scene>"));

  ZacRun help = Zac(dir, "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("zac pack DIR OUT.zac"), std::string::npos);

  ZacRun pack = Zac(dir, "pack src data.zac --level 9");
  ASSERT_EQ(pack.code, 0) << pack.err;
  EXPECT_EQ(pack.err, "");  // no progress bar without a terminal
  // Without --index, pack writes the index beside the archive as data.idx.
  EXPECT_FALSE(dir.Read("data.idx").empty());
  // One summary line: files, bytes in, bytes written, ratio.
  const size_t written = dir.Read("data.zac").size();
  char summary[256];
  // The expected summary is rebuilt from the input: the big file plus the 7 bytes of "<Scene>",
  // with the ratio 100 * written / input shown to one decimal place.
  std::snprintf(summary, sizeof summary, "packed 2 files, %zu bytes into %zu bytes (%.1f%%): data.zac\n",
                big.size() + 7, written, 100.0 * double(written) / double(big.size() + 7));
  EXPECT_EQ(pack.out, summary);
  EXPECT_LT(written, big.size() / 2);

  ZacRun list = Zac(dir, "list data.zac --index data.idx");
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.out.find("zlib"), std::string::npos);
  EXPECT_NE(list.out.find("scripts/zad.nut"), std::string::npos);
  EXPECT_NE(list.out.find("2 entries"), std::string::npos);

  ASSERT_EQ(Zac(dir, "extract data.zac out").code, 0);
  EXPECT_EQ(dir.Read("out/scripts/zad.nut"), big);
  EXPECT_EQ(dir.Read("out/dev/Home.zms"), "<Scene>");

  ZacRun verify = Zac(dir, "verify data.zac");
  EXPECT_EQ(verify.code, 0);
  EXPECT_NE(verify.out.find("2 entries, all intact"), std::string::npos);

  std::string bytes = dir.Read("data.zac");
  // Keeping only the first half of a valid archive cuts records and drops the end marker.
  ASSERT_TRUE(dir.Write("cut.zac", bytes.substr(0, bytes.size() / 2)));
  ZacRun cut = Zac(dir, "verify cut.zac");
  EXPECT_EQ(cut.code, 1);
  EXPECT_NE(cut.err.find("damaged"), std::string::npos) << cut.err;
  // 100 bytes of 'j' have no recognised header, so verify cannot open the file at all.
  ASSERT_TRUE(dir.Write("junk.zac", std::string(100, 'j')));
  ZacRun junk = Zac(dir, "verify junk.zac");
  EXPECT_EQ(junk.code, 1);
  EXPECT_NE(junk.err.find("not a readable archive"), std::string::npos);

  ZacRun missing = Zac(dir, "pack missing out.zac");
  EXPECT_EQ(missing.code, 1);
  // Messages for people: no reporting names, no source places, no "disc:".
  for (const std::string& text : {missing.err, cut.err, junk.err}) {
    EXPECT_EQ(text.find(".cpp:"), std::string::npos) << text;
    EXPECT_EQ(text.find("::"), std::string::npos) << text;
    EXPECT_EQ(text.find("disc:"), std::string::npos) << text;
  }
  // An unknown command and a level outside -1..9 are command-line errors, which exit with 2.
  EXPECT_EQ(Zac(dir, "frobnicate").code, 2);
  EXPECT_EQ(Zac(dir, "pack src x.zac --level 12").code, 2);
}

// The damaged archives of fixtures/ (written by fixtures/make_fixtures.py):
// each fails verification with its own finding, naming the entry; an index
// beside the archive is used by default.
TEST(Zac, VerifyFindsEveryKindOfDamage) {
  ASSERT_EQ(access(kZac.c_str(), X_OK), 0) << "zac was not built at " << kZac;
  // The fixtures are read in place from the source tree by adjacent string literal concatenation,
  // while zac runs in an empty temporary directory.
  const std::string fixtures = KV_SOURCE_DIR "/tools/zac/tests/fixtures/";
  kvtest::TempDir dir;
  const std::string good_index = "--index " + fixtures + "good.idx";
  struct Case {
    const char* archive;
    const char* options;
    int code;
    const char* finding;  // in standard error (code 1) or output (code 0)
  } cases[] = {
      {"good.zac", "", 0, "2 entries, all intact, matching index"},
      {"good.zac", "--no-index", 0, "2 entries, all intact (no index)"},
      {"name_changed.zac", "", 1, "entry 0 'a.txt' does not match the archive's entry 'q.txt' (name).\n"},
      {"name_changed.zac", "--no-index", 0, "all intact (no index)"},  // only the index can tell
      {"name_changed.zac", good_index.c_str(), 1, "(name).\n"},
      {"control_name.zac", "", 1, "Entry 1 has a name no packer writes: 'a\\x01txt'.\n"},
      {"dotdot_name.zac", "", 1, "Entry 1 has a name no packer writes: '../b.txt'.\n"},
      {"absolute_name.zac", "", 1, "Entry 1 has a name no packer writes: '/a.txt'.\n"},
      {"empty_segment.zac", "", 1, "Entry 1 has a name no packer writes: 'dir//b.txt'.\n"},
      {"method_unknown.zac", "", 1, "Entry 0 'a.txt' has the unknown method byte 4.\n"},
      {"duplicate.zac", "", 1, "Entry 1 'a.txt' repeats an earlier name in the archive; it can never be read.\n"},
      {"index_duplicate.zac", "", 1, "Entry 1 'a.txt' repeats an earlier name in the index"},
      {"index_method.zac", "", 1, "Unknown method 'Lzma' in index entry 'dir/b.txt'.\n"},
      {"index_offset.zac", "", 1, "entry 1 'dir/b.txt' does not match the archive's entry 'dir/b.txt' (offset).\n"},
      {"good.zac", "--index missing.idx", 1, "index 'missing.idx' cannot be read"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels any failure with its archive and options, so each case in the table can
    // be told apart.
    SCOPED_TRACE(std::string(c.archive) + " " + c.options);
    ZacRun run = Zac(dir, "verify " + fixtures + c.archive + " " + c.options);
    EXPECT_EQ(run.code, c.code) << run.err;
    const std::string& text = c.code == 0 ? run.out : run.err;
    EXPECT_NE(text.find(c.finding), std::string::npos) << text;
  }
}

TEST(Zac, PackDrawsAProgressBarOnATerminal) {
  // script(1) gives zac a terminal for its standard error.
  if (access("/usr/bin/script", X_OK) != 0) GTEST_FAIL() << "script(1) (bsdutils) is needed to give zac a terminal";
  kvtest::TempDir dir;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(dir.Write("src/f" + std::to_string(i) + ".txt", std::string(1000, 'a' + i)));
  // script -q runs the quoted zac command on a pseudo-terminal, and -e passes on zac's exit
  // status. The typescript goes to /dev/null, while the terminal output lands in tty.log.
  const std::string command = "cd '" + dir.Path() + "' && script -qec \"'" + kZac +
                              "' pack src t.zac\" /dev/null >tty.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string tty = dir.Read("tty.log");
  // With 4 of 4 files done, the 30-cell bar is completely filled with '#'.
  EXPECT_NE(tty.find("packing [##############################] 4/4"), std::string::npos) << tty;
  // Four files of 1000 bytes each make 4000 input bytes.
  EXPECT_NE(tty.find("packed 4 files, 4000 bytes into "), std::string::npos) << tty;
}
