// ShellExecute and the shell opener, the file script functions, and the game
// data start-up.
#include <gtest/gtest.h>

#include <unistd.h>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/tests/fstest.h"
#include "framework/filesystem/zarchive.h"
#include "framework/filesystem/zdatasetup.h"
#include "framework/filesystem/zfilescript.h"
#include "framework/filesystem/zioarchivefs.h"
#include "framework/filesystem/ziodiskfs.h"
#include "framework/filesystem/ziomemoryfs.h"
#include "framework/filesystem/zshell.h"
#include "testsupport/testsupport.h"

namespace {
zString Z(const std::string& s) { return zString(s.c_str()); }
}  // namespace

TEST(ShellExecute, LogsOutputAndDecodesExitStatus) {
  zLogCapture capture;
  // The command and its argument string are joined with a space, the joined command is logged, and
  // each line of the process output goes to the log.
  EXPECT_EQ(zScriptShellExecute("echo", "hello world"), 0);
  EXPECT_TRUE(capture.Contains("[H] Execute command 'echo hello world'\n"));
  EXPECT_TRUE(capture.Contains("hello world\n"));
  capture.Clear();
  // With a null argument string the command runs alone. Output on stderr is logged too, a last
  // line without a newline ("b") still appears, and the exit code 3 is returned.
  EXPECT_EQ(zScriptShellExecute("printf 'a\\nb'; echo oops >&2; exit 3", nullptr), 3);
  auto lines = capture.Lines();
  EXPECT_TRUE(capture.Contains("a\n"));
  EXPECT_TRUE(capture.Contains("b"));
  EXPECT_TRUE(capture.Contains("oops\n"));
  // A process killed by signal 9 is reported as 128 plus the signal number, the usual shell
  // convention, while a null command returns -1 without running anything.
  EXPECT_EQ(zScriptShellExecute("kill -9 $$", ""), 128 + 9);
  EXPECT_EQ(zScriptShellExecute(nullptr, "x"), -1);
  EXPECT_EQ(zScriptShellExecute("cat", nullptr), 0);  // stdin is /dev/null: no hang
}

TEST(ShellOpen, UsesTheInstalledOpener) {
  std::vector<std::string> opened;
  // The opener records each address it receives and reports success. The size check below shows
  // that an empty address and one starting with "--" are refused before the opener is called.
  zSetShellOpener([](const char* address, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(address);
    return true;
  }, &opened);
  EXPECT_TRUE(zShellOpen("https://example.org/brisquel"));
  EXPECT_FALSE(zShellOpen("--help"));
  EXPECT_FALSE(zShellOpen(""));
  // Removing the opener keeps later calls from pushing into this test's vector after it is
  // destroyed.
  zSetShellOpener(nullptr, nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://example.org/brisquel");
}

using FileScriptTest = FileLayerTest;

TEST_F(FileScriptTest, ExistsRenameAndCache) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("a.txt", "abc"));
  ASSERT_TRUE(dir.Write("empty.txt", ""));
  EXPECT_TRUE(zScriptFileExists(Z(dir.File("a.txt"))));
  EXPECT_FALSE(zScriptFileExists(Z(dir.File("empty.txt"))));  // size 0 counts as absent
  EXPECT_FALSE(zScriptFileExists(Z(dir.File("none.txt"))));
  EXPECT_TRUE(zScriptFileRename(Z(dir.File("a.txt")), Z(dir.File("b.txt"))));
  // Renaming fails once the source has already been moved away.
  EXPECT_FALSE(zScriptFileRename(Z(dir.File("a.txt")), Z(dir.File("c.txt"))));
  // The file is cached under the full path it was given, which is the name the cache lookup then
  // uses.
  EXPECT_TRUE(zScriptSystemCacheFile(Z(dir.File("b.txt"))));
  EXPECT_TRUE(zMemoryCache().Exists(Z(dir.File("b.txt"))));
}

using DataSetupTest = FileLayerTest;

