/*
 * Table and edge tests for zSampleRing, an eight-entry ring read newest first. They cover plain
 * pushes, overwriting of the oldest entry, and the bounce filter that refuses a non-zero value
 * after a non-zero one. They also cover how Read, Seek, Empty and Clear change what the ring
 * holds.
 */
#include "framework/system/device/zsamplering.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Pops every sample with Read(value, true) until a read fails, so the vector comes out newest
// first and the ring ends empty.
std::vector<int32_t> PopAll(zSampleRing& ring) {
  std::vector<int32_t> out;
  int32_t value = 0;
  while (ring.Read(value, true)) out.push_back(value);
  return out;
}

}  // namespace

TEST(zSampleRing, PushesTable) {
  struct Case {
    const char* what;
    bool filter;
    std::vector<int32_t> pushes;
    std::vector<bool> accepted;
    std::vector<int32_t> popped;  // newest first
  };
  const Case cases[] = {
      {"empty ring", false, {}, {}, {}},
      {"newest first", false, {1, 2, 3}, {true, true, true}, {3, 2, 1}},
      {"keeps the eight newest", false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {true, true, true, true, true, true, true, true, true, true}, {10, 9, 8, 7, 6, 5, 4, 3}},
      {"filter refuses a repeat press", true, {0x80, 0x80, 0, 0x80}, {true, false, true, true}, {0x80, 0, 0x80}},
      {"filter refuses any non-zero after non-zero", true, {1, 2, 0, 0, 3}, {true, false, true, true, true},
       {3, 0, 0, 1}},
      {"no filter keeps repeats", false, {0x80, 0x80}, {true, true}, {0x80, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zSampleRing ring;
    ring.SetBounceFilter(c.filter);
    // accepted is indexed with the same i as pushes, so each case must give both vectors the same
    // length.
    for (size_t i = 0; i < c.pushes.size(); ++i) EXPECT_EQ(ring.Push(c.pushes[i]), c.accepted[i]) << i;
    EXPECT_EQ(PopAll(ring), c.popped);
  }
}

TEST(zSampleRing, ReadSeekClearEmpty) {
  zSampleRing ring;
  int32_t value = -1;
  EXPECT_FALSE(ring.Read(value, false));
  EXPECT_EQ(value, -1);
  for (int32_t v = 1; v <= 9; ++v) ring.Push(v);
  EXPECT_TRUE(ring.Read(value, false));
  EXPECT_EQ(value, 9);
  EXPECT_EQ(ring.Count(), 8);
  // Seek looks for a value among the held samples: 2 is still there after nine pushes, while 1 was
  // overwritten by the ninth push.
  EXPECT_TRUE(ring.Seek(2));
  EXPECT_FALSE(ring.Seek(1));  // pushed out
  // Popping shrinks what Seek sees.
  ring.Read(value, true);
  EXPECT_FALSE(ring.Seek(9));
  EXPECT_TRUE(ring.Seek(8));

  ring.SetBounceFilter(true);
  ring.Empty();
  EXPECT_EQ(ring.Count(), 0);
  EXPECT_TRUE(ring.BounceFilter());
  EXPECT_FALSE(ring.Seek(8));
  // Empty dropped the samples and the last value but kept the filter on, so this non-zero push is
  // accepted.
  EXPECT_TRUE(ring.Push(5));  // the last value was forgotten
  ring.Clear();
  EXPECT_FALSE(ring.BounceFilter());
  EXPECT_EQ(ring.Count(), 0);
  EXPECT_EQ(ring.Head(), 0);
}
