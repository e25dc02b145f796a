/*
 * Runs the key capture dialog one step at a time, with no window code of its own. Start writes the
 * first prompt. Each Step either plays the shake animation, waits for every input to be released,
 * or reads one candidate from the device and stores it for the next action. After the last action,
 * Step calls the window's Finish. Commit then copies the captured values into the configuration.
 * CreateCaptureDevice turns a controller list entry into the device, so the process-wide
 * controller list must be built first. The shake offset is shared by all captures in the process.
 */
#include "launcher/logic/keycapture.h"

#include <vector>

#include "framework/system/device/zinput.h"
#include "framework/system/device/zjoypad.h"
#include "framework/system/device/zkeyboard.h"
#include "launcher/config/configchoices.h"
#include "launcher/config/controllernames.h"
#include "launcher/config/gameconfiguration.h"

namespace {

// Starts at -2. Its sign keeps flipping across shakes and is never reset by a capture, so the next
// shake starts from the sign the last one left. Only ResetShakeOffset puts it back to -2.
int32_t g_shake_offset = -2;

// A joypad that reads the state SDL refreshed: refresh it before each update,
// since the launcher has no run loop polling the joypads.
class CaptureJoypad : public zJoypadInstance {
 public:
  using zJoypadInstance::zJoypadInstance;
  // Refreshing first means each Update reads joystick state that is current.
  void Update() override {
    zInputRefreshJoysticks();
    zJoypadInstance::Update();
  }
};

}  // namespace

int32_t KeyCapture::ShakeOffset() { return g_shake_offset; }
void KeyCapture::ResetShakeOffset() { g_shake_offset = -2; }

KeyCapture::KeyCapture(const GameConfiguration& config, int32_t player, Kind kind,
                       std::unique_ptr<zInterfaceInstance> device, KeyCaptureWindow* window)
    : config_(config),
      player_(player),
      kind_(kind),
      device_(std::move(device)),
      window_(window),
      binding_count_(player == 0 ? 8 : 6) {
  // A slot not yet captured reads -1 through Captured.
  for (int32_t& c : captured_) c = -1;
}

// Example: for player 2, index 5 maps to action 7 (Menu). For player 0, index 5 stays action 5.
int32_t KeyCapture::ActionOf(int32_t index) const {
  // Players after the first have no Valid and Back: their sixth is Menu.
  return player_ != 0 && index >= 5 ? 7 : index;
}

zString KeyCapture::Prompt() const {
  // Once complete, count_ equals binding_count_, so the index is clamped to the last action. The
  // player number is shown starting from 1.
  const int32_t action = ActionOf(count_ < binding_count_ ? count_ : binding_count_ - 1);
  const char* format = kind_ == kJoypad ? "player %d, press the button for %s\n" : "player %d, press the key for %s\n";
  return zString::Format(format, player_ + 1, kActionNames[action]);
}

void KeyCapture::Start() {
  if (window_) window_->SetPrompt(Prompt());
}

// Returns 0 when there is nothing to take. Keyboard samples keep the key code in the low byte,
// plus the character only for kKeyASCII. For a joypad, every queue is drained but only the first
// usable sample is kept.
int32_t KeyCapture::ReadCandidate() {
  int32_t candidate = 0;
  int32_t value = 0, detail = 0;
  if (kind_ == kKeyboard) {
    // Samples pop newest first: the oldest one read wins.
    while (device_->ReadFunction(kDeviceKeyPress, value, detail, true))
      candidate = zBindingValue(value & 0xFF, value == kKeyASCII ? (detail & 0xFF) : 0);
    return candidate;
  }
  for (int32_t function = 0; function < kInputFunctionCount; ++function) {
    while (device_->ReadFunction(function, value, detail, true)) {
      if (candidate != 0) continue;
      switch (function) {
        case 2: case 3: case 4: case 21: case 28: continue;
        case 0: case 1: case 26: case 27:
          // An axis counts only past either threshold: above 49150 gives detail 1 and below 16384
          // gives detail 2. Values in between are ignored, so a resting stick is not taken as
          // input.
          if (value > 49150) candidate = zBindingValue(function, 1);
          else if (value < 16384) candidate = zBindingValue(function, 2);
          break;
        default:
          if (value != 0) candidate = zBindingValue(function, value);
          break;
      }
    }
  }
  return candidate;
}

