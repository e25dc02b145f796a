// zfont's rasteriser, packer and writers (see zfontraster.h).

#include "tools/zfont/zfontraster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "picture/zpicture.h"
#include "picture/zpicture_io.h"

namespace {

// One rendered character; an outline-less character such as the space keeps width and height 0 and
// empty coverage but still has its advance. Pack sets page, x and y to the bitmap's top-left
// corner inside its padding.
struct Glyph {
  int32_t code = 0;
  int32_t width = 0, height = 0;  // bitmap size in pixels
  int32_t left = 0, top = 0;      // bitmap offset from the pen (top: up from the baseline)
  int32_t advance = 0;            // pixels
  std::vector<uint8_t> coverage;
  int32_t page = 0, x = 0, y = 0;  // placement
};

// Owns the library and the face.
struct Face {
  // Either handle can still be null when set-up failed early; the destructor frees the face before
  // the library.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

int32_t Pixels26(FT_Pos value) { return static_cast<int32_t>((value + 32) >> 6); }

bool Rasterise(const Face& f, int32_t code, Glyph& glyph) {
  glyph.code = code;
  // A load or render failure returns false, which the caller counts as missing.
  if (FT_Load_Char(f.face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0) return false;
  const FT_GlyphSlot slot = f.face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph.advance = Pixels26(slot->advance.x);
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  // Non-grey or empty bitmaps still return true with their advance and offsets, so characters like
  // the space are kept with no pixels.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !bitmap.buffer || bitmap.width == 0 || bitmap.rows == 0) return true;
  glyph.width = static_cast<int32_t>(bitmap.width);
  glyph.height = static_cast<int32_t>(bitmap.rows);
  glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.height);
  for (int32_t row = 0; row < glyph.height; ++row) {
    // The bitmap's rows are pitch bytes apart, which can differ from its width, so each row is
    // copied separately into the tightly packed coverage.
    const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    std::memcpy(&glyph.coverage[static_cast<size_t>(row) * glyph.width], source, static_cast<size_t>(glyph.width));
  }
  return true;
}

// Rows of glyphs, tallest first, onto as many pages as it takes.
bool Pack(std::vector<Glyph>& glyphs, const zFontOptions& o, int32_t& pages, std::string& error) {
  // Sorting pointers leaves the glyph vector in code order while placements are written back
  // through them.
  std::vector<Glyph*> order;
  for (Glyph& g : glyphs) order.push_back(&g);
  // stable_sort keeps code order among glyphs of equal height, so the same input always packs the
  // same way.
  std::stable_sort(order.begin(), order.end(), [](const Glyph* a, const Glyph* b) { return a->height > b->height; });
  int32_t page = 0, x = 0, y = 0, row_height = 0;
  for (Glyph* g : order) {
    const int32_t cell_w = g->width + 2 * o.padding, cell_h = g->height + 2 * o.padding;
    // One glyph whose padded cell exceeds the page fails the whole build, as --size 200 --page 64
    // does.
    if (cell_w > o.page_width || cell_h > o.page_height) {
      error = "character " + std::to_string(g->code) + " (" + std::to_string(g->width) + "x" +
              std::to_string(g->height) + " pixels) does not fit on a page; use a larger page or a smaller size";
      return false;
    }
    // The cell does not fit in the rest of the row, so a new row starts below the tallest cell of
    // the current one.
    if (x + cell_w > o.page_width) {
      x = 0;
      y += row_height;
      row_height = 0;
    }
    // Checked after any row wrap, so a row that would run off the bottom moves to the top of a new
    // page.
    if (y + cell_h > o.page_height) {
      ++page;
      x = y = row_height = 0;
    }
    g->page = page;
    // The stored position is inside the padding; e.g. padding 1 and a 10-pixel-wide glyph at the
    // row start gives x = 1, and the next cell starts at 12.
    g->x = x + o.padding;
    g->y = y + o.padding;
    x += cell_w;
    row_height = std::max(row_height, cell_h);
  }
  // Pages are numbered from 0, so the count is the last index plus one.
  pages = page + 1;
  return true;
}

bool WritePages(const std::vector<Glyph>& glyphs, const zFontOptions& o, int32_t pages, const std::string& base,
                std::string& error) {
  for (int32_t p = 0; p < pages; ++p) {
    zPicture picture;
    if (!picture.Allocate(o.page_width, o.page_height)) {
      error = "out of memory for a page";
      return false;
    }
    // White everywhere, so filtering at the glyph edges blends towards the
    // text colour; the coverage is the alpha.
    uint8_t* pixels = picture.Pixels();
    // Steps four bytes per pixel and sets the first three to 255.
    for (size_t i = 0; i < picture.ByteSize(); i += 4) pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
    for (const Glyph& g : glyphs) {
      if (g.page != p) continue;
      for (int32_t row = 0; row < g.height; ++row)
        for (int32_t col = 0; col < g.width; ++col) {
          // Byte offset of the pixel at (g.x + col, g.y + row) on a page page_width pixels wide,
          // four bytes each; byte +3 receives the coverage.
          const size_t at = (static_cast<size_t>(g.y + row) * o.page_width + g.x + col) * 4;
          pixels[at + 3] = g.coverage[static_cast<size_t>(row) * g.width + col];
        }
    }
    char suffix[16];
    // Gives "_00.tga", "_01.tga", ...; %02d pads to two digits.
    std::snprintf(suffix, sizeof suffix, "_%02d.tga", static_cast<int>(p));
    const std::string name = base + suffix;
    if (!SavePictureTGA(name.c_str(), &picture)) {
      error = "cannot write " + name;
      return false;
    }
  }
  return true;
}

bool WriteDescription(const std::vector<Glyph>& glyphs, const zFontOptions& o, int32_t pages, int32_t ascender,
                      int32_t line_height, const std::string& path, std::string& error) {
  // Pixel measures become texture units; e.g. a 16-pixel advance on a 512-wide page is Step
  // 0.03125.
  const float sx = 1.0f / static_cast<float>(o.page_width), sy = 1.0f / static_cast<float>(o.page_height);
  zMetaFile doc;
  // The document is a Font root holding one Common tag followed by one Char per glyph, in the
  // glyph vector's ascending code order.
  auto* font = new zMetaTag("Font");
  doc.AddRoot(font);
  auto* common = font->AddChild(new zMetaTag("Common"));
  common->AddChild(new zMetaTag("Height", static_cast<float>(line_height) * sy));
  common->AddChild(new zMetaTag("BaseLine", static_cast<float>(ascender) * sy));
  common->AddChild(new zMetaTag("PageCount", pages));
  for (const Glyph& g : glyphs) {
    auto* c = font->AddChild(new zMetaTag("Char"));
    c->AddChild(new zMetaTag("Id", g.code));
    c->AddChild(new zMetaTag("U", static_cast<float>(g.x) * sx));
    c->AddChild(new zMetaTag("V", static_cast<float>(g.y) * sy));
    c->AddChild(new zMetaTag("W", static_cast<float>(g.width) * sx));
    c->AddChild(new zMetaTag("H", static_cast<float>(g.height) * sy));
    c->AddChild(new zMetaTag("OffsetU", static_cast<float>(g.left) * sx));
    // Measured down from the line top: with ascender 30 and a bitmap top 23 pixels above the
    // baseline, the bitmap starts 7 pixels down.
    c->AddChild(new zMetaTag("OffsetV", static_cast<float>(ascender - g.top) * sy));
    c->AddChild(new zMetaTag("Step", static_cast<float>(g.advance) * sx));
    c->AddChild(new zMetaTag("Page", g.page));
  }
  if (!doc.Save(zString(path.c_str()))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

bool zFontParseRanges(const std::string& text, std::vector<std::pair<int32_t, int32_t>>& ranges) {
  ranges.clear();
  size_t start = 0;
  // The <= means an empty text or a trailing comma yields an empty item, which fails to parse, so
  // "32," and "" are rejected.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t dash = item.find('-');
    auto number = [](const std::string& s, int32_t& out) {
      // One to three digits, no sign, at most 255.
      if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos) return false;
      out = std::atoi(s.c_str());
      return out <= 255;
    };
    int32_t first = 0, last = 0;
    if (dash == std::string::npos) {
      if (!number(item, first)) return false;
      last = first;
    } else if (!number(item.substr(0, dash), first) || !number(item.substr(dash + 1), last) || last < first) {
      return false;
    }
    ranges.emplace_back(first, last);
    start = end + 1;
  }
  return !ranges.empty();
}

bool zFontBuild(const std::string& font_path, const std::string& description_path, const std::string& base_path,
                const zFontOptions& o, zFontResult& result, std::string& error) {
  // Cleared first so counts start at zero even when the build fails partway.
  result = zFontResult();
  Face f;
  if (FT_Init_FreeType(&f.library) != 0) {
    error = "FreeType did not start";
    return false;
  }
  // Bitmap-only faces are rejected with the same message as unreadable files.
  if (FT_New_Face(f.library, font_path.c_str(), 0, &f.face) != 0 || !FT_IS_SCALABLE(f.face)) {
    error = "not a readable TrueType font";
    return false;
  }
  // A width of 0 asks FreeType to use the height for the width as well.
  if (FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(o.size)) != 0) {
    error = "the font has no size " + std::to_string(o.size);
    return false;
  }
  const FT_Size_Metrics& metrics = f.face->size->metrics;
  // Rounded to whole pixels; ascender becomes the description's BaseLine and height its Height.
  const int32_t ascender = Pixels26(metrics.ascender);
  const int32_t line_height = Pixels26(metrics.height);