TEST_F(DataSetupTest, CheckDataFilesNeedsEveryFileInOrder) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("data/brisquel.zac", "x"));
  std::string zac = dir.File("data/brisquel.zac"), idx = dir.File("data/brisquel.idx");
  const char* names[] = {zac.c_str(), idx.c_str()};
  zLogCapture capture;
  // Every listed name must exist, and the log names the one that is missing.
  EXPECT_FALSE(zCheckDataFiles(names, 2));
  EXPECT_TRUE(capture.Contains("brisquel.idx"));
  ASSERT_TRUE(dir.Write("data/brisquel.idx", "y"));
  EXPECT_TRUE(zCheckDataFiles(names, 2));
  std::string folder = dir.File("data");
  const char* not_files[] = {folder.c_str()};
  // A directory does not count as a data file.
  EXPECT_FALSE(zCheckDataFiles(not_files, 1));
}

TEST_F(DataSetupTest, ArchiveModeMountsAndRepeatsCleanly) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("loose/readme.txt", "loose file"));
  ASSERT_TRUE(dir.Write("extra/more.txt", "extra file"));
  ASSERT_TRUE(dir.Write("data/keep", ""));  // makes the folder
  {
    zArchive builder;
    ASSERT_TRUE(builder.Create(Z(dir.File("data/brisquel.zac"))));
    ASSERT_TRUE(builder.Add("dev/Home.zms", "<Scene>", 7, 6));
    ASSERT_TRUE(builder.Close());
  }
  // The data path and extra search directory are relative, so they resolve against this folder.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  ztLinkedList<zString> extra;
  extra.Add("extra");
  zDataSetup setup;
  setup.data_mode = 1;
  setup.data_path = "data/brisquel.zac";
  // Keeping the previous system mounts the disk as a fallback, which is why loose/readme.txt is
  // still found and one system is mounted.
  setup.keep_previous_fs = true;
  setup.extra_search_directories = &extra;
  zIOArchiveFS archive;
  // Run 1 repeats setup without restoring first, run 1 then restores, and run 2 sets up again.
  // Each run sees exactly one mount and one search directory, so repeating setup adds no
  // duplicates.
  for (int run = 0; run < 3; ++run) {
    zIOBaseFS* previous = nullptr;
    zLogCapture capture;
    ASSERT_TRUE(zSetupDataFiles(setup, archive, &previous)) << run;
    EXPECT_TRUE(capture.Contains("[H] Filesystem connecting to archive 'data/brisquel.zac'...\n"));
    // previous receives whichever system was current before setup, here the disk.
    EXPECT_EQ(previous, static_cast<zIOBaseFS*>(&zDiskFS()));
    EXPECT_EQ(zGetCurrentFS(), static_cast<zIOBaseFS*>(&archive));
    EXPECT_EQ(zMountedFS().Count(), 1);
    EXPECT_EQ(zSearchDirectories().Count(), 1);
    EXPECT_EQ(zGetFileSize("dev/Home.zms"), 7);        // from the archive
    EXPECT_EQ(zGetFileSize("loose/readme.txt"), 10);   // disk kept as fallback
    EXPECT_EQ(zGetFileSize("more.txt"), 10);           // extra search directory
    if (run == 1) zRestoreDataFiles(archive, previous);
  }
  // Restoring to the disk disconnects the archive and removes every mount.
  zRestoreDataFiles(archive, &zDiskFS());
  EXPECT_EQ(zGetCurrentFS(), static_cast<zIOBaseFS*>(&zDiskFS()));
  EXPECT_EQ(zMountedFS().Count(), 0);
  EXPECT_FALSE(archive.IsConnected());

  setup.data_path = "data/missing.zac";
  // A missing archive makes setup fail and leaves the disk current.
  EXPECT_FALSE(zSetupDataFiles(setup, archive, nullptr));
  EXPECT_EQ(zGetCurrentFS(), static_cast<zIOBaseFS*>(&zDiskFS()));

  zDataSetup directory;
  directory.data_path = "loose";
  // A folder path is added as a search directory; running setup twice still keeps each of "extra"
  // and "loose" once.
  ASSERT_TRUE(zSetupDataFiles(directory, archive, nullptr));
  ASSERT_TRUE(zSetupDataFiles(directory, archive, nullptr));
  EXPECT_EQ(zSearchDirectories().Count(), 2);  // "extra", "loose", each once
  EXPECT_EQ(zGetFileSize("readme.txt"), 10);
  ASSERT_EQ(chdir("/"), 0);
}

