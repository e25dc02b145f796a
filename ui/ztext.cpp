// The text engine: UTF-8 decoding, markup, line breaking, alignment and
// glyph blending.
#include "ui/ztext.h"

#include "picture/zpicture.h"
#include "ui/zfont.h"

namespace {

// U+FFFD, the Unicode replacement character, returned for every malformed or out-of-range
// sequence.
constexpr uint32_t kReplacement = 0xFFFD;

bool IsBlank(uint32_t c) { return c == ' ' || c == '\t'; }

// Reads an unsigned decimal number of at most 9 digits after optional
// blanks; false when there is none.
bool ReadNumber(const char* text, size_t length, size_t& pos, int32_t& out) {
  while (pos < length && text[pos] == ' ') ++pos;
  // The nine-digit cap keeps value below 10^9, so it cannot overflow int32_t. A tenth digit stays
  // unread, and the caller then finds a digit where it expects ',' or ')', so the markup fails.
  // Blanks around the number are skipped; for example, " 12 ," reads 12 and leaves pos at the
  // comma.
  int32_t value = 0, digits = 0;
  while (pos < length && text[pos] >= '0' && text[pos] <= '9' && digits < 9) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  while (pos < length && text[pos] == ' ') ++pos;
  out = value;
  return digits > 0;
}

// Never reads at or past length. The word must match in full.
bool Match(const char* text, size_t length, size_t pos, const char* word) {
  for (size_t i = 0; word[i]; ++i)
    if (pos + i >= length || text[pos + i] != word[i]) return false;
  return true;
}

// Only the upper end needs clamping because ReadNumber never yields a negative value. For example,
// 300 becomes 255.
uint8_t Channel(int32_t v) { return static_cast<uint8_t>(v > 255 ? 255 : v); }

// Tries the markup at pos (pointing at "~~"); on success updates colour or
// size and moves pos past the closing parenthesis.
bool ReadMarkup(const char* text, size_t length, size_t& pos, zTextColor& color, int32_t& size) {
  // p starts after the two tildes. pos, color and size are written only once the whole sequence
  // has been read, so a failed attempt leaves pos on the first '~' and the caller shows it as
  // text.
  size_t p = pos + 2;
  if (Match(text, length, p, "Color(") || Match(text, length, p, "COLOR(")) {
    p += 6;
    int32_t v[4];
    for (int i = 0; i < 4; ++i) {
      if (!ReadNumber(text, length, p, v[i])) return false;
      const char want = i < 3 ? ',' : ')';
      if (p >= length || text[p] != want) return false;
      ++p;
    }
    color = {Channel(v[0]), Channel(v[1]), Channel(v[2]), Channel(v[3])};
    pos = p;
    return true;
  }
  if (Match(text, length, p, "Size(") || Match(text, length, p, "SIZE(")) {
    p += 5;
    int32_t v = 0;
    if (!ReadNumber(text, length, p, v) || p >= length || text[p] != ')') return false;
    // The size is clamped into the font's range. For example, "Size(0)" gives zFont::kMinSize.
    size = v < zFont::kMinSize ? zFont::kMinSize : (v > zFont::kMaxSize ? zFont::kMaxSize : v);
    pos = p + 1;
    return true;
  }
  return false;
}

// Rounds a 26.6 value to the nearest pixel, halves up. For example, 96 (1.5 px) gives (96+32)>>6 =
// 2, and 95 gives 1.
int32_t Round64(int32_t v) { return (v + 32) >> 6; }

}  // namespace

