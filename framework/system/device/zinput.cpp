/*
 * Keeps process-wide input state in one static record. It holds whether the SDL joystick and
 * haptic subsystems run, the window whose key state feeds keyboard and mouse, and the
 * window-active flag. It also holds the lazily created global keyboard and mouse and a fixed table
 * of joypad slots. StartInput brings the subsystems up; StopInput deletes the instances first and
 * then quits the subsystems. The binding tests read through these globals and return false while
 * the window is inactive.
 */
#include "framework/system/device/zinput.h"

#include <SDL.h>

#include <new>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/system/device/zjoypad.h"
#include "framework/system/device/zkeyboard.h"
#include "framework/system/device/zkeystate.h"
#include "framework/system/device/zmouse.h"
#include "framework/system/device/zvirtualjoypad.h"

zKeyStateProvider* zInputSdlKeyStateProvider(void* window);

namespace {

struct InputState {
  bool joystick_started = false;
  bool haptic_started = false;
  void* window = nullptr;
  bool window_active = true;
  zKeyboardInstance* keyboard = nullptr;
  zMouseInstance* mouse = nullptr;
  zInterfaceInstance* joypads[kJoypadSlotCount] = {};
};

InputState g_input;

}  // namespace

bool StartInput(void* window) {
  if (!g_input.joystick_started) {
    // Lets SDL deliver joystick events while the window lacks focus. The hint is set before the
    // subsystem starts.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
      ZLOG_ERROR("StartInput") << "Failed to start the joystick layer: " << SDL_GetError() << "\n";
    } else {
      g_input.joystick_started = true;
    }
  }
  if (g_input.joystick_started && !g_input.haptic_started) {
    // Force feedback is optional: joypads work without it.
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) g_input.haptic_started = true;
  }
  g_input.window = window;
  if (window) zInputSetKeyStateProvider(zInputSdlKeyStateProvider(window));
  return g_input.joystick_started;
}

void StopInput() {
  // All instances are deleted while the joystick layer is still running; the subsystems are quit
  // only afterwards.
  for (zInterfaceInstance*& slot : g_input.joypads) {
    delete slot;
    slot = nullptr;
  }
  delete g_input.keyboard;
  g_input.keyboard = nullptr;
  delete g_input.mouse;
  g_input.mouse = nullptr;
  zVirtualJoypadDetachAll();
  if (g_input.haptic_started) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  if (g_input.joystick_started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  g_input.haptic_started = false;
  g_input.joystick_started = false;
  // The key-state provider is reset only when it matches the SDL provider, so a provider installed
  // elsewhere stays in place.
  if (g_input.window && zInputKeyStateProvider() == zInputSdlKeyStateProvider(nullptr))
    zInputSetKeyStateProvider(nullptr);
  g_input.window = nullptr;
}

void* zInputWindow() { return g_input.window; }

void zInputRefreshJoysticks() {
  if (g_input.joystick_started) SDL_JoystickUpdate();
}

void OpenJoypads() {
  std::vector<zInterfaceDesc> list;
  EnumerateJoypads(list);
  int32_t placed = 0;
  for (const zInterfaceDesc& desc : list) {
    // Controllers beyond the 16 slots are ignored.
    if (placed >= kJoypadSlotCount) break;
    delete g_input.joypads[placed];
    // A failed nothrow allocation leaves the slot null, which PollJoypads and PadTestCode skip.
    g_input.joypads[placed] = new (std::nothrow) zJoypadInstance(desc);
    ++placed;
  }
}

void PollJoypads() {
  zInputRefreshJoysticks();
  for (zInterfaceInstance* joypad : g_input.joypads)
    if (joypad) joypad->Update();
}

zInterfaceInstance* zJoypadSlot(int32_t slot) {
  if (slot < 0 || slot >= kJoypadSlotCount) return nullptr;
  return g_input.joypads[slot];
}

bool zInputIsSharedInstance(const zInterfaceInstance* instance) {
  if (!instance) return false;
  if (instance == g_input.keyboard || instance == g_input.mouse) return true;
  for (const zInterfaceInstance* joypad : g_input.joypads)
    if (instance == joypad) return true;
  return false;
}

zKeyboardInstance& zInputKeyboard() {
  if (!g_input.keyboard) g_input.keyboard = new zKeyboardInstance();
  return *g_input.keyboard;
}

zMouseInstance& zInputMouse() {
  if (!g_input.mouse) g_input.mouse = new zMouseInstance();
  return *g_input.mouse;
}

void zInputSetWindowActive(bool active) { g_input.window_active = active; }
bool zInputWindowActive() { return g_input.window_active; }

bool KeyboardTestCode(int32_t binding) {
  if (!g_input.window_active || binding == 0) return false;
  const int32_t code = zBindingCode(binding);
  // ASCII bindings carry the character in the detail and are sought as kKeyASCII + detail * 256.
  // For example, detail 65 seeks 54 + 65 * 256 = 16694. Other keys are sought by their code alone.
  const int32_t sample = code == kKeyASCII ? kKeyASCII + zBindingDetail(binding) * 256 : code;
  return zInputKeyboard().SeekFunction(kDeviceKeyPress, sample);
}

bool PadTestCode(int32_t slot, int32_t binding) {
  if (!g_input.window_active) return false;
  zInterfaceInstance* joypad = zJoypadSlot(slot);
  if (!joypad) return false;
  // The update runs before the binding checks, so even binding 0 refreshes the slot.
  joypad->Update();
  if (binding == 0) return false;
  const int32_t code = zBindingCode(binding);
  const int32_t detail = zBindingDetail(binding);
  if (code >= kInputFunctionCount) return false;
  if (code == kDeviceAxisX || code == kDeviceAxisY || code == kDeviceAxisRX || code == kDeviceAxisRY) {
    int32_t sample = 0, unused = 0;
    if (!joypad->ReadFunction(code, sample, unused, false)) return false;
    // Example: zBindingValue(kDeviceAxisX, 1) with a newest X of 60000 is true. With detail 0, the
    // same axis needs X below 16385.
    return detail == 1 ? sample > 49149 : sample < 16385;
  }
  return joypad->SeekFunction(code, detail);
}
