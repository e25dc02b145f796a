/*
 * Tests the keyboard device and the global keyboard bindings against FakeKeyState. Each test
 * registers a fake provider, presses sources and updates either a zKeyboardInstance or the global
 * keyboard through zInputScript. It then checks the key-press channel, the bounce filters, reads,
 * pools and the input constant table. Channel works on a copy of the ring, so inspecting the
 * samples does not consume those that later reads need.
 */
#include "framework/system/device/zkeyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/system/device/tests/device_fakes.h"
#include "framework/system/device/zinput.h"
#include "framework/system/device/zinputscript.h"

namespace {

// Samples of the key-press channel, oldest first.
std::vector<int32_t> Channel(zKeyboardInstance& keyboard) {
  std::vector<int32_t> out;
  int32_t value = 0;
  // Reading pops newest first, so each value is inserted at the front to give oldest first. The
  // copy leaves the keyboard's own ring intact.
  zSampleRing copy = keyboard.Channel();
  while (copy.Read(value, true)) out.insert(out.begin(), value);
  return out;
}

// Packs kKeyASCII with the character's byte shifted up 8 bits, the form the channel holds for
// letters and digits.
int32_t Ascii(char c) { return kKeyASCII | (int32_t(uint8_t(c)) << 8); }

}  // namespace

TEST(zKeyboardInstance, ScanTable) {
  struct Case {
    const char* what;
    std::vector<zKeySource> down;
    std::vector<int32_t> channel;  // oldest first
  };
  // Channel order follows the keyboard's scan order, not press order: Up before Right, Escape
  // before Return, numpad 0 before 8, digits before letters. The channel holds eight samples, so
  // with nine keys the first scanned, Up, drops out.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"arrows in scan order", {kSourceRight, kSourceUp}, {kKeyUpArrow, kKeyRightArrow}},
      {"one Alt key gives both codes", {kSourceAlt}, {kKeyLAlt, kKeyRAlt}},
      {"pause is 41", {kSourcePause}, {41}},
      {"numpad", {zKeySource(kSourceNumpad0 + 8), kSourceNumpad0}, {kKeyNumpad0, kKeyNumpad8}},
      {"return and escape", {kSourceReturn, kSourceEscape}, {kKeyEscape, kKeyReturn}},
      {"digits then letters", {FakeKeyState::Letter('z'), zKeySource(kSourceDigit0 + 7)},
       {Ascii('7'), Ascii('z')}},
      {"one shift keeps lower case", {kSourceLShift, FakeKeyState::Letter('q')}, {kKeyLShift, Ascii('q')}},
      {"both shifts give upper case", {kSourceLShift, kSourceRShift, FakeKeyState::Letter('q')},
       {kKeyLShift, kKeyRShift, Ascii('Q')}},
      {"nine keys keep the last eight",
       {kSourceUp, kSourceDown, kSourceLeft, kSourceRight, kSourceLShift, kSourceRShift, kSourceLCtrl,
        kSourceRCtrl, kSourceLWin},
       {kKeyDownArrow, kKeyLeftArrow, kKeyRightArrow, kKeyLShift, kKeyRShift, kKeyLCtrl, kKeyRCtrl, kKeyLWin}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh provider per case registers for that iteration and unregisters when it goes out of
    // scope.
    FakeKeyState keys;
    for (zKeySource key : c.down) keys.Press(key);
    zKeyboardInstance keyboard;
    keyboard.Update();
    EXPECT_EQ(Channel(keyboard), c.channel);
  }
}

TEST(zKeyboardInstance, KeyBounceFlagPushesOnlyTheFirstUpdate) {
  FakeKeyState keys;
  zKeyboardInstance keyboard;
  EXPECT_TRUE(keyboard.SetKeyBounceFilter(kKeySpace, true));
  // 55 is past the last key code and -1 is below the first, so both are refused.
  EXPECT_FALSE(keyboard.SetKeyBounceFilter(55, true));
  EXPECT_FALSE(keyboard.SetKeyBounceFilter(-1, true));
  keys.Press(kSourceSpace);
  keys.Press(kSourceTab);
  keyboard.Update();
  EXPECT_EQ(Channel(keyboard), (std::vector<int32_t>{kKeySpace, kKeyTab}));
  keyboard.Update();  // still held: only the unfiltered key again
  // Each update starts the channel afresh, so it shows only that update's pushes.
  EXPECT_EQ(Channel(keyboard), (std::vector<int32_t>{kKeyTab}));
  keys.Release(kSourceSpace);
  keyboard.Update();
  keys.Press(kSourceSpace);
  // Releasing the key and pressing it again lets the filtered key through once more.
  keyboard.Update();
  EXPECT_EQ(Channel(keyboard), (std::vector<int32_t>{kKeySpace, kKeyTab}));
}

TEST(zKeyboardInstance, ChannelFilterStopsTheUpdateButNotForever) {
  FakeKeyState keys;
  zKeyboardInstance keyboard;
  // Filtering the whole key-press channel refuses a second push within one update, and the refusal
  // ends that update's scan.
  keyboard.SetBounceFilter(kDeviceKeyPress, true);
  keys.Press(kSourceUp);
  keys.Press(kSourceDown);
  keys.Press(FakeKeyState::Letter('a'));
  keyboard.Update();
  // The second push is refused and the update stops there.
  EXPECT_EQ(Channel(keyboard), (std::vector<int32_t>{kKeyUpArrow}));
  // Next update starts afresh: the channel's refusal does not carry over.
  keys.Release(kSourceUp);
  keyboard.Update();
  // With Up released, Down is now the first key scanned and the only one pushed.
  EXPECT_EQ(Channel(keyboard), (std::vector<int32_t>{kKeyDownArrow}));
}

