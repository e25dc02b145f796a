#include "framework/data_structure/zringbuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "framework/data_structure/zlog.h"

TEST(zRingBuffer, SetupLogsAndRefusesBadSizes) {
  zLogCapture capture;
  zRingBuffer ring;
  ASSERT_TRUE(ring.Setup(4096, 8));
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Allocate 32kb ring buffer (8*4096 bytes)\n"});
  EXPECT_EQ(ring.FreeBlocks(), 8);
  EXPECT_FALSE(ring.Setup(0, 8));
  EXPECT_FALSE(ring.Setup(16, -1));
  EXPECT_FALSE(ring.Setup(1 << 30, 4));  // total above the bound
  EXPECT_EQ(ring.BlockCount(), 0);
  EXPECT_EQ(ring.Read(nullptr, 10), 0);
  EXPECT_EQ(ring.Write(nullptr, 10), 10);  // nothing set up: nothing written
}

TEST(zRingBuffer, OnlyWholeBlocksAreReadableAndDataWraps) {
  zRingBuffer ring;
  ASSERT_TRUE(ring.Setup(4, 3));
  std::vector<uint8_t> data(20);
  std::iota(data.begin(), data.end(), 1);
  EXPECT_EQ(ring.Write(data.data(), 6), 0);  // one full block + 2 bytes
  EXPECT_EQ(ring.Readable(), 4);
  uint8_t out[16] = {};
  EXPECT_EQ(ring.Read(out, 16), 4);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[3], 4);
  // Fill the rest: 2 bytes complete block 1, then blocks 2 and 0 (wrapped).
  EXPECT_EQ(ring.Write(data.data() + 6, 14), 4);  // 10 fit, 4 left over
  EXPECT_EQ(ring.FreeBlocks(), 0);
  EXPECT_EQ(ring.Read(out, 5), 5);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[4], 9);
  EXPECT_EQ(ring.Read(nullptr, 3), 3);  // skip 10..12
  EXPECT_EQ(ring.Read(out, 16), 4);
  EXPECT_EQ(out[0], 13);
  EXPECT_EQ(out[3], 16);
  EXPECT_EQ(ring.FreeBlocks(), 3);
}

TEST(zRingBuffer, ExternalStorageIsNotFreed) {
  std::vector<uint8_t> storage(64, 0xEE);
  {
    zRingBuffer ring;
    ASSERT_TRUE(ring.Setup(16, 4, storage.data()));
    uint8_t b[16] = {7};
    EXPECT_EQ(ring.Write(b, 16), 0);
  }  // the destructor must not free the caller's storage (ASan would tell)
  EXPECT_EQ(storage[0], 7);
}
