#pragma once
// Key-state provider: where the keyboard and mouse instances read the state
// of the physical keys, buttons and cursor.
//
// The game window installs the SDL provider (StartInput with a window); the
// launcher installs its own while its frame is shown; tests install a fake.
// Without a provider every key and button reads up and the cursor is unknown.

#include <cstdint>

// The physical keys the keyboard instance asks about. Letters are the letters
// of the active keyboard layout (the key that types 'a' is LetterA whatever
// its position); digits are the digit keys of the main block.
enum zKeySource : int32_t {
  kSourceUp,
  kSourceDown,
  kSourceLeft,
  kSourceRight,
  kSourceLShift,
  kSourceRShift,
  kSourceLCtrl,
  kSourceRCtrl,
  kSourceAlt,  // either Alt key
  kSourceLWin,
  kSourceRWin,
  kSourceF1,  // F1 to F12 follow in order
  kSourceF12 = kSourceF1 + 11,
  kSourcePause,
  kSourceScrollLock,
  kSourceNumLock,
  kSourceNumpad0,  // Numpad0 to Numpad9 follow in order
  kSourceNumpad9 = kSourceNumpad0 + 9,
  kSourceEscape,
  kSourceSpace,
  kSourceTab,
  kSourceBackspace,
  kSourcePageUp,
  kSourcePageDown,
  kSourceReturn,
  kSourceDigit0,  // '0' to '9'
  kSourceDigit9 = kSourceDigit0 + 9,
  kSourceLetterA,  // 'A' to 'Z'
  kSourceLetterZ = kSourceLetterA + 25,
  kSourceCount
};

// Mouse buttons asked about by the mouse instance.
enum zMouseButton : int32_t { kMouseLeft = 0, kMouseRight = 1, kMouseMiddle = 2 };

class zKeyStateProvider {
 public:
  virtual ~zKeyStateProvider() = default;
  // True while the key is held down.
  virtual bool KeyDown(zKeySource key) = 0;
  virtual bool MouseButtonDown(zMouseButton button) { return false; }
  // Cursor position in the game window's client coordinates and the client
  // size in pixels; false when there is no window or no cursor.
  virtual bool CursorInWindow(int32_t& x, int32_t& y, int32_t& width, int32_t& height) { return false; }
  // Width of the whole screen in pixels (0 when unknown).
  virtual int32_t ScreenWidth() { return 0; }
  // Moves the cursor to a client position of the game window.
  virtual void WarpCursor(int32_t x, int32_t y) {}
};

// Installs the provider the devices read (not owned; null: everything up).
void zInputSetKeyStateProvider(zKeyStateProvider* provider);
zKeyStateProvider* zInputKeyStateProvider();
