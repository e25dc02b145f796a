#pragma once
// KeyCapture: the steps of the key capture dialog, without any window.
//
// It asks for one action after the other (8 for the first player; Up to
// Switch and then Menu, 6, for the others), reads the chosen device each step, refuses a keyboard binding that
// another player already uses by shaking the window, and waits until every
// key or button is released before it takes the next one. It starts in the
// waiting state, so the key or button that opened the dialog is not taken.
// When every action is captured, Commit writes the bindings of the current
// player into the configuration (existing tags only).
//
// The window is reached through KeyCaptureWindow (position and prompt), so
// the dialog and the tests step the same code.

#include <cstdint>
#include <memory>

#include "framework/data_structure/zstring.h"
#include "framework/system/device/zinterface.h"

class GameConfiguration;

class KeyCaptureWindow {
 public:
  virtual ~KeyCaptureWindow() = default;
  virtual void GetWindowPosition(int32_t& x, int32_t& y) = 0;
  virtual void MoveWindow(int32_t x, int32_t y) = 0;
  virtual void SetPrompt(const zString& text) = 0;
  // Every action was captured: the dialog closes.
  virtual void Finish() = 0;
};

class KeyCapture {
 public:
  enum Kind { kNoDevice, kKeyboard, kJoypad };
  static constexpr int32_t kShakeSteps = 25;

  // device: the instance read (owned; null reads nothing). The kind decides
  // how samples become bindings and the words of the prompt.
  KeyCapture(const GameConfiguration& config, int32_t player, Kind kind,
             std::unique_ptr<zInterfaceInstance> device, KeyCaptureWindow* window);

  // Writes the first prompt. Call once the window exists.
  void Start();
  // One capture step (one poll of the device).
  void Step();
  // True when every action was captured.
  bool Complete() const { return count_ == binding_count_; }
  // Writes the captured bindings when complete; false (nothing written) otherwise.
  bool Commit(GameConfiguration& config) const;

  zString Prompt() const;
  int32_t BindingCount() const { return binding_count_; }
  int32_t CapturedCount() const { return count_; }
  // The index-th capture (in asking order) and the action it binds.
  int32_t Captured(int32_t index) const { return index >= 0 && index < 8 ? captured_[index] : -1; }
  int32_t ActionOf(int32_t index) const;
  bool WaitingForRelease() const { return waiting_; }
  int32_t ShakeCounter() const { return shake_; }
  Kind DeviceKind() const { return kind_; }
  bool HasDevice() const { return device_ != nullptr; }

  // The shake offset carries its sign from one shake to the next (process-wide).
  static int32_t ShakeOffset();
  static void ResetShakeOffset();

 private:
  int32_t ReadCandidate();
  bool UsedByOtherPlayer(int32_t candidate) const;

  const GameConfiguration& config_;
  int32_t player_;
  Kind kind_;
  std::unique_ptr<zInterfaceInstance> device_;
  KeyCaptureWindow* window_;
  int32_t binding_count_;
  int32_t captured_[8];
  int32_t count_ = 0;
  bool waiting_ = true;
  int32_t shake_ = 0;
  bool has_start_ = false;
  int32_t start_x_ = 0;
  int32_t start_y_ = 0;
};

// The device for a controller list entry: a keyboard for index 0, the
// attached joypad whose number the entry names otherwise (none for an entry
// that names no attached joypad). kind receives what was made.
std::unique_ptr<zInterfaceInstance> CreateCaptureDevice(int32_t controller_index, KeyCapture::Kind& kind);
