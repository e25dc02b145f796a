/*
 * Attaches SDL virtual joysticks and keeps each one open in a process-wide map keyed by its
 * instance ID, so that its axis, button and hat values can be set through that handle. Detach
 * removes the map entry and closes the joystick, then finds the device's current index to detach
 * it. SDL's joystick subsystem must be initialised before Attach.
 */
#include "framework/system/device/zvirtualjoypad.h"

#include <SDL.h>

#include <cstring>
#include <map>

#include "framework/data_structure/zlog.h"

namespace {

// Virtual devices stay open while attached so that their values can be set.
std::map<int32_t, SDL_Joystick*>& Opened() {
  static std::map<int32_t, SDL_Joystick*> opened;
  return opened;
}

// Answers nullptr for a handle that was never attached or is already detached, and every setter
// turns that into false.
SDL_Joystick* Find(int32_t handle) {
  auto it = Opened().find(handle);
  return it == Opened().end() ? nullptr : it->second;
}

}  // namespace

int32_t zVirtualJoypadAttach(const char* name, int32_t axes, int32_t buttons, int32_t hats) {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK) || axes < 0 || axes > 16 || buttons < 0 || buttons > 32 ||
      hats < 0 || hats > 4) {
    ZLOG_ERROR("zVirtualJoypadAttach") << "cannot attach a virtual joypad.\n";
    return -1;
  }
  SDL_VirtualJoystickDesc desc;
  std::memset(&desc, 0, sizeof(desc));
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = Uint16(axes);
  desc.nbuttons = Uint16(buttons);
  desc.nhats = Uint16(hats);
  desc.name = name;
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) {
    ZLOG_ERROR("zVirtualJoypadAttach") << "SDL: " << SDL_GetError() << "\n";
    return -1;
  }
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (!joystick) {
    // Undoes the attach, so a failed open leaves no virtual device that the map does not know.
    SDL_JoystickDetachVirtual(index);
    return -1;
  }
  // The handle is the instance ID, not the device index, because device indices shift as joysticks
  // come and go while the ID stays fixed for the device's lifetime.
  const int32_t handle = SDL_JoystickInstanceID(joystick);
  Opened()[handle] = joystick;
  return handle;
}

bool zVirtualJoypadDetach(int32_t handle) {
  SDL_Joystick* joystick = Find(handle);
  if (!joystick) return false;
  Opened().erase(handle);
  SDL_JoystickClose(joystick);
  // The index is looked up again because it may have changed since Attach. When no index matches,
  // the answer is false, but the map entry is already gone.
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == handle) return SDL_JoystickDetachVirtual(i) == 0;
  return false;
}

void zVirtualJoypadDetachAll() {
  while (!Opened().empty()) zVirtualJoypadDetach(Opened().begin()->first);
}

bool zVirtualJoypadSetAxis(int32_t handle, int32_t axis, int32_t value) {
  SDL_Joystick* joystick = Find(handle);
  if (!joystick) return false;
  if (value < -32768) value = -32768;
  if (value > 32767) value = 32767;
  return SDL_JoystickSetVirtualAxis(joystick, axis, Sint16(value)) == 0;
}

bool zVirtualJoypadSetButton(int32_t handle, int32_t button, bool down) {
  SDL_Joystick* joystick = Find(handle);
  return joystick && SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0) == 0;
}

bool zVirtualJoypadSetHat(int32_t handle, int32_t hat, int32_t hundredths) {
  SDL_Joystick* joystick = Find(handle);
  if (!joystick) return false;
  static const Uint8 kDirections[8] = {SDL_HAT_UP,   SDL_HAT_RIGHTUP,  SDL_HAT_RIGHT, SDL_HAT_RIGHTDOWN,
                                       SDL_HAT_DOWN, SDL_HAT_LEFTDOWN, SDL_HAT_LEFT,  SDL_HAT_LEFTUP};
  Uint8 value = SDL_HAT_CENTERED;
  // Adding 2250, half of the 45-degree sector, rounds to the nearest direction: 13500 gives 15750
  // / 4500 = 3, right-down, and 35000 gives 8, which wraps to 0, up. Any negative value leaves the
  // hat centred.
  if (hundredths >= 0) value = kDirections[((hundredths % 36000 + 2250) / 4500) % 8];
  return SDL_JoystickSetVirtualHat(joystick, hat, value) == 0;
}