TEST(zKeyboardInstance, ReadGivesCodeAndCharacter) {
  FakeKeyState keys;
  zKeyboardInstance keyboard;
  EXPECT_TRUE(keyboard.HasFunction(kDeviceKeyPress));
  EXPECT_FALSE(keyboard.HasFunction(0));
  keys.Press(kSourceEscape);
  keys.Press(FakeKeyState::Letter('k'));
  keyboard.Update();
  int32_t value = 0, detail = 0;
  // Reads pop newest first. The letter comes first as kKeyASCII with its character in detail, then
  // Escape with detail 0.
  ASSERT_TRUE(keyboard.ReadFunction(kDeviceKeyPress, value, detail, true));
  EXPECT_EQ(value, kKeyASCII);
  EXPECT_EQ(detail, 'k');
  ASSERT_TRUE(keyboard.ReadFunction(kDeviceKeyPress, value, detail, true));
  EXPECT_EQ(value, kKeyEscape);
  EXPECT_EQ(detail, 0);
  EXPECT_FALSE(keyboard.ReadFunction(kDeviceKeyPress, value, detail, true));
  // Function 5 is not a keyboard function.
  EXPECT_FALSE(keyboard.ReadFunction(5, value, detail, true));
}

TEST(zKeyboardInstance, NoProviderReadsNothing) {
  // Without a provider Update finds no keys, so the channel stays empty.
  zInputSetKeyStateProvider(nullptr);
  zKeyboardInstance keyboard;
  keyboard.Update();
  EXPECT_EQ(keyboard.Channel().Count(), 0);
}

TEST(KeyboardTestCode, BindingsAgainstTheGlobalKeyboard) {
  FakeKeyState keys;
  keys.Press(kSourceUp);
  keys.Press(FakeKeyState::Letter('z'));
  // KeyboardUpdate refreshes the global keyboard that KeyboardTestCode and the script pool read.
  zInputScript::KeyboardUpdate();
  struct Case {
    int32_t binding;
    bool expected;
  };
  // ASCII bindings compare the character exactly: with no shift held, 'z' matches and 'Z' does
  // not. Bindings 0 and -1 and an out-of-range code fail.
  const Case cases[] = {
      {kKeyUpArrow, true},
      {kKeyDownArrow, false},
      {zBindingValue(kKeyASCII, 'z'), true},
      {zBindingValue(kKeyASCII, 'Z'), false},
      {zBindingValue(kKeyASCII, 'q'), false},
      {0, false},
      {-1, false},
      {zBindingValue(65535, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyboardTestCode(c.binding), c.expected) << c.binding;

  // An inactive window hides keys from both testing and seeking.
  zInputSetWindowActive(false);
  EXPECT_FALSE(KeyboardTestCode(kKeyUpArrow));
  EXPECT_FALSE(zInputScript::KeyboardSeekFunction(kDeviceKeyPress, kKeyUpArrow));
  zInputSetWindowActive(true);
  EXPECT_TRUE(zInputScript::KeyboardSeekFunction(kDeviceKeyPress, kKeyUpArrow));
  EXPECT_FALSE(zInputScript::KeyboardSeekFunction(0, kKeyUpArrow));

  // Pool pops the newest sample's code.
  EXPECT_EQ(zInputScript::KeyboardPoolFunction(kDeviceKeyPress), kKeyASCII);
  // Pool returns newest first, and 0 once the ring is empty or the function is unknown.
  EXPECT_EQ(zInputScript::KeyboardPoolFunction(kDeviceKeyPress), kKeyUpArrow);
  EXPECT_EQ(zInputScript::KeyboardPoolFunction(kDeviceKeyPress), 0);
  EXPECT_EQ(zInputScript::KeyboardPoolFunction(999), 0);

  // Out-of-range key codes from scripts are refused, not written.
  zLogCapture log;
  // Only 55 is checked in the log; -7 is refused as well and nothing is written.
  zInputScript::KeyboardSetKeyBounceFilter(55, true);
  zInputScript::KeyboardSetKeyBounceFilter(-7, true);
  EXPECT_TRUE(log.Contains("key code 55 out of range."));
}

TEST(zInputConstants, TableAndNames) {
  int32_t count = 0;
  const zInputConstant* constants = zInputConstants(count);
  ASSERT_EQ(count, 3 + 29 + 55);
  EXPECT_STREQ(constants[0].name, "DeviceTypeGame");
  EXPECT_EQ(constants[0].value, 2);
  auto find = [&](const char* name) {
    for (int32_t i = 0; i < count; ++i)
      if (std::string(constants[i].name) == name) return constants[i].value;
    // -999 marks a name missing from the table, so a missing constant fails the comparison
    // visibly.
    return -999;
  };
  EXPECT_EQ(find("DeviceAxisRZ"), 28);
  // Button 15 is function 20, the last function HasFunction accepts in the joypad tests.
  EXPECT_EQ(find("DeviceButton15"), 20);
  EXPECT_EQ(find("KeyUpArrow"), 22);
  EXPECT_EQ(find("KeyPause"), 41);
  EXPECT_EQ(find("KeyASCII"), 54);
  EXPECT_STREQ(zKeyCodeName(22), "Up Arrow");
  EXPECT_STREQ(zKeyCodeName(53), "Numpad9");
  // zKeyCodeName names codes 0 to 54 and answers null outside them.
  EXPECT_EQ(zKeyCodeName(55), nullptr);
  EXPECT_EQ(zKeyCodeName(-1), nullptr);
}
