#pragma once
// zRasterFont: a bitmap font for the renderer's text writer.
//
// A font is one or more page textures and a ZML description that places each
// character's rectangle on a page:
//
//   <Font=<Common=<Height=0.08><BaseLine=0.06><PageCount=1>>
//         <Char=<Id=65><U=0.1><V=0.2><W=0.05><H=0.07><OffsetU=0><OffsetV=0.01><Step=0.055><Page=0>>
//         ...>
//
// Glyphs are indexed by the byte value of the character (0 to 255). U, V, W
// and H are page texture coordinates (top-left corner, size); they are also
// the glyph's drawn size in font units, the unit in which offsets, steps,
// the line height and the baseline are given. Page i of a picture base path
// B is the texture "B_ii.tga" (two decimal digits).
//
// The font owns the page textures it loaded (they are not entered in the
// engine's resource set and are deleted with the font, or when it is reset
// or reloaded). A page that the cache found in the current set stays the
// set's; the font only drops its pointer when the engine deletes it. The
// font listens to its engine and must be deleted before it (script fonts go
// with the virtual machine, which closes before the engine).

#include <cstdint>
#include <vector>

#include "framework/data_structure/zstring.h"

class Korvane;
class zMetaFile;
class zTexture;

// One character of the font. All values in font units except the page index.
struct zRasterGlyph {
  uint8_t present = 0;
  float u = 0.0f, v = 0.0f;  // top-left corner of the rectangle on its page
  float w = 0.0f, h = 0.0f;  // rectangle size
  float offset_u = 0.0f;     // quad offset from the pen, to the right
  float offset_v = 0.0f;     // quad offset from the line top, downwards
  float step = 0.0f;         // horizontal advance
  int32_t page = 0;
};

class zRasterFont {
 public:
  static constexpr int32_t kGlyphCount = 256;
  // A description naming more pages than this is refused (each page is a
  // texture, and a font cannot use more pages than it has glyphs).
  static constexpr int32_t kMaxPages = kGlyphCount;

  explicit zRasterFont(Korvane* engine);
  zRasterFont(const zRasterFont&) = delete;
  zRasterFont& operator=(const zRasterFont&) = delete;
  ~zRasterFont();

  // Renderer-side creation (RendererLoadWriterFont): a new font loaded from
  // the description and the pages, or null (the failure is logged).
  static zRasterFont* Create(Korvane* engine, const zString& description_path, const zString& picture_base_path);

  // Reads the description file and loads its pages. On failure the font is
  // left empty (no glyph, no page) and false is answered with a log line.
  // Refused: a file that is not ZML, a missing "Font:Common;", a "PageCount"
  // that is not an integer from 1 to kMaxPages, a page texture that cannot be
  // read. Skipped with a warning (loading goes on): a Char without a valid
  // Id, with a page outside the page count, or whose rectangle leaves its page.
  bool Load(const zString& description_path, const zString& picture_base_path);
  // The same from a description already parsed (named path in messages).
  bool Load(const zMetaFile& description, const zString& path, const zString& picture_base_path);
  // Deletes the pages (and the textures the font owns) and marks every glyph
  // absent. The metrics keep their values.
  void Reset();

  // Sum of the steps of the present glyphs from text + *position up to the
  // end or the next line feed; *position becomes the index after the line
  // (past its line feed).
  float LineWidth(const char* text, int32_t* position) const;
  // The largest line width of the text.
  float WidestLine(const char* text) const;

  const zRasterGlyph& Glyph(uint8_t code) const { return glyphs_[code]; }
  int32_t PageCount() const { return static_cast<int32_t>(pages_.size()); }
  // The page texture, or null (out of range, or deleted by the engine).
  zTexture* Page(int32_t index) const;
  float LineHeight() const { return line_height_; }
  float Baseline() const { return baseline_; }
  // The description path of the last successful load (empty before).
  const zString& DescriptionPath() const { return description_path_; }
  Korvane* Engine() const { return engine_; }

 private:
  struct PageEntry {
    zTexture* texture = nullptr;
    bool owned = false;  // loaded outside the resource sets: deleted with the page
  };
  static void OnEngineEvent(int32_t event, void* record, void* user);
  bool Fail();

  Korvane* engine_;
  std::vector<PageEntry> pages_;
  zRasterGlyph glyphs_[kGlyphCount];
  float baseline_ = 0.0f;
  float line_height_ = 0.0f;
  zString description_path_;
};
