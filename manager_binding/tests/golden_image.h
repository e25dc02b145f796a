#pragma once
// Golden-image comparison of grabbed frames: a frame matches its reference
// PNG when at most `max_share` of its pixels differ from it by more than
// `tolerance` in any channel. On a mismatch (or a missing reference) the
// actual frame and a difference picture are written next to the build as
// <name>.actual.png and <name>.diff.png, so a person can look at them.
#include <string>

class zPicture;

namespace kvtest {

struct GoldenResult {
  bool match = false;
  std::string message;  // what differed, and where the pictures were written
};

GoldenResult CompareWithGolden(const zPicture& frame, const std::string& reference_png, const std::string& name,
                               int tolerance = 8, double max_share = 0.01);

// Writes the RGBA picture as a PNG (for making references).
bool WritePicturePng(const zPicture& picture, const std::string& path);

}  // namespace kvtest
