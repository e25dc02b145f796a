/*
 * Tests KeyCapture, which walks a player's actions one prompt at a time, reads at most one device
 * frame per Step and fills a binding for each accepted press until Commit writes them into the
 * configuration. RecordingWindow stands in for the dialog and keeps every prompt, move and Finish
 * call. FakeDevice hands out the queued frames in order and counts its updates. Each test builds a
 * capture with Make, which keeps a raw pointer to the device the capture takes, so frames can be
 * queued after the hand-over.
 */
#include "launcher/logic/keycapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/config/gameconfiguration.h"
#include "launcher/logic/controls.h"
#include "launcher/logic/tests/fakedevice.h"
#include "launcher/logic/tests/launchertest.h"

namespace {

// Starts at (100, 200) so shake moves can be checked against a known origin; MoveWindow both
// changes the position GetWindowPosition reports and logs the move.
struct RecordingWindow : KeyCaptureWindow {
  int32_t x = 100, y = 200;
  std::vector<std::pair<int32_t, int32_t>> moves;
  std::vector<std::string> prompts;
  int finished = 0;
  void GetWindowPosition(int32_t& ox, int32_t& oy) override { ox = x, oy = y; }
  void MoveWindow(int32_t nx, int32_t ny) override {
    x = nx, y = ny;
    moves.emplace_back(nx, ny);
  }
  void SetPrompt(const zString& text) override { prompts.push_back(text.CStr()); }
  void Finish() override { ++finished; }
};

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(launchertest::LoadDefaultConfiguration(config));
    // The shake offset is reset through a static call, so it is class-wide state; resetting it
    // before each test keeps the offsets the shake test sees the same whatever ran before.
    KeyCapture::ResetShakeOffset();
  }
  // A capture for player over a fake device; the device stays reachable.
  std::unique_ptr<KeyCapture> Make(int32_t player, KeyCapture::Kind kind) {
    // The raw pointer is taken before the move, so tests can still queue frames once ownership has
    // passed to the capture.
    auto owned = std::make_unique<FakeDevice>();
    device = owned.get();
    return std::make_unique<KeyCapture>(config, player, kind, std::move(owned), &window);
  }
  void Steps(KeyCapture& c, int n) {
    for (int i = 0; i < n; ++i) c.Step();
  }
  // Reads a committed binding back as the single packed value zBindingValue builds from code and
  // detail, the same form Captured returns.
  int32_t Value(int32_t action, int32_t player) {
    ConfigBinding b = config.Binding(action, player);
    return zBindingValue(b.code, b.detail);
  }

  GameConfiguration config;
  RecordingWindow window;
  FakeDevice* device = nullptr;
};

}  // namespace

TEST_F(Capture, KeyboardCapturesEveryActionWithReleasesAndCommits) {
  auto c = Make(0, KeyCapture::kKeyboard);
  c->Start();
  ASSERT_EQ(window.prompts.size(), 1u);
  EXPECT_EQ(window.prompts[0], "player 1, press the key for Up\n");
  // Start leaves the capture waiting for a release, so a key still down when the dialog opened
  // cannot become the first binding; the keyboard kind has 8 bindings.
  EXPECT_TRUE(c->WaitingForRelease());
  EXPECT_EQ(c->BindingCount(), 8);

  // Return still held from the button that opened the dialog: not taken.
  device->frames = {FakeDevice::Keys({kKeyReturn}), FakeDevice::Keys({kKeyReturn}), {}};
  // Two held frames are ignored, and the empty third frame ends the wait without capturing
  // anything.
  Steps(*c, 3);
  EXPECT_EQ(c->CapturedCount(), 0);
  EXPECT_FALSE(c->WaitingForRelease());

  // Return and Escape are bindable like any key; each press is followed by a release.
  const int32_t keys[8] = {kKeyReturn, kKeyEscape, FakeDevice::Char('a'), FakeDevice::Char('7'),
                           kKeyF6, kKeyNumpad2, kKeyF5, kKeyPause};
  // Each key frame is followed by an empty frame, so 8 keys take 16 steps; the release frame is
  // what lets the next press count.
  for (int32_t key : keys) device->frames.insert(device->frames.end(), {FakeDevice::Keys({key}), {}});
  Steps(*c, 16);
  EXPECT_TRUE(c->Complete());
  EXPECT_EQ(window.finished, 1);
  // After completion the last prompt stays on Menu, and Finish has been called once.
  EXPECT_EQ(window.prompts.back(), "player 1, press the key for Menu\n");
  // ASCII keys are stored packed with kKeyASCII and the character, while named keys such as Escape
  // are stored as their plain code.
  EXPECT_EQ(c->Captured(2), zBindingValue(kKeyASCII, 'a'));
  EXPECT_EQ(c->Captured(1), kKeyEscape);

  ASSERT_TRUE(c->Commit(config));
  EXPECT_EQ(Value(0, 0), kKeyReturn);
  EXPECT_EQ(Value(3, 0), zBindingValue(kKeyASCII, '7'));
  EXPECT_EQ(Value(7, 0), kKeyPause);
  // Names come from the committed configuration: the ASCII 'a' reads back as upper-case A.
  EXPECT_STREQ(BindingName(config, 2, 0).CStr(), "A");
  EXPECT_STREQ(BindingName(config, 1, 0).CStr(), "Escape");
}

