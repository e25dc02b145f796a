// The layer: look-up order, "disc:", search directories, mounts, cache.
#include <gtest/gtest.h>

#include <unistd.h>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/tests/fstest.h"
#include "framework/filesystem/zioarchivefs.h"
#include "framework/filesystem/ziodiskfs.h"
#include "framework/filesystem/ziomemoryfs.h"
#include "framework/filesystem/zstream.h"
#include "framework/filesystem/zwholefile.h"
#include "testsupport/testsupport.h"

namespace {

std::string Load(const char* name) {
  std::vector<uint8_t> bytes;
  if (!zLoadWholeFile(name, bytes)) return "<none>";
  return Bytes(bytes);
}

zString Z(const std::string& s) { return zString(s.c_str()); }

}  // namespace

using LayerTest = FileLayerTest;

TEST_F(LayerTest, LookUpOrder) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("data/scene.zms", "disk data dir"));
  ASSERT_TRUE(dir.Write("extra/only_extra.txt", "disk extra"));
  ASSERT_TRUE(dir.Write("both.txt", "disk both"));
  // The search directories added below are relative, so they resolve against this working
  // directory; the test returns to "/" at its end.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);

  {
    zArchive builder;
    ASSERT_TRUE(builder.Create(Z(dir.File("game.zac"))));
    ASSERT_TRUE(builder.Add("both.txt", "current both", 12, 6));
    ASSERT_TRUE(builder.Close());
  }
  zIOArchiveFS current;
  ASSERT_TRUE(current.Connect(Z(dir.File("game.zac"))));
  zIOMemoryFS fallback;
  ASSERT_TRUE(fallback.AddFile("fallback.txt", "fallback", 8));
  ASSERT_TRUE(fallback.AddFile("both.txt", "fallback both", 13));
  // The archive becomes the current file system, and the memory system and then the disk are
  // mounted after it, so mount order decides which one answers first.
  zSetCurrentFS(&current);
  EXPECT_TRUE(zMountFS(&fallback));
  EXPECT_FALSE(zMountFS(&fallback));  // once only
  EXPECT_TRUE(zMountFS(&zDiskFS()));
  EXPECT_TRUE(zAddSearchDirectory("data"));
  EXPECT_TRUE(zAddSearchDirectory("extra/"));

  // The "disc:" rows show that the prefix reads straight from the disk relative to the working
  // directory, skipping the current system and every mount, which is why fallback.txt is not found
  // that way.
  struct Case { const char* name; const char* expected; } cases[] = {
      {"both.txt", "current both"},          // current file system first
      {"fallback.txt", "fallback"},          // then the mounts in order
      {"scene.zms", "disk data dir"},        // mounted disk, under a search directory
      {"data\\\\scene.zms", "disk data dir"},  // normalised
      {"only_extra.txt", "disk extra"},      // second search directory
      {"disc:both.txt", "disk both"},        // explicit disk
      {"disc:fallback.txt", "<none>"},       // explicit names never reach the mounts
      {"missing.txt", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.name), c.expected) << c.name;

  // The cache wins over everything, by exact name.
  ASSERT_TRUE(zMemoryCache().AddFile("both.txt", "cached", 6));
  EXPECT_EQ(Load("both.txt"), "cached");
  // The cache is matched by exact name, so "disc:both.txt" misses it and still reads the disk.
  EXPECT_EQ(Load("disc:both.txt"), "disk both");

  EXPECT_TRUE(zExists("fallback.txt"));
  EXPECT_FALSE(zExists("disc:fallback.txt"));
  EXPECT_EQ(zGetFileSize("both.txt"), 6);
  // A missing file yields size 0 rather than an error.
  EXPECT_EQ(zGetFileSize("missing.txt"), 0);
  ASSERT_EQ(chdir("/"), 0);
}

