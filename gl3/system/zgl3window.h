#pragma once
// The game window and its OpenGL context, over SDL2 video.
//
// The window layer owns SDL's video subsystem for the renderer: Open takes a
// reference on it (SDL_InitSubSystem(SDL_INIT_VIDEO)) and Close gives it back
// (SDL_QuitSubSystem); other subsystems (joypads, audio) are left to their
// owners and SDL_Quit is never called here. No GL or SDL type appears in this
// header.

#include <cstdint>

// Entry point of the current context by name (null when the loader has none).
void* zGL3GetProcAddress(const char* name);

// What the message pump saw since the last call.
struct zGL3WindowEvents {
  bool close_requested = false;  // the window (or the application) was asked to close
  bool focus_changed = false;
  bool active = true;            // valid when focus_changed
  bool resized = false;
  int32_t width = 0, height = 0; // drawable size after the last resize
};

class zGL3Window {
 public:
  zGL3Window() = default;
  zGL3Window(const zGL3Window&) = delete;
  zGL3Window& operator=(const zGL3Window&) = delete;
  ~zGL3Window() { Close(); }

  // Creates the window and a compatibility-profile context (double-buffered,
  // RGB 8-8-8, depth 24, no stencil) and makes it current. mode: 0 windowed
  // and centred when the screen is large enough, 1 full screen at width x
  // height x bits, 2 windowed, resizable, at (0, 0). With multisample, pixel
  // formats with 2 samples are tried first (colour/depth 32/24, 32/16, 16/24,
  // 16/16), then the plain one. false (logged, nothing left open) on failure.
  bool Open(const char* title, int32_t width, int32_t height, int32_t bits, int32_t mode, bool multisample);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  bool IsFullscreen() const { return fullscreen_; }
  bool IsMultisampled() const { return multisampled_; }
  bool MakeCurrent();
  void Swap();
  // The drawable size in pixels (the mode change of a full-screen request may
  // not happen: this is what the context really draws to).
  void DrawableSize(int32_t& width, int32_t& height) const;
  // The SDL_Window, as the native handle handed to the input layer.
  void* Handle() const { return window_; }
  uint32_t WindowId() const;
  // Takes every pending event of the video subsystem.
  zGL3WindowEvents Pump();

 private:
  bool CreateWithFormat(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags,
                        int32_t colour_bits, int32_t depth_bits, bool multisample);
  void DestroyWindow();

  void* window_ = nullptr;   // SDL_Window*
  void* context_ = nullptr;  // SDL_GLContext
  bool video_started_ = false;
  bool fullscreen_ = false;
  bool multisampled_ = false;
};
