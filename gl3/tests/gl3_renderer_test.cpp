// The OpenGL renderer: set-up sequence, targets, fallbacks, clears and grabs.

#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/zpicture.h"
#include "core/zresources.h"
#include "gl3/gl/zgl3texture.h"
#include "gl3/tests/gl3_test_support.h"
#include "testsupport/pixels.h"
#include "testsupport/testsupport.h"

namespace {

using gl3test::GL3Test;

using kvtest::PixelAt;
using kvtest::PixelNear;
using kvtest::ShowPixel;

// Opens a 64 x 48 window with no system word and checks what the open builds: the targets in
// `names` order at the output size, attr0 as float and attr1 as RGBA8, the framebuffers and shadow
// maps, the query object, noise and dither textures, the listed core shaders marked valid, the
// set-up log lines, and the GL state left behind.
TEST_F(GL3Test, OpensWithTargetsCoreShadersAndTheInitialState) {
  zLogCapture log;
  // `Open` is a fixture helper that asserts internally; wrapping it stops this test at once if the
  // open failed, before `renderer_` is used.
  ASSERT_NO_FATAL_FAILURE(Open(64, 48));
  EXPECT_TRUE(renderer_->IsOpen());
  EXPECT_TRUE(renderer_->IsReady());
  EXPECT_TRUE(renderer_->ShaderPath());
  EXPECT_NE(renderer_->GetWindowHandle(), nullptr);
  EXPECT_EQ(renderer_->OutputWidth(), 64.0f);
  EXPECT_EQ(renderer_->OutputHeight(), 48.0f);
  EXPECT_STREQ(renderer_->Name(), "GL3");
  EXPECT_STREQ(renderer_->Description(), "Brisquel");
  EXPECT_STREQ(renderer_->Version(), "0.5");
  EXPECT_EQ(renderer_->ItemCapacity(), 2048);

  // Targets at the output size, framebuffers, shadow maps, query, noise textures.
  const char* names[] = {"depth_map", "attr0_map", "attr1_map", "attr2_map", "attr3_map", "compose_map", "fx0_map", "fx1_map"};
  // `names` must hold `kTargetCount` entries in enum order, because index i picks both the target
  // and the expected name.
  for (int i = 0; i < kTargetCount; ++i) {
    zTexture* t = renderer_->Target(static_cast<zGL3Target>(i));
    ASSERT_NE(t, nullptr) << names[i];
    EXPECT_EQ(t->Name(), names[i]);
    // `renderer_data` is cast to `zGL3TextureData`; the checks rely on the renderer storing that
    // type on every target it creates.
    auto* data = static_cast<zGL3TextureData*>(t->renderer_data);
    EXPECT_EQ(data->width, 64) << names[i];
    EXPECT_EQ(data->height, 48) << names[i];
  }
  // With no `kSystemUseFloatTarget`, only attr0 is float; `SystemWordsShapeTheTargets` shows attr1
  // switching to float when that bit is set.
  EXPECT_EQ(static_cast<zGL3TextureData*>(renderer_->Target(kTargetAttr0)->renderer_data)->storage_format, kTextureFloat);
  EXPECT_EQ(static_cast<zGL3TextureData*>(renderer_->Target(kTargetAttr1)->renderer_data)->storage_format, kTextureRGBA8);
  EXPECT_NE(renderer_->PostEffectFramebuffer(), 0u);
  EXPECT_NE(renderer_->GBufferFramebuffer(), 0u);
  EXPECT_NE(renderer_->VelocityFramebuffer(), 0u);
  EXPECT_TRUE(renderer_->HasQueries());
  for (int i = 0; i < zGL3Renderer::kShadowMapCount; ++i) ASSERT_NE(renderer_->ShadowMap(i), nullptr);
  // Shadow map 5 is 1024 wide while the output is 64 x 48, so shadow map sizes do not follow the
  // output size.
  EXPECT_EQ(static_cast<zGL3TextureData*>(renderer_->ShadowMap(5)->renderer_data)->width, 1024);
  ASSERT_NE(renderer_->VelocityTarget(), nullptr);
  EXPECT_NE(renderer_->NoiseTexture(), nullptr);
  EXPECT_NE(renderer_->DitherTexture(), nullptr);
  for (zGL3CoreShader id : {kCoreShaderFog, kCoreShaderAmbient, kCoreShaderPointLight, kCoreShaderPointLightSpecular,
                            kCoreShaderSsao, kCoreShaderSpotLight, kCoreShaderProjectiveSpotLightShadow,
                            kCoreShaderSpotLightSpecular, kCoreShaderProjectiveSpotLight, kCoreShaderClearWorkaround}) {
    ASSERT_NE(renderer_->CoreShader(id), nullptr) << id;
    EXPECT_TRUE(renderer_->CoreShader(id)->valid);
  }
  // With no supersampling or power-of-two rounding, the target size equals the output size: 1 / 64
  // = 0.015625 wide, 1 / 48 ≈ 0.0208 high.
  EXPECT_FLOAT_EQ(renderer_->InverseTargetSize()[0], 1.0f / 64.0f);
  EXPECT_FLOAT_EQ(renderer_->InverseOutputSize()[1], 1.0f / 48.0f);
  EXPECT_EQ(renderer_->Viewport().width, 64);

  // `Contains` matches substrings, so lines such as "Card MRT supports up to " or "Vendor: " are
  // prefixes; the rest of those lines depends on the driver.
  for (const char* line : {"[H] Starting OpenGL 3 renderer...\n", "No supersampling.\n", "No HDR support.\n",
                           "[H] Fetch GL extensions...\n", "Renderer instantiated with shader support.\n",
                           "Card MRT supports up to ", "Loading shader library '", "(profile GLSL_Deferred;)...\n",
                           "LoadShader(): 'core::fog'.\n", "Vendor: ", "Renderer: ", "Version: ",
                           "[H] Checking glClear() range.\n"})
    EXPECT_TRUE(log.Contains(line)) << line;
  // "[!] " starts error lines and "[*] " starts notices; a plain open must log no errors. The
  // whole log is printed on failure.
  EXPECT_FALSE(log.Contains("[!] ")) << log.Text();
  // The default library compiles and links without a word from the driver.
  EXPECT_FALSE(log.Contains(" shader log:")) << log.Text();
  EXPECT_FALSE(log.Contains(" link log:")) << log.Text();
  // The 12 shaders are more than the ten core shaders checked above; the library holds shaders
  // beyond the required set.
  EXPECT_TRUE(log.Contains("Done, 12 shader(s) in library.\n"));

  // Initial state.
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  // Culling is on with the cull mode set to `GL_FRONT`, so front faces are discarded; `Quad` in
  // the shader map tests winds its triangles with this in mind.
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  GLint value = 0;
  glGetIntegerv(GL_CULL_FACE_MODE, &value);
  EXPECT_EQ(value, GL_FRONT);
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_LEQUAL);
  glGetIntegerv(GL_FOG_MODE, &value);
  EXPECT_EQ(value, GL_LINEAR);
}