// With a memory system current, a "disc:" save is kept in memory under the name without its
// prefix, and the real file stays empty. Passing nullptr makes the disk current again.
TEST_F(LayerTest, DiscPrefixStaysInMemoryWhileMemoryIsCurrent) {
  kvtest::TempDir dir;
  zString disk_path = Z(dir.File("out.txt"));
  zIOMemoryFS staging;
  zSetCurrentFS(&staging);
  ASSERT_TRUE(zSaveWholeFile(zString("disc:") + disk_path, "staged", 6));
  EXPECT_TRUE(staging.Exists(disk_path));
  EXPECT_EQ(kvtest::ReadFile(dir.File("out.txt")), "");
  zSetCurrentFS(nullptr);
  ASSERT_TRUE(zSaveWholeFile(zString("disc:") + disk_path, "on disk", 7));
  EXPECT_EQ(kvtest::ReadFile(dir.File("out.txt")), "on disk");
  EXPECT_EQ(zGetCurrentFS(), static_cast<zIOBaseFS*>(&zDiskFS()));
}

// An archive open for reading takes no writes: with it current, whole-file
// saves and write handles go to the disk (relative names from the working
// directory), the archive refuses nothing and logs nothing, and reads still
// come from the archive. An archive being built keeps its writes.
TEST_F(LayerTest, WritesPassFromAReadArchiveToTheDisk) {
  kvtest::WorkDir dir;
  ASSERT_TRUE(dir.Enter());
  {
    zArchive builder;
    ASSERT_TRUE(builder.Create(Z(dir.File("game.zac"))));
    ASSERT_TRUE(builder.Add("inside.txt", "packed", 6, 6));
    ASSERT_TRUE(builder.Close());
  }
  zIOArchiveFS archive;
  ASSERT_TRUE(archive.Connect(Z(dir.File("game.zac"))));
  zSetCurrentFS(&archive);
  zLogCapture capture;
  EXPECT_TRUE(zSaveWholeFile(Z(dir.File("absolute.tga")), "abs", 3));
  EXPECT_TRUE(zWriteWholeFile("relative.tga", "rel", 3));
  EXPECT_TRUE(zSaveWholeFile("disc:prefixed.tga", "disc", 4));
  zIOBaseFS* fs = nullptr;
  // The out parameter reports which file system produced the handle; it must be the disk, and the
  // writes and Close go through that same system.
  zIOHandle* h = zOpenFile("handle.txt", false, true, false, &fs);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fs, static_cast<zIOBaseFS*>(&zDiskFS()));
  EXPECT_EQ(fs->Write(h, "hd", 2), 2u);
  EXPECT_TRUE(fs->Close(h));
  EXPECT_FALSE(capture.Contains("r/w mode error")) << capture.Text();
  EXPECT_EQ(dir.Read("absolute.tga"), "abs");
  EXPECT_EQ(dir.Read("relative.tga"), "rel");
  EXPECT_EQ(dir.Read("prefixed.tga"), "disc");
  EXPECT_EQ(dir.Read("handle.txt"), "hd");
  EXPECT_EQ(Load("inside.txt"), "packed");
  // The redirected write must not appear inside the read archive.
  EXPECT_FALSE(archive.Exists("relative.tga"));
  zSetCurrentFS(nullptr);
  ASSERT_TRUE(archive.Disconnect());

  zIOArchiveFS build;
  // The third argument connects for building, so the save is stored as an archive entry: after
  // Disconnect the disk has no loose entry.txt, but reopening the archive finds it.
  ASSERT_TRUE(build.Connect(Z(dir.File("new.zac")), nullptr, true));
  zSetCurrentFS(&build);
  EXPECT_TRUE(zSaveWholeFile("entry.txt", "entry", 5));
  zSetCurrentFS(nullptr);
  ASSERT_TRUE(build.Disconnect());
  EXPECT_EQ(dir.Read("entry.txt"), "");
  zIOArchiveFS reread;
  ASSERT_TRUE(reread.Connect(Z(dir.File("new.zac"))));
  EXPECT_TRUE(reread.Exists("entry.txt"));
  ASSERT_TRUE(dir.Leave());
}

