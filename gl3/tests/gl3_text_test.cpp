// The text writer's placement, measured in the drawn frame: a font whose
// only glyph 'X' is its whole white page (1 x 1 font units, step 1, line
// height 1) draws each character as a rectangle whose place and size the
// test reads back from the lit pixels.
//
// On a 400 x 300 output at size 0.2 a glyph is 0.2 x 0.5 of the output wide
// (40 pixels; 30 with kept aspect, 300 / 400 of it) and 0.2 x 0.5 high (30
// pixels); the pen advances by the same 40 pixels and a line feed moves down
// by 30.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/zpicture.h"
#include "core/zrasterfont.h"
#include "gl3/tests/gl3_test_support.h"
#include "picture/zpicture_io.h"
#include "testsupport/testsupport.h"

#include <GL/gl.h>

namespace {

using gl3test::GL3Test;

struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;  // inclusive; -1: nothing lit
  int lit = 0;
};

// The lit pixels of rows [from, to): their bounds and count.
Box LitBox(const zPicture& p, int from = 0, int to = -1) {
  Box b;
  if (to < 0) to = p.Height();
  for (int y = from; y < to; ++y)
    for (int x = 0; x < p.Width(); ++x) {
      const uint8_t* px = p.Pixels() + (static_cast<size_t>(y) * p.Width() + x) * 4;
      if (px[0] < 128) continue;
      ++b.lit;
      if (b.left < 0 || x < b.left) b.left = x;
      if (x > b.right) b.right = x;
      if (b.top < 0) b.top = y;
      b.bottom = y;
    }
  return b;
}

std::string Show(const Box& b) {
  return std::to_string(b.left) + "," + std::to_string(b.top) + " - " + std::to_string(b.right) + "," +
         std::to_string(b.bottom) + " (" + std::to_string(b.lit) + ")";
}

class GL3TextTest : public GL3Test {
 protected:
  void SetUp() override {
    GL3Test::SetUp();
    zPicture page;
    ASSERT_TRUE(page.Allocate(8, 8));
    for (size_t i = 0; i < page.ByteSize(); ++i) page.Pixels()[i] = 255;
    ASSERT_TRUE(SavePictureTGA(dir_.File("block_00.tga").c_str(), &page));
    dir_.Write("block.zml",
               "<ZML=1.0>\n<Font=<Common=<Height=1><BaseLine=1>>"
               "<Char=<Id=32><U=0><V=0><W=0><H=0><Step=1>>"
               "<Char=<Id=88><U=0><V=0><W=1><H=1><OffsetU=0><OffsetV=0><Step=1>>>\n");
    ASSERT_NO_FATAL_FAILURE(Open(400, 300));
    font_.reset(zRasterFont::Create(&engine_, dir_.File("block.zml").c_str(), dir_.File("block").c_str()));
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {
    font_.reset();
    GL3Test::TearDown();
  }
  void Draw(zPicture& frame, const char* text, float x, float y, int32_t alignment, bool keep_aspect) {
    renderer_->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, false);
    renderer_->Write(font_.get(), text, x, y, 0.2f, keep_aspect, alignment, zRenderColor{1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_TRUE(renderer_->GrabDisplayToPicture(&frame));
  }

  kvtest::TempDir dir_;
  std::unique_ptr<zRasterFont> font_;
};

TEST_F(GL3TextTest, GlyphsLandWhereTheMeasuresPutThem) {
  struct Case {
    const char* name;
    const char* text;
    float x, y;
    int32_t alignment;
    bool keep_aspect;
    Box first, second;  // first line's rows, second line's rows
  } cases[] = {
      {"left", "X", 0.1f, 0.1f, kWriterAlignLeft, false, {40, 30, 79, 59, 1200}, {}},
      {"two glyphs", "XX", 0.1f, 0.1f, kWriterAlignLeft, false, {40, 30, 119, 59, 2400}, {}},
      {"missing bytes take no room", "X\x01\x80X", 0.1f, 0.1f, kWriterAlignLeft, false, {40, 30, 119, 59, 2400}, {}},
      {"space advances", "X X", 0.1f, 0.1f, kWriterAlignLeft, false, {40, 30, 159, 59, 2400}, {}},
      {"kept aspect", "XX", 0.1f, 0.1f, kWriterAlignLeft, true, {40, 30, 99, 59, 1800}, {}},
      {"leading line feed", "\nX", 0.1f, 0.1f, kWriterAlignLeft, false, {}, {40, 60, 79, 89, 1200}},
      {"middle", "XX", 0.5f, 0.1f, kWriterAlignMiddle, false, {160, 30, 239, 59, 2400}, {}},
      {"middle lines centre apart", "XX\nX", 0.5f, 0.1f, kWriterAlignMiddle, false, {160, 30, 239, 59, 2400},
       {180, 60, 219, 89, 1200}},
      {"right from the right edge", "X", 0.1f, 0.1f, kWriterAlignRight, false, {320, 30, 359, 59, 1200}, {}},
      {"right lines share their start", "XX\nX", 0.1f, 0.1f, kWriterAlignRight, false, {280, 30, 359, 59, 2400},
       {280, 60, 319, 89, 1200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zPicture frame;
    Draw(frame, c.text, c.x, c.y, c.alignment, c.keep_aspect);
    ASSERT_EQ(frame.Width(), 400);
    const Box first = LitBox(frame, 0, 60), second = LitBox(frame, 60, 300);
    EXPECT_EQ(Show(first), Show(c.first));
    EXPECT_EQ(Show(second), Show(c.second));
  }
}

TEST_F(GL3TextTest, TextIsBlendedInFrontOfEverythingAndStateIsRestored) {
  renderer_->ClearFrame(0.0f, 0.0f, 1.0f, 0.0f, false);  // depth 0: nothing would pass a depth test
  renderer_->Write(font_.get(), "X", 0.1f, 0.1f, 0.2f, false, kWriterAlignLeft, zRenderColor{1.0f, 0.0f, 0.0f, 0.5f});
  zPicture frame;
  ASSERT_TRUE(renderer_->GrabDisplayToPicture(&frame));
  const uint8_t* px = frame.Pixels() + (static_cast<size_t>(45) * 400 + 60) * 4;
  EXPECT_NEAR(px[0], 128, 3);  // half red over blue
  EXPECT_NEAR(px[2], 128, 3);
  GLboolean blend = GL_TRUE, texture = GL_TRUE, depth_mask = GL_FALSE;
  glGetBooleanv(GL_BLEND, &blend);
  glGetBooleanv(GL_TEXTURE_2D, &texture);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  EXPECT_EQ(blend, GL_FALSE);
  EXPECT_EQ(texture, GL_FALSE);
  EXPECT_EQ(depth_mask, GL_TRUE);
  // No font, no text, or a closed renderer: nothing drawn, nothing broken.
  renderer_->Write(nullptr, "X", 0.1f, 0.1f, 0.2f, false, kWriterAlignLeft, zRenderColor{});
  renderer_->Write(font_.get(), nullptr, 0.1f, 0.1f, 0.2f, false, kWriterAlignLeft, zRenderColor{});
}

}  // namespace
