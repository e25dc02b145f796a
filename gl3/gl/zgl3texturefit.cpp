// zGL3FitTextureSize: the size a texture is uploaded at.
#include "core/zrenderer.h"
#include "core/zresources.h"
#include "gl3/gl/zgl3texture.h"

namespace {

constexpr int32_t kDownscaleLimit = 4096;

// Downscalable sides take the smallest power of two c with 3 x (c / 2) >= side, up to 4096: 700
// gives 512, since 3 x 256 = 768, and 800 gives 1024. Others round up.
int32_t Fit(int32_t v, bool downscalable) {
  if (downscalable) {
    if (v < 2) return 1;
    int32_t c = 1;
    while (3 * (c / 2) < v && c < (1 << 30)) c <<= 1;
    return c < kDownscaleLimit ? c : kDownscaleLimit;
  }
  int32_t c = 1;
  while (c < v && c < (1 << 30)) c <<= 1;
  return c;
}

}  // namespace

void zGL3FitTextureSize(const zTexture& texture, uint32_t system_word, int32_t max_side, int32_t& width,
                        int32_t& height) {
  const bool downscalable = !(texture.flags & kTextureKeepPixels) && !(system_word & kSystemTextureNoDownscale) &&
                            !(texture.priority > 0.5f) && !(texture.flags & kTextureFullSize);
  const int32_t divisor = (system_word & kSystemOptimizeVideoRam) && downscalable ? 2 : 1;
  // Sizing mode 1 keeps the size, halving included, unless power-of-two targets are set.
  if (texture.sizing_mode != 1 || (system_word & kSystemPowerOfTwoTargets)) {
    width = Fit(width / divisor, downscalable);
    height = Fit(height / divisor, downscalable);
  }
  if (system_word & kSystemTextureForceSquare) {
    // Both sides become the smaller one for a downscalable texture, else the larger: 512 x 256
    // gives 256 x 256 or 512 x 512.
    const bool smaller = downscalable ? width < height : width > height;
    if (smaller)
      height = width;
    else
      width = height;
  }
  if (max_side > 0) {
    if (width > max_side) width = max_side;
    if (height > max_side) height = max_side;
  }
}
