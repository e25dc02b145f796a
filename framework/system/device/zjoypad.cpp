/*
 * Reads each SDL joystick into one sample ring per input function and lists the attached
 * controllers. EnumerateJoypads yields descriptors whose instance id the constructor maps back to
 * a device index, so it can open the joystick and start a constant force-feedback effect. Each
 * Update samples axes, buttons and hat 0 into rings_, which ReadFunction and SeekFunction then
 * query. SetEffect drives the effect only when the constructor got it running.
 */
#include "framework/system/device/zjoypad.h"

#include <SDL.h>

#include <cmath>
#include <cstring>

#include "framework/data_structure/zlog.h"

namespace {

SDL_Joystick* Joy(void* joystick) { return static_cast<SDL_Joystick*>(joystick); }

// SDL gives -32768..32767, and adding 32768 maps that to 0..65535 (-32768 gives 0, 0 gives 32768).
// An axis index the controller lacks reads 0.
int32_t Axis(SDL_Joystick* joystick, int axis, int count) {
  if (axis >= count) return 0;
  return int32_t(SDL_JoystickGetAxis(joystick, axis)) + 32768;
}

// Device indexes can shift as controllers come and go, so the stable instance id is searched for
// again each time; the result is -1 once it is no longer attached.
int DeviceIndexOf(int32_t instance_id) {
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == instance_id) return i;
  return -1;
}

}  // namespace

void EnumerateJoypads(std::vector<zInterfaceDesc>& list) {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    zInterfaceDesc desc;
    const char* name = SDL_JoystickNameForIndex(i);
    desc.name = name ? name : "";
    desc.instance_id = SDL_JoystickGetDeviceInstanceID(i);
    // A negative id marks a failed query, and that controller is left out of the list.
    if (desc.instance_id < 0) continue;
    const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
    std::memcpy(desc.guid, guid.data, sizeof(desc.guid));
    // Opening is reference counted: an instance already open stays open.
    if (SDL_Joystick* joystick = SDL_JoystickOpen(i)) {
      // Bit 0 is set only when the backend reports force feedback; the probe closes the joystick
      // again right away.
      if (zInputForceFeedbackBackend().Supports(joystick, desc.name)) desc.capabilities |= 1;
      SDL_JoystickClose(joystick);
    }
    list.push_back(desc);
  }
}

zJoypadInstance::zJoypadInstance(const zInterfaceDesc& desc) : zInterfaceInstance(desc.name) {
  zLog << "Creating device '" << desc.name << "'.\n";
  const int index = SDL_WasInit(SDL_INIT_JOYSTICK) ? DeviceIndexOf(desc.instance_id) : -1;
  SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (!joystick) {
    ZLOG_ERROR("zInterfaceInstance::zInterfaceInstance") << "Failed to create device.\n";
    return;
  }
  joystick_ = joystick;
  // SDL reads controllers in the background with no cooperative level or data
  // format to set; the force feedback steps remain.
  force_ = zInputForceFeedbackBackend().Open(joystick, desc.name);
  // A missing backend object counts as a failed autocenter step. Creating the effect then fails
  // too, which leaves effect_ready_ false so SetEffect does nothing.
  if (!force_ || !force_->DisableAutocenter())
    ZLOG_ERROR("zInterfaceInstance::zInterfaceInstance") << "Failed to disable force feedback spring.\n";
  effect_ready_ = force_ && force_->CreateConstantEffect();
  if (!effect_ready_)
    ZLOG_ERROR("zInterfaceInstance::zInterfaceInstance") << "Failed to create device force feedback effect.\n";
  else
    force_->StartEffect();
}

zJoypadInstance::~zJoypadInstance() {
  // The force-feedback object, opened on this joystick, is released before the joystick is closed.
  force_.reset();
  if (joystick_) SDL_JoystickClose(Joy(joystick_));
}

void zJoypadInstance::SetBounceFilter(int32_t function, bool on) {
  if (function < 5 || function > 20) {
    ZLOG_WARNING("zInterfaceInstance::SetBounceFilter")
        << "zInstanceDevice does not support filtering function '" << function << "'.\n";
    return;
  }
  rings_[function].SetBounceFilter(on);
}