  // The flags merge overlapping ranges, clamp them to 0-255 and put glyphs in ascending code order
  // whatever order the ranges came in: "65-70,32" yields 32, 65, 66 ... 70.
  bool wanted[256] = {};
  for (const auto& r : o.ranges)
    for (int32_t c = std::max(0, r.first); c <= std::min(255, r.second); ++c) wanted[c] = true;
  std::vector<Glyph> glyphs;
  for (int32_t code = 0; code < 256; ++code) {
    if (!wanted[code]) continue;
    // Latin-1 codes are the first 256 Unicode code points. The space has no
    // outline but must be kept for its advance.
    if (FT_Get_Char_Index(f.face, static_cast<FT_ULong>(code)) == 0) {
      ++result.missing;
      continue;
    }
    Glyph g;
    if (!Rasterise(f, code, g)) {
      ++result.missing;
      continue;
    }
    glyphs.push_back(std::move(g));
  }
  // Reached when every wanted code was missing from the face.
  if (glyphs.empty()) {
    error = "the font has none of the characters asked for";
    return false;
  }
  int32_t pages = 0;
  // Pack must run first: WritePages and WriteDescription both read the page and position it
  // assigns.
  if (!Pack(glyphs, o, pages, error)) return false;
  if (!WritePages(glyphs, o, pages, base_path, error)) return false;
  if (!WriteDescription(glyphs, o, pages, ascender, line_height, description_path, error)) return false;
  // Counts are stored only once every file has been written.
  result.glyphs = static_cast<int32_t>(glyphs.size());
  result.pages = pages;
  return true;
}