// The index path replaces the last extension of the file name with ".idx", or appends it when
// there is none. A dot in a folder name, as in "dir.v2/game", is not taken as an extension, and a
// "disc:" prefix is kept.
TEST(DataSetup, IndexPathIsBesideTheArchive) {
  struct Case {
    const char* data;
    const char* index;
  } cases[] = {{"data/brisquel.zac", "data/brisquel.idx"}, {"game", "game.idx"}, {"dir.v2/game", "dir.v2/game.idx"},
               {"a.b.zac", "a.b.idx"}, {"disc:x/y.zac", "disc:x/y.idx"}};
  for (const auto& c : cases) EXPECT_STREQ(zArchiveIndexPath(c.data).CStr(), c.index) << c.data;
}

// The index beside the archive is optional; when it is there it must match
// the archive's records, or the data cannot be mounted.
TEST_F(DataSetupTest, IndexBesideTheArchiveMustMatchIt) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("data/keep", ""));
  // The second entry's name is a parameter so that another archive can differ by one name only.
  // The index is saved through a "disc:" path so it lands on disk beside the archive.
  auto build = [&](const char* file, const char* second_name, const char* index) {
    zArchive builder;
    ASSERT_TRUE(builder.Create(Z(dir.File(file))));
    ASSERT_TRUE(builder.Add("scriptlib/zad.nut", "print(1)", 8, 6));
    ASSERT_TRUE(builder.Add(second_name, "<Scene>", 7, -1));
    if (index) ASSERT_TRUE(builder.SaveIndex(Z("disc:" + dir.File(index))));
    ASSERT_TRUE(builder.Close());
  };
  build("data/other.zac", "dev/Hxme.zms", "data/other.idx");
  build("data/brisquel.zac", "dev/Home.zms", nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  zDataSetup setup;
  setup.data_mode = 1;
  setup.data_path = "data/brisquel.zac";
  zIOArchiveFS archive;
  EXPECT_TRUE(zSetupDataFiles(setup, archive, nullptr)) << "no index: scanned only";
  zRestoreDataFiles(archive, nullptr);

  // Rebuilding with an index writes one that matches the archive, so setup succeeds.
  build("data/brisquel.zac", "dev/Home.zms", "data/brisquel.idx");
  EXPECT_TRUE(zSetupDataFiles(setup, archive, nullptr)) << "matching index";
  zRestoreDataFiles(archive, nullptr);

  struct Case {
    const char* what;
    std::string index;
    const char* logged;
  } cases[] = {
      {"another archive's index", dir.Read("data/other.idx"),
       "entry 1 'dev/Hxme.zms' does not match the archive's entry 'dev/Home.zms' (name).\n"},
      {"not a document", "<Index=", "Could not read archive index"},
      {"empty index", "<ZML=1.0>\n<Index=\n>\n", "lists 0 entries, the archive holds 2.\n"},
  };
  // Each bad index makes setup fail, logs both the specific reason and the general mismatch
  // message, and leaves the archive disconnected with the disk current.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dir.Write("data/brisquel.idx", c.index));
    zLogCapture capture;
    EXPECT_FALSE(zSetupDataFiles(setup, archive, nullptr));
    EXPECT_TRUE(capture.Contains(c.logged));
    EXPECT_TRUE(capture.Contains("[!] zCheckArchiveIndex ("));
    EXPECT_TRUE(capture.Contains("Archive index 'data/brisquel.idx' does not match archive 'data/brisquel.zac'.\n"));
    EXPECT_FALSE(archive.IsConnected());
    EXPECT_EQ(zGetCurrentFS(), static_cast<zIOBaseFS*>(&zDiskFS()));
  }
  ASSERT_EQ(chdir("/"), 0);
}