int32_t zJoypadInstance::HatToHundredths(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFF;
  }
}

void zJoypadInstance::PushHat(int32_t hundredths) {
  int32_t chosen = -1;
  // A centred hat (0xFFFF) chooses no direction, so all four rings get 0. Otherwise the angle
  // falls in a band: 0 and 4500 give up, 9000 and 13500 right, 18000 and 22500 down, 27000 and
  // 31500 left.
  if ((hundredths & 0xFFFF) != 0xFFFF) {
    if (hundredths <= 8192) chosen = kDeviceUp;
    else if (hundredths <= 16384) chosen = kDeviceRight;
    else if (hundredths <= 24576) chosen = kDeviceDown;
    else chosen = kDeviceLeft;
  }
  // Every direction gets a sample, so a hat that turns from one direction to
  // the next without passing the centre releases the first.
  for (int32_t function = kDeviceLeft; function <= kDeviceDown; ++function)
    rings_[function].Push(function == chosen ? 1 : 0);
}

void zJoypadInstance::Update() {
  SDL_Joystick* joystick = Joy(joystick_);
  if (!joystick || !SDL_JoystickGetAttached(joystick)) return;
  const int axes = SDL_JoystickNumAxes(joystick);
  // A negative count is an SDL error, and nothing is pushed for that update.
  if (axes < 0) return;

  rings_[kDeviceAxisX].Push(Axis(joystick, 0, axes));
  rings_[kDeviceAxisY].Push(Axis(joystick, 1, axes));
  rings_[kDeviceAxisZ].Push(Axis(joystick, 2, axes));
  // The X and Y rotations are skipped on controllers that lack them (their
  // value would be 0, which reads as fully left or up); a present axis held
  // at its minimum is recorded like any other value.
  if (axes > 3) rings_[kDeviceAxisRX].Push(Axis(joystick, 3, axes));
  if (axes > 4) rings_[kDeviceAxisRY].Push(Axis(joystick, 4, axes));
  rings_[kDeviceAxisRZ].Push(Axis(joystick, 5, axes));
  rings_[kDeviceAxisU].Push(Axis(joystick, 6, axes));
  rings_[kDeviceAxisV].Push(Axis(joystick, 7, axes));

  const int buttons = SDL_JoystickNumButtons(joystick);
  // Sixteen samples are pushed every time, and buttons beyond the controller's count read up. A
  // push refused by a ring's bounce filter is dropped.
  for (int b = 0; b < 16; ++b) {
    const bool down = b < buttons && SDL_JoystickGetButton(joystick, b) != 0;
    rings_[kDeviceButton0 + b].Push(down ? kInputButtonDown : 0);
  }

  // A controller without a hat reads as centred, which still pushes 0 to every direction ring.
  const uint8_t hat = SDL_JoystickNumHats(joystick) > 0 ? SDL_JoystickGetHat(joystick, 0) : SDL_HAT_CENTERED;
  PushHat(HatToHundredths(hat));
}

bool zJoypadInstance::ReadFunction(int32_t function, int32_t& value, int32_t& detail, bool pop) {
  if (function < 0 || function >= kInputFunctionCount) return false;
  // Whenever the index is valid, detail is set to 0, even when the ring is empty and false is
  // returned.
  detail = 0;
  return rings_[function].Read(value, pop);
}

bool zJoypadInstance::SeekFunction(int32_t function, int32_t value) const {
  if (function < 0 || function >= kInputFunctionCount) return false;
  return rings_[function].Seek(value);
}

void zJoypadInstance::SetEffect(float magnitude) {
  if (!effect_ready_) return;
  // NaN becomes 0, and the clamped value is truncated toward zero: 12345.7 sends 10000 and -3.9
  // sends -3.
  float clamped = std::isnan(magnitude) ? 0.0f : magnitude;
  if (clamped > 10000.0f) clamped = 10000.0f;
  if (clamped < -10000.0f) clamped = -10000.0f;
  force_->SetMagnitude(int32_t(clamped));
}
