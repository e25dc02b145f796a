#pragma once
// Reading pictures' pixels in tests. Header only: the test links the picture
// library it already uses.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture/zpicture.h"

namespace kvtest {

// The four bytes of a 32-bit picture at (x, y), top-left origin, in memory
// order (r, g, b, a for ABGR8888).
inline std::vector<int> PixelAt(const zPicture& p, int x, int y) {
  const uint8_t* px = p.Pixels() + (static_cast<size_t>(y) * static_cast<size_t>(p.Width()) + x) * 4;
  return {px[0], px[1], px[2], px[3]};
}

// Same channels within a tolerance (GPU rounding).
inline bool PixelNear(const std::vector<int>& a, const std::vector<int>& b, int tolerance = 2) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  return true;
}

// "r,g,b,a" for failure messages.
inline std::string ShowPixel(const std::vector<int>& v) {
  std::string text;
  for (size_t i = 0; i < v.size(); ++i) text += (i ? "," : "") + std::to_string(v[i]);
  return text;
}

}  // namespace kvtest
