#pragma once
// Shared set-up of the OpenGL renderer tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/korvane.h"
#include "gl3/gl3renderer.h"
#include "gl3/zgl3renderer.h"
#include "framework/data_structure/zlog.h"

namespace gl3test {

inline const char* DefaultLibrary() { return KV_SOURCE_DIR "/data/src/default_shaders.zml"; }

class GL3Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Headless unless the caller picked a video driver (x11 under Xvfb -noreset).
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Korvane::ResetState();
    zGL3RendererOptions().shader_library = DefaultLibrary();
    zGL3RendererOptions().missing_names = "";
    zRenderer::SetCloseRequest(false);
    zRenderer::SetWindowActive(true);
    renderer_ = new zGL3Renderer(&engine_, true);
  }
  void TearDown() override {
    delete renderer_;
    zGL3RendererOptions() = zGL3Options();
    Korvane::ResetState();
  }
  // Opens or fails the test with the log, which names the reason.
  void Open(int32_t width, int32_t height, int32_t mode = 0) {
    zLogCapture log;
    bool opened = renderer_->OpenVideo(width, height, 32, mode);
    ASSERT_TRUE(opened) << "no OpenGL context (SDL_VIDEODRIVER=" << std::getenv("SDL_VIDEODRIVER") << "); log:\n"
                         << log.Text();
  }

  Korvane engine_;
  zGL3Renderer* renderer_ = nullptr;
};

}  // namespace gl3test