// A second `OpenVideo` while open returns false and changes neither the window nor the output
// size. Resizes with a zero or negative side are refused, and a closed renderer refuses resizes
// too.
TEST_F(GL3Test, SecondOpenAndBadResizesAreRefused) {
  ASSERT_NO_FATAL_FAILURE(Open(64, 48));
  void* window = renderer_->GetWindowHandle();
  EXPECT_FALSE(renderer_->OpenVideo(32, 32, 32, 0));
  EXPECT_EQ(renderer_->GetWindowHandle(), window);
  EXPECT_EQ(renderer_->OutputWidth(), 64.0f);

  struct Case {
    int32_t w, h;
    bool result;
    int32_t target_w, target_h;
  };
  // The cases run in order on one renderer, so each starts from the previous result: the three
  // refusals keep 64 x 48, then 96 x 40 applies, then 32 x 32.
  const Case cases[] = {{0, 600, false, 64, 48}, {600, 0, false, 64, 48}, {-5, 10, false, 64, 48},
                        {96, 40, true, 96, 40}, {32, 32, true, 32, 32}};
  for (const Case& c : cases) {
    EXPECT_EQ(renderer_->ResizeOutput(c.w, c.h), c.result) << c.w << "x" << c.h;
    EXPECT_EQ(renderer_->TargetWidth(), c.target_w) << c.w << "x" << c.h;
    EXPECT_EQ(renderer_->TargetHeight(), c.target_h) << c.w << "x" << c.h;
  }
  // attr0 is reallocated by the resize; its width matches the last accepted size, 32.
  auto* attr0 = static_cast<zGL3TextureData*>(renderer_->Target(kTargetAttr0)->renderer_data);
  EXPECT_EQ(attr0->width, 32);

  // Closing drops the window, the targets and every shader, which is why a resize afterwards
  // returns false.
  renderer_->CloseVideo();
  EXPECT_FALSE(renderer_->IsOpen());
  EXPECT_EQ(renderer_->GetWindowHandle(), nullptr);
  EXPECT_EQ(renderer_->Target(kTargetAttr0), nullptr);
  EXPECT_EQ(renderer_->Shaders().Count(), 0);
  EXPECT_FALSE(renderer_->ResizeOutput(64, 48));  // not open
  // Open again after a close.
  ASSERT_NO_FATAL_FAILURE(Open(32, 16));
  EXPECT_TRUE(renderer_->IsOpen());
  EXPECT_EQ(renderer_->TargetWidth(), 32);
}

