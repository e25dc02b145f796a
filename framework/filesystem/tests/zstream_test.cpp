// Streams, the memory file system and the disk file system.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/tests/fstest.h"
#include "framework/filesystem/ziodiskfs.h"
#include "framework/filesystem/ziomemoryfs.h"
#include "framework/filesystem/zstream.h"
#include "testsupport/testsupport.h"

using StreamTest = FileLayerTest;

// The first eleven bytes check the default little-endian layout: the byte at 0, the U16 at 1..2,
// the U32 at 3..6 and the float 1.5 at 7..10.
TEST_F(StreamTest, ValuesRoundTripInBothByteOrders) {
  zIOMemoryFS memory;
  zSetCurrentFS(&memory);
  {
    zStream out;
    ASSERT_TRUE(out.Open("values.bin", false, true));
    EXPECT_TRUE(out.WriteByte(0xAB));
    EXPECT_TRUE(out.WriteU16(0x1234));
    EXPECT_TRUE(out.WriteU32(0xDEADBEEF));
    EXPECT_TRUE(out.WriteFloat(1.5f));
    // From here on, order 0 writes the most significant byte first, so 0x01020304 lands as 01 02
    // 03 04.
    out.SetByteOrder(0);
    EXPECT_TRUE(out.WriteU32(0x01020304));
    EXPECT_TRUE(out.WriteCString("name"));
    EXPECT_TRUE(out.Close());
  }
  zStream in;
  ASSERT_TRUE(in.Open("values.bin", true));
  // The C string takes its four characters plus a terminating zero, so the file holds 20 bytes.
  EXPECT_EQ(in.Size(), 1 + 2 + 4 + 4 + 4 + 5);
  uint8_t raw[11];
  ASSERT_EQ(in.Read(raw, 11), 11u);
  const uint8_t expected[11] = {0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0x00, 0x00, 0xC0, 0x3F};
  EXPECT_EQ(0, std::memcmp(raw, expected, 11));
  uint32_t swapped = 0;
  ASSERT_TRUE(in.ReadU32(swapped));
  EXPECT_EQ(swapped, 0x04030201u);  // written swapped, read as little-endian
  in.SetByteOrder(0);
  // Whence 1 is relative to the current position; stepping back 4 rereads the same word, now in
  // order 0.
  ASSERT_TRUE(in.Seek(-4, 1));
  ASSERT_TRUE(in.ReadU32(swapped));
  EXPECT_EQ(swapped, 0x01020304u);
  zString text;
  EXPECT_TRUE(in.ReadCString(text));
  EXPECT_EQ(text, "name");
  uint32_t past;
  // After the string the position is at the end, so a further read fails.
  EXPECT_FALSE(in.ReadU32(past));
  EXPECT_EQ(in.Rewind(), 0);
  float f;
  in.SetByteOrder(1);
  // Whence 0 is absolute, and 7 = 1 + 2 + 4 is where the float starts; order 1 reads it
  // little-endian again.
  ASSERT_TRUE(in.Seek(7, 0));
  ASSERT_TRUE(in.ReadFloat(f));
  EXPECT_EQ(f, 1.5f);
}

// The 1500-character run with its terminator is longer than the read limit, so ReadCString still
// succeeds but returns only the first 1023 bytes and logs a warning.
TEST_F(StreamTest, CStringStopsAt1023Bytes) {
  zIOMemoryFS memory;
  zSetCurrentFS(&memory);
  std::string long_text(1500, 'x');
  long_text += '\0';
  ASSERT_TRUE(memory.AddFile("s", long_text.data(), long_text.size()));
  zStream in;
  ASSERT_TRUE(in.Open("s", true));
  zLogCapture capture;
  zString text;
  EXPECT_TRUE(in.ReadCString(text));
  EXPECT_EQ(text.Length(), 1023);
  EXPECT_EQ(in.Tell(), 1023);  // the rest stays unread
  EXPECT_TRUE(capture.Contains("zStream::ReadCString"));
  EXPECT_TRUE(capture.Contains("String truncated.\n"));
}

// The handle comes from file system a while the stream is attached to b, so b refuses to close it.
TEST_F(StreamTest, CloseFailureIsLoggedAndStreamEndsClosed) {
  zIOMemoryFS a, b;
  ASSERT_TRUE(a.AddFile("f", "x", 1));
  zStream s;
  s.Attach(&b, a.Open("f", true, false, false));  // handle of another file system
  zLogCapture capture;
  EXPECT_FALSE(s.Close());
  // Even when the file system refuses, the stream drops the handle and reports itself closed.
  EXPECT_FALSE(s.IsOpen());
  EXPECT_TRUE(capture.Contains("[!] zStream::Close"));
  EXPECT_TRUE(capture.Contains("File system failed to close handle.\n"));
  // The handle still counts as open on a, because no close ever reached it.
  EXPECT_EQ(a.OpenHandleCount(), 1);
}

