#pragma once
// zfont's work: a TrueType face rasterised at one pixel size, its glyphs
// packed into pages, and the pages and description written out.
//
// Glyph rectangles are packed in rows (tallest first) with `padding` empty
// pixels around each one; a page that is full starts the next. Pages are
// white, with the glyph's coverage as alpha. The description gives every
// measure in page texture coordinates, the writer's font unit: horizontal
// values divided by the page width, vertical ones by the page height.

#include <cstdint>
#include <string>
#include <vector>

struct zFontOptions {
  int32_t size = 32;         // pixel size of the em
  int32_t padding = 1;       // empty pixels around each glyph
  int32_t page_width = 512;  // pixels
  int32_t page_height = 512;
  // Inclusive ranges of character codes (0 to 255); Latin-1's printable
  // characters by default.
  std::vector<std::pair<int32_t, int32_t>> ranges{{32, 126}, {160, 255}};
};

// Bounds of the options the tool accepts.
inline constexpr int32_t kFontMinSize = 4;
inline constexpr int32_t kFontMaxSize = 256;
inline constexpr int32_t kFontMaxPadding = 16;
inline constexpr int32_t kFontMinPage = 16;
inline constexpr int32_t kFontMaxPage = 4096;

// Parses "32-126,160-255" (single codes allowed: "65,97-122"). False when a
// code lies outside 0 to 255 or a range runs backwards.
bool zFontParseRanges(const std::string& text, std::vector<std::pair<int32_t, int32_t>>& ranges);

struct zFontResult {
  int32_t glyphs = 0;  // characters written
  int32_t missing = 0; // asked-for characters the face lacks
  int32_t pages = 0;
};

// Renders the font file into description_path and pages base_path_00.tga,
// base_path_01.tga, ... False with a message in error.
bool zFontBuild(const std::string& font_path, const std::string& description_path, const std::string& base_path,
                const zFontOptions& options, zFontResult& result, std::string& error);