// The system word, set before `Open`, decides the target size and formats. Antialiasing doubles
// each side (40 x 24 becomes 80 x 48, logged as 4x because 2 x 2). Power-of-two makes a square of
// the rounded-up larger side (40 becomes 64, so 64 x 64). Both together give 80 x 48, rounded to
// 128 x 128. Float targets switch attr1 to float and keep exposure on.
TEST_F(GL3Test, SystemWordsShapeTheTargets) {
  struct Case {
    uint32_t system;
    int32_t width, height;
    int32_t target_w, target_h;
    const char* log_a;
    const char* log_b;
    int32_t attr1_format;
  };
  const Case cases[] = {
      {kSystemAntialiasing, 40, 24, 80, 48, "Using 4x supersampling.\n", "No HDR support.\n", kTextureRGBA8},
      {kSystemPowerOfTwoTargets, 40, 24, 64, 64, "No supersampling.\n", "No HDR support.\n", kTextureRGBA8},
      {kSystemUseFloatTarget, 40, 24, 40, 24, "No supersampling.\n", "Full HDR support.\n", kTextureFloat},
      {kSystemAntialiasing | kSystemPowerOfTwoTargets, 40, 24, 128, 128, "Using 4x supersampling.\n",
       "No HDR support.\n", kTextureRGBA8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    // The word has to be in place before the open; the targets are built during it.
    renderer_->SetSystemWord(c.system);
    // Exposure is requested in every case so that the check below shows the open clearing it when
    // float targets are off.
    renderer_->SetControlWord(kRenderExposure);
    zLogCapture log;
    ASSERT_NO_FATAL_FAILURE(Open(c.width, c.height));
    EXPECT_EQ(renderer_->TargetWidth(), c.target_w);
    EXPECT_EQ(renderer_->TargetHeight(), c.target_h);
    // The factor is per axis: 2 with antialiasing, which the log reports as 4x.
    EXPECT_EQ(renderer_->SupersamplingFactor(), (c.system & kSystemAntialiasing) ? 2 : 1);
    EXPECT_TRUE(log.Contains(c.log_a));
    EXPECT_TRUE(log.Contains(c.log_b));
    EXPECT_EQ(renderer_->GetControlFlag(kRenderExposure), (c.system & kSystemUseFloatTarget) != 0);
    EXPECT_EQ(static_cast<zGL3TextureData*>(renderer_->Target(kTargetAttr1)->renderer_data)->storage_format,
              c.attr1_format);
    // The output size stays the requested one even when the targets are larger.
    EXPECT_EQ(renderer_->OutputWidth(), static_cast<float>(c.width));
    // Each case closes so that the next system word takes effect at a fresh open.
    renderer_->CloseVideo();
  }
  // Disabling MRT is not fatal: the open succeeds and `SetupOpenGL` logs a "[*]" notice.
  renderer_->SetSystemWord(kSystemDisableMultipleRenderTarget);
  zLogCapture log;
  ASSERT_NO_FATAL_FAILURE(Open(16, 16));
  EXPECT_TRUE(log.Contains("[*] zGL3Renderer::SetupOpenGL"));
  EXPECT_TRUE(log.Contains("MRT support is disabled.\n"));
}

// With shaders disabled, no library is loaded and no attribute targets, shadow maps or g-buffer
// are made. The depth target and post-effect framebuffer remain, so clears can still be redirected
// into an output texture.
TEST_F(GL3Test, DisableShaderLoadsNoLibraryButKeepsThePostEffectFramebuffer) {
  renderer_->SetSystemWord(kSystemDisableShader);
  zLogCapture log;
  ASSERT_NO_FATAL_FAILURE(Open(32, 32));
  EXPECT_FALSE(renderer_->ShaderPath());
  EXPECT_EQ(renderer_->ShaderLibraries().Count(), 0);
  EXPECT_EQ(renderer_->Shaders().Count(), 0);
  EXPECT_TRUE(log.Contains("Renderer instantiated with no shader support.\n"));
  EXPECT_FALSE(log.Contains("Loading shader library"));
  // The loop starts at `kTargetAttr0`, skipping the depth target, which is checked to exist just
  // below.
  for (int i = kTargetAttr0; i < kTargetCount; ++i) EXPECT_EQ(renderer_->Target(static_cast<zGL3Target>(i)), nullptr);
  EXPECT_EQ(renderer_->ShadowMap(0), nullptr);
  EXPECT_EQ(renderer_->GBufferFramebuffer(), 0u);
  // An output texture must work in this path too: a framebuffer with a depth buffer.
  EXPECT_NE(renderer_->PostEffectFramebuffer(), 0u);
  ASSERT_NE(renderer_->Target(kTargetDepth), nullptr);

  // A 32 x 32 picture is uploaded as a device texture so it can serve as an output target.
  zTexture output(&engine_);
  ASSERT_TRUE(output.picture.Allocate(32, 32));
  ASSERT_TRUE(renderer_->SetupTexture(&output));
  // The window is cleared green first, so it holds a colour different from the one later written
  // to the texture.
  renderer_->ClearFrame(0.0f, 1.0f, 0.0f, 1.0f, false);  // window green
  // From here, clears go to the texture instead of the window.
  renderer_->SetOutputTexture(&output);
  renderer_->ClearFrame(0.0f, 0.0f, 1.0f, 1.0f, false);  // texture blue
  std::vector<uint8_t> texels(32 * 32 * 4);
  glBindTexture(GL_TEXTURE_2D, static_cast<zGL3TextureData*>(output.renderer_data)->id);
  // The read-back of texel 0 must be blue, 0, 0, 255, 255, which shows that the second clear
  // reached the texture.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ((std::vector<int>{texels[0], texels[1], texels[2], texels[3]}), (std::vector<int>{0, 0, 255, 255}));
  // Passing nullptr sends output back to the window. The grab still shows green, so the blue clear
  // did not touch the window.
  renderer_->SetOutputTexture(nullptr);
  zPicture grab;
  ASSERT_TRUE(renderer_->GrabDisplayToPicture(&grab));
  EXPECT_EQ(PixelAt(grab, 16, 16), (std::vector<int>{0, 255, 0, 255}));
  // The device texture is released before `output` goes out of scope.
  renderer_->ReleaseTexture(&output);
}

// Picture files load in their own pixel format (TGA and BMP as ARGB8888);
// the upload converts them, so the texels come out as R, G, B, A.
TEST_F(GL3Test, TexturesInAFilePixelFormatUploadConverted) {
  ASSERT_NO_FATAL_FAILURE(Open(32, 32));
  zTexture texture(&engine_);
  texture.flags = kTextureFullSize;  // stored as RGBA8, exactly
  // A 2 x 2 picture in ARGB8888, the format picture files load in.
  ASSERT_TRUE(texture.picture.Allocate(2u, 2u, kPixelARGB8888, nullptr));
  uint8_t* p = texture.picture.Pixels();
  for (int i = 0; i < 4; ++i) {  // little-endian ARGB words: B, G, R, A bytes
    p[i * 4 + 0] = 0x30;
    p[i * 4 + 1] = 0x20;
    p[i * 4 + 2] = 0x10;
    p[i * 4 + 3] = 0x80;
  }
  ASSERT_TRUE(renderer_->SetupTexture(&texture));
  std::vector<uint8_t> texels(2 * 2 * 4);
  glBindTexture(GL_TEXTURE_2D, static_cast<zGL3TextureData*>(texture.renderer_data)->id);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // In memory, bytes 0x30, 0x20, 0x10, 0x80 are B, G, R, A. After conversion, the RGBA read-back
  // puts R first: 0x10, 0x20, 0x30, 0x80.
  EXPECT_EQ((std::vector<int>{texels[0], texels[1], texels[2], texels[3]}), (std::vector<int>{0x10, 0x20, 0x30, 0x80}));
  renderer_->ReleaseTexture(&texture);
}

// Runs once on the shader path and once with shaders disabled. Each pass opens 40 x 30, clears to
// (1, 0.5, 0), and grabs an RGBA8 picture at the output size. 0.5 x 255 = 127.5, expected as 128
// within `PixelNear`'s tolerance.
TEST_F(GL3Test, ClearFrameColoursTheWindowInBothPaths) {
  for (uint32_t system : {0u, static_cast<uint32_t>(kSystemDisableShader)}) {
    SCOPED_TRACE(system);
    renderer_->SetSystemWord(system);
    ASSERT_NO_FATAL_FAILURE(Open(40, 30));
    renderer_->ClearFrame(1.0f, 0.5f, 0.0f, 1.0f, false);
    zPicture p;
    ASSERT_TRUE(renderer_->GrabDisplayToPicture(&p));
    ASSERT_EQ(p.Width(), 40);
    ASSERT_EQ(p.Height(), 30);
    EXPECT_EQ(p.PixelFormat(), zPicture::kFormatRGBA8);
    // Two opposite corners and the centre are checked, so the clear must cover the whole window.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{39, 29}, std::pair{20, 15}})
      EXPECT_TRUE(PixelNear(PixelAt(p, x, y), {255, 128, 0, 255})) << ShowPixel(PixelAt(p, x, y));
    // Depth only leaves the colour.
    renderer_->ClearFrame(0.0f, 0.0f, 1.0f, 1.0f, true);
    // After a depth-only clear the colour is still the orange of the first clear, not the blue
    // passed in.
    ASSERT_TRUE(renderer_->GrabDisplayToPicture(&p));
    EXPECT_TRUE(PixelNear(PixelAt(p, 5, 5), {255, 128, 0, 255})) << ShowPixel(PixelAt(p, 5, 5));
    // Closing lets the next pass's system word apply at the next `Open`.
    renderer_->CloseVideo();
  }
}

// Viewport y is measured from the top, like the grabbed picture's rows. `SetViewport(0, 0, 64,
// 16)` covers picture rows 0 to 15. The 8 x 4 box at (40, 4) covers x 40 to 47 and y 4 to 7, so
// (48, 7) and (40, 8) fall just outside it and stay red.
TEST_F(GL3Test, ViewportAndGrabKeepTopLeftOrientationAndRgbaOrder) {
  ASSERT_NO_FATAL_FAILURE(Open(64, 32));
  renderer_->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, false);
  // Top half red, bottom half green: rows of the picture start at the top.
  renderer_->SetViewport(0, 0, 64, 16);
  renderer_->ClearFrame(1.0f, 0.0f, 0.0f, 1.0f, false);
  renderer_->SetViewport(0, 16, 64, 16);
  renderer_->ClearFrame(0.0f, 1.0f, 0.0f, 1.0f, false);
  // A small blue box at (40, 4) of 8 x 4 pixels.
  renderer_->SetViewport(40, 4, 8, 4);
  renderer_->ClearFrame(0.0f, 0.0f, 1.0f, 1.0f, false);
  zPicture p;
  ASSERT_TRUE(renderer_->GrabDisplayToPicture(&p));
  EXPECT_EQ(PixelAt(p, 0, 0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(p, 63, 15), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(p, 0, 16), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(PixelAt(p, 63, 31), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(PixelAt(p, 40, 4), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(p, 47, 7), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(p, 48, 7), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(p, 40, 8), (std::vector<int>{255, 0, 0, 255}));
  // Grabbing into nullptr is refused with false.
  EXPECT_FALSE(renderer_->GrabDisplayToPicture(nullptr));
}

// Each case hides one extension or entry point. Optional ones log a "[*]" notice, the open still
// succeeds, and the matching feature is off. Required ones log "[!]" and the open fails.
// `glUniform4fARB` is required only on the shader path: with shaders disabled, the same missing
// name opens.
TEST_F(GL3Test, MissingExtensionsTakeTheirFallbacks) {
  struct Case {
    const char* missing;
    uint32_t system;
    bool opens;
    bool shaders, framebuffers, queries;
    const char* line;
  };
  const Case cases[] = {
      {"GL_ARB_shader_objects", 0, true, false, true, true,
       "Driver has no support for GLSL, defaulting to fixed-function pipeline.\n"},
      {"GL_EXT_framebuffer_object", 0, true, true, false, true, "[*] glGenFramebuffersEXT is not supported by this driver.\n"},
      {"GL_ARB_occlusion_query", 0, true, true, true, false, "[*] glGenQueriesARB is not supported by this driver.\n"},
      {"glDrawBuffers", 0, true, true, true, true, "[*] glDrawBuffers is not supported by this driver.\n"},
      {"glGenerateMipmapEXT", 0, true, true, true, true, "[*] glGenerateMipmapEXT is not supported by this driver.\n"},
      {"GL_ARB_vertex_buffer_object", 0, false, false, false, false,
       "[!] glGenBuffersARB is not supported by this driver.\n"},
      {"glCheckFramebufferStatusEXT", 0, false, false, false, false,
       "[!] glCheckFramebufferStatusEXT is not supported by this driver.\n"},
      {"glUniform4fARB", 0, false, false, false, false, "[!] glUniform4fARB is not supported by this driver.\n"},
      {"glUniform4fARB", kSystemDisableShader, true, false, true, true, "Renderer instantiated with no shader support.\n"},
      {"GL_ARB_multitexture", 0, false, false, false, false, "[!] glActiveTextureARB is not supported by this driver.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    // Each case overwrites the option before its own `OpenVideo`.
    zGL3RendererOptions().missing_names = c.missing;
    renderer_->SetSystemWord(c.system);
    zLogCapture log;
    // `OpenVideo` is called directly rather than `Open`, because some cases must fail.
    bool opened = renderer_->OpenVideo(32, 32, 32, 0);
    EXPECT_EQ(opened, c.opens) << log.Text();
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    if (opened) {
      EXPECT_EQ(renderer_->ShaderPath(), c.shaders);
      // Losing GLSL also sets `kSystemDisableShader`, so the flag is always the opposite of
      // `ShaderPath()` after an open.
      EXPECT_EQ(renderer_->GetSystemFlag(kSystemDisableShader), !c.shaders);
      EXPECT_EQ(renderer_->HasFramebuffers(), c.framebuffers);
      EXPECT_EQ(renderer_->HasQueries(), c.queries);
      // Every fallback still clears and shows the frame.
      renderer_->ClearFrame(0.0f, 0.0f, 1.0f, 1.0f, false);
      zPicture p;
      ASSERT_TRUE(renderer_->GrabDisplayToPicture(&p));
      // Blue at (3, 3) shows the clear reached the window in every fallback that opened.
      EXPECT_EQ(PixelAt(p, 3, 3), (std::vector<int>{0, 0, 255, 255}));
    } else {
      EXPECT_FALSE(renderer_->IsOpen());
      EXPECT_EQ(renderer_->GetWindowHandle(), nullptr);
    }
    // `CloseVideo` runs after every case, including the failed opens, before the next case's
    // option and system word are set.
    renderer_->CloseVideo();
  }
}

// --- the default shader library ------------------------------------------------------------

class GL3LibraryTest : public GL3Test {
 protected:
  // The default library with one substitution, written to a temp file.
  std::string Variant(const std::string& from, const std::string& to) {
    // Only the first occurrence of `from` is replaced. If it is missing, the test is marked failed
    // and the unmodified library is still written. Every call overwrites the same shaders.zml in
    // `dir_`.
    std::string text = kvtest::ReadFile(gl3test::DefaultLibrary());
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    dir_.Write("shaders.zml", text);
    return dir_.File("shaders.zml");
  }
  kvtest::TempDir dir_;
};

TEST_F(GL3LibraryTest, RequiredCoreShaderMissingOrBrokenFailsTheOpen) {
  struct Case {
    const char* name;
    std::string from, to;
    const char* line;
  };
  // Four ways to break the library. A renamed required shader is missing. Dropping a semicolon
  // makes fog fail to compile. A declared but undefined `helper()` makes ambient compile and then
  // fail to link. Renaming the profile means the library itself does not load. A shader that fails
  // to build counts as missing.
  const Case cases[] = {
      {"ssao renamed", "<Name=\"core::ssao\">", "<Name=\"core::ssao_old\">",
       "required core shader 'core::ssao' is missing.\n"},
      {"fog does not compile", "gl_FragColor = vec4(color, 1.0 - f);", "gl_FragColor = vec4(color, 1.0 - f)",
       "required core shader 'core::fog' is missing.\n"},
      {"ambient does not link", "void main()\n{\n\tvec2 uv = gl_FragCoord.xy * inverse_buffer_size;\n\tvec3 albedo",
       "void helper();\nvoid main()\n{\n\thelper();\n\tvec2 uv = gl_FragCoord.xy * inverse_buffer_size;\n\tvec3 albedo",
       "required core shader 'core::ambient' is missing.\n"},
      {"profile renamed", "<GLSL_Deferred=", "<GLSL_Forward=", "could not load the default shader library.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zGL3RendererOptions().shader_library = Variant(c.from, c.to).c_str();
    zLogCapture log;
    EXPECT_FALSE(renderer_->OpenVideo(32, 32, 32, 0));
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    // A failed open leaves no window, no shaders and no libraries behind.
    EXPECT_FALSE(renderer_->IsOpen());
    EXPECT_EQ(renderer_->GetWindowHandle(), nullptr);
    EXPECT_EQ(renderer_->Shaders().Count(), 0);
    EXPECT_EQ(renderer_->ShaderLibraries().Count(), 0);
  }
  // A library path that does not exist also fails the open.
  zGL3RendererOptions().shader_library = dir_.File("absent.zml").c_str();
  EXPECT_FALSE(renderer_->OpenVideo(32, 32, 32, 0));
  // The same broken library is fine without shaders.
  renderer_->SetSystemWord(kSystemDisableShader);
  // The option still names the absent file here.
  ASSERT_NO_FATAL_FAILURE(Open(32, 32));
}

// Adds an optional `core::tone_mapping` shader, whose pixel stage calls an undefined function, at
// the head of the deferred profile. Because it is optional, the open succeeds: the shader stays
// findable with `loaded` set and `valid` clear, its core slot stays null, and the driver's pixel
// shader log and a "not usable" line are logged.
TEST_F(GL3LibraryTest, OptionalShaderThatFailsIsKeptButNotUsed) {
  zGL3RendererOptions().shader_library =
      Variant("<GLSL_Deferred=\n",
              "<GLSL_Deferred=\n\t<Shader=<Name=\"core::tone_mapping\"><Vertex=\"void main() { gl_Position = "
              "gl_Vertex; }\"><Pixel=\"void main() { undefined_call(); }\">>\n")
          .c_str();
  zLogCapture log;
  ASSERT_NO_FATAL_FAILURE(Open(16, 16));
  zRendererShader* broken = renderer_->FindShader("core::tone_mapping");
  ASSERT_NE(broken, nullptr);
  EXPECT_TRUE(broken->loaded);
  EXPECT_FALSE(broken->valid);
  EXPECT_EQ(renderer_->CoreShader(kCoreShaderToneMapping), nullptr);
  EXPECT_TRUE(log.Contains("[!] zGL3Renderer::LoadShader"));
  EXPECT_TRUE(log.Contains("'core::tone_mapping' pixel shader log:\n"));
  EXPECT_TRUE(log.Contains("core shader 'core::tone_mapping' is not usable.\n"));
}

}  // namespace

namespace {

using gl3test::GL3Test;

// Colour of a target's first texel, read back from the device.
std::vector<float> TargetTexel(zTexture* target) {
  // `glGetTexImage` writes the whole mip level, so the buffer is sized for every texel as floats,
  // even though only the first four values are returned.
  auto* data = static_cast<zGL3TextureData*>(target->renderer_data);
  std::vector<float> texels(static_cast<size_t>(data->width) * data->height * 4);
  glBindTexture(GL_TEXTURE_2D, data->id);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return {texels[0], texels[1], texels[2], texels[3]};
}

// On the shader path, `ClearFrame` must write the colour into each of the four attribute targets,
// both with and without clamped clears. Green differs between the two passes (0.25, then 0.5), so
// a target not cleared in the second pass would still read 0.25.
TEST_F(GL3Test, ShaderPathClearsEveryAttributeTargetWithAndWithoutClampedClears) {
  ASSERT_NO_FATAL_FAILURE(Open(16, 16));
  for (bool clamped : {false, true}) {
    SCOPED_TRACE(clamped);
    renderer_->SetClampedClear(clamped);
    float g = clamped ? 0.5f : 0.25f;
    renderer_->ClearFrame(0.75f, g, 0.125f, 1.0f, false);
    for (zGL3Target t : {kTargetAttr0, kTargetAttr1, kTargetAttr2, kTargetAttr3}) {
      std::vector<float> texel = TargetTexel(renderer_->Target(t));
      EXPECT_NEAR(texel[0], 0.75f, 0.01f) << t;
      EXPECT_NEAR(texel[1], g, 0.01f) << t;
      EXPECT_NEAR(texel[2], 0.125f, 0.01f) << t;
      EXPECT_NEAR(texel[3], 1.0f, 0.01f) << t;
    }
  }
}

}  // namespace

namespace {

using gl3test::GL3Test;

// With power-of-two targets, a 40 x 24 output gets 64 x 64 targets. A clear covers only the 40 x
// 24 block at the bottom left. Texture rows count from the bottom, so texel (39, 23) is the last
// one inside, while (39, 24) and (40, 0) lie just outside it.
TEST_F(GL3Test, OffscreenViewportSitsInTheBottomLeftOfAPowerOfTwoTarget) {
  renderer_->SetSystemWord(kSystemPowerOfTwoTargets);
  ASSERT_NO_FATAL_FAILURE(Open(40, 24));
  ASSERT_EQ(renderer_->TargetHeight(), 64);
  renderer_->ClearFrame(1.0f, 0.0f, 0.0f, 1.0f, false);
  auto* data = static_cast<zGL3TextureData*>(renderer_->Target(kTargetAttr1)->renderer_data);
  std::vector<uint8_t> texels(64 * 64 * 4);
  glBindTexture(GL_TEXTURE_2D, data->id);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  auto texel = [&](int x, int y) {  // texture rows from the bottom
    // Texel (x, y) is at byte offset (y x 64 + x) x 4. For example, (39, 23) starts at byte (1472
    // + 39) x 4 = 6044.
    const uint8_t* p = &texels[(static_cast<size_t>(y) * 64 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(texel(0, 0), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(texel(39, 23), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_NE(texel(39, 24), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_NE(texel(40, 0), (std::vector<int>{255, 0, 0, 255}));
}

}  // namespace

namespace {

// A minimal camera: identity view and projection, the full viewport, and the viewer at the origin.
struct QueueCamera : zRenderCamera {
  zMatrix4 ViewMatrix() const override { return zMatrix4(); }
  zMatrix4 ProjectionMatrix(float) const override { return zMatrix4(); }
  zVector ViewportFractions() const override { return zVector{0, 0, 1, 1}; }
  zVector ViewerPosition() const override { return zVector{0, 0, 0, 1}; }
  // Each plane is (0, 0, 0, 1). With a zero normal and a distance of 1, n·p + d evaluates to 1 at
  // any point.
  void FrustumPlanes(float, float planes[6][4]) const override {
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 4; ++k) planes[i][k] = k == 3 ? 1.0f : 0.0f;
  }
};

// A spot light whose cone and edge reach 200 degrees.
struct WideSpot : zRenderLight {
  zRenderLightState RenderState() override {
    zRenderLightState s;
    s.type = 3;
    // The angles sum to 3.0 + 0.5 = 3.5 radians, about 200 degrees, well past the 90-degree limit
    // in the test comment below.
    s.cone_angle = 3.0f;
    s.edge_angle = 0.5f;
    return s;
  }
};

// A property source answering only the view-lights request, with the one wide spot. Every other
// request is marked answered with no results. The spot is static, so the pointer handed back stays
// valid after the call returns.
bool AnswerWideSpot(int32_t request, void* record) {
  static WideSpot spot;
  auto* r = static_cast<zRenderPropertyRequest*>(record);
  if (request == kRenderRequestViewLights) {
    r->results[0] = &spot;
    r->result_count = 1;
  }
  r->answered = 1;
  return true;
}

}  // namespace

// The line list empties every frame, even without a camera; a spot light's
// cut-off above 90 degrees is clamped (OpenGL refuses it otherwise), and a
// frame without a property source logs once and lights nothing.
TEST_F(GL3Test, QueueEmptiesLinesAndClampsWideSpots) {
  renderer_->SetSystemWord(kSystemDisableShader);
  ASSERT_NO_FATAL_FAILURE(Open(32, 32));
  // A line with a null third argument is queued; `LineCount` shows it pending until the next
  // `RenderQueue`.
  renderer_->Line3D(zVector{0, 0, 0, 1}, zVector{1, 1, 0, 1}, nullptr);
  EXPECT_EQ(renderer_->LineCount(), 1);
  // No camera has been set yet, and the queue still empties the line list.
  renderer_->RenderQueue();
  EXPECT_EQ(renderer_->LineCount(), 0);

  QueueCamera camera;
  renderer_->SetViewCamera(&camera);
  {
    zLogCapture log;
    // Two frames without a property source produce exactly one log line in total, which is the
    // "logs once" in the test comment.
    renderer_->RenderQueue();
    renderer_->RenderQueue();
    EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("No property request callback function.")) << log.Text();
  }
  // Drains pending GL errors, so the check after the next frame sees only errors raised by that
  // frame, such as a rejected spot cut-off.
  while (glGetError() != GL_NO_ERROR) {
  }
  renderer_->SetPropertySource(&AnswerWideSpot, nullptr);
  renderer_->RenderQueue();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The wide spot is counted as processed, and no GL error was raised.
  EXPECT_EQ(renderer_->Statistics().lights_processed, 1u);
  // The source and the camera are detached before closing, because `camera` is a local that goes
  // out of scope when the test returns.
  renderer_->SetPropertySource(nullptr, nullptr);
  renderer_->SetViewCamera(nullptr);
  renderer_->CloseVideo();
}
