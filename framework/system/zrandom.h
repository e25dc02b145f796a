#pragma once
// The engine's small deterministic random generator.
//
// State: two 32-bit words A and B (both 0 at program start) and the last
// result of the non-repeating draw. One step is
//   A = rotl(A, 16) + B;  B = B + A      (32-bit wrap-around)
// Scripts and the ray tracer rely on the exact sequences: the engine seeds the
// process-wide generator with 77 at start-up, after which eight Integer(100)
// draws give 20, 55, 14, 37, 57, 48, 26, 65.
//
// Not synchronised: the process-wide generator is used from the main thread.

#include <cstdint>

class zRandomGenerator {
 public:
  // A = 0xDEADBEEF, B = 0x97CCD0AD, then (seed & 0x1FFF) steps. Seeds that
  // differ only above bit 12 give the same sequence.
  void Seed(uint32_t seed);

  // One step, then A modulo n; 0 when n is 0 (the step still happens).
  uint32_t Integer(uint32_t n);
  // One step, then (A & 0xFFFF) * x / 65536: [0, x) for x > 0.
  float Real(float x);
  // One step, then a + (A & 0xFFFF) / 65536 * (b - a).
  float Range(float a, float b);
  // 0 when n is 0 (no step). Otherwise up to four steps, stopping at the first
  // A modulo n that differs from the previous result of this draw; the value
  // returned is remembered for the next call.
  uint32_t IntegerNonRepeating(uint32_t n);

  uint32_t StateA() const { return a_; }
  uint32_t StateB() const { return b_; }
  void SetState(uint32_t a, uint32_t b) { a_ = a; b_ = b; }

 private:
  void Step();

  uint32_t a_ = 0;
  uint32_t b_ = 0;
  uint32_t last_non_repeating_ = 0;
};

// The process-wide generator (the one "SystemRand" and the ray tracer use).
zRandomGenerator& zSystemRandom();
