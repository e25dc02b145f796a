// SDL2 video: the game window, its OpenGL context and the message pump.

#include "gl3/system/zgl3window.h"

#include <SDL2/SDL.h>

#include "framework/data_structure/zlog.h"
#include "gl3/gl3renderer.h"

// Resolves GL entry points by name through SDL's loader.
void* zGL3GetProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

// Attributes start from a reset, so nothing from an earlier try carries over; window_ and context_
// are stored only when both creations succeed. Errors are logged only for the plain try, as
// multisampled tries may fail before the fallback.
bool zGL3Window::CreateWithFormat(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                                  uint32_t flags, int32_t colour_bits, int32_t depth_bits, bool multisample) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Below 24 colour bits the channels are 5-6-5; alpha and stencil are requested as zero.
  int channel = colour_bits >= 24 ? 8 : 5;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, colour_bits >= 24 ? 8 : 6);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? 2 : 0);
  // Multisampled tries require hardware acceleration; -1 leaves the choice to SDL.
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, multisample ? 1 : -1);

  SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, flags | SDL_WINDOW_OPENGL);
  if (!window) {
    if (!multisample) ZLOG_ERROR("zGL3Renderer::SetupContext") << "no compatible display mode found.\n";
    return false;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    if (!multisample) ZLOG_ERROR("zGL3Renderer::SetupContext") << "could not create rendering context.\n";
    SDL_DestroyWindow(window);
    return false;
  }
  window_ = window;
  context_ = context;
  return true;
}

// A second Open while a window exists is refused. Every failure after the video subsystem starts
// runs Close, which gives its reference back.
bool zGL3Window::Open(const char* title, int32_t width, int32_t height, int32_t bits, int32_t mode,
                      bool multisample) {
  if (window_) return false;
  if (width <= 0 || height <= 0) {
    ZLOG_ERROR("zGL3Renderer::OpenVideoWindow") << "invalid window size " << width << " x " << height << ".\n";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    ZLOG_ERROR("zGL3Renderer::OpenVideoWindow") << "could not start video: " << SDL_GetError() << "\n";
    return false;
  }
  video_started_ = true;
  fullscreen_ = mode == 1;
  // Hidden until the mode switch and MakeCurrent succeed.
  uint32_t flags = SDL_WINDOW_HIDDEN;
  int32_t x = 0, y = 0;
  if (mode == 1) {
    flags |= SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS;
  } else {
    if (mode == 2) flags |= SDL_WINDOW_RESIZABLE;
    SDL_DisplayMode desktop;
    // Centred only in mode 0 when display 0's desktop mode is at least the requested size;
    // otherwise the window goes to (0, 0).
    if (mode == 0 && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w >= width && desktop.h >= height) {
      x = SDL_WINDOWPOS_CENTERED;
      y = SDL_WINDOWPOS_CENTERED;
    }
  }

  bool created = false;
  if (multisample) {
    // First success wins; multisampled_ records that one of these was taken.
    const int32_t formats[4][2] = {{32, 24}, {32, 16}, {16, 24}, {16, 16}};
    for (const auto& f : formats) {
      if (CreateWithFormat(title, x, y, width, height, flags, f[0], f[1], true)) {
        created = true;
        multisampled_ = true;
        break;
      }
    }
  }
  // The plain 32/24 format also follows when every multisampled format failed.
  if (!created) created = CreateWithFormat(title, x, y, width, height, flags, 32, 24, false);
  if (!created) {
    Close();
    return false;
  }

  SDL_Window* window = static_cast<SDL_Window*>(window_);
  if (mode == 1) {
    SDL_DisplayMode wanted{};
    wanted.format = bits <= 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode closest;
    // Without a closest mode the window keeps its display mode and the full-screen switch is still
    // tried.
    if (SDL_GetClosestDisplayMode(0, &wanted, &closest)) SDL_SetWindowDisplayMode(window, &closest);
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
      ZLOG_ERROR("zGL3Renderer::OpenVideoWindow") << "failed to switch to fullscreen.\n";
      Close();
      return false;
    }
    // Close shows the cursor again when fullscreen_ is set.
    SDL_ShowCursor(SDL_DISABLE);
  }
  if (!MakeCurrent()) {
    Close();
    return false;
  }
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  return true;
}

// The context is detached and deleted before its window is destroyed; each handle is nulled so a
// repeat call does nothing.
void zGL3Window::DestroyWindow() {
  if (context_) {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
  }
  if (window_) {
    SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    window_ = nullptr;
  }
}

// Can run more than once; the video subsystem is quit only when this window started it.
void zGL3Window::Close() {
  if (fullscreen_ && window_) SDL_ShowCursor(SDL_ENABLE);
  DestroyWindow();
  fullscreen_ = false;
  multisampled_ = false;
  if (video_started_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_started_ = false;
  }
}

bool zGL3Window::MakeCurrent() {
  if (!window_ || SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)) != 0) {
    ZLOG_ERROR("zGL3Renderer::SetOutputWindow") << "could not set output.\n";
    return false;
  }
  return true;
}

void zGL3Window::Swap() {
  if (window_) SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

void zGL3Window::DrawableSize(int32_t& width, int32_t& height) const {
  width = height = 0;
  if (!window_) return;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
  width = w;
  height = h;
}

// 0 for no handle, a failed query, or a mode reporting no rate.
int32_t zGL3DisplayRefreshRate(void* window_handle) {
  if (!window_handle) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(static_cast<SDL_Window*>(window_handle), &mode) != 0) return 0;
  return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

uint32_t zGL3Window::WindowId() const { return window_ ? SDL_GetWindowID(static_cast<SDL_Window*>(window_)) : 0; }

// Only SDL_QUIT and window events carrying this window's id are read; all other pending events are
// removed from the queue and ignored. Later events overwrite earlier ones, so active and the size
// hold the last state seen.
zGL3WindowEvents zGL3Window::Pump() {
  zGL3WindowEvents seen;
  if (!video_started_) return seen;
  uint32_t id = WindowId();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      seen.close_requested = true;
      continue;
    }
    if (event.type != SDL_WINDOWEVENT || event.window.windowID != id) continue;
    switch (event.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        seen.close_requested = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        seen.focus_changed = true;
        seen.active = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        seen.focus_changed = true;
        seen.active = false;
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        seen.resized = true;
        // The size comes from the drawable, in pixels, not from the event.
        DrawableSize(seen.width, seen.height);
        break;
      default:
        break;
    }
  }
  return seen;
}
