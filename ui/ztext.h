#pragma once
// The text engine: UTF-8 text with inline markup, laid out in lines with a
// TrueType font and drawn into RGBA pictures.
//
// Markup: "~~Color(r,g,b,a)" (or "~~COLOR(") sets the colour, "~~Size(n)"
// (or "~~SIZE(") the size; markup takes no room. A "~~" that does not start
// a complete, well-formed sequence is shown as text. Lines end at a newline,
// at the two characters backslash and "n", at the column limit (column
// format) or when the next glyph would pass the width (paragraph and column
// formats): the line is then cut after its last blank followed by a
// non-blank, else before the glyph that does not fit (every line keeps at
// least one glyph, so narrow widths still progress).
//
// Measures are kept in 26.6 fixed point and rounded to pixels at the end.

#include <cstddef>
#include <cstdint>
#include <vector>

class zFont;
class zPicture;

enum : int32_t { kTextFormatStandard = 0, kTextFormatParagraph = 1, kTextFormatColumn = 2 };
enum : int32_t { kTextAlignLeft = 0, kTextAlignRight = 1, kTextAlignCenter = 2, kTextAlignJustify = 3 };

struct zTextColor {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  bool operator==(const zTextColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

struct zTextRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// Text parameters (one record per text).
struct zTextParams {
  zFont* font = nullptr;  // null: the default font
  int32_t size = 16;
  zTextColor color;
  int32_t format = kTextFormatStandard;
  int32_t align = kTextAlignLeft;
  int32_t column_width = 80;  // characters per line in the column format
  int32_t tracking = 0;       // extra advance per glyph: tracking x size, 26.6 units
  int32_t heading = 0;        // extra line spacing: heading x size, 26.6 units
  bool operator==(const zTextParams& o) const {
    return font == o.font && size == o.size && color == o.color && format == o.format && align == o.align &&
           column_width == o.column_width && tracking == o.tracking && heading == o.heading;
  }
};

// Decodes the character at pos (pos < length) and moves pos past it: always
// by at least one byte and never past length. A lead byte followed by a
// byte that is not a continuation ends the character there (U+FFFD).
uint32_t zTextDecodeUTF8(const char* text, size_t length, size_t& pos);

// One character after markup: code point, colour and size in force.
struct zTextItem {
  uint32_t code_point = 0;
  zTextColor color;
  int32_t size = 16;
  bool line_break = false;  // a newline (takes no room)
};

// Reads text (length bytes) into items with the parameters' colour and size.
void zTextParse(const char* text, size_t length, const zTextParams& params, std::vector<zTextItem>& items);

struct zTextLine {
  size_t begin = 0, end = 0;  // items [begin, end)
  int32_t width = 0;          // 26.6
  int32_t height = 0;         // 26.6: the tallest size's height
  int32_t ascender = 0;       // 26.6
  int32_t advance = 0;        // 26.6: height + heading x size
  bool last = false;          // ends at a line break or the end of the text
};

struct zTextLayout {
  std::vector<zTextItem> items;
  std::vector<zTextLine> lines;
  int32_t width = 0;   // pixels: the widest line
  int32_t height = 0;  // pixels: the sum of the line advances
};

// Lays the text out for a width in pixels (used by the paragraph and column
// formats; 0 or less: no width limit). Without a font nothing is laid out.
void zTextLayOut(const char* text, size_t length, const zTextParams& params, int32_t width, zTextLayout& layout);

// The rectangle the text needs inside rect (left/top kept).
zTextRect zTextComputeRect(const char* text, size_t length, const zTextParams& params, const zTextRect& rect);

// Draws the text into the picture (RGBA8) inside rect, aligned per line;
// pixels outside clip (null: the picture) are not touched. Answers the
// number of glyphs drawn.
int32_t zTextDraw(zPicture* picture, const char* text, size_t length, const zTextParams& params,
                  const zTextRect& rect, const zTextRect* clip);
int32_t zTextDrawLayout(zPicture* picture, const zTextLayout& layout, const zTextParams& params,
                        const zTextRect& rect, const zTextRect* clip);

// Blends one colour with coverage (0-255) over the pixel (RGBA8, straight alpha).
void zTextBlendPixel(uint8_t* pixel, const zTextColor& color, uint32_t coverage);
