/*
 * Each Update reads buttons and cursor through the key-state provider and refills rings 0, 1 and 5
 * to 7. In relative mode, last_x_ and last_y_ carry the warped cursor position between calls.
 */
#include "framework/system/device/zmouse.h"

#include <climits>
#include <initializer_list>

#include "framework/system/device/zinputcodes.h"
#include "framework/system/device/zkeystate.h"

namespace {

int32_t Scale(int64_t value, int64_t size) {
  // The 64-bit product avoids overflow, and the result is clamped to int32. For example, x 400 in
  // a width of 800 gives kInputAxisMax / 2, rounded down.
  int64_t scaled = value * kInputAxisMax / size;
  if (scaled > INT32_MAX) return INT32_MAX;
  if (scaled < INT32_MIN) return INT32_MIN;
  return int32_t(scaled);
}

// Keeps the cursor away from the edges so that relative movement never stops.
int32_t Wrap(int32_t position, int32_t size) {
  // With size 800, position 10 moves to 746 and 790 moves to 54, while 32 to 768 stay as they are.
  if (position < 32) return position + (size - 64);
  if (position > size - 32) return position + (64 - size);
  return position;
}

}  // namespace

zMouseInstance::zMouseInstance() : zInterfaceInstance("Mouse") {}

bool zMouseInstance::HasFunction(int32_t function) const {
  return function == 0 || function == 1 || function == 2 || function == 5 || function == 6 ||
         function == 7;
}

void zMouseInstance::SetBounceFilter(int32_t function, bool on) {
  if (function >= 5 && function <= 7) rings_[function].SetBounceFilter(on);
}

void zMouseInstance::Update() {
  for (int32_t function : {0, 1, 2, 5, 6, 7}) rings_[function].Empty();
  zKeyStateProvider* input = zInputKeyStateProvider();
  if (!input) return;

  const zMouseButton buttons[3] = {kMouseLeft, kMouseRight, kMouseMiddle};
  for (int32_t i = 0; i < 3; ++i) {
    const bool down = input->MouseButtonDown(buttons[i]);
    zSampleRing& ring = rings_[5 + i];
    // The rings were just emptied, so their own filter never sees the previous update; was_down_
    // carries the held state across updates instead.
    if (down && !(ring.BounceFilter() && was_down_[i])) {
      if (!ring.Push(1)) return;
    }
    was_down_[i] = down ? 1 : 0;
  }

  int32_t x = 0, y = 0, w = 0, h = 0;
  if (!input->CursorInWindow(x, y, w, h)) return;

  if (absolute_) {
    if (w != 0) rings_[0].Push(Scale(x, w));
    if (h != 0) rings_[1].Push(Scale(y, h));
    return;
  }

  const int32_t screen = input->ScreenWidth();
  if (screen != 0) {
    rings_[0].Push(Scale(int64_t(x) - last_x_, screen));
    rings_[1].Push(Scale(int64_t(y) - last_y_, screen));
  }
  // Wrapping and warping happen even when the screen width is unknown, and the wrapped position is
  // the base for the next movement.
  x = Wrap(x, w);
  y = Wrap(y, h);
  last_x_ = x;
  last_y_ = y;
  input->WarpCursor(x, y);
}

bool zMouseInstance::ReadFunction(int32_t function, int32_t& value, int32_t& detail, bool pop) {
  if (!HasFunction(function)) return false;
  detail = 0;
  return rings_[function].Read(value, pop);
}

bool zMouseInstance::SeekFunction(int32_t function, int32_t value) const {
  return HasFunction(function) && rings_[function].Seek(value);
}
