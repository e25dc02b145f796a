#pragma once
// zJoypadInstance: one game controller read through SDL's joystick layer.
//
// 29 rings, one per input function. An update pushes the current state of
// every axis (0..65535), button (0x80 while held) and hat direction (1 toward
// the direction the hat points, 0 in the others) into the rings, which keep
// their eight newest samples across updates until popped. The device state is
// the one SDL refreshed at the last PollJoypads: reading never talks to the
// hardware.
//
// Source mapping: SDL axes 0, 1, 2 are X, Y, Z; 3, 4, 5 the X, Y, Z
// rotations; 6 and 7 the two sliders; buttons 0 to 15; hat 0. An axis the
// controller lacks reads 0, except the X and Y rotations, which then get no
// sample at all.

#include <memory>
#include <vector>

#include "framework/system/device/zforcefeedback.h"
#include "framework/system/device/zinputcodes.h"
#include "framework/system/device/zinterface.h"
#include "framework/system/device/zsamplering.h"

class zJoypadInstance : public zInterfaceInstance {
 public:
  // Opens the controller the descriptor names. Every failing step is logged
  // and the instance is kept; without a device it reads nothing.
  explicit zJoypadInstance(const zInterfaceDesc& desc);
  ~zJoypadInstance() override;

  // Buttons 5 to 20 only; other functions log a warning.
  void SetBounceFilter(int32_t function, bool on) override;
  bool HasFunction(int32_t function) const override { return function >= 0 && function <= 20; }
  void Update() override;
  bool ReadFunction(int32_t function, int32_t& value, int32_t& detail, bool pop) override;
  bool SeekFunction(int32_t function, int32_t value) const override;
  bool IsAvailable() const override { return true; }
  // Sets the constant-force magnitude (integer part, clamped to -10000..10000).
  void SetEffect(float magnitude) override;

  bool HasDevice() const { return joystick_ != nullptr; }
  bool HasEffect() const { return effect_ready_; }
  zSampleRing& Ring(int32_t function) { return rings_[function]; }

  // Hat value in hundredths of a degree (0xFFFF when centred) for an SDL hat
  // position.
  static int32_t HatToHundredths(uint8_t sdl_hat);

 private:
  void PushHat(int32_t hundredths);

  void* joystick_ = nullptr;  // SDL_Joystick*
  std::unique_ptr<zForceFeedback> force_;
  bool effect_ready_ = false;
  zSampleRing rings_[kInputFunctionCount];
};

// Lists the attached game controllers in SDL's device order (empty before
// StartInput).
void EnumerateJoypads(std::vector<zInterfaceDesc>& list);
