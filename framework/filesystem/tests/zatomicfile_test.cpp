/*
 * Tests atomic whole-file replacement, in which zWriteFileAtomic writes the data to a temporary
 * named by zAtomicTemporaryName(path) and then renames it over the target. The first test checks
 * the final contents and permission bits, and that no temporary is left behind after success. The
 * second test makes the temporary or the rename fail on purpose. It then checks that the call
 * returns false, logs the reason and leaves the old file readable.
 */
#include "framework/filesystem/zatomicfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/data_structure/zlog.h"
#include "testsupport/testsupport.h"

namespace {

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporary) {
  kvtest::TempDir dir;
  const std::string path = dir.File("deep/er/save.txt");
  ASSERT_TRUE(zMakeDirectories(dir.File("deep/er")));
  ASSERT_TRUE(zWriteFileAtomic(path, "first", 5, 0600, "Test"));
  ASSERT_TRUE(zWriteFileAtomic(path, "second!", 7, 0600, "Test"));
  EXPECT_EQ(kvtest::ReadFile(path), "second!");
  EXPECT_EQ(access(zAtomicTemporaryName(path).c_str(), F_OK), -1);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only the permission bits are compared, so the file-type bits that stat also puts in st_mode do
  // not affect the check.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicFile, FailuresKeepTheOldContents) {
  kvtest::TempDir dir;
  const std::string path = dir.File("save.txt");
  ASSERT_TRUE(zWriteFileAtomic(path, "old", 3, 0644, "Test"));
  zLogCapture capture;
  // The temporary cannot be created (a directory holds its name).
  ASSERT_EQ(mkdir(zAtomicTemporaryName(path).c_str(), 0755), 0);
  EXPECT_FALSE(zWriteFileAtomic(path, "new", 3, 0644, "Test"));
  EXPECT_TRUE(capture.Contains("Could not create '"));
  rmdir(zAtomicTemporaryName(path).c_str());
  // Nothing can be renamed over a directory.
  const std::string folder = dir.File("folder");
  ASSERT_TRUE(zMakeDirectories(folder));
  // Here the target itself is a directory, so the temporary can be written but the rename fails;
  // the next check shows the temporary is still removed.
  EXPECT_FALSE(zWriteFileAtomic(folder, "new", 3, 0644, "Test"));
  EXPECT_TRUE(capture.Contains("Could not write '"));
  EXPECT_EQ(access(zAtomicTemporaryName(folder).c_str(), F_OK), -1);
  EXPECT_EQ(kvtest::ReadFile(path), "old");
  // An empty target path is refused outright.
  EXPECT_FALSE(zWriteFileAtomic("", "x", 1, 0644, "Test"));
  // A file where a folder should be.
  EXPECT_FALSE(zMakeDirectories(path + "/below"));
}

}  // namespace
