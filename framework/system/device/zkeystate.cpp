#include "framework/system/device/zkeystate.h"

#include <SDL.h>

#include <atomic>

namespace {

zKeyStateProvider* g_provider = nullptr;

}  // namespace

void zInputSetKeyStateProvider(zKeyStateProvider* provider) { g_provider = provider; }
zKeyStateProvider* zInputKeyStateProvider() { return g_provider; }

// --- SDL provider ------------------------------------------------------------

namespace {

bool ScancodeDown(const Uint8* state, int count, SDL_Scancode code) {
  return code > SDL_SCANCODE_UNKNOWN && int(code) < count && state[code] != 0;
}

// The mouse of the game window as its SDL events report it. SDL hands every
// event to the watch as it is queued, whoever pumps the queue, so events
// pushed by other code (tests, replays) move the cursor and press buttons
// just as the device does. Inside the window the events are the truth;
// once the cursor leaves it (or before any motion was seen) the global
// mouse state is read, as a relative mouse needs positions outside too.
struct SdlMouseEvents {
  std::atomic<uint32_t> window_id{0};
  std::atomic<bool> have_position{false};
  std::atomic<int32_t> x{0}, y{0};
  std::atomic<uint32_t> buttons{0};  // SDL_BUTTON masks held by events
};

int SDLCALL WatchMouse(void* user, SDL_Event* event) {
  SdlMouseEvents& mouse = *static_cast<SdlMouseEvents*>(user);
  const uint32_t id = mouse.window_id.load();
  if (id == 0 || !event) return 1;
  switch (event->type) {
    case SDL_MOUSEMOTION:
      if (event->motion.windowID != id) break;
      mouse.x.store(event->motion.x);
      mouse.y.store(event->motion.y);
      mouse.have_position.store(true);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event->button.windowID != id || event->button.button < 1 || event->button.button > 32) break;
      const uint32_t mask = SDL_BUTTON(event->button.button);
      if (event->type == SDL_MOUSEBUTTONDOWN) {
        mouse.buttons.fetch_or(mask);
        mouse.x.store(event->button.x);
        mouse.y.store(event->button.y);
        mouse.have_position.store(true);
      } else {
        mouse.buttons.fetch_and(~mask);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      if (event->window.windowID != id) break;
      if (event->window.event == SDL_WINDOWEVENT_LEAVE) mouse.have_position.store(false);
      if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) mouse.buttons.store(0);
      break;
    default:
      break;
  }
  return 1;
}

class SdlKeyStateProvider : public zKeyStateProvider {
 public:
  explicit SdlKeyStateProvider(SDL_Window* window) : window_(window) {}

  bool KeyDown(zKeySource key) override {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (!state) return false;
    auto down = [&](SDL_Scancode code) { return ScancodeDown(state, count, code); };
    if (key >= kSourceF1 && key <= kSourceF12) return down(SDL_Scancode(SDL_SCANCODE_F1 + (key - kSourceF1)));
    if (key >= kSourceNumpad0 && key <= kSourceNumpad9) {
      const int digit = key - kSourceNumpad0;
      return down(digit == 0 ? SDL_SCANCODE_KP_0 : SDL_Scancode(SDL_SCANCODE_KP_1 + digit - 1));
    }
    if (key >= kSourceDigit0 && key <= kSourceDigit9) {
      const int digit = key - kSourceDigit0;
      return down(digit == 0 ? SDL_SCANCODE_0 : SDL_Scancode(SDL_SCANCODE_1 + digit - 1));
    }
    if (key >= kSourceLetterA && key <= kSourceLetterZ) {
      // The key that types the letter in the current layout.
      return down(SDL_GetScancodeFromKey(SDL_Keycode(SDLK_a + (key - kSourceLetterA))));
    }
    switch (key) {
      case kSourceUp: return down(SDL_SCANCODE_UP);
      case kSourceDown: return down(SDL_SCANCODE_DOWN);
      case kSourceLeft: return down(SDL_SCANCODE_LEFT);
      case kSourceRight: return down(SDL_SCANCODE_RIGHT);
      case kSourceLShift: return down(SDL_SCANCODE_LSHIFT);
      case kSourceRShift: return down(SDL_SCANCODE_RSHIFT);
      case kSourceLCtrl: return down(SDL_SCANCODE_LCTRL);
      case kSourceRCtrl: return down(SDL_SCANCODE_RCTRL);
      case kSourceAlt: return down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT);
      case kSourceLWin: return down(SDL_SCANCODE_LGUI);
      case kSourceRWin: return down(SDL_SCANCODE_RGUI);
      case kSourcePause: return down(SDL_SCANCODE_PAUSE);
      case kSourceScrollLock: return down(SDL_SCANCODE_SCROLLLOCK);
      case kSourceNumLock: return down(SDL_SCANCODE_NUMLOCKCLEAR);
      case kSourceEscape: return down(SDL_SCANCODE_ESCAPE);
      case kSourceSpace: return down(SDL_SCANCODE_SPACE);
      case kSourceTab: return down(SDL_SCANCODE_TAB);
      case kSourceBackspace: return down(SDL_SCANCODE_BACKSPACE);
      case kSourcePageUp: return down(SDL_SCANCODE_PAGEUP);
      case kSourcePageDown: return down(SDL_SCANCODE_PAGEDOWN);
      case kSourceReturn: return down(SDL_SCANCODE_RETURN) || down(SDL_SCANCODE_KP_ENTER);
      default: return false;
    }
  }

  bool MouseButtonDown(zMouseButton button) override {
    const Uint32 buttons = SDL_GetGlobalMouseState(nullptr, nullptr) | mouse_.buttons.load();
    switch (button) {
      case kMouseLeft: return buttons & SDL_BUTTON_LMASK;
      case kMouseRight: return buttons & SDL_BUTTON_RMASK;
      case kMouseMiddle: return buttons & SDL_BUTTON_MMASK;
    }
    return false;
  }

  bool CursorInWindow(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override {
    if (!window_) return false;
    int gx = 0, gy = 0, wx = 0, wy = 0, w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (mouse_.have_position.load()) {
      x = mouse_.x.load();
      y = mouse_.y.load();
    } else {
      SDL_GetGlobalMouseState(&gx, &gy);
      SDL_GetWindowPosition(window_, &wx, &wy);
      x = gx - wx;
      y = gy - wy;
    }
    width = w;
    height = h;
    return true;
  }

  int32_t ScreenWidth() override {
    SDL_DisplayMode mode;
    const int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0) return 0;
    return mode.w;
  }

  void WarpCursor(int32_t x, int32_t y) override {
    if (window_) SDL_WarpMouseInWindow(window_, x, y);
  }

  // Binds the provider to a window (null: none) and watches its mouse events.
  void SetWindow(SDL_Window* window) {
    SDL_DelEventWatch(WatchMouse, &mouse_);
    window_ = window;
    mouse_.have_position.store(false);
    mouse_.buttons.store(0);
    mouse_.window_id.store(window ? SDL_GetWindowID(window) : 0);
    if (window) SDL_AddEventWatch(WatchMouse, &mouse_);
  }

 private:
  SDL_Window* window_;
  SdlMouseEvents mouse_;
};

SdlKeyStateProvider g_sdl_provider(nullptr);

}  // namespace

// Used by StartInput: the SDL provider bound to the game window.
zKeyStateProvider* zInputSdlKeyStateProvider(void* window) {
  g_sdl_provider.SetWindow(static_cast<SDL_Window*>(window));
  return &g_sdl_provider;
}