TEST_F(LayerTest, WholeFileEntryPointsGoThroughTheLayer) {
  zIOMemoryFS memory;
  zSetCurrentFS(&memory);
  ASSERT_TRUE(zWriteWholeFile("doc.zml", "<A=1>", 5));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(zReadWholeFile("doc.zml", bytes));
  EXPECT_EQ(Bytes(bytes), "<A=1>");
  EXPECT_TRUE(zFileExists("doc.zml"));
  EXPECT_FALSE(zFileExists("other.zml"));
  zLogCapture capture;
  EXPECT_FALSE(zReadWholeFile("other.zml", bytes));
  EXPECT_TRUE(capture.Contains("zReadWholeFile"));
  EXPECT_TRUE(zCopyFile("doc.zml", "copy.zml"));
  EXPECT_TRUE(memory.Exists("copy.zml"));
  // zero open handles shows that zCopyFile and the whole-file reads close every handle they open
  // in the memory system.
  EXPECT_EQ(memory.OpenHandleCount(), 0);
}

TEST_F(LayerTest, SearchDirectoriesAreKeptOnceAndStripAtPathBoundaries) {
  ztLinkedList<zString> dirs;
  dirs.Add("data");
  dirs.Add("./");
  dirs.Add("data");
  zSetSearchDirectories(dirs);
  // The duplicate "data" in the list is dropped, and adding it again or adding an empty name is
  // refused without changing the count.
  EXPECT_EQ(zSearchDirectories().Count(), 2);
  EXPECT_FALSE(zAddSearchDirectory("data"));
  EXPECT_FALSE(zAddSearchDirectory(""));
  EXPECT_EQ(zSearchDirectories().Count(), 2);

  // Stripping happens only at a whole path segment: "database" is untouched though it begins with
  // "data", and a bare "data" with nothing after it stays. Backslashes are normalised before
  // matching.
  struct Case { const char* in; bool stripped; const char* out; } cases[] = {
      {"data/textures/a.tga", true, "textures/a.tga"},
      {"data\\\\textures\\a.tga", true, "textures/a.tga"},
      {"database/x.tga", false, "database/x.tga"},
      {"data", false, "data"},
      {"./scenes/a.zms", true, "scenes/a.zms"},
      {"scenes/a.zms", false, "scenes/a.zms"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    zString name = c.in;
    EXPECT_EQ(zStripSearchDirectory(name), c.stripped) << c.in;
    EXPECT_EQ(name, c.out) << c.in;
  }
}

TEST_F(LayerTest, CacheFileLogsConsumptionAndSkipsEmptyFiles) {
  zIOMemoryFS memory;
  zSetCurrentFS(&memory);
  ASSERT_TRUE(memory.AddFile("big.bin", std::string(1000, 'b').data(), 1000));
  ASSERT_TRUE(memory.AddFile("empty.bin", "", 0));
  zLogCapture capture;
  EXPECT_TRUE(zCacheFile("big.bin"));
  EXPECT_TRUE(capture.Contains("[|] Caching file big.bin, memory consumption = 1036...\n"));
  // Empty and missing files are not cached, so the cache holds only big.bin.
  EXPECT_FALSE(zCacheFile("empty.bin"));
  EXPECT_FALSE(zCacheFile("missing.bin"));
  EXPECT_EQ(zMemoryCache().FileCount(), 1);
  // Served from the cache even after the original changes.
  ASSERT_TRUE(memory.AddFile("big.bin", "new", 3));
  // Size 1000 rather than 3 shows the cached copy is served, not the changed memory file.
  EXPECT_EQ(zGetFileSize("big.bin"), 1000);
  kvtest::TempDir dir;
  // WriteToDisk writes the cached bytes out unchanged.
  EXPECT_TRUE(zMemoryCache().WriteToDisk("big.bin", Z(dir.File("big.bin"))));
  EXPECT_EQ(kvtest::ReadFile(dir.File("big.bin")), std::string(1000, 'b'));
}
