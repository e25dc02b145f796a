// The text engine: UTF-8 bounds, markup, line breaking, alignment and the
// colour of drawn glyphs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "picture/zpicture.h"
#include "ui/tests/ui_test_font.h"
#include "ui/ztext.h"

namespace {

std::vector<uint32_t> Decode(const std::string& s) {
  std::vector<uint32_t> out;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t before = pos;
    out.push_back(zTextDecodeUTF8(s.data(), s.size(), pos));
    EXPECT_GT(pos, before);
    EXPECT_LE(pos, s.size());
  }
  return out;
}

TEST(TextEngine, Utf8NeverReadsPastTheTextAndEndsAtBadContinuations) {
  struct Case {
    std::string text;
    std::vector<uint32_t> want;
  } cases[] = {
      {"A\xCE\xB1\xCE\xB2", {'A', 0x3B1, 0x3B2}},       // Greek
      {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},         // accented Latin
      {"\xE2\x82", {0xFFFD}},                           // cut at the end
      {"\xF0\x9F\x98", {0xFFFD}},                       // four-byte lead, two left
      {"\xC3" "A", {0xFFFD, 'A'}},                      // bad continuation ends the character
      {"\x80\xBF", {0xFFFD, 0xFFFD}},                   // stray continuations
      {"\xED\xA0\x80", {0xFFFD}},                       // surrogate
      {"\xF4\x90\x80\x80", {0xFFFD}},                   // past U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Decode(c.text), c.want);
  }
}

TEST(TextEngine, MarkupSetsColourAndSizeAndMalformedMarkupIsText) {
  zTextParams params;
  std::vector<zTextItem> items;
  const std::string red = "~~Color(255,0,0,255)Red~~Size(30)x";
  zTextParse(red.data(), red.size(), params, items);
  ASSERT_EQ(items.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE((items[i].color == zTextColor{255, 0, 0, 255}));
  EXPECT_EQ(items[3].size, 30);
  EXPECT_EQ(items[0].code_point, 'R');

  // Every malformed sequence shows as text and the parse ends.
  const char* malformed[] = {"~~", "~~Color(", "~~Color(1,2,3)", "~~Color(1,2,3,4", "~~Size(", "~~Size(x)",
                             "~~Size(12", "~~~~Colour(1,2,3,4)", "~~COLOR(1,,2,3,4)", "~"};
  for (const char* m : malformed) {
    SCOPED_TRACE(m);
    zTextParse(m, strlen(m), params, items);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].code_point, '~');
    EXPECT_LE(items.size(), strlen(m));
  }
  // Markup cut by the end of the text: nothing read past it.
  const std::string cut = "~~Size(12)";
  zTextParse(cut.data(), cut.size() - 1, params, items);
  EXPECT_EQ(items.size(), cut.size() - 1);
}

TEST(TextEngine, MarkupTakesNoRoom) {
  UI_REQUIRE_FONT();
  zTextParams params;
  zTextLayout plain, marked;
  zTextLayOut("Red", 3, params, 0, plain);
  const std::string m = "~~Color(255,0,0,255)Red";
  zTextLayOut(m.data(), m.size(), params, 0, marked);
  EXPECT_GT(plain.width, 0);
  EXPECT_EQ(plain.width, marked.width);
  EXPECT_EQ(plain.height, marked.height);
}

TEST(TextEngine, ParagraphsBreakAfterTheLastBlankAndLongWordsAreCut) {
  UI_REQUIRE_FONT();
  zTextParams params;
  params.format = kTextFormatParagraph;
  zTextLayout one;
  zTextLayOut("hello", 5, params, 0, one);
  const int32_t word = one.width;

  zTextLayout layout;
  const std::string text = "hello hello hello";
  zTextLayOut(text.data(), text.size(), params, word + word / 2, layout);
  ASSERT_EQ(layout.lines.size(), 3u);
  for (const zTextLine& line : layout.lines) EXPECT_EQ(layout.items[line.begin].code_point, 'h');
  EXPECT_EQ(layout.width, word);

  // A single word longer than the width is cut where it no longer fits.
  zTextLayOut("hellohello", 10, params, word, layout);
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[0].end - layout.lines[0].begin, 5u);

  // Narrower than one glyph: one glyph per line, and the layout ends.
  zTextLayOut(text.data(), text.size(), params, 1, layout);
  EXPECT_EQ(layout.lines.size(), 15u);

  // Column format: at most column-width characters per line.
  params.format = kTextFormatColumn;
  params.column_width = 4;
  zTextLayOut("abcdefghij", 10, params, 10000, layout);
  EXPECT_EQ(layout.lines.size(), 3u);

  // Explicit breaks, newline and backslash-n, in every format.
  params.format = kTextFormatStandard;
  zTextLayOut("a\nb\\nc", 6, params, 0, layout);
  EXPECT_EQ(layout.lines.size(), 3u);
}

// Column of the right-most pixel with ink in rows [top, bottom).
int32_t RightInk(const zPicture& p, int32_t top, int32_t bottom) {
  int32_t right = -1;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = 0; x < p.Width(); ++x)
      if (p.Pixels()[(static_cast<size_t>(y) * p.Width() + x) * 4 + 3] > 40 && x > right) right = x;
  return right;
}

TEST(TextEngine, DrawsInTheMarkupColourAlignedAndJustifiedInsideTheClip) {
  UI_REQUIRE_FONT();
  zPicture picture;
  ASSERT_TRUE(picture.Allocate(200, 80));
  zTextParams params;
  const std::string red = "~~Color(255,0,0,255)Red";
  EXPECT_EQ(zTextDraw(&picture, red.data(), red.size(), params, {0, 0, 200, 40}, nullptr), 3);
  int inked = 0;
  for (int32_t i = 0; i < 200 * 80; ++i) {
    const uint8_t* px = picture.Pixels() + i * 4;
    if (px[3] == 0) continue;
    ++inked;
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
  }
  EXPECT_GT(inked, 20);

  // Right alignment puts the ink against the right edge.
  ASSERT_TRUE(picture.Allocate(200, 80));
  params.align = kTextAlignRight;
  zTextDraw(&picture, "Right", 5, params, {0, 0, 200, 40}, nullptr);
  EXPECT_GE(RightInk(picture, 0, 40), 195);

  // Justified paragraph: every line but the last reaches the right edge.
  ASSERT_TRUE(picture.Allocate(200, 80));
  params.align = kTextAlignJustify;
  params.format = kTextFormatParagraph;
  params.size = 14;
  const std::string text = "one two three four five six seven";
  zTextLayout layout;
  zTextLayOut(text.data(), text.size(), params, 200, layout);
  ASSERT_GE(layout.lines.size(), 2u);
  zTextDrawLayout(&picture, layout, params, {0, 0, 200, 80}, nullptr);
  const int32_t first_bottom = layout.lines[0].advance / 64;
  EXPECT_GE(RightInk(picture, 0, first_bottom), 192);

  // Nothing outside the clip is touched.
  ASSERT_TRUE(picture.Allocate(200, 80));
  const zTextRect clip{0, 0, 10, 80};
  params = zTextParams();
  zTextDraw(&picture, "Clipped text", 12, params, {0, 0, 200, 40}, &clip);
  EXPECT_LT(RightInk(picture, 0, 80), 10);
}

}  // namespace
