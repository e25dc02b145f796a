// Fuzz target over the raster font description reader.
//
// The input is read as a font description whose pages are four small
// pictures written once to the temporary folder. Beyond "no crash", a font
// that loads must hold only glyphs on a page it has, with rectangles inside
// that page; a font that does not load must be empty. The input's bytes are
// also measured as text with the font.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/korvane.h"
#include "core/zrasterfont.h"
#include "framework/metafile/zmetafile.h"
#include "picture/zpicture.h"
#include "picture/zpicture_io.h"

namespace {

std::string PageBase() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv_rasterfont_fuzz";
  zPicture page;
  if (!page.Allocate(4, 4)) abort();
  for (int i = 0; i < 4; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "_%02d.tga", i);
    if (!SavePictureTGA((base + name).c_str(), &page)) abort();
  }
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Korvane* engine = new Korvane();
  static const std::string base = PageBase();
  zMetaFile doc;
  if (!doc.Parse(reinterpret_cast<const char*>(data), size, "input.zml")) return 0;
  zRasterFont font(engine);
  const bool loaded = font.Load(doc, "input.zml", base.c_str());
  if (!loaded && font.PageCount() != 0) abort();
  for (int c = 0; c < zRasterFont::kGlyphCount; ++c) {
    const zRasterGlyph& g = font.Glyph(static_cast<uint8_t>(c));
    if (!g.present) continue;
    if (!loaded || g.page < 0 || g.page >= font.PageCount()) abort();
    if (!(g.u >= -0.001f && g.v >= -0.001f && g.w >= 0.0f && g.h >= 0.0f && g.u + g.w <= 1.001f &&
          g.v + g.h <= 1.001f && std::isfinite(g.step)))
      abort();
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  (void)font.WidestLine(text.c_str());
  return 0;
}
