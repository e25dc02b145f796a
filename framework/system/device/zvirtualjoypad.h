#pragma once
// Virtual joypads: controllers that exist only in memory, attached through
// SDL's virtual joystick driver. They show up in EnumerateJoypads after the
// real ones and are read exactly like them. Used by tests and by the viewer's
// test option; StartInput must have run.

#include <cstdint>

// Attaches a joypad with the given name and counts (at most 8 axes, 16
// buttons, 1 hat are read). Answers its handle (>= 0), or -1 on failure.
int32_t zVirtualJoypadAttach(const char* name, int32_t axes, int32_t buttons, int32_t hats);
bool zVirtualJoypadDetach(int32_t handle);
// Detaches every virtual joypad (StopInput does it before the layer stops).
void zVirtualJoypadDetachAll();
// Axis value in SDL's range -32768..32767 (read as 0..65535).
bool zVirtualJoypadSetAxis(int32_t handle, int32_t axis, int32_t value);
bool zVirtualJoypadSetButton(int32_t handle, int32_t button, bool down);
// Hat as hundredths of a degree (0 up, 9000 right, ...), or -1 for centred;
// values between the eight directions round to the nearest one.
bool zVirtualJoypadSetHat(int32_t handle, int32_t hat, int32_t hundredths);
