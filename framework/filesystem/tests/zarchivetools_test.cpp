// Packing a directory tree, extracting and verifying archives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/tests/fstest.h"
#include "framework/filesystem/zarchive.h"
#include "framework/filesystem/zbyteorder.h"
#include "framework/tools/zarchivetools.h"
#include "testsupport/testsupport.h"

namespace {

// Builds five files under src/: text, random bytes, one empty file and one nested three folders
// deep, so packing, listing and extraction cover nesting and the zero-length case. Because ASSERT
// returns only from this helper, a failed write ends the helper and not the calling test.
void MakeTree(const kvtest::TempDir& dir) {
  ASSERT_TRUE(dir.Write("src/scripts/zad.nut", TextData(5000, 1)));
  ASSERT_TRUE(dir.Write("src/pictures/noise.tga", NoiseData(3000, 2)));
  ASSERT_TRUE(dir.Write("src/dev/Home.zms", TextData(700, 3)));
  ASSERT_TRUE(dir.Write("src/empty.txt", ""));
  ASSERT_TRUE(dir.Write("src/a/b/c/deep.bin", NoiseData(10, 4)));
}

}  // namespace

using ArchiveToolsTest = FileLayerTest;

TEST_F(ArchiveToolsTest, PackThenExtractReproducesTheTree) {
  kvtest::TempDir dir;
  MakeTree(dir);
  std::vector<std::string> names;
  // The listing is relative to the folder passed in, and the expected vector shows it flattened to
  // slash-separated names in sorted order.
  ASSERT_TRUE(zListDirectoryTree(dir.File("src/"), names));
  std::vector<std::string> expected = {"a/b/c/deep.bin", "dev/Home.zms", "empty.txt", "pictures/noise.tga",
                                       "scripts/zad.nut"};
  EXPECT_EQ(names, expected);
  // Three layouts are packed in turn: the packed variant, the unpacked one with zero alignment and
  // block size, and the unpacked one with alignment 64 and block size 512.
  struct Layout { bool packed; uint32_t alignment, block; } layouts[] = {{true, 0, 0}, {false, 0, 0}, {false, 64, 512}};
  for (const Layout& l : layouts) {
    zPackOptions options;
    options.packed_variant = l.packed;
    options.alignment = l.alignment;
    options.block_size = l.block;
    options.index_file = dir.File("out.idx");
    ASSERT_TRUE(zPackDirectory(dir.File("src"), dir.File("out.zac"), options));
    // Each layout is read back twice, by scanning the archive alone and with the index written
    // beside it, into separate folders so one extraction cannot hide a gap in the other.
    for (bool with_index : {false, true}) {
      zArchive archive;
      ASSERT_TRUE(archive.OpenRead(zString(dir.File("out.zac").c_str()),
                                   with_index ? dir.File("out.idx").c_str() : nullptr));
      std::string out = dir.File(with_index ? "ext_i" : "ext_s");
      ASSERT_TRUE(zExtractArchive(archive, out));
      for (const std::string& name : names)
        EXPECT_EQ(kvtest::ReadFile(out + "/" + name), dir.Read("src/" + name)) << name;
    }
    zVerifyReport report;
    // An empty index path verifies the archive by itself, and the report counts all five entries,
    // the empty file included.
    EXPECT_TRUE(zVerifyArchive(dir.File("out.zac"), "", report));
    EXPECT_EQ(report.entries, 5);
    EXPECT_TRUE(zVerifyArchive(dir.File("out.zac"), dir.File("out.idx"), report));
  }
}

TEST_F(ArchiveToolsTest, VerifyFindsEveryKindOfDamage) {
  kvtest::TempDir dir;
  MakeTree(dir);
  zPackOptions options;
  ASSERT_TRUE(zPackDirectory(dir.File("src"), dir.File("good.zac"), options));
  std::string good = kvtest::ReadFile(dir.File("good.zac"));
  zArchive archive;
  ASSERT_TRUE(archive.OpenRead(zString(dir.File("good.zac").c_str())));
  const zArchiveEntry* text = archive.Find("scripts/zad.nut");
  ASSERT_EQ(text->method, 1);
  std::string flipped = good;
  // Flipping one bit in the middle of the entry's stored bytes leaves the layout intact, so the
  // archive still opens and only the content check can catch it.
  flipped[text->offset + text->compressed_length / 2] ^= 0x40;
  std::string cut_marker = good.substr(0, good.size() - 4);
  // Cutting at the entry's offset plus 10 ends the file inside the text entry, while removing the
  // last four bytes leaves every entry whole.
  std::string cut_entry = good.substr(0, text->offset + 10);
  std::string noise = NoiseData(good.size(), 9);
  archive.Close();
  zLogCapture quiet;
  // Only the noise case is expected to fail before opening, and report.opened tells that apart
  // from damage found after a successful open.
  struct Case { const char* name; const std::string* bytes; bool opens; } cases[] = {
      {"flipped", &flipped, true}, {"no end marker", &cut_marker, true},
      {"cut entry", &cut_entry, true}, {"noise", &noise, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(kvtest::WriteFile(dir.File("bad.zac"), *c.bytes));
    zVerifyReport report;
    EXPECT_FALSE(zVerifyArchive(dir.File("bad.zac"), "", report)) << c.name;
    EXPECT_EQ(report.opened, c.opens) << c.name;
  }
}

// A name is accepted only when it is relative, with single separators, no "." or ".." segments, no
// trailing slash, backslash or newline; "..a/b" passes because the check is per whole segment.
TEST(ArchiveTools, EntryNamesMustStayInsideTheFolder) {
  struct Case { const char* name; bool safe; } cases[] = {
      {"a.txt", true},     {"dir/a.txt", true}, {"..a/b", true},       {"/etc/passwd", false},
      {"../up", false},    {"a/../../x", false}, {"a/./b", false},     {"a//b", false},
      {"a/", false},       {"..", false},       {"a\\b", false},       {"a\nb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(zIsSafeEntryName(c.name), c.safe) << c.name;
}

TEST_F(ArchiveToolsTest, ExtractRefusesEscapingNames) {
  kvtest::TempDir dir;
  {
    zArchive builder;
    ASSERT_TRUE(builder.Create(zString(dir.File("evil.zac").c_str())));
    ASSERT_TRUE(builder.Add("../escaped.txt", "x", 1, -1));
    ASSERT_TRUE(builder.Add("fine.txt", "y", 1, -1));
    ASSERT_TRUE(builder.Close());
  }
  zArchive archive;
  ASSERT_TRUE(archive.OpenRead(zString(dir.File("evil.zac").c_str())));
  zLogCapture capture;
  // Extraction returns false because of the refused entry, yet still writes the other entry, and
  // the stat confirms nothing was created one level above out.
  EXPECT_FALSE(zExtractArchive(archive, dir.File("out")));
  EXPECT_TRUE(capture.Contains("Refusing entry '../escaped.txt'"));
  EXPECT_EQ(dir.Read("out/fine.txt"), "y");
  struct stat st;
  EXPECT_NE(stat(dir.File("escaped.txt").c_str(), &st), 0);
}
