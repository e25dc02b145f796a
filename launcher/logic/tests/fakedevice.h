#pragma once
// A device for the capture tests: each Update loads the next scripted frame
// of samples (function -> values, pushed oldest first); reading pops the
// newest first, like the real rings.

#include <deque>
#include <map>
#include <vector>

#include "framework/system/device/zinputcodes.h"
#include "framework/system/device/zinterface.h"

class FakeDevice : public zInterfaceInstance {
 public:
  using Frame = std::map<int32_t, std::vector<int32_t>>;
  FakeDevice() : zInterfaceInstance("Fake") {}

  // Frames consumed by successive updates; an update past the end loads an
  // empty frame (everything released).
  std::deque<Frame> frames;
  int updates = 0;

  void SetBounceFilter(int32_t, bool) override {}
  bool HasFunction(int32_t function) const override { return function >= 0 && function < kInputFunctionCount; }
  void Update() override {
    ++updates;
    current_.clear();
    if (frames.empty()) return;
    current_ = frames.front();
    frames.pop_front();
  }
  bool ReadFunction(int32_t function, int32_t& value, int32_t& detail, bool pop) override {
    auto it = current_.find(function);
    if (it == current_.end() || it->second.empty()) return false;
    const int32_t sample = it->second.back();
    if (pop) it->second.pop_back();
    if (function == kDeviceKeyPress) {
      value = sample & 0xFF;
      detail = value == kKeyASCII ? (sample >> 8) & 0xFF : 0;
    } else {
      value = sample;
      detail = 0;
    }
    return true;
  }
  bool SeekFunction(int32_t, int32_t) const override { return false; }
  bool IsAvailable() const override { return true; }

  // Keyboard frames: key codes held (54 | character << 8 for a character).
  static Frame Keys(std::vector<int32_t> samples) { return Frame{{kDeviceKeyPress, std::move(samples)}}; }
  static int32_t Char(char c) { return kKeyASCII | (int32_t(uint8_t(c)) << 8); }

 private:
  Frame current_;
};
