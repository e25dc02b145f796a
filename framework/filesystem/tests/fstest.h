#pragma once
// Shared helpers of the file-system tests.

#include <gtest/gtest.h>

#include <string>

#include "framework/filesystem/zfilesystem.h"

// Every test starts and ends with the layer in its start state.
class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { zResetFileSystems(); }
  void TearDown() override { zResetFileSystems(); }
};

inline std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Deterministic test data: text-like (compressible) or noise (not).
inline std::string TextData(size_t size, uint32_t seed) {
  static const char* words[] = {"scene ", "item ", "camera ", "light ", "motion ", "trigger\n", "<Vector=", "1.5> "};
  std::string s;
  uint32_t x = seed * 2654435761u + 1;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    s += words[(x >> 16) & 7];
  }
  s.resize(size);
  return s;
}
inline std::string NoiseData(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 7;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13; x ^= x >> 7; x ^= x << 17;
    s[i] = static_cast<char>(x);
  }
  return s;
}
