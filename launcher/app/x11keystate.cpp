/*
 * Reads keyboard state directly from the X server rather than from window events. Open connects to
 * the default display and translates each key source once into up to two keycodes. KeyDown
 * refreshes a cached keymap bitmap from XQueryKeymap, at most once every 2 ms, and tests the bit
 * of each keycode.
 */
#include "launcher/app/x11keystate.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "framework/system/ztime.h"

namespace {

// The key symbols of each source (0 when none).
void SymbolsOf(int32_t source, KeySym& first, KeySym& second) {
  second = 0;
  switch (source) {
    case kSourceUp: first = XK_Up; return;
    case kSourceDown: first = XK_Down; return;
    case kSourceLeft: first = XK_Left; return;
    case kSourceRight: first = XK_Right; return;
    case kSourceLShift: first = XK_Shift_L; return;
    case kSourceRShift: first = XK_Shift_R; return;
    case kSourceLCtrl: first = XK_Control_L; return;
    case kSourceRCtrl: first = XK_Control_R; return;
    // Alt has two keysyms, so either Alt key counts as the source being down.
    case kSourceAlt: first = XK_Alt_L; second = XK_Alt_R; return;
    case kSourceLWin: first = XK_Super_L; return;
    case kSourceRWin: first = XK_Super_R; return;
    case kSourcePause: first = XK_Pause; return;
    case kSourceScrollLock: first = XK_Scroll_Lock; return;
    case kSourceNumLock: first = XK_Num_Lock; return;
    case kSourceEscape: first = XK_Escape; return;
    case kSourceSpace: first = XK_space; return;
    case kSourceTab: first = XK_Tab; return;
    case kSourceBackspace: first = XK_BackSpace; return;
    case kSourcePageUp: first = XK_Prior; return;
    case kSourcePageDown: first = XK_Next; return;
    case kSourceReturn: first = XK_Return; return;
    default: break;
  }
  // Ranges rely on consecutive source ids and keysyms; for example, kSourceF1 + 2 maps to XK_F1 +
  // 2, which is F3. Letters map to the lowercase keysyms.
  if (source >= kSourceF1 && source <= kSourceF12) first = XK_F1 + (source - kSourceF1);
  else if (source >= kSourceNumpad0 && source <= kSourceNumpad9) first = XK_KP_0 + (source - kSourceNumpad0);
  else if (source >= kSourceDigit0 && source <= kSourceDigit9) first = XK_0 + (source - kSourceDigit0);
  else if (source >= kSourceLetterA && source <= kSourceLetterZ) first = XK_a + (source - kSourceLetterA);
  else first = 0;
}

}  // namespace

std::unique_ptr<X11KeyStateProvider> X11KeyStateProvider::Open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  std::unique_ptr<X11KeyStateProvider> provider(new X11KeyStateProvider());
  provider->display_ = display;
  for (int32_t source = 0; source < kSourceCount; ++source) {
    KeySym first = 0, second = 0;
    SymbolsOf(source, first, second);
    // XKeysymToKeycode gives 0 for a keysym with no key; a 0 entry is skipped by KeyDown.
    if (first) provider->keycodes_[source][0] = uint8_t(XKeysymToKeycode(display, first));
    if (second) provider->keycodes_[source][1] = uint8_t(XKeysymToKeycode(display, second));
  }
  return provider;
}

X11KeyStateProvider::~X11KeyStateProvider() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

void X11KeyStateProvider::Refresh() {
  // One query serves a whole keyboard update (it asks about every key in turn).
  const int64_t now = zTimeNowMicroseconds();
  // A negative refreshed_us_ means never queried. Otherwise, a query at 10000 µs serves calls
  // until 11999 µs, and a call at 12000 µs queries again.
  if (refreshed_us_ >= 0 && now - refreshed_us_ < 2000) return;
  XQueryKeymap(static_cast<Display*>(display_), keymap_);
  refreshed_us_ = now;
}

bool X11KeyStateProvider::KeyDown(zKeySource key) {
  // Out-of-range sources return false without querying the server.
  if (key < 0 || key >= kSourceCount) return false;
  Refresh();
  for (uint8_t code : keycodes_[key])
    if (code && (keymap_[code >> 3] >> (code & 7)) & 1) return true;
  return false;
}
