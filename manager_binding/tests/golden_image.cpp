/*
 * Compares a grabbed RGBA frame against a reference PNG and, when they differ, writes the frame
 * and a difference picture for inspection. The reference is decoded with stb_image into 4-channel
 * RGBA. Pixels are compared one at a time by their worst colour-channel difference. The count of
 * pixels past the tolerance, as a share of all pixels, decides the match. WritePicturePng is
 * shared by the failure paths and by the making of new references.
 */
#include "manager_binding/tests/golden_image.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/zpicture.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace kvtest {

bool WritePicturePng(const zPicture& picture, const std::string& path) {
  // Without pixels there is nothing to encode, so no file is written; the row stride is width * 4
  // because the picture is stored as 4-byte RGBA.
  if (!picture.HasPixels()) return false;
  return stbi_write_png(path.c_str(), picture.Width(), picture.Height(), 4, picture.Pixels(), picture.Width() * 4) != 0;
}

GoldenResult CompareWithGolden(const zPicture& frame, const std::string& reference_png, const std::string& name,
                               int tolerance, double max_share) {
  GoldenResult result;
  const int w = frame.Width(), h = frame.Height();
  const std::string actual_path = name + ".actual.png", diff_path = name + ".diff.png";
  int rw = 0, rh = 0, channels = 0;
  // The last argument makes stbi_load return 4 channels whatever the PNG holds, so its layout
  // matches the frame's.
  unsigned char* reference = stbi_load(reference_png.c_str(), &rw, &rh, &channels, 4);
  // A missing or differently sized reference leaves match false and writes only the actual frame,
  // since no per-pixel diff is possible.
  if (!reference || rw != w || rh != h) {
    WritePicturePng(frame, actual_path);
    result.message = (reference ? "reference size differs: " : "no reference picture: ") + reference_png +
                     "; actual frame written to " + actual_path;
    if (reference) stbi_image_free(reference);
    return result;
  }
  const uint8_t* pixels = frame.Pixels();
  std::vector<uint8_t> diff(static_cast<size_t>(w) * h * 4, 0);
  long differing = 0;
  for (long i = 0; i < static_cast<long>(w) * h; ++i) {
    int worst = 0;
    // Only the R, G and B channels are compared, so alpha never counts towards a difference.
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(pixels[i * 4 + c]) - int(reference[i * 4 + c])));
    if (worst > tolerance) ++differing;
    // Red scales the error by 8 so small differences show: a worst of 20 gives 160, and 40 or more
    // clamps to 255.
    diff[i * 4 + 0] = static_cast<uint8_t>(std::min(255, worst * 8));
    // Green keeps a dim copy of the frame where it is within tolerance and is zero where it is
    // past it, so failing pixels show pure red.
    diff[i * 4 + 1] = worst > tolerance ? 0 : static_cast<uint8_t>(pixels[i * 4 + 1] / 4);
    diff[i * 4 + 2] = 0;
    diff[i * 4 + 3] = 255;
  }
  stbi_image_free(reference);
  const double share = static_cast<double>(differing) / (static_cast<double>(w) * h);
  // For a 64 x 64 frame (4096 pixels) at the default 0.01, 40 differing pixels (share about
  // 0.0098) pass and 41 (about 0.0100098) fail.
  result.match = share <= max_share;
  if (!result.match) {
    WritePicturePng(frame, actual_path);
    stbi_write_png(diff_path.c_str(), w, h, 4, diff.data(), w * 4);
    result.message = std::to_string(differing) + " pixels differ by more than " + std::to_string(tolerance) +
                     " (share " + std::to_string(share) + "); actual frame: " + actual_path +
                     ", difference: " + diff_path;
  }
  return result;
}

}  // namespace kvtest
