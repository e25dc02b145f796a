#pragma once
// Process-wide input: the SDL joystick and haptic layer, the global keyboard
// and mouse, the 16-slot joypad table and the binding tests the game's
// scripts use.
//
// Everything here runs on the main thread.

#include <cstdint>

#include "framework/system/device/zinputcodes.h"
#include "framework/system/device/zinterface.h"

class zKeyboardInstance;
class zMouseInstance;

constexpr int32_t kJoypadSlotCount = 16;

// Starts the joystick and haptic layers (once; later calls only record the
// window). With a window (an SDL_Window*), the keyboard and mouse read the
// SDL key state of that window from now on. True when joysticks are usable.
bool StartInput(void* window);
// Destroys the joypad table and the global instances and stops the layers.
void StopInput();
// The window given to the last StartInput (null when none).
void* zInputWindow();

// Refreshes SDL's joystick state, once per frame. PollJoypads does it before
// updating the table; call it yourself when devices are read without the run
// loop's PollJoypads.
void zInputRefreshJoysticks();

// Fills the joypad table from the attached controllers, in order, at most 16;
// slots after the last controller keep what they held.
void OpenJoypads();
// Refreshes the joystick state once, then updates every filled slot.
void PollJoypads();
// The instance in a table slot; null for an empty slot or a slot outside 0..15.
zInterfaceInstance* zJoypadSlot(int32_t slot);
// True when the instance is one of the process-wide instances (keyboard,
// mouse, a table slot), which scripts may use but never destroy.
bool zInputIsSharedInstance(const zInterfaceInstance* instance);

// The global keyboard and mouse (created on first use).
zKeyboardInstance& zInputKeyboard();
zMouseInstance& zInputMouse();

// The game window's active flag, kept by the output window (set when it is
// activated, cleared when it is deactivated). True until a window says
// otherwise, so headless runs read their devices.
void zInputSetWindowActive(bool active);
bool zInputWindowActive();

// True when the binding's key is among the global keyboard's key-press
// samples (the caller updates the keyboard first). False when the game window
// is inactive or the binding is 0.
bool KeyboardTestCode(int32_t binding);
// Updates the joypad in the slot, then tests the binding against it: axes 0,
// 1, 26 and 27 by the newest sample (detail 1: above 49149; else below
// 16385), every other function by seeking the detail in its ring. False for
// an inactive window, an empty or out-of-range slot, binding 0 or a code
// outside the 29 functions.
bool PadTestCode(int32_t slot, int32_t binding);