// Open takes the read, write and append flags in that order.
TEST(zIOMemoryFS, OpenModesAndGrowth) {
  zIOMemoryFS fs;
  EXPECT_EQ(fs.Open("none", true, false, false), nullptr);  // read needs the file
  zIOHandle* w = fs.Open("f", false, true, false);
  ASSERT_NE(w, nullptr);
  // A second writer is refused while the name already has an open write handle.
  EXPECT_EQ(fs.Open("f", false, true, false), nullptr);  // busy name
  std::string big = NoiseData(10000, 1);
  EXPECT_EQ(fs.Write(w, big.data(), big.size()), big.size());
  EXPECT_EQ(fs.MemoryConsumption(), 10000u + 8192u + 36u);
  EXPECT_TRUE(fs.Close(w));
  // Append continues at the end, a plain write empties.
  w = fs.Open("f", false, false, true);
  ASSERT_NE(w, nullptr);
  // Append mode puts the position at the current end, 10000.
  EXPECT_EQ(fs.Tell(w), 10000);
  EXPECT_EQ(fs.Write(w, "tail", 4), 4u);
  fs.Close(w);
  zIOHandle* r = fs.Open("f", true, false, false);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(fs.Size(r), 10004);
  std::string back(10004, '\0');
  // A request larger than the file is clamped to the 10004 bytes that exist.
  EXPECT_EQ(fs.Read(r, back.data(), 20000), 10004u);
  EXPECT_EQ(back, big + "tail");
  // At the end, reads return zero bytes instead of failing.
  EXPECT_EQ(fs.Read(r, back.data(), 1), 0u);
  fs.Close(r);
  w = fs.Open("f", false, true, false);
  // Opening for plain write truncates the existing file to zero length, and memory consumption
  // falls with it.
  EXPECT_EQ(fs.Size(w), 0);
  EXPECT_EQ(fs.MemoryConsumption(), 4096u + 36u);
  fs.Close(w);
}

// Cases run in order, each starting where the previous left the position: whence 0 is absolute, 1
// relative, 2 from the end, where both 10 and -10 land 10 bytes before the end. Positions outside
// 0..100 and an unknown whence such as 7 are refused, and a refused seek leaves the position
// unchanged.
TEST(zIOMemoryFS, SeekFromEndTakesBothSignConventions) {
  zIOMemoryFS fs;
  std::string data(100, 'a');
  ASSERT_TRUE(fs.AddFile("f", data.data(), data.size()));
  zIOHandle* h = fs.Open("f", true, false, false);
  struct Case { int64_t offset; int whence; bool ok; int64_t position; } cases[] = {
      {10, 2, true, 90},   {-10, 2, true, 90}, {0, 2, true, 100}, {101, 2, false, 100},
      {-101, 2, false, 100}, {5, 0, true, 5},  {10, 1, true, 15}, {-16, 1, false, 15},
      {101, 0, false, 15}, {100, 0, true, 100}, {1, 1, false, 100}, {0, 7, false, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fs.Seek(h, c.offset, c.whence), c.ok) << c.offset << " " << c.whence;
    EXPECT_EQ(fs.Tell(h), c.position) << c.offset << " " << c.whence;
  }
  EXPECT_EQ(fs.Rewind(h), 0);
  fs.Close(h);
}

// The *.nut pattern matches only files directly in the directory, so sub/d.nut is not listed.
TEST(zIODiskFS, ListsFilesAndRefusesDirectories) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("a.nut", "1"));
  ASSERT_TRUE(dir.Write("b.nut", "2"));
  ASSERT_TRUE(dir.Write("c.zml", "3"));
  ASSERT_TRUE(dir.Write("sub/d.nut", "4"));
  zIODiskFS disk;
  ztLinkedList<zString> names;
  EXPECT_TRUE(disk.List(zString((dir.Path() + "/*.nut").c_str()), names));
  EXPECT_EQ(names.Count(), 2);
  EXPECT_TRUE(names.Find("a.nut") && names.Find("b.nut"));
  // A bare * also lists the . and .. entries and the subdirectory.
  EXPECT_TRUE(disk.List(zString((dir.Path() + "/*").c_str()), names));
  EXPECT_TRUE(names.Find(".") && names.Find("..") && names.Find("sub"));
  // A pattern with no match returns false and leaves the list empty, so earlier results are
  // cleared.
  EXPECT_FALSE(disk.List(zString((dir.Path() + "/*.png").c_str()), names));
  EXPECT_EQ(names.Count(), 0);

  zString sub = (dir.Path() + "/sub").c_str();
  // A directory counts as not existing and cannot be opened as a file.
  EXPECT_FALSE(disk.Exists(sub));
  EXPECT_EQ(disk.Open(sub, true, false, false), nullptr);
  EXPECT_TRUE(disk.Exists(zString((dir.Path() + "/sub/d.nut").c_str())));

  zIOHandle* h = disk.Open(zString((dir.Path() + "/sub/d.nut").c_str()), true, false, false);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(disk.Size(h), 1);
  // Whence 2 with offset 0 moves to the end, position 1 for this one-byte file.
  EXPECT_TRUE(disk.Seek(h, 0, 2));
  EXPECT_EQ(disk.Tell(h), 1);
  EXPECT_EQ(disk.Rewind(h), 0);
  zIODiskFS other;
  zLogCapture capture;
  // Closing through a different zIODiskFS instance fails with a log message, and the handle stays
  // open on disk until closed there.
  EXPECT_FALSE(other.Close(h));
  EXPECT_TRUE(capture.Contains("zIODiskFS::Close"));
  EXPECT_TRUE(capture.Contains("that was not opened on this file system.\n"));
  EXPECT_TRUE(disk.Close(h));
  EXPECT_EQ(disk.OpenHandleCount(), 0);
}
