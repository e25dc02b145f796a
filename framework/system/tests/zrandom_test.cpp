#include "framework/system/zrandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/system/zsystemscript.h"

namespace {

struct SequenceCase {
  uint32_t seed;
  uint32_t bound;
  std::vector<uint32_t> expected;
};

// Reference sequences computed by an independent implementation of the step
// A = rotl16(A) + B, B += A.
TEST(zRandomGenerator, IntegerSequencesFromSeveralSeeds) {
  const SequenceCase cases[] = {
      {77, 100, {20, 55, 14, 37, 57, 48, 26, 65}},
      {0, 1000, {234, 563, 749, 159, 737, 296, 292, 444}},
      {1, 6, {1, 3, 5, 5, 0, 2, 2, 0}},
      {8191, 0x7FFFFFFF,
       {412958133, 610424355, 1630681097, 608906467, 1030724829, 1792660191, 196432678,
        397526825}},
      {8193, 10, {3, 9, 9, 7, 6, 2, 4, 4}},  // 8193 & 0x1FFF == 1, but a bound of 10
      {0xFFFFFFFFu, 256, {181, 34, 9, 226, 221, 222, 38, 40}},
      {123456, 52, {17, 12, 37, 46, 1, 34, 36, 18}},
  };
  for (const SequenceCase& c : cases) {
    zRandomGenerator rng;
    rng.Seed(c.seed);
    std::vector<uint32_t> got;
    for (size_t i = 0; i < c.expected.size(); ++i) got.push_back(rng.Integer(c.bound));
    EXPECT_EQ(got, c.expected) << "seed " << c.seed;
  }
}

TEST(zRandomGenerator, SeedsOfMultiplesOf8192LeaveTheInitialState) {
  for (uint32_t seed : {0u, 8192u, 16384u, 0x7FFFE000u, 0xFFFFE000u}) {
    zRandomGenerator rng;
    rng.SetState(1, 2);
    rng.Seed(seed);
    EXPECT_EQ(rng.StateA(), 0xDEADBEEFu) << seed;
    EXPECT_EQ(rng.StateB(), 0x97CCD0ADu) << seed;
  }
  zRandomGenerator a, b;
  a.Seed(1);
  b.Seed(8193);
  EXPECT_EQ(a.StateA(), b.StateA());
  EXPECT_EQ(a.StateB(), b.StateB());
}

TEST(zRandomGenerator, OneStepFromSeed77) {
  zRandomGenerator rng;
  rng.Seed(77);
  rng.Integer(0);  // bound 0 answers 0 but still steps
  EXPECT_EQ(rng.StateA(), 0x90723EF0u);
  EXPECT_EQ(rng.StateB(), 0x216A05DDu);
}

TEST(zRandomGenerator, RealAndRangeUseTheLow16Bits) {
  // Seed 5: the low 16 bits of A after each step are 23320, 26756, 33436, 63774.
  zRandomGenerator rng;
  rng.Seed(5);
  EXPECT_EQ(rng.Real(10.0f), 3.558349609375f);          // 23320 * 10 / 65536
  EXPECT_EQ(rng.Range(-1.0f, 1.0f), -0.1834716796875f);  // -1 + 26756 / 65536 * 2
  EXPECT_EQ(rng.Real(0.0f), 0.0f);
  float r = rng.Range(2.0f, 2.0f);
  EXPECT_EQ(r, 2.0f);
}

TEST(zRandomGenerator, NonRepeatingSkipsTheLastResult) {
  zRandomGenerator rng;
  rng.Seed(77);
  // Plain draws of 3 from seed 77 run 2 1 0 2 0 0 2 0 1: the second 0 is skipped.
  std::vector<uint32_t> got;
  for (int i = 0; i < 8; ++i) got.push_back(rng.IntegerNonRepeating(3));
  EXPECT_EQ(got, (std::vector<uint32_t>{2, 1, 0, 2, 0, 2, 0, 1}));

  // A bound of 1 can only repeat: four steps per call, then the repeated 0.
  zRandomGenerator one, reference;
  one.Seed(77);
  reference.Seed(77);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(one.IntegerNonRepeating(1), 0u);
  for (int i = 0; i < 12; ++i) reference.Integer(0);
  EXPECT_EQ(one.StateA(), reference.StateA());
  EXPECT_EQ(one.StateB(), reference.StateB());

  // A bound of 0 answers 0 without stepping.
  const uint32_t a = one.StateA();
  EXPECT_EQ(one.IntegerNonRepeating(0), 0u);
  EXPECT_EQ(one.StateA(), a);
}

TEST(zSystemScript, RandAndSeedRandReplaySequences) {
  zSystemSeedRand(77);
  EXPECT_EQ(zSystemRand(100), 20);
  EXPECT_EQ(zSystemRand(0), 0);
  EXPECT_EQ(zSystemRand(-5), 0);
  const int32_t first[] = {zSystemRand(1000), zSystemRand(7), zSystemRand(1 << 30)};
  zSystemSeedRand(77);
  zSystemRand(100);
  zSystemRand(0);
  zSystemRand(-5);
  EXPECT_EQ(zSystemRand(1000), first[0]);
  EXPECT_EQ(zSystemRand(7), first[1]);
  EXPECT_EQ(zSystemRand(1 << 30), first[2]);
}

}  // namespace
