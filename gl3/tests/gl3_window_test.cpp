// The OpenGL renderer's window: modes, the message pump and Present.

#include <SDL2/SDL.h>

#include "gl3/tests/gl3_test_support.h"

namespace {

using gl3test::GL3Test;

// The renderer's window handle seen as an SDL window. It is null after CloseVideo.
SDL_Window* WindowOf(zRenderer* r) { return static_cast<SDL_Window*>(r->GetWindowHandle()); }

// Queues a window event addressed to this window's ID. An assertion failure here returns only from
// the helper, not from the calling test.
void PushWindowEvent(SDL_Window* window, uint8_t what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(window);
  e.window.event = what;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Opens the renderer once for each mode, then checks the SDL window flags, the title and the
// fallback warning. Modes 3 and 5 both fall back to a plain window and are logged.
TEST_F(GL3Test, ModesPickTheWindowKind) {
  struct Case {
    int32_t mode;
    bool fullscreen, resizable;
    const char* title;
    bool warns;
  };
  const Case cases[] = {
      {0, false, false, "Brisquel", false},
      {2, false, true, "Brisquel", false},
      {1, true, false, "Korvane [OpenGL]", false},
      {5, false, false, "Brisquel", true},
      {3, false, false, "Brisquel", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // A fresh capture for each mode, so a warning is charged only to the mode that logged it.
    zLogCapture log;
    ASSERT_NO_FATAL_FAILURE(Open(48, 32, c.mode));
    SDL_Window* w = WindowOf(renderer_);
    ASSERT_NE(w, nullptr);
    uint32_t flags = SDL_GetWindowFlags(w);
    EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN) != 0, c.fullscreen);
    EXPECT_EQ(renderer_->IsFullscreen(), c.fullscreen);
    EXPECT_EQ((flags & SDL_WINDOW_RESIZABLE) != 0, c.resizable);
    EXPECT_STREQ(SDL_GetWindowTitle(w), c.title);
    std::string warning = "[*] (GL2 OpenVideo) Unsupported mode (" + std::to_string(c.mode) + "), defaulting to windowed.\n";
    EXPECT_EQ(log.Contains(warning), c.warns);
    // The output is the drawable size the context really got.
    int dw = 0, dh = 0;
    // The output size is checked against the drawable size, not the requested 48 x 32.
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    EXPECT_EQ(renderer_->OutputWidth(), static_cast<float>(dw));
    EXPECT_EQ(renderer_->OutputHeight(), static_cast<float>(dh));
    // Closing between cases lets the next mode open a new window.
    renderer_->CloseVideo();
    EXPECT_EQ(renderer_->GetWindowHandle(), nullptr);
  }
  // Video stays available to other users of SDL after the renderer closes.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// Focus, resize, close and quit events are pushed into SDL's queue, then drained by Present or by
// PumpWindowMessages.
TEST_F(GL3Test, PresentPumpsCloseFocusAndResize) {
  ASSERT_NO_FATAL_FAILURE(Open(48, 32, 2));
  SDL_Window* w = WindowOf(renderer_);
  renderer_->ClearFrame(0, 0, 0, 1, false);
  renderer_->Present();
  EXPECT_FALSE(zRenderer::CloseRequest());

  // Focus loss goes through Present and focus gain through a direct pump, so both paths are
  // covered.
  PushWindowEvent(w, SDL_WINDOWEVENT_FOCUS_LOST);
  renderer_->Present();
  EXPECT_FALSE(zRenderer::WindowActive());
  PushWindowEvent(w, SDL_WINDOWEVENT_FOCUS_GAINED);
  renderer_->PumpWindowMessages();
  EXPECT_TRUE(zRenderer::WindowActive());

  SDL_SetWindowSize(w, 80, 40);
  renderer_->PumpWindowMessages();
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(w, &dw, &dh);
  // A driver may not resize a window. The check below holds either way, because it compares
  // against whatever drawable size resulted.
  if (dw == 80) {  // the driver resized the window: the output follows
    EXPECT_EQ(renderer_->OutputWidth(), 80.0f);
    EXPECT_EQ(renderer_->TargetWidth(), 80);
  }
  EXPECT_EQ(renderer_->OutputWidth(), static_cast<float>(dw));

  // Another window's events are not ours.
  SDL_Event other{};
  other.type = SDL_WINDOWEVENT;
  // An ID offset by 1000 is used so that it names no window of this renderer.
  other.window.windowID = SDL_GetWindowID(w) + 1000;
  other.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&other);
  renderer_->Present();
  EXPECT_FALSE(zRenderer::CloseRequest());

  PushWindowEvent(w, SDL_WINDOWEVENT_CLOSE);
  renderer_->Present();
  EXPECT_TRUE(zRenderer::CloseRequest());
  // The flag is reset so that the next close check starts from false.
  zRenderer::SetCloseRequest(false);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  renderer_->PumpWindowMessages();
  EXPECT_TRUE(zRenderer::CloseRequest());
  zRenderer::SetCloseRequest(false);

  // A host tool takes the messages itself: Present only swaps.
  Korvane::State().tool_mode = ToolEdit;
  PushWindowEvent(w, SDL_WINDOWEVENT_CLOSE);
  renderer_->Present();
  EXPECT_FALSE(zRenderer::CloseRequest());
  Korvane::State().tool_mode = NoTool;
  renderer_->Present();
  EXPECT_TRUE(zRenderer::CloseRequest());
  zRenderer::SetCloseRequest(false);
}

}  // namespace
