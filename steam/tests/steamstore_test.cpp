/*
 * Checks the text store of achievements and leaderboard entries: parsing and formatting
 * round-trip, whole files are rejected for a bad header or size, damaged lines are skipped one at
 * a time with one warning each, and record counts are capped. It also covers file handling: Save
 * writes atomically into a 0700 directory, the directory follows XDG_DATA_HOME or HOME, Load
 * removes leftover temporaries of interrupted saves, and rejected or damaged files are kept as
 * numbered .bad copies. A seeded mutation loop requires that whatever Parse accepts formats back
 * to stable text. Temporary directories, environment overrides and log capture come from the
 * test-support helpers.
 */
#include "steam/steamstore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "framework/data_structure/zlog.h"
#include "testsupport/testsupport.h"

namespace {

// Passes a string's bytes and length, so test inputs can hold control bytes and CR/LF endings.
bool Parse(const std::string& text, SteamStoreData& out) { return SteamStoreParse(text.data(), text.size(), out); }

using kvtest::ScopedEnv;

TEST(SteamStore, FormatParsesBackToTheSameData) {
  SteamStoreData data;
  data.SetAchieved("ACH_NORMAL_X2");
  data.SetAchieved("ACH_VERSUS_4P");
  SteamStoreBoard* normal = data.AddBoard("1 - Normal");
  normal->has_score = true;
  normal->best = 1234567;
  normal->rank = 3;
  // The rivals include a negative score, which must also survive the round trip.
  normal->rivals = {5000000, -20, 2000000};
  const std::vector<int32_t> rivals = normal->rivals;
  // The second board gets rivals but no score, so has_score must come back false.
  data.AddBoard("5 - TOTAL")->rivals = {7};

  SteamStoreData back;
  ASSERT_TRUE(Parse(SteamStoreFormat(data), back));
  EXPECT_EQ(back.achieved, data.achieved);
  ASSERT_EQ(back.boards.size(), 2u);
  // Boards come back in the order they were added.
  EXPECT_EQ(back.boards[0].name, "1 - Normal");
  EXPECT_TRUE(back.boards[0].has_score);
  EXPECT_EQ(back.boards[0].best, 1234567);
  EXPECT_EQ(back.boards[0].rank, 3);
  EXPECT_EQ(back.boards[0].rivals, rivals);
  EXPECT_FALSE(back.boards[1].has_score);
  EXPECT_EQ(back.boards[1].rivals, std::vector<int32_t>{7});
  // Formatting the parsed data again gives identical text.
  EXPECT_EQ(SteamStoreFormat(back), SteamStoreFormat(data));
}

TEST(SteamStore, RejectsWholeFileOnBadHeaderOrSize) {
  zLogCapture log;
  SteamStoreData out;
  EXPECT_FALSE(Parse("", out));
  // A file without a header line is rejected, even though its only record is valid.
  EXPECT_FALSE(Parse("achieved ACH_NORMAL_X2\n", out));
  // A header line other than kSteamStoreHeader rejects the whole file.
  EXPECT_FALSE(Parse("brisquel-steam-store 2\nachieved ACH_NORMAL_X2\n", out));
  // A valid header followed by kSteamStoreMaxBytes filler bytes exceeds the size limit.
  std::string huge = std::string(kSteamStoreHeader) + "\n" + std::string(kSteamStoreMaxBytes, '#');
  EXPECT_FALSE(Parse(huge, out));
  // None of the rejected inputs leaves an achievement in out.
  EXPECT_TRUE(out.achieved.empty());
  // Whole-file rejections log with "[!]", while skipped lines log with "[*]".
  EXPECT_TRUE(log.Contains("[!] SteamStore::Parse"));
}

TEST(SteamStore, SkipsEachBadLineAndKeepsTheGoodOnes) {
  const char* bad_lines[] = {
      "achieved ",                       // empty name
      "achieved ACH-DASH",               // not [A-Za-z0-9_]
      "achieved ACH_X\x01",              // control byte
      "best 10 1",                       // no board name
      "best x 1 1 - Normal",             // not a number
      "best 10 0 1 - Normal",            // rank below 1
      "best 99999999999 1 1 - Normal",   // beyond 32 bits
      "best 10 1  leading blank",        // name starts with a blank
      "rival 5",                         // no board name
      "rival 5 bad\tname",               // tab in the name
      "frobnicate 1 2 3",                // unknown record
      "achieved",                        // keyword alone
  };
  // CRLF endings are accepted for the header and for the records.
  std::string text = std::string(kSteamStoreHeader) + "\r\nachieved ACH_COOP_X2\r\n";
  for (const char* line : bad_lines) text += std::string(line) + "\n";
  // A line of kSteamStoreMaxLine + 1 bytes is too long; this is the extra warning counted beyond
  // bad_lines.
  text += std::string(kSteamStoreMaxLine + 1, 'a') + "\n";
  text += "best 42 2 2 - Time Attack\n";
  text += "best 40 1 2 - Time Attack\n";  // lower duplicate: the best one stays

  zLogCapture log;
  SteamStoreData out;
  ASSERT_TRUE(Parse(text, out));
  EXPECT_EQ(out.achieved, std::vector<std::string>{"ACH_COOP_X2"});
  ASSERT_EQ(out.boards.size(), 1u);
  EXPECT_EQ(out.boards[0].name, "2 - Time Attack");
  EXPECT_EQ(out.boards[0].best, 42);
  // Rank 2 is kept together with 42, the higher score.
  EXPECT_EQ(out.boards[0].rank, 2);
  int warnings = 0;
  for (const std::string& l : log.Lines())
    if (l.rfind("[*] SteamStore::Parse", 0) == 0) ++warnings;
  EXPECT_EQ(warnings, static_cast<int>(std::size(bad_lines)) + 1);
}

TEST(SteamStore, BoundsCountsOfRecords) {
  std::string text = std::string(kSteamStoreHeader) + "\n";
  // Five achievements beyond the limit, named A0, A1 and so on.
  for (int i = 0; i < kSteamStoreMaxAchievements + 5; ++i) text += "achieved A" + std::to_string(i) + "\n";
  // Each new name opens a board; "board 0" is opened first, and boards past kSteamStoreMaxBoards
  // are dropped.
  for (int i = 0; i < kSteamStoreMaxBoards + 5; ++i) text += "rival 1 board " + std::to_string(i) + "\n";
  // These all go to "board 0", which already has one rival, and they push it past
  // kSteamStoreMaxRivals.
  for (int i = 0; i < kSteamStoreMaxRivals + 5; ++i) text += "rival " + std::to_string(i) + " board 0\n";
  zLogCapture log;
  SteamStoreData out;
  ASSERT_TRUE(Parse(text, out));
  EXPECT_EQ(static_cast<int>(out.achieved.size()), kSteamStoreMaxAchievements);
  EXPECT_EQ(static_cast<int>(out.boards.size()), kSteamStoreMaxBoards);
  EXPECT_EQ(static_cast<int>(out.boards[0].rivals.size()), kSteamStoreMaxRivals);
}

TEST(SteamStore, SaveIsAtomicAndCreatesTheDirectory) {
  kvtest::TempDir tmp;
  // Neither directory level exists yet, so Save must create both.
  std::string dir = tmp.File("deep/brisquel");
  std::string path = dir + "/" + kSteamStoreFileName;
  SteamStoreData data;
  data.SetAchieved("ACH_NORMAL_X2");
  ASSERT_TRUE(SteamStoreSave(path, data));
  data.SetAchieved("ACH_NORMAL_X4");
  // The second save replaces an existing file.
  ASSERT_TRUE(SteamStoreSave(path, data));

  SteamStoreData back;
  ASSERT_TRUE(SteamStoreLoad(path, back));
  EXPECT_EQ(back.achieved, data.achieved);
  // Only the store itself remains: no temporary file left behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The created directory gets mode 0700, for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SteamStore, SaveFailureLeavesTheOldFile) {
  kvtest::TempDir tmp;
  // A regular file stands where the store's directory should be, so the save cannot create its
  // path.
  ASSERT_TRUE(tmp.Write("blocker", "not a directory"));
  zLogCapture log;
  EXPECT_FALSE(SteamStoreSave(tmp.File("blocker/steam-store.txt"), SteamStoreData()));
  EXPECT_TRUE(log.Contains("[!] SteamStore::Save"));
  // The failed save leaves the blocking file's contents untouched.
  EXPECT_EQ(tmp.Read("blocker"), "not a directory");
}

TEST(SteamStore, MissingFileIsAnEmptyStore) {
  kvtest::TempDir tmp;
  SteamStoreData out;
  // Content already in out must be cleared when the missing file loads as an empty store.
  out.SetAchieved("ACH_X");
  EXPECT_TRUE(SteamStoreLoad(tmp.File("none.txt"), out));
  EXPECT_TRUE(out.achieved.empty());
}

TEST(SteamStore, DirectoryFollowsXdgDataHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"/data/xdg", "/home/p", "/data/xdg/brisquel"},
      {"/data/xdg/", "/home/p", "/data/xdg/brisquel"},
      {"relative/xdg", "/home/p", "/home/p/.local/share/brisquel"},  // only absolute paths count
      {"", "/home/p", "/home/p/.local/share/brisquel"},
      {nullptr, "/home/p", "/home/p/.local/share/brisquel"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    // The XDG value labels a failing case.
    EXPECT_EQ(SteamStoreDirectory(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

}  // namespace

namespace {

// Mutated store files never crash the reader, and whatever it accepts
// formats back to a file that reads as the same data.
TEST(SteamStore, MutatedFilesReadSafelyAndRoundTrip) {
  // A valid store with two achievements, a best score and rivals on two boards, one of them
  // negative.
  const std::string base = std::string(kSteamStoreHeader) +
                           "\nachieved ACH_NORMAL_X2\nbest 1234 2 1 - Normal\nrival 99999 1 - Normal\n"
                           "rival -5 5 - TOTAL\nachieved ACH_COOP_X10\n";
  // Among the characters used for mutation are newline, CR, tab, a control byte, a high byte and
  // spaces.
  const char alphabet[] = "ab Z_09-\n\r\t\x01\xff ";
  // A fixed seed makes every run apply the same mutations.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    // A linear congruential step; the next line keeps 15 bits of the new seed.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  zLogCapture quiet;
  for (int round = 0; round < 2000; ++round) {
    std::string text = base;
    // Each round makes between 1 and 8 edits.
    int edits = 1 + static_cast<int>(next() % 8);
    // The loop stops on empty text, because % text.size() would divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = next() % text.size();
      switch (next() % 3) {
        // sizeof alphabet - 1 leaves out the terminating null.
        case 0: text[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
        case 1: text.erase(at, 1 + next() % 6); break;
        default: text.insert(at, 1 + next() % 4, alphabet[next() % (sizeof alphabet - 1)]);
      }
    }
    SteamStoreData first;
    // Texts the parser rejects are skipped; only accepted ones must round-trip.
    if (!Parse(text, first)) continue;
    SteamStoreData second;
    ASSERT_TRUE(Parse(SteamStoreFormat(first), second)) << text;
    // The second formatting must match the first, so the text reaches a fixed point after one
    // pass.
    EXPECT_EQ(SteamStoreFormat(second), SteamStoreFormat(first)) << text;
  }
}

}  // namespace

namespace {

std::string Header() { return std::string(kSteamStoreHeader) + "\n"; }

// Sets a file's modification time seconds_ago seconds in the past.
void Age(const std::string& path, int seconds_ago) {
  // times[0] is the access time and times[1] the modification time; both are set, and
  // AT_SYMLINK_NOFOLLOW touches a link itself, not its target.
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds_ago;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A pid that no running process holds: a child that has exited and been reaped.
long DeadPid() {
  pid_t child = fork();
  // The child exits at once; waitpid reaps it so its pid is freed.
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return static_cast<long>(child);
}

}  // namespace

TEST(SteamStore, LoadRemovesOnlyStaleTemporaries) {
  kvtest::TempDir tmp;
  const std::string path = tmp.File(kSteamStoreFileName);
  ASSERT_TRUE(tmp.Write(kSteamStoreFileName, Header() + "achieved ACH_X\n"));
  const std::string dead = std::to_string(DeadPid());
  const std::string self = std::to_string(static_cast<long>(getpid()));
  // The parent is a live process whose pid differs from ours.
  const std::string parent = std::to_string(static_cast<long>(getppid()));
  struct Case {
    std::string name;
    int age;  // seconds before now
    bool removed;
  } cases[] = {
      {"steam-store.txt.tmp." + dead, 0, true},          // its process is gone
      {"steam-store.txt.tmp.0", 0, true},                // no process has pid 0
      {"steam-store.txt.tmp." + self, 100000, true},     // our pid, but older than us: an earlier process
      {"steam-store.txt.tmp." + parent, 0, false},       // a live process saving now
      {"steam-store.txt.tmp." + parent, 100000, true},   // a live pid, but the file predates this process
      {"steam-store.txt.tmp.12x", 100000, false},        // not a pid: not ours
      {"steam-store.txt.tmp.", 100000, false},
      {"other.txt.tmp." + dead, 100000, false},          // another file's temporary
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " aged " + std::to_string(c.age));
    // Each case writes a fresh temporary, and the removal at the end of the loop keeps cases from
    // affecting one another.
    ASSERT_TRUE(tmp.Write(c.name, "partial"));
    Age(tmp.File(c.name), c.age);
    zLogCapture log;
    SteamStoreData data;
    ASSERT_TRUE(SteamStoreLoad(path, data));
    EXPECT_TRUE(data.IsAchieved("ACH_X"));
    // access fails exactly when Load has removed the file.
    EXPECT_EQ(access(tmp.File(c.name).c_str(), F_OK) != 0, c.removed);
    // A removal is logged, and a temporary that is left alone is not.
    EXPECT_EQ(log.Contains("of an interrupted save.\n"), c.removed);
    std::remove(tmp.File(c.name).c_str());
  }
  // A directory of that name is left alone, a dangling link is removed.
  ASSERT_EQ(mkdir(tmp.File("steam-store.txt.tmp." + dead).c_str(), 0700), 0);
  // A dangling link named with pid 0 is removed, so exactly one entry is cleaned up.
  ASSERT_EQ(symlink("/nonexistent", tmp.File("steam-store.txt.tmp.0").c_str()), 0);
  EXPECT_EQ(SteamStoreRemoveStaleTemporaries(path), 1);
  EXPECT_EQ(access(tmp.File("steam-store.txt.tmp." + dead).c_str(), F_OK), 0);
}

// Each unreadable store is set aside as the newest copy; older copies move
// up, five are kept and the oldest goes.
TEST(SteamStore, RejectedStoresAreKeptAsNumberedCopies) {
  kvtest::TempDir tmp;
  const std::string path = tmp.File(kSteamStoreFileName);
  // kSteamStoreBadCopies + 2 loads of garbage, seven in all according to the comment that follows,
  // each of which Load rejects.
  for (int i = 1; i <= kSteamStoreBadCopies + 2; ++i) {
    ASSERT_TRUE(tmp.Write(kSteamStoreFileName, "garbage " + std::to_string(i) + "\n"));
    zLogCapture log;
    SteamStoreData data;
    EXPECT_FALSE(SteamStoreLoad(path, data));
    EXPECT_TRUE(log.Contains("Unreadable store file kept as '" + path + ".bad'.\n"));
    EXPECT_NE(access(path.c_str(), F_OK), 0);  // moved, so a save cannot destroy it
  }
  // 7 stores seen: copies of the newest five, newest first.
  for (int n = 0; n < kSteamStoreBadCopies; ++n)
    EXPECT_EQ(kvtest::ReadFile(SteamStoreBadCopyPath(path, n)), "garbage " + std::to_string(7 - n) + "\n") << n;
  // Copy 0 has no number suffix; later copies append their index.
  EXPECT_EQ(SteamStoreBadCopyPath(path, 0), path + ".bad");
  EXPECT_EQ(SteamStoreBadCopyPath(path, 4), path + ".bad.4");
  // No copy exists at index kSteamStoreBadCopies.
  EXPECT_NE(access(SteamStoreBadCopyPath(path, kSteamStoreBadCopies).c_str(), F_OK), 0);
}

// A store read with damaged lines keeps them in a copy before the next save
// rewrites the file without them.
TEST(SteamStore, DamagedLinesSurviveTheNextSaveInACopy) {
  kvtest::TempDir tmp;
  const std::string path = tmp.File(kSteamStoreFileName);
  // An existing copy is there so the test can check that it shifts up to .bad.1.
  ASSERT_TRUE(tmp.Write("steam-store.txt.bad", "an older copy\n"));
  // "best 12 nonsense" is the single damaged line; the achievements around it are good.
  const std::string original = Header() + "achieved ACH_X\nbest 12 nonsense\nachieved ACH_Y\n";
  ASSERT_TRUE(tmp.Write(kSteamStoreFileName, original));
  zLogCapture log;
  SteamStoreData data;
  ASSERT_TRUE(SteamStoreLoad(path, data));
  EXPECT_TRUE(data.IsAchieved("ACH_X"));
  EXPECT_TRUE(data.IsAchieved("ACH_Y"));
  // Load still succeeds and keeps the good lines, while reporting how many lines were damaged.
  EXPECT_TRUE(log.Contains("has 1 damaged line(s); the whole file is kept as '" + path + ".bad'.\n"));
  data.SetAchieved("ACH_Z");
  ASSERT_TRUE(SteamStoreSave(path, data));
  // The save writes only the good records, followed by ACH_Z.
  EXPECT_EQ(kvtest::ReadFile(path), Header() + "achieved ACH_X\nachieved ACH_Y\nachieved ACH_Z\n");
  // The copy holds the damaged file exactly as it was read.
  EXPECT_EQ(kvtest::ReadFile(path + ".bad"), original);
  EXPECT_EQ(kvtest::ReadFile(path + ".bad.1"), "an older copy\n");
  // A clean file makes no copy.
  log.Clear();
  ASSERT_TRUE(SteamStoreLoad(path, data));
  EXPECT_FALSE(log.Contains("damaged line"));
  // A clean load leaves the earlier copy untouched.
  EXPECT_EQ(kvtest::ReadFile(path + ".bad"), original);
}
