#pragma once
// zKeyboardInstance: the keyboard as one key-press channel (function 21).
//
// Each update empties the channel and pushes, in a fixed scan order, the code
// of every special key held down, then 54 | character << 8 for each digit and
// letter held down. A key whose own bounce flag is on is pushed only on the
// first update it is held.

#include "framework/system/device/zinterface.h"
#include "framework/system/device/zinputcodes.h"
#include "framework/system/device/zsamplering.h"

class zKeyboardInstance : public zInterfaceInstance {
 public:
  zKeyboardInstance();

  void SetBounceFilter(int32_t function, bool on) override;  // 21 only
  bool HasFunction(int32_t function) const override { return function == kDeviceKeyPress; }
  void Update() override;
  // value: the key code (low byte); detail: the character when the code is 54.
  bool ReadFunction(int32_t function, int32_t& value, int32_t& detail, bool pop) override;
  // Seeks a raw channel sample (code | character << 8).
  bool SeekFunction(int32_t function, int32_t value) const override;
  bool IsAvailable() const override { return true; }

  // Per-key bounce flag; false for a code outside 0..54.
  bool SetKeyBounceFilter(int32_t code, bool on);
  zSampleRing& Channel() { return channel_; }
  const zSampleRing& Channel() const { return channel_; }

 private:
  bool PushKey(int32_t code, bool down);

  zSampleRing channel_;
  uint8_t bounce_[kKeyCodeCount] = {};
  uint8_t was_down_[kKeyCodeCount] = {};
};