// Compares against every action of every other player, whether or not that action is used in its
// set.
bool KeyCapture::UsedByOtherPlayer(int32_t candidate) const {
  for (int32_t p = 0; p < kPlayerCount; ++p) {
    if (p == player_) continue;
    for (int32_t a = 0; a < kActionCount; ++a) {
      const ConfigBinding b = config_.Binding(a, p);
      if (zBindingValue(b.code, b.detail) == candidate) return true;
    }
  }
  return false;
}

// During a shake the device is not read. The window moves by the offset on each step and the sign
// flips every second step. On the step where the counter reaches 0, the window returns to its
// saved position and that same step goes on to read the device. With kShakeSteps at 25, that makes
// 25 moves followed by the restore.
void KeyCapture::Step() {
  if (Complete()) return;
  if (shake_ > 0) {
    if (!has_start_ && window_) {
      window_->GetWindowPosition(start_x_, start_y_);
      has_start_ = true;
    }
    if (window_) window_->MoveWindow(start_x_, start_y_ - g_shake_offset);
    if (shake_ % 2 == 0) g_shake_offset = -g_shake_offset;
    --shake_;
    if (shake_ > 0) return;
    if (window_) window_->MoveWindow(start_x_, start_y_);
    has_start_ = false;
  }
  if (!device_) return;
  device_->Update();
  const int32_t candidate = ReadCandidate();
  // A step with any input keeps waiting. Only a step with no input at all ends the wait, so each
  // capture needs a full release first.
  if (waiting_) {
    waiting_ = candidate != 0;
    return;
  }
  if (candidate == 0) return;
  // Only keyboard bindings are checked against other players, because players share the keyboard.
  if (kind_ == kKeyboard && UsedByOtherPlayer(candidate)) {
    shake_ = kShakeSteps;
    return;
  }
  // Set right after a capture, so the key still held is not taken again for the next action.
  waiting_ = true;
  captured_[count_] = candidate;
  if (count_ + 1 < binding_count_) {
    ++count_;
    if (window_) window_->SetPrompt(Prompt());
  } else {
    count_ = binding_count_;
    if (window_) window_->Finish();
  }
}

bool KeyCapture::Commit(GameConfiguration& config) const {
  if (!Complete()) return false;
  // Writes in asking order, each mapped to its action by ActionOf. SetBinding only writes into
  // tags that already exist.
  for (int32_t i = 0; i < binding_count_; ++i) config.SetBinding(ActionOf(i), player_, captured_[i]);
  return true;
}

// Index 0 is always the keyboard. Other indexes give a joypad kind even when no device is
// returned, so the prompt speaks of buttons.
std::unique_ptr<zInterfaceInstance> CreateCaptureDevice(int32_t controller_index, KeyCapture::Kind& kind) {
  kind = KeyCapture::kNoDevice;
  if (controller_index == 0) {
    kind = KeyCapture::kKeyboard;
    return std::make_unique<zKeyboardInstance>();
  }
  const ControllerNameList& names = ControllerNames();
  kind = KeyCapture::kJoypad;  // the prompt speaks of buttons even without a device
  if (controller_index < 0 || controller_index >= names.count) return nullptr;
  const int32_t number = GameConfiguration::JoypadNumber(names.entries[controller_index].CStr());
  // A decorated "(not connected!)" entry gives number 0, so no device is made for it.
  if (number == 0) return nullptr;
  zInputRefreshJoysticks();
  std::vector<zInterfaceDesc> list;
  EnumerateJoypads(list);
  if (number > static_cast<int32_t>(list.size())) return nullptr;
  // Joypad numbers start at 1, so number n is the (n-1)th attached joypad in enumeration order.
  return std::make_unique<CaptureJoypad>(list[size_t(number - 1)]);
}
