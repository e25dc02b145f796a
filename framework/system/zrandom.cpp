/*
 * Every draw first steps the two-word state, then derives its result from word A.
 */
#include "framework/system/zrandom.h"

void zRandomGenerator::Step() {
  a_ = ((a_ << 16) | (a_ >> 16)) + b_;
  b_ += a_;
}

void zRandomGenerator::Seed(uint32_t seed) {
  a_ = 0xDEADBEEFu;
  b_ = 0x97CCD0ADu;
  // Only the low 13 bits count, so there are at most 8191 steps, and seed 8193 steps once, like
  // seed 1.
  for (uint32_t i = seed & 0x1FFFu; i > 0; --i) Step();
}

uint32_t zRandomGenerator::Integer(uint32_t n) {
  Step();
  return n ? a_ % n : 0;
}

float zRandomGenerator::Real(float x) {
  Step();
  return static_cast<float>(a_ & 0xFFFFu) * x / 65536.0f;
}

float zRandomGenerator::Range(float a, float b) {
  Step();
  return a + static_cast<float>(a_ & 0xFFFFu) / 65536.0f * (b - a);
}

uint32_t zRandomGenerator::IntegerNonRepeating(uint32_t n) {
  if (n == 0) return 0;
  uint32_t result = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    Step();
    result = a_ % n;
    // The remembered value starts at 0, so a first draw of 0 is retried. With n of 1, all four
    // steps happen.
    if (result != last_non_repeating_) break;
  }
  last_non_repeating_ = result;
  return result;
}

zRandomGenerator& zSystemRandom() {
  static zRandomGenerator generator;
  return generator;
}
