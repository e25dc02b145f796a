// Post effects of the deferred frame: bloom, depth of field and motion
// blur, each by its render flag, with golden images and one behaviour each;
// the velocity target starting every frame still; and a post-effect
// program that does not link sending the frame down the fixed-function
// path instead of leaving it black.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "gl3/gl/zgl3posteffects.h"
#include "gl3/gl/zgl3texture.h"
#include "gl3/tests/gl3_deferred_scene.h"

namespace {

using gl3test::DeferredSceneTest;
using gl3test::Place;
using kvtest::PixelAt;
using kvtest::ShowPixel;

class PostEffectsTest : public DeferredSceneTest {
 protected:
  void SetUp() override {
    DeferredSceneTest::SetUp();
    lights_.ambient = 1.0f;  // surfaces show their own grey
  }
  void Effects(uint32_t flags) {
    renderer_->SetControlFlag(kRenderBloom | kRenderDepthOfField | kRenderMotionBlur, false);
    renderer_->SetControlFlag(flags, true);
  }
  // Every texel of the velocity target (red, green).
  std::vector<uint8_t> Velocities() {
    std::vector<uint8_t> texels(zGL3Renderer::kVelocitySize * zGL3Renderer::kVelocitySize * 4);
    auto* data = static_cast<zGL3TextureData*>(renderer_->VelocityTarget()->renderer_data);
    glBindTexture(GL_TEXTURE_2D, data->id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
  }
};

TEST(VelocityEncodingTest, StillIsExactAndMotionsAreClampedToAnEighth) {
  struct Case {
    float velocity;
    int stored;
  };
  for (const Case c : {Case{0.0f, 128}, Case{0.05f, 179}, Case{-0.05f, 77}, Case{0.125f, 255}, Case{1.0f, 255},
                       Case{-0.2f, 0}, Case{std::nanf(""), 0}}) {
    SCOPED_TRACE(c.velocity);
    EXPECT_EQ(zGL3EncodeVelocity(c.velocity), c.stored);
  }
  EXPECT_EQ(zGL3DecodeVelocity(128), 0.0f);
  EXPECT_NEAR(zGL3DecodeVelocity(zGL3EncodeVelocity(0.03f)), 0.03f, 0.001f);
}

// Bloom: light spreads past the edge of a bright square onto the dark wall
// around it; without the flag the wall beside it keeps its grey.
TEST_F(PostEffectsTest, BloomSpreadsLightBeyondABrightEdge) {
  Square(40.0f, Place(0, 0, 20), 0.2f);
  Square(2.0f, Place(0, 0, 10), 1.0f);  // pixels 26 to 38
  zPicture plain, bloomed;
  Effects(0);
  Frame(plain);
  Effects(kRenderBloom);
  Frame(bloomed);
  EXPECT_NEAR(Red(plain, 23, 32), 51, 3) << ShowPixel(PixelAt(plain, 23, 32));
  EXPECT_GT(Red(bloomed, 23, 32), Red(plain, 23, 32) + 20) << ShowPixel(PixelAt(bloomed, 23, 32));
  // Farther out the glow fades; the far corner is the plain wall.
  EXPECT_LT(Red(bloomed, 16, 32), Red(bloomed, 23, 32));
  EXPECT_NEAR(Red(bloomed, 2, 2), Red(plain, 2, 2), 3);
  ExpectGolden(bloomed, "posteffect_bloom");
  // With motion blur on as well, the blurred frame (in attr3_map) takes the
  // bloom to the output: a still scene shows the same glow.
  Effects(kRenderBloom | kRenderMotionBlur);
  zPicture both;
  Frame(both);
  Frame(both);
  for (int x : {23, 16, 32})
    EXPECT_NEAR(Red(both, x, 32), Red(bloomed, x, 32), 2) << x << " " << ShowPixel(PixelAt(both, x, 32));
}

// Depth of field: with the focus on a near square, a far square's edges
// blur into the wall behind it while the near square keeps its edges.
TEST_F(PostEffectsTest, DepthOfFieldBlursTheFarSquareButNotTheFocusedOne) {
  Square(60.0f, Place(0, 0, 40), 0.2f);
  Square(6.0f, Place(-15.0f, 0, 39), 1.0f);  // pixels 14.8 to 24.6
  Square(0.5f, Place(1.5f, 0, 5), 1.0f);     // pixels 38.4 to 44.8
  renderer_->SetDepthOfField(2.8f, 5.0f);
  struct Probe {
    const char* what;
    int x;
    bool changes;
  };
  const Probe probes[] = {{"far square, inside its edge", 16, true},
                          {"wall just past the far square", 13, true},
                          {"focused square, inside its edge", 39, false},
                          {"focused square, inside its other edge", 44, false}};
  zPicture sharp, blurred;
  Effects(0);
  Frame(sharp);
  Effects(kRenderDepthOfField);
  Frame(blurred);
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    if (p.changes)
      EXPECT_GT(std::abs(Red(blurred, p.x, 32) - Red(sharp, p.x, 32)), 20)
          << ShowPixel(PixelAt(sharp, p.x, 32)) << " " << ShowPixel(PixelAt(blurred, p.x, 32));
    else
      EXPECT_NEAR(Red(blurred, p.x, 32), Red(sharp, p.x, 32), 3) << ShowPixel(PixelAt(blurred, p.x, 32));
  }
  ExpectGolden(blurred, "posteffect_depth_of_field");
  // An f-stop or a focal distance of 0 leaves the frame as it was.
  struct Lens {
    float f_stop, focal_distance;
  };
  for (const Lens lens : {Lens{0.0f, 5.0f}, Lens{2.8f, 0.0f}}) {
    SCOPED_TRACE(lens.f_stop);
    renderer_->SetDepthOfField(lens.f_stop, lens.focal_distance);
    zPicture unchanged;
    Frame(unchanged);
    EXPECT_EQ(PixelAt(unchanged, 16, 32), PixelAt(sharp, 16, 32));
    EXPECT_EQ(PixelAt(unchanged, 13, 32), PixelAt(sharp, 13, 32));
  }
}

// Motion blur: a square that moved since the last frame is smeared along
// its motion (its left and right edges soften, its top edge does not); a
// square that stood still keeps every edge.
TEST_F(PostEffectsTest, MotionBlurSmearsTheMovingSquareAlongItsMotion) {
  Square(40.0f, Place(0, 0, 20), 0.2f);
  gl3test::SceneObject* moving = Square(2.0f, Place(-6.0f, 3.0f, 10), 1.0f);
  Square(2.0f, Place(5.0f, -3.0f, 10), 1.0f);  // pixels 41.6 to 54.4, rows 35.2 to 48
  Effects(kRenderMotionBlur);
  zPicture first, second;
  Frame(first);  // nothing moved yet: no smear
  moving->world = Place(-4.0f, 3.0f, 10);  // 6.4 pixels to the right: pixels 12.8 to 25.6, rows 16 to 28.8
  Frame(second);
  Effects(0);
  zPicture sharp;
  Frame(sharp);
  EXPECT_EQ(PixelAt(first, 47, 41), PixelAt(sharp, 47, 41));
  struct Probe {
    const char* what;
    int x, y;
    bool smeared;
  };
  const Probe probes[] = {{"moving, inside its left edge", 14, 22, true},
                          {"moving, inside its right edge", 24, 22, true},
                          {"moving, inside its top edge", 19, 17, false},
                          {"moving, centre", 19, 22, false},
                          {"still, inside its left edge", 42, 41, false},
                          {"still, inside its right edge", 54, 41, false}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    if (p.smeared)
      EXPECT_LT(Red(second, p.x, p.y), Red(sharp, p.x, p.y) - 30) << ShowPixel(PixelAt(second, p.x, p.y));
    else
      EXPECT_NEAR(Red(second, p.x, p.y), Red(sharp, p.x, p.y), 3) << ShowPixel(PixelAt(second, p.x, p.y));
  }
  ExpectGolden(second, "posteffect_motion_blur");
}

// The velocity target is cleared before every velocity pass: after a frame
// with motion, a still frame leaves no stale motion behind.
TEST_F(PostEffectsTest, TheVelocityTargetStartsEveryFrameStill) {
  gl3test::SceneObject* moving = Square(2.0f, Place(0, 0, 10), 1.0f);
  Effects(kRenderMotionBlur);
  zPicture frame;
  Frame(frame);
  moving->world = Place(1.0f, 0, 10);
  Frame(frame);
  auto moved = [](const std::vector<uint8_t>& texels) {
    int count = 0;
    for (size_t i = 0; i < texels.size(); i += 4) count += texels[i] != 128 || texels[i + 1] != 128;
    return count;
  };
  EXPECT_GT(moved(Velocities()), 1000);
  Frame(frame);  // the square stays where it is now
  EXPECT_EQ(moved(Velocities()), 0);
}

// A post-effect program that does not link takes the frame down the
// fixed-function path with one log line while its flag is on; the frame is
// lit, not black. Without the flag the deferred frame runs.
class PostEffectsFallbackTest : public DeferredSceneTest {
 protected:
  std::string Library() override {
    const std::string path = std::string(KV_BINARY_DIR) + "/broken_motionblur.zml";
    std::ofstream out(path);
    out << "<ZML=1.0><GLSL_Deferred=<Shader=<Name=\"core::motionblur\"><Vertex=\"void main() { gl_Position = "
           "gl_Vertex; }\"><Pixel=\"void main() { gl_FragColor = undeclared; }\">>"
        << "<Include=<Uri=\"" << gl3test::DefaultLibrary() << "\"><Tag=\"GLSL_Deferred;\">>>";
    return path;
  }
};

TEST_F(PostEffectsFallbackTest, AnUnlinkableEffectProgramDrawsTheFixedFunctionFrame) {
  ASSERT_EQ(renderer_->CoreShader(kCoreShaderMotionBlur), nullptr);
  ASSERT_NE(renderer_->CoreShader(kCoreShaderAmbient), nullptr);
  Square(40.0f, Place(0, 0, 10), 0.8f);
  AddLight(1, Place(0, 0, 7), 6.0f);
  zLogCapture log;
  zPicture deferred, fixed, again;
  Frame(deferred);
  renderer_->SetControlFlag(kRenderMotionBlur, true);
  Frame(fixed);
  Frame(again);
  const std::string text = log.Text();
  const std::string line = "the deferred path is not usable; drawing the fixed-function frame.\n";
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << text;
  EXPECT_GT(Red(fixed, 32, 32), 10) << ShowPixel(PixelAt(fixed, 32, 32));
  EXPECT_NE(PixelAt(fixed, 32, 32), PixelAt(deferred, 32, 32));
  EXPECT_EQ(PixelAt(again, 32, 32), PixelAt(fixed, 32, 32));
}

}  // namespace
