#pragma once
// The launcher's key-state provider: the physical keys as the X server sees
// them (XQueryKeymap), so the capture dialog reads every key, Return and
// Escape included, whatever window has the focus.

#include <cstdint>
#include <memory>

#include "framework/system/device/zkeystate.h"

class X11KeyStateProvider : public zKeyStateProvider {
 public:
  // Null when no X display can be opened.
  static std::unique_ptr<X11KeyStateProvider> Open();
  ~X11KeyStateProvider() override;

  bool KeyDown(zKeySource key) override;

 private:
  X11KeyStateProvider() = default;
  void Refresh();

  void* display_ = nullptr;        // Display*
  uint8_t keycodes_[kSourceCount][2] = {};  // up to two keys per source (either Alt)
  char keymap_[32] = {};
  int64_t refreshed_us_ = -1;
};
