#pragma once
// The demo data's default font (DejaVu Sans, copied into data/src at
// configure time) made the process default for a test.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "ui/zfont.h"

namespace uitest {

inline bool InstallDefaultFont() {
  if (zFonts::Default()) return true;
  std::ifstream in(KV_SOURCE_DIR "/data/src/default.ttf", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  zFont* font = zFont::FromMemory("default.ttf", bytes.data(), bytes.size());
  if (!font) return false;
  zFonts::SetDefault(font);
  return true;
}

#define UI_REQUIRE_FONT() \
  ASSERT_TRUE(uitest::InstallDefaultFont()) << "data/src/default.ttf missing (configure copies it from fonts-dejavu-core)"

}  // namespace uitest