TEST_F(Capture, HeldKeyBindsOnceAndIncompleteCaptureWritesNothing) {
  auto c = Make(1, KeyCapture::kKeyboard);
  c->Start();
  device->frames = {{}};  // released at start
  for (int i = 0; i < 5; ++i) device->frames.push_back(FakeDevice::Keys({FakeDevice::Char('w')}));
  // One empty frame, then 'w' held for five frames: six steps. The first held frame binds Up, and
  // the rest only keep the capture waiting for release, so Down is never answered.
  Steps(*c, 6);
  EXPECT_EQ(c->CapturedCount(), 1);
  EXPECT_TRUE(c->WaitingForRelease());
  EXPECT_EQ(window.prompts.back(), "player 2, press the key for Down\n");
  EXPECT_FALSE(c->Complete());
  // Commit refuses a capture that is not complete and leaves the binding as it was; 'z' is player
  // 2's Up in the default configuration.
  EXPECT_FALSE(c->Commit(config));
  EXPECT_EQ(Value(0, 1), zBindingValue(kKeyASCII, 'z'));  // unchanged
}

TEST_F(Capture, OldestKeyOfAStepWins) {
  auto c = Make(3, KeyCapture::kKeyboard);
  // No Start here. The empty frame comes first, then three keys in one frame, and the one pushed
  // earliest is taken.
  device->frames = {{}, FakeDevice::Keys({kKeyF1, kKeyF2, kKeyF3})};  // F1 pushed first
  Steps(*c, 2);
  EXPECT_EQ(c->Captured(0), kKeyF1);
}

TEST_F(Capture, KeyOfAnotherPlayerShakesAndBindsNothing) {
  auto c = Make(2, KeyCapture::kKeyboard);
  // The capture is for player index 2, and 'z' is already index 1's Up.
  device->frames = {{}, FakeDevice::Keys({FakeDevice::Char('z')})};  // player 2's Up
  Steps(*c, 2);
  // A key bound to another player is refused: the shake counter starts at kShakeSteps, nothing is
  // bound and there is no release to wait for.
  EXPECT_EQ(c->ShakeCounter(), KeyCapture::kShakeSteps);
  EXPECT_EQ(c->CapturedCount(), 0);
  EXPECT_FALSE(c->WaitingForRelease());

  const int updates = device->updates;
  // Each of these kShakeSteps - 1 steps moves the window and leaves the device untouched.
  Steps(*c, KeyCapture::kShakeSteps - 1);
  EXPECT_EQ(device->updates, updates);  // the device is not read while shaking
  ASSERT_EQ(window.moves.size(), size_t(KeyCapture::kShakeSteps - 1));
  // Offsets around the start (100, 200): y - offset, the offset flipping after even counters.
  EXPECT_EQ(window.moves[0], std::make_pair(100, 202));  // counter 25: offset -2
  EXPECT_EQ(window.moves[1], std::make_pair(100, 202));  // counter 24 flips after
  EXPECT_EQ(window.moves[2], std::make_pair(100, 198));
  EXPECT_EQ(window.moves[3], std::make_pair(100, 198));
  for (auto& m : window.moves) EXPECT_EQ(m.first, 100);
  c->Step();  // the last shake step moves back and reads the device again
  EXPECT_EQ(window.moves.back(), std::make_pair(100, 200));
  EXPECT_EQ(c->ShakeCounter(), 0);
  EXPECT_EQ(device->updates, updates + 1);

  // A free key is then taken.
  device->frames = {FakeDevice::Keys({FakeDevice::Char('p')})};
  c->Step();
  EXPECT_EQ(c->Captured(0), zBindingValue(kKeyASCII, 'p'));
}