// The caller must ensure pos < length. Bytes below 0x80 are returned as they are.
uint32_t zTextDecodeUTF8(const char* text, size_t length, size_t& pos) {
  const uint8_t lead = static_cast<uint8_t>(text[pos]);
  ++pos;
  if (lead < 0x80) return lead;
  int32_t extra;
  uint32_t cp;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return kReplacement;  // a stray continuation or an invalid lead byte
  }
  // A truncated sequence returns U+FFFD with pos at length. A non-continuation byte stops here and
  // is not consumed, so the next call decodes it as its own character.
  for (int32_t i = 0; i < extra; ++i) {
    if (pos >= length) return kReplacement;
    const uint8_t c = static_cast<uint8_t>(text[pos]);
    if ((c & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (c & 0x3F);
    ++pos;
  }
  // Surrogate halves and values above U+10FFFF are replaced.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

// color and size persist from item to item, so every item carries the markup in force when it was
// read. For example, "~~~Color(1,2,3,4)x" fails at the first '~', which becomes a text item; the
// next pass starts at the second '~' and succeeds, so 'x' gets colour 1,2,3,4.
void zTextParse(const char* text, size_t length, const zTextParams& params, std::vector<zTextItem>& items) {
  items.clear();
  if (!text) return;
  zTextColor color = params.color;
  int32_t size = params.size < zFont::kMinSize ? zFont::kMinSize
                                               : (params.size > zFont::kMaxSize ? zFont::kMaxSize : params.size);
  size_t pos = 0;
  while (pos < length) {
    const char c = text[pos];
    if (c == '~' && pos + 1 < length && text[pos + 1] == '~' && ReadMarkup(text, length, pos, color, size)) continue;
    zTextItem item;
    item.color = color;
    item.size = size;
    // A real newline and the two characters backslash and 'n' both become a break item. '\r' is
    // dropped, so CRLF yields a single break.
    if (c == '\n' || (c == '\\' && pos + 1 < length && text[pos + 1] == 'n')) {
      item.line_break = true;
      pos += c == '\n' ? 1 : 2;
    } else if (c == '\r') {
      ++pos;
      continue;
    } else {
      item.code_point = zTextDecodeUTF8(text, length, pos);
    }
    items.push_back(item);
  }
}

// Items are parsed even when no font exists, so layout.items is filled while lines stays empty.
void zTextLayOut(const char* text, size_t length, const zTextParams& params, int32_t width, zTextLayout& layout) {
  layout.lines.clear();
  layout.width = layout.height = 0;
  zTextParse(text, length, params, layout.items);
  zFont* font = params.font ? params.font : zFonts::Default();
  if (!font) return;
  const bool wrap = params.format == kTextFormatParagraph || params.format == kTextFormatColumn;
  // The limit is in 26.6 units; for example, width 100 gives 6400. The standard format, or a
  // non-positive width, never wraps.
  const int32_t limit = (wrap && width > 0) ? width * 64 : 0;
  // A non-positive column_width is treated as 1.
  const int32_t columns =
      params.format == kTextFormatColumn ? (params.column_width > 0 ? params.column_width : 1) : 0;
  const std::vector<zTextItem>& items = layout.items;
  const size_t count = items.size();
  size_t i = 0;
  bool ended_with_break = false;
  // ended_with_break forces one more, empty line after a final break. For example, "a\n" yields
  // two lines, the second with begin = end = 2.
  while (i < count || ended_with_break) {
    ended_with_break = false;
    // Leading blanks of a line are skipped.
    while (i < count && !items[i].line_break && IsBlank(items[i].code_point)) ++i;
    zTextLine line;
    line.begin = i;
    int32_t pen = 0;
    int32_t chars = 0;
    uint32_t previous = 0;
    // cut remains 0 (not above line.begin) until a blank-then-non-blank pair is seen.
    size_t cut = 0;  // end after the last blank followed by a non-blank
    bool broke = false;
    while (i < count) {
      const zTextItem& item = items[i];
      if (item.line_break) {
        line.end = i;
        ++i;
        line.last = true;
        broke = true;
        ended_with_break = i == count;
        break;
      }
      const zGlyph& g = font->Glyph(item.code_point, item.size);
      int32_t advance = g.advance + params.tracking * item.size;
      if (previous) advance += font->Kerning(previous, g.index, item.size);
      // The i > line.begin condition lets the first glyph of a line always fit, so every line
      // consumes at least one item.
      const bool over_width = limit > 0 && i > line.begin && pen + advance > limit;
      // chars counts every glyph, blanks included. Column breaks always fall at i, never at cut.
      const bool over_columns = columns > 0 && chars >= columns;
      if (over_width || over_columns) {
        // For example, with "ab cd" overflowing at 'd', cut is 3 ('c'), so the line is "ab " and
        // the next line starts at 'c'.
        line.end = (over_width && cut > line.begin) ? cut : i;
        i = line.end;
        broke = true;
        break;
      }
      // cut marks a non-blank that follows a blank, which is the start of a word.
      if (i > line.begin && !IsBlank(item.code_point) && IsBlank(items[i - 1].code_point)) cut = i;
      pen += advance;
      previous = g.index;
      ++chars;
      ++i;
    }
    if (!broke) {
      line.end = i;
      line.last = true;
    }
    // Width without trailing blanks; height from the sizes of the line.
    int32_t w = 0, asc = 0, h = 0;
    previous = 0;
    // visible_end drops trailing blanks so they add nothing to the width. Kerning still chains
    // through them, as it does when drawing.
    size_t visible_end = line.end;
    while (visible_end > line.begin && IsBlank(items[visible_end - 1].code_point)) --visible_end;
    // For an empty line, whose begin is at the end of the items, params.size sets the height and
    // spacing.
    int32_t line_size = line.begin < count ? items[line.begin].size : params.size;
    if (line_size < zFont::kMinSize) line_size = zFont::kMinSize;
    for (size_t k = line.begin; k < line.end; ++k) {
      const zGlyph& g = font->Glyph(items[k].code_point, items[k].size);
      if (k < visible_end) {
        w += g.advance + params.tracking * items[k].size;
        if (previous) w += font->Kerning(previous, g.index, items[k].size);
      }
      previous = g.index;
      const zFontMetrics m = font->Metrics(items[k].size);
      if (m.height > h) h = m.height;
      if (m.ascender > asc) asc = m.ascender;
    }
    // h stays 0 only when the line has no items. Such a line then takes the height of line_size,
    // so blank lines still occupy space.
    if (h == 0) {
      const zFontMetrics m = font->Metrics(line_size);
      h = m.height;
      asc = m.ascender;
    }
    line.width = w;
    line.height = h;
    line.ascender = asc;
    line.advance = h + params.heading * line_size;
    layout.lines.push_back(line);
    // The layout size sums rounded per-line advances, while drawing accumulates unrounded
    // advances, so the two can differ by a pixel over many lines.
    if (Round64(w) > layout.width) layout.width = Round64(w);
    layout.height += Round64(line.advance);
    // Safety: a line that consumed nothing and did not break ends the text.
    if (line.end == line.begin && !broke) break;
  }
}

// rect's width is the wrap width. The result keeps rect's left and top.
zTextRect zTextComputeRect(const char* text, size_t length, const zTextParams& params, const zTextRect& rect) {
  zTextLayout layout;
  zTextLayOut(text, length, params, rect.Width(), layout);
  return {rect.left, rect.top, rect.left + layout.width, rect.top + layout.height};
}

// Straight-alpha "over" compositing. With color.a 255, coverage 128 and an opaque pixel: sa = 128,
// out_a = 128 + 127 = 255, and each channel becomes (src*128 + px*127)/255.
void zTextBlendPixel(uint8_t* px, const zTextColor& color, uint32_t coverage) {
  const uint32_t sa = coverage * color.a / 255;  // source alpha, 0-255
  if (sa == 0) return;
  const uint32_t da = px[3];
  const uint32_t out_a = sa + da * (255 - sa) / 255;
  // out_a is at least sa, so this return is reached only when sa is 0.
  if (out_a == 0) return;
  const uint8_t src[3] = {color.r, color.g, color.b};
  for (int c = 0; c < 3; ++c) {
    const uint32_t v = (src[c] * sa + px[c] * da * (255 - sa) / 255) / out_a;
    px[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
  px[3] = static_cast<uint8_t>(out_a > 255 ? 255 : out_a);
}

int32_t zTextDrawLayout(zPicture* picture, const zTextLayout& layout, const zTextParams& params,
                        const zTextRect& rect, const zTextRect* clip) {
  if (!picture || !picture->HasPixels() || picture->PixelFormat() != zPicture::kFormatRGBA8) return 0;
  zFont* font = params.font ? params.font : zFonts::Default();
  if (!font) return 0;
  // The clip can only shrink the picture's bounds, never enlarge them.
  zTextRect box{0, 0, picture->Width(), picture->Height()};
  if (clip) {
    if (clip->left > box.left) box.left = clip->left;
    if (clip->top > box.top) box.top = clip->top;
    if (clip->right < box.right) box.right = clip->right;
    if (clip->bottom < box.bottom) box.bottom = clip->bottom;
  }
  if (box.left >= box.right || box.top >= box.bottom) return 0;
  // Assumes rows are packed with no padding, at width*4 bytes.
  const int32_t pitch = picture->Width() * 4;
  uint8_t* pixels = picture->Pixels();
  int32_t drawn = 0;
  // Pen positions stay in 26.6 units until each glyph is placed.
  int32_t y = rect.top * 64;
  for (const zTextLine& line : layout.lines) {
    // free_space can be negative for an over-wide line. Right and centre alignment then start left
    // of rect.left.
    const int32_t free_space = rect.Width() * 64 - line.width;
    int32_t x = rect.left * 64;
    int32_t blank_extra = 0, blanks = 0;
    if (params.align == kTextAlignRight) x += free_space;
    else if (params.align == kTextAlignCenter) x += free_space / 2;
    else if (params.align == kTextAlignJustify && !line.last && free_space > 0) {
      size_t visible_end = line.end;
      while (visible_end > line.begin && IsBlank(layout.items[visible_end - 1].code_point)) --visible_end;
      for (size_t k = line.begin; k < visible_end; ++k)
        if (IsBlank(layout.items[k].code_point)) ++blanks;
      if (blanks > 0) blank_extra = free_space / blanks;
    }
    // The baseline is the line top plus its ascender, rounded to a pixel.
    const int32_t baseline = Round64(y + line.ascender);
    uint32_t previous = 0;
    for (size_t k = line.begin; k < line.end; ++k) {
      const zTextItem& item = layout.items[k];
      const zGlyph& g = font->Glyph(item.code_point, item.size);
      // Kerning is applied before placing the glyph, matching the measure pass in zTextLayOut.
      if (previous) x += font->Kerning(previous, g.index, item.size);
      previous = g.index;
      const int32_t gx = Round64(x) + g.left;
      const int32_t gy = baseline - g.top;
      // Blanks are never drawn. drawn counts every glyph with coverage, even one that is fully
      // clipped.
      if (!g.coverage.empty() && !IsBlank(item.code_point)) {
        ++drawn;
        for (int32_t row = 0; row < g.height; ++row) {
          const int32_t py = gy + row;
          if (py < box.top || py >= box.bottom) continue;
          for (int32_t col = 0; col < g.width; ++col) {
            const int32_t px = gx + col;
            if (px < box.left || px >= box.right) continue;
            // Coverage is row-major with g.width bytes per row.
            const uint8_t cov = g.coverage[static_cast<size_t>(row) * g.width + col];
            if (cov) zTextBlendPixel(pixels + static_cast<ptrdiff_t>(py) * pitch + px * 4, item.color, cov);
          }
        }
      }
      x += g.advance + params.tracking * item.size;
      if (blank_extra && IsBlank(item.code_point)) x += blank_extra;
    }
    // y advances unrounded, so rounding happens once per baseline rather than accumulating.
    y += line.advance;
  }
  return drawn;
}

// The layout is rebuilt on every call and discarded afterwards; zTextDrawLayout lets callers reuse
// one layout instead.
int32_t zTextDraw(zPicture* picture, const char* text, size_t length, const zTextParams& params,
                  const zTextRect& rect, const zTextRect* clip) {
  zTextLayout layout;
  zTextLayOut(text, length, params, rect.Width(), layout);
  return zTextDrawLayout(picture, layout, params, rect, clip);
}
