// Pixel formats, conversion and allocation.

#include <gtest/gtest.h>

#include <cstring>

#include "framework/data_structure/zlog.h"
#include "picture/zpicture.h"

namespace {

TEST(PixelFormat, ChannelPositionsAndWidths) {
  zPixelFormat f(kPixelRGB565);
  EXPECT_EQ(f.Position(zPixelFormat::kRed), 0);
  EXPECT_EQ(f.Width(zPixelFormat::kRed), 5);
  EXPECT_EQ(f.Position(zPixelFormat::kGreen), 5);
  EXPECT_EQ(f.Width(zPixelFormat::kGreen), 6);
  EXPECT_EQ(f.Position(zPixelFormat::kBlue), 11);
  EXPECT_EQ(f.Width(zPixelFormat::kAlpha), 0);
  // ARGB8888 puts alpha in the top byte, giving 0xFFFF0000 for opaque red; ABGR8888 puts red in
  // the low byte, so red with alpha 0 is 0x000000FF.
  EXPECT_EQ(zPixelFormat(kPixelARGB8888).Format(1.0f, 0.0f, 0.0f, 1.0f), 0xFFFF0000u);
  EXPECT_EQ(zPixelFormat(kPixelABGR8888).Format(1.0f, 0.0f, 0.0f, 0.0f), 0x000000FFu);
  zLogCapture capture;
  // RGB565 has no Format path: it returns 0 and logs the notice checked below.
  EXPECT_EQ(zPixelFormat(kPixelRGB565).Format(1.0f, 1.0f, 1.0f, 1.0f), 0u);
  EXPECT_TRUE(capture.Contains("[*] zPixelFormat::Format ("));
  EXPECT_TRUE(capture.Contains(") Unimplemented formatting.\n"));
}

TEST(Picture, NewIsEmptyARGB8888AndAllocateRules) {
  zPicture p;
  EXPECT_FALSE(p.HasPixels());
  EXPECT_EQ(p.Width(), 0);
  EXPECT_TRUE(zSameFormat(p.GetPixelFormat().Desc(), kPixelARGB8888));
  EXPECT_FALSE(p.Allocate(0u, 4u, kPixelARGB8888, nullptr));
  EXPECT_FALSE(p.Allocate(4u, 4u, zPixelFormatDesc{}, nullptr));  // zero bits
  EXPECT_FALSE(p.Allocate(kPictureMaxSide + 1, 1u, kPixelARGB8888, nullptr));
  ASSERT_TRUE(p.Allocate(2u, 2u, kPixelARGB8888, nullptr));
  uint8_t* before = p.Pixels();
  before[0] = 7;
  // Same size and bits, no pixels given: only the format changes.
  ASSERT_TRUE(p.Allocate(2u, 2u, kPixelABGR8888, nullptr));
  EXPECT_EQ(p.Pixels(), before);
  EXPECT_EQ(p.Pixels()[0], 7);
  // ABGR8888 is the default format, so PixelFormat reports kFormatRGBA8.
  EXPECT_EQ(p.PixelFormat(), zPicture::kFormatRGBA8);
  ASSERT_TRUE(p.Allocate(3u, 1u, kPixelRGB888, nullptr));
  // 3 x 1 pixels at 3 bytes each is 9 bytes, and RGB888 reports kFormatOther.
  EXPECT_EQ(p.ByteSize(), 9u);
  EXPECT_EQ(p.PixelFormat(), zPicture::kFormatOther);
}

// One pixel converted between every pair of a few formats keeps its colour
// within the precision of the narrower format.
TEST(Picture, ConvertFormatRoundTrips) {
  const zPixelFormatDesc formats[] = {kPixelARGB8888, kPixelABGR8888, kPixelRGBA8888, kPixelRGB888,
                                      kPixelBGR888,   kPixelRGB565,   kPixelARGB4444, kPixelFloatRGB};
  for (const auto& from : formats) {
    for (const auto& to : formats) {
      zPicture p;
      ASSERT_TRUE(p.Allocate(1u, 1u, kPixelARGB8888, nullptr));
      std::memcpy(p.Pixels(), "\x40\x80\xC0\xFF", 4);  // b 0x40, g 0x80, r 0xC0, a 0xFF
      ASSERT_TRUE(p.ConvertFormat(from));
      ASSERT_TRUE(p.ConvertFormat(to));
      ASSERT_TRUE(p.ConvertFormat(kPixelARGB8888));
      const uint8_t* px = p.Pixels();
      SCOPED_TRACE(testing::Message() << int(from.bits) << "->" << int(to.bits));
      // 17 is one step of a 4-bit channel (255 / 15), the coarsest channel in the list.
      EXPECT_NEAR(px[0], 0x40, 17);
      EXPECT_NEAR(px[1], 0x80, 17);
      EXPECT_NEAR(px[2], 0xC0, 17);
      EXPECT_EQ(px[3], 0xFF);  // no alpha in between reads as opaque
    }
  }
  zPicture p;
  ASSERT_TRUE(p.Allocate(2u, 2u, kPixelARGB8888, nullptr));
  EXPECT_TRUE(p.ConvertFormat(zPixelFormatDesc{}));  // 0 bits frees
  EXPECT_FALSE(p.HasPixels());
}

TEST(Picture, FloatToIntegerScalesAndCaps) {
  zPicture p;
  ASSERT_TRUE(p.Allocate(1u, 1u, kPixelFloatRGB, nullptr));
  const float rgb[3] = {2.0f, 0.5f, -1.0f};
  std::memcpy(p.Pixels(), rgb, sizeof rgb);
  ASSERT_TRUE(p.ConvertFormat(kPixelABGR8888));
  // ABGR8888 bytes are r, g, b, a. 2.0 * 255 caps at 255, 0.5 * 255 = 127.5 truncates to 127, and
  // -1 clamps to 0. Alpha is 255 because float pixels carry none.
  EXPECT_EQ(p.Pixels()[0], 255);
  EXPECT_EQ(p.Pixels()[1], 127);
  EXPECT_EQ(p.Pixels()[2], 0);
  EXPECT_EQ(p.Pixels()[3], 255);
}

TEST(Picture, LegacyAllocateAndDefaultFormat) {
  zPicture p;
  EXPECT_FALSE(p.Allocate(0, 4));
  // The two-int overload allocates in the default format, which ConvertToDefaultFormat below also
  // targets.
  ASSERT_TRUE(p.Allocate(2, 1));
  EXPECT_EQ(p.PixelFormat(), zPicture::kFormatRGBA8);
  ASSERT_TRUE(p.Allocate(1u, 1u, kPixelARGB8888, nullptr));
  std::memcpy(p.Pixels(), "\x01\x02\x03\x04", 4);
  p.ConvertToDefaultFormat();
  EXPECT_EQ(p.PixelFormat(), zPicture::kFormatRGBA8);
  EXPECT_EQ(0, std::memcmp(p.Pixels(), "\x03\x02\x01\x04", 4));  // R, G, B, A bytes
}

}  // namespace
