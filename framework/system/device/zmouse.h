#pragma once
// zMouseInstance: cursor and three buttons.
//
// Functions 0 and 1 carry the cursor (absolute mode: position across the game
// window's client area scaled to 0..65535; relative mode: movement since the
// last update scaled by the screen width, with the cursor wrapped away from
// the window edges), 5, 6 and 7 the left, right and middle buttons (1 while
// held). Function 2 exists but stays empty. Each update empties the rings
// before filling them again.

#include "framework/system/device/zinterface.h"
#include "framework/system/device/zsamplering.h"

class zMouseInstance : public zInterfaceInstance {
 public:
  static constexpr int32_t kRingCount = 8;  // functions 0 to 7

  zMouseInstance();

  void SetBounceFilter(int32_t function, bool on) override;  // 5, 6, 7
  bool HasFunction(int32_t function) const override;        // 0, 1, 2, 5, 6, 7
  void Update() override;
  bool ReadFunction(int32_t function, int32_t& value, int32_t& detail, bool pop) override;
  bool SeekFunction(int32_t function, int32_t value) const override;
  bool IsAvailable() const override { return true; }

  // Absolute mode when set; the mouse starts in relative mode.
  void SetAbsolute(bool absolute) { absolute_ = absolute; }
  bool Absolute() const { return absolute_; }

 private:
  zSampleRing rings_[kRingCount];
  uint8_t was_down_[3] = {};
  bool absolute_ = false;
  int32_t last_x_ = 0;
  int32_t last_y_ = 0;
};
