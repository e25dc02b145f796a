// Fuzz target over the text engine: the first bytes choose the width, the
// format and the alignment; the rest is UTF-8 text with markup. Beyond "no
// crash": every line makes progress and stays inside the item list, and
// drawing into a small picture touches nothing outside it.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "picture/zpicture.h"
#include "ui/zfont.h"
#include "ui/ztext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool font = [] {
    std::ifstream in(KV_SOURCE_DIR "/data/src/default.ttf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zFont* f = zFont::FromMemory("default.ttf", bytes.data(), bytes.size());
    if (f) zFonts::SetDefault(f);
    return f != nullptr;
  }();
  if (!font || size < 3) return 0;
  zTextParams params;
  const int32_t width = static_cast<int32_t>(data[0]) * 2 - 16;  // negative, zero and narrow widths too
  params.format = data[1] % 3;
  params.align = (data[1] / 3) % 4;
  params.size = 4 + data[2] % 40;
  params.column_width = 1 + data[2] % 7;
  const char* text = reinterpret_cast<const char*>(data + 3);
  const size_t length = size - 3;

  zTextLayout layout;
  zTextLayOut(text, length, params, width, layout);
  if (layout.items.size() > length) std::abort();
  size_t previous_end = 0;
  for (const zTextLine& line : layout.lines) {
    if (line.begin > line.end || line.end > layout.items.size() || line.begin < previous_end) std::abort();
    previous_end = line.end;
  }
  zPicture picture;
  if (!picture.Allocate(48, 32)) return 0;
  zTextDrawLayout(&picture, layout, params, {-4, -4, width, 40}, nullptr);
  return 0;
}
