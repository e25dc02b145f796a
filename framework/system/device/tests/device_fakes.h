/*
 * Test doubles for the input layer. FakeKeyState answers key, button and cursor queries from
 * public fields the test sets. FakeForceFeedbackBackend hands out Device objects that append each
 * call to the backend's calls list. Each fake registers itself as the global provider or backend
 * on construction and clears that registration on destruction, so its scope bounds the test's use
 * of it.
 */
#pragma once
// Fakes for the input tests: a key-state provider driven by the test and a
// force-feedback backend that records what the joypads ask of it.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/data_structure/zstring.h"
#include "framework/system/device/zforcefeedback.h"
#include "framework/system/device/zkeystate.h"

class FakeKeyState : public zKeyStateProvider {
 public:
  FakeKeyState() { zInputSetKeyStateProvider(this); }
  ~FakeKeyState() override { zInputSetKeyStateProvider(nullptr); }

  bool KeyDown(zKeySource key) override { return keys.count(key) != 0; }
  bool MouseButtonDown(zMouseButton button) override { return buttons.count(button) != 0; }
  bool CursorInWindow(int32_t& x, int32_t& y, int32_t& w, int32_t& h) override {
    // When has_window is false, the out-parameters are left untouched.
    if (!has_window) return false;
    x = cursor_x;
    y = cursor_y;
    w = width;
    h = height;
    return true;
  }
  int32_t ScreenWidth() override { return screen_width; }
  void WarpCursor(int32_t x, int32_t y) override {
    cursor_x = x;
    cursor_y = y;
    // Every warp is kept in order, so tests can check the sequence and not just the final
    // position.
    warps.push_back({x, y});
  }

  void Press(zKeySource key) { keys.insert(key); }
  void Release(zKeySource key) { keys.erase(key); }
  // Or-ing with 0x20 folds an ASCII capital onto its lower-case letter, so Letter('Q') and
  // Letter('q') both give kSourceLetterA + 16.
  static zKeySource Letter(char c) { return zKeySource(kSourceLetterA + (c | 0x20) - 'a'); }

  std::set<int> keys;
  std::set<int> buttons;
  bool has_window = true;
  int32_t cursor_x = 0, cursor_y = 0, width = 640, height = 480, screen_width = 1000;
  std::vector<std::pair<int32_t, int32_t>> warps;
};

// Records every call; 'supported' names get force feedback.
class FakeForceFeedbackBackend : public zForceFeedbackBackend {
 public:
  struct Device : zForceFeedback {
    // Devices write into the backend's calls, so the backend must outlive every Device it opened.
    FakeForceFeedbackBackend* owner;
    explicit Device(FakeForceFeedbackBackend* o) : owner(o) {}
    bool DisableAutocenter() override { owner->calls.push_back("autocenter off"); return owner->autocenter_ok; }
    bool CreateConstantEffect() override { owner->calls.push_back("create"); return owner->effect_ok; }
    bool StartEffect() override { owner->calls.push_back("start"); return true; }
    bool SetMagnitude(int32_t m) override {
      owner->calls.push_back("magnitude " + std::to_string(m));
      return true;
    }
  };

  FakeForceFeedbackBackend() { zInputSetForceFeedbackBackend(this); }
  ~FakeForceFeedbackBackend() override { zInputSetForceFeedbackBackend(nullptr); }

  bool Supports(void*, const zString& name) override { return supported.count(name.CStr()) != 0; }
  std::unique_ptr<zForceFeedback> Open(void* joystick, const zString& name) override {
    // Names absent from supported get null, which is how a pad without force feedback is modelled.
    if (!Supports(joystick, name)) return nullptr;
    return std::make_unique<Device>(this);
  }

  std::set<std::string> supported;
  // Set these to false to make the matching Device call report failure.
  bool autocenter_ok = true;
  bool effect_ok = true;
  std::vector<std::string> calls;
};