TEST_F(Capture, JoypadSamplesBecomeBindings) {
  // The same value another player uses is accepted on a joypad.
  config.SetBinding(0, 0, zBindingValue(kDeviceButton0, 0x80));
  auto c = Make(2, KeyCapture::kJoypad);
  c->Start();
  EXPECT_EQ(window.prompts[0], "player 3, press the button for Up\n");
  const int32_t rest = 32767;
  // Frame maps a device function number to its samples: functions 0 and 1 rest at 32767, and 5 and
  // 22 at 0. Each variant below changes one or a few entries.
  FakeDevice::Frame idle = {{0, {rest}}, {1, {rest}}, {5, {0}}, {22, {0}}};
  FakeDevice::Frame half_left = idle;
  // 20000 is only part of the way from rest and is not taken; full_left at 0 is taken and becomes
  // binding (0, 2).
  half_left[0] = {20000};
  FakeDevice::Frame full_left = idle;
  full_left[0] = {0};
  // Changes to functions 2, 28 and 21 bind nothing.
  FakeDevice::Frame ignored = idle;
  ignored[2] = {65535};
  ignored[28] = {65535};
  ignored[21] = {5};
  FakeDevice::Frame button = idle;
  button[5] = {0x80};
  FakeDevice::Frame down_and_hat = idle;
  down_and_hat[1] = {65535};  // axis 1 comes before function 22
  down_and_hat[22] = {1};
  FakeDevice::Frame right2 = idle;
  right2[26] = {65535};
  FakeDevice::Frame hat = idle;
  hat[24] = {1};
  FakeDevice::Frame start = idle;
  start[12] = {0x80};
  // The idle frames between presses are the releases. Twelve steps fill five bindings from
  // full_left, button, down_and_hat (axis 1 wins), right2 and hat.
  device->frames = {idle, half_left, ignored, full_left, idle, button, idle, down_and_hat, idle, right2, idle, hat};
  Steps(*c, 12);
  EXPECT_EQ(window.prompts.back(), "player 3, press the button for Menu\n");  // after Switch
  EXPECT_FALSE(c->Complete());
  device->frames = {idle, start};
  Steps(*c, 2);
  ASSERT_TRUE(c->Complete());
  // The joypad kind has six bindings, so its sixth prompt already asks for Menu, and the start
  // frame fills it.
  EXPECT_EQ(c->BindingCount(), 6);
  EXPECT_EQ(c->Captured(0), zBindingValue(0, 2));
  EXPECT_EQ(c->Captured(1), zBindingValue(kDeviceButton0, 0x80));
  EXPECT_EQ(c->Captured(2), zBindingValue(1, 1));
  EXPECT_EQ(c->Captured(3), zBindingValue(26, 1));
  EXPECT_EQ(c->Captured(4), zBindingValue(24, 1));
  ASSERT_TRUE(c->Commit(config));
  config.SetControllerName(2, "Joypad 1");
  EXPECT_STREQ(BindingName(config, 0, 2).CStr(), "Axis1 Left");
  EXPECT_STREQ(BindingName(config, 1, 2).CStr(), "Button 1");
  EXPECT_STREQ(BindingName(config, 2, 2).CStr(), "Axis1 Down");
  EXPECT_STREQ(BindingName(config, 3, 2).CStr(), "Axis2 Right");
  EXPECT_STREQ(BindingName(config, 4, 2).CStr(), "Up");
  // Action 7 holds the sixth captured binding, the one from the start frame.
  EXPECT_STREQ(BindingName(config, 7, 2).CStr(), "Button 8");
  // Six bindings only: no Valid tag was created for player 3.
  EXPECT_EQ(config.Document().GetTag("Player2:Valid;"), nullptr);
}

TEST_F(Capture, WithoutDeviceNothingIsRead) {
  // A null device is accepted: Start still prompts, and fifty steps capture nothing.
  KeyCapture c(config, 1, KeyCapture::kJoypad, nullptr, &window);
  c.Start();
  EXPECT_EQ(window.prompts[0], "player 2, press the button for Up\n");
  for (int i = 0; i < 50; ++i) c.Step();
  EXPECT_FALSE(c.HasDevice());
  EXPECT_EQ(c.CapturedCount(), 0);
}
