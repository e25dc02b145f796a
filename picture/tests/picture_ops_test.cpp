// Drawing and converting operations.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "picture/zpicture.h"
#include "picture/zpicture_ops.h"
#include "testsupport/pixels.h"

namespace {

// A w x h ABGR8888 picture (bytes r, g, b, a) filled with one colour.
void Make(zPicture& p, uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  ASSERT_TRUE(p.Allocate(w, h, kPixelABGR8888, nullptr));
  for (size_t i = 0; i < p.ByteSize(); i += 4) {
    p.Pixels()[i] = r;
    p.Pixels()[i + 1] = g;
    p.Pixels()[i + 2] = b;
    p.Pixels()[i + 3] = a;
  }
}

using kvtest::PixelAt;

TEST(PictureBlit, ModesAndClipping) {
  zPicture src, dst;
  Make(src, 2, 2, 200, 100, 50, 128);
  Make(dst, 3, 3, 1, 2, 3, 0);
  const std::vector<uint8_t> before(dst.Pixels(), dst.Pixels() + dst.ByteSize());
  for (int mode = kBlendAdd; mode <= kBlendAlphaMultiply2x; ++mode) {
    EXPECT_TRUE(BlitPicture(&src, &dst, nullptr, nullptr, mode));
    EXPECT_EQ(std::vector<uint8_t>(dst.Pixels(), dst.Pixels() + dst.ByteSize()), before) << mode;
  }
  // Compose onto a transparent destination gives the source.
  ASSERT_TRUE(BlitPicture(&src, &dst, nullptr, nullptr, kBlendCompose));
  EXPECT_EQ(PixelAt(dst, 1, 1), (std::vector<int>{200, 100, 50, 128}));
  EXPECT_EQ(PixelAt(dst, 2, 2), (std::vector<int>{1, 2, 3, 0}));  // outside the source's size
  // Replace into a rect that hangs over the edge is clipped; the source's
  // own format (ARGB8888 here) does not leak into the destination.
  zPicture argb;
  Make(argb, 2, 2, 9, 8, 7, 255);
  ASSERT_TRUE(argb.ConvertFormat(kPixelARGB8888));
  zPictureRect far{2, 2, 10, 10};
  ASSERT_TRUE(BlitPicture(&argb, &dst, nullptr, &far, kBlendReplace));
  EXPECT_EQ(PixelAt(dst, 2, 2), (std::vector<int>{9, 8, 7, 255}));
  EXPECT_TRUE(zSameFormat(dst.GetPixelFormat().Desc(), kPixelABGR8888));
  // RgbToAlpha: alpha from the source's average, colour kept.
  zPicture grey;
  Make(grey, 1, 1, 30, 60, 90, 255);
  ASSERT_TRUE(BlitPicture(&grey, &dst, nullptr, nullptr, kRgbToAlpha));
  EXPECT_EQ(PixelAt(dst, 0, 0), (std::vector<int>{200, 100, 50, 60}));
  zPictureRect outside{5, 5, 6, 6};
  EXPECT_FALSE(BlitPicture(&src, &dst, nullptr, &outside, kBlendReplace));
  zPicture empty;
  EXPECT_FALSE(BlitPicture(&empty, &dst, nullptr, nullptr, kBlendReplace));
}

TEST(PictureDraw, FillSetPixelAndLine) {
  zPicture p;
  Make(p, 4, 4, 0, 0, 0, 0);
  zPictureRect r{1, 1, 3, 2};
  ASSERT_TRUE(FillPicture(&p, {1, 0, 0, 1}, &r));
  EXPECT_EQ(PixelAt(p, 1, 1), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(p, 3, 1), (std::vector<int>{0, 0, 0, 0}));
  // Half-transparent green composed onto opaque red.
  SetPicturePixel(&p, 1.5f, 1.2f, {0, 1, 0, 0.5f}, nullptr);
  std::vector<int> c = PixelAt(p, 1, 1);
  EXPECT_NEAR(c[0], 127, 2);
  EXPECT_NEAR(c[1], 128, 2);
  EXPECT_EQ(c[3], 255);
  zPictureRect clip{0, 0, 1, 1};
  SetPicturePixel(&p, 2, 1, {0, 0, 1, 1}, &clip);  // outside the clip
  EXPECT_EQ(PixelAt(p, 2, 1), (std::vector<int>{255, 0, 0, 255}));
  SetPicturePixel(&p, -1, 99, {0, 0, 1, 1}, nullptr);  // outside the picture: nothing

  zPicture line;
  Make(line, 8, 8, 0, 0, 0, 0);
  zPictureRect inside{0, 0, 7, 7};
  DrawPictureLine(&line, -5, 3, 50, 3, {1, 1, 1, 1}, &inside);
  EXPECT_EQ(PixelAt(line, 3, 3)[3], 255);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(PixelAt(line, 7, y)[3], 0);  // the last column stays clear
  zPicture rgb;
  ASSERT_TRUE(rgb.Allocate(2u, 2u, kPixelRGB888, nullptr));
  EXPECT_FALSE(FillPicture(&rgb, {1, 1, 1, 1}, nullptr));  // 32-bit pictures only
  zPictureColor got = GetPicturePixel(&p, 0.3f, 0.3f);
  EXPECT_NEAR(got.r, 0.5f, 0.02f);
  zPictureColor none = GetPicturePixel(nullptr, 0, 0);
  EXPECT_EQ(none.a, 1.0f);
}

TEST(PictureConvolution, KernelsAndLimits) {
  zPicture p;
  Make(p, 3, 3, 0, 0, 0, 255);
  p.Pixels()[(1 * 3 + 1) * 4] = 90;  // one red pixel in the centre
  const float box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(ApplyPictureConvolution(&p, 3, 3, box, nullptr));
  EXPECT_EQ(PixelAt(p, 1, 1)[0], 10);
  EXPECT_EQ(PixelAt(p, 0, 0)[0], 10);  // edge positions read the centre's row or column
  EXPECT_EQ(PixelAt(p, 0, 0)[3], 255);
  std::vector<float> big(33 * 32, 1.0f);
  EXPECT_FALSE(ApplyPictureConvolution(&p, 33, 32, big.data(), nullptr));
  const float zero[1] = {0};
  EXPECT_TRUE(ApplyPictureConvolution(&p, 1, 1, zero, nullptr));  // a zero sum divides by 1
}

TEST(PictureResample, ResizeShrinkAndChannels) {
  zPicture p;
  Make(p, 4, 2, 0, 0, 0, 255);
  for (int x = 2; x < 4; ++x)
    for (int y = 0; y < 2; ++y) p.Pixels()[(y * 4 + x) * 4] = 200;
  ASSERT_TRUE(p.ConvertFormat(kPixelARGB8888));
  ASSERT_TRUE(ResamplePicture(&p, 8, 4));
  EXPECT_TRUE(zSameFormat(p.GetPixelFormat().Desc(), kPixelABGR8888));
  EXPECT_EQ(PixelAt(p, 7, 3)[0], 200);
  EXPECT_EQ(PixelAt(p, 0, 0)[0], 0);
  ASSERT_TRUE(ShrinkPicture(&p, 1, 1));
  EXPECT_EQ(PixelAt(p, 0, 0)[0], 100);  // the box average
  EXPECT_FALSE(ResamplePicture(&p, 0, 3));

  Make(p, 2, 1, 30, 60, 90, 255);
  p.Pixels()[4] = 0;
  FlipPicture(&p, true, false);
  EXPECT_EQ(PixelAt(p, 0, 0)[0], 0);
  GreyPicture(&p);
  EXPECT_EQ(PixelAt(p, 1, 0), (std::vector<int>{60, 60, 60, 255}));
  InvertPictureChannels(&p, true, false, false, true);
  EXPECT_EQ(PixelAt(p, 1, 0), (std::vector<int>{60, 60, 195, 0}));
}

}  // namespace
