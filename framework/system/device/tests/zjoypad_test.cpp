/*
 * Drives the joypad layer end to end through virtual SDL joypads. The fixture starts input
 * headless and attaches pads. The tests then open the joypad table, set axes, buttons and hats,
 * poll, and check the sample rings, PadTestCode bindings, bounce filters, force feedback and the
 * script wrappers. Attach records each handle so TearDown can detach it, and tests that detach
 * pads or stop input themselves rewrite attached_ to match. SlotOf is called after OpenJoypads, so
 * the enumeration index it finds is the table slot.
 */
#include "framework/system/device/zjoypad.h"

#include <gtest/gtest.h>

#include "framework/data_structure/zlog.h"
#include "framework/system/device/tests/device_fakes.h"
#include "framework/system/device/zinput.h"
#include "framework/system/device/zinputscript.h"
#include "framework/system/device/zvirtualjoypad.h"

namespace {

class Joypads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartInput(nullptr)) << "the SDL joystick layer must start headless";
    // The window must be active because PadTestCode reports false while it is inactive, as
    // PadTestCodeButtonsAndBounds checks.
    zInputSetWindowActive(true);
  }
  void TearDown() override {
    // Only the pads still recorded are detached, so tests that detached pads or stopped input must
    // update attached_ first.
    for (int32_t handle : attached_) zVirtualJoypadDetach(handle);
  }

  int32_t Attach(const char* name, int32_t axes = 6, int32_t buttons = 16, int32_t hats = 1) {
    const int32_t handle = zVirtualJoypadAttach(name, axes, buttons, hats);
    // A failed attach is reported, but its handle is still recorded and returned.
    EXPECT_GE(handle, 0) << "virtual joypads must be available";
    attached_.push_back(handle);
    return handle;
  }

  // Table slot of the joypad with this name after OpenJoypads, or -1.
  static int32_t SlotOf(const char* name) {
    std::vector<zInterfaceDesc> list;
    EnumerateJoypads(list);
    int32_t slot = -1;
    // Only the first 16 entries can be slots. With duplicate names, the last match wins.
    for (size_t i = 0; i < list.size() && i < 16; ++i)
      if (list[i].name == name) slot = int32_t(i);
    return slot;
  }

  std::vector<int32_t> attached_;
};

int32_t Newest(zInterfaceInstance* device, int32_t function) {
  int32_t value = -1, detail = 0;
  // The read does not pop. When it fails, value stays -1, and the absent-rotation check depends on
  // that.
  device->ReadFunction(function, value, detail, false);
  return value;
}

}  // namespace

TEST_F(Joypads, AxesButtonsAndHatReachTheRings) {
  const int32_t pad = Attach("Rings Pad", 8, 16, 1);
  OpenJoypads();
  const int32_t slot = SlotOf("Rings Pad");
  ASSERT_GE(slot, 0);
  zInterfaceInstance* joypad = zJoypadSlot(slot);
  ASSERT_NE(joypad, nullptr);
  EXPECT_EQ(joypad->Name(), "Rings Pad");

  // SDL axis values run from -32768 to 32767 and are read back shifted by 32768, so -32768 gives 0
  // and 32767 gives 65535.
  zVirtualJoypadSetAxis(pad, 0, -32768);  // X
  zVirtualJoypadSetAxis(pad, 1, 32767);   // Y
  zVirtualJoypadSetAxis(pad, 3, 100);     // X rotation
  zVirtualJoypadSetAxis(pad, 6, -1);      // slider 0
  zVirtualJoypadSetButton(pad, 0, true);
  zVirtualJoypadSetButton(pad, 15, true);
  // Hat positions are in hundredths of a degree, so 27000 is 270 degrees and reads as left.
  zVirtualJoypadSetHat(pad, 0, 27000);
  PollJoypads();

  EXPECT_EQ(Newest(joypad, kDeviceAxisX), 0);
  EXPECT_EQ(Newest(joypad, kDeviceAxisY), 65535);
  // Axis 2 was never set, so Z rests at 0 + 32768.
  EXPECT_EQ(Newest(joypad, kDeviceAxisZ), 32768);
  EXPECT_EQ(Newest(joypad, kDeviceAxisRX), 32868);
  // Slider 0 (axis 6) is read as U: -1 + 32768 = 32767.
  EXPECT_EQ(Newest(joypad, kDeviceAxisU), 32767);
  // A pressed button reads 0x80 and a released one reads 0.
  EXPECT_EQ(Newest(joypad, kDeviceButton0), 0x80);
  EXPECT_EQ(Newest(joypad, kDeviceButton0 + 1), 0);
  EXPECT_EQ(Newest(joypad, kDeviceButton15), 0x80);
  EXPECT_EQ(Newest(joypad, kDeviceLeft), 1);
  EXPECT_EQ(Newest(joypad, kDeviceUp), 0);

  // Rings keep their samples across updates until popped.
  PollJoypads();
  // The three polls push press, press and release. Popping returns newest first, so the result is
  // 0 and then two 0x80.
  zVirtualJoypadSetButton(pad, 0, false);
  PollJoypads();
  int32_t value = 0, detail = 0;
  std::vector<int32_t> popped;
  while (joypad->ReadFunction(kDeviceButton0, value, detail, true)) popped.push_back(value);
  EXPECT_EQ(popped, (std::vector<int32_t>{0, 0x80, 0x80}));
}

TEST_F(Joypads, MissingAxesReadZeroAndRotationSkipsZero) {
  const int32_t pad = Attach("Two Axes", 2, 4, 0);
  OpenJoypads();
  zInterfaceInstance* joypad = zJoypadSlot(SlotOf("Two Axes"));
  ASSERT_NE(joypad, nullptr);
  zVirtualJoypadSetButton(pad, 3, true);
  PollJoypads();
  // An axis the pad has rests at 32768, while an axis the pad lacks reads 0.
  EXPECT_EQ(Newest(joypad, kDeviceAxisX), 32768);
  EXPECT_EQ(Newest(joypad, kDeviceAxisZ), 0);
  EXPECT_EQ(Newest(joypad, kDeviceAxisRX), -1);  // absent rotation pushes nothing
  EXPECT_EQ(Newest(joypad, kDeviceAxisRZ), 0);
  // Button 3 exists on this four-button pad. Button 4 is past its count and reads 0.
  EXPECT_EQ(Newest(joypad, kDeviceButton0 + 3), 0x80);
  EXPECT_EQ(Newest(joypad, kDeviceButton0 + 4), 0);  // beyond the pad's buttons
  // No hat reads as centred: every direction released.
  for (int32_t f = kDeviceLeft; f <= kDeviceDown; ++f) EXPECT_EQ(Newest(joypad, f), 0) << f;
}

TEST_F(Joypads, HatQuadrants) {
  struct Case {
    int32_t hundredths;  // -1: centred
    int32_t direction;   // function holding 1, -1: none
  };
  // Each 90-degree sector maps to one direction. The diagonal 45 degrees past a cardinal counts
  // with that cardinal, so 4500 is up and 13500 is right.
  const Case cases[] = {
      {0, kDeviceUp},        {4500, kDeviceUp},     {9000, kDeviceRight}, {13500, kDeviceRight},
      {18000, kDeviceDown},  {22500, kDeviceDown},  {27000, kDeviceLeft}, {31500, kDeviceLeft},
      {-1, -1},
  };
  const int32_t pad = Attach("Hat Pad");
  OpenJoypads();
  zInterfaceInstance* joypad = zJoypadSlot(SlotOf("Hat Pad"));
  ASSERT_NE(joypad, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hundredths);
    zVirtualJoypadSetHat(pad, 0, c.hundredths);
    PollJoypads();
    // Exactly one of the four direction functions holds 1, or none in the centred case.
    for (int32_t f = kDeviceLeft; f <= kDeviceDown; ++f) EXPECT_EQ(Newest(joypad, f), f == c.direction ? 1 : 0) << f;
  }
  // A raw hat value of 0 converts to 0xFFFF.
  EXPECT_EQ(zJoypadInstance::HatToHundredths(0), 0xFFFF);
}

TEST_F(Joypads, HatTurningFromUpToRightReleasesUp) {
  const int32_t pad = Attach("Turning Pad");
  OpenJoypads();
  const int32_t slot = SlotOf("Turning Pad");
  zVirtualJoypadSetHat(pad, 0, 0);
  PollJoypads();
  // PadTestCode sees the up press after the first poll.
  EXPECT_TRUE(PadTestCode(slot, zBindingValue(kDeviceUp, 1)));
  zVirtualJoypadSetHat(pad, 0, 9000);
  PollJoypads();
  zInterfaceInstance* joypad = zJoypadSlot(slot);
  // Turning the hat releases the previous direction: up reads 0 once right is held.
  EXPECT_EQ(Newest(joypad, kDeviceUp), 0);
  EXPECT_EQ(Newest(joypad, kDeviceRight), 1);
}

TEST_F(Joypads, PadTestCodeAxisThresholds) {
  struct Case {
    int32_t sdl_value;
    bool right;  // detail 1
    bool left;   // any other detail
  };
  // Values are compared after the shift by 32768. Detail 1 matches at 49150 and above, and any
  // other detail matches at 16384 and below; 49149 and 16385 match neither.
  const Case cases[] = {
      {0, false, false},          // at rest
      {16381, false, false},      // 49149: not past the threshold
      {16382, true, false},       // 49150
      {-16383, false, false},     // 16385
      {-16384, false, true},      // 16384
      {32767, true, false},
      {-32768, false, true},
  };
  const int32_t pad = Attach("Axis Pad");
  OpenJoypads();
  const int32_t slot = SlotOf("Axis Pad");
  ASSERT_GE(slot, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sdl_value);
    // Axes 0 and 1 use their own index as the function code, while axes 3 and 4 map to 26 and 27.
    for (int32_t axis : {0, 1, 3, 4}) {
      zVirtualJoypadSetAxis(pad, axis, c.sdl_value);
      // zInputRefreshJoysticks is enough for PadTestCode to see the new value.
      zInputRefreshJoysticks();
      const int32_t code = axis < 2 ? axis : axis + 23;  // 0, 1, 26, 27
      EXPECT_EQ(PadTestCode(slot, zBindingValue(code, 1)), c.right) << code;
      EXPECT_EQ(PadTestCode(slot, zBindingValue(code, 2)), c.left) << code;
      // Resetting the axis keeps this case from leaking into the next axis and the next case.
      zVirtualJoypadSetAxis(pad, axis, 0);
    }
  }
}

TEST_F(Joypads, PadTestCodeButtonsAndBounds) {
  const int32_t pad = Attach("Button Pad");
  OpenJoypads();
  const int32_t slot = SlotOf("Button Pad");
  ASSERT_GE(slot, 0);
  // The binding packs a function with its expected value, and a button press matches 0x80.
  const int32_t button2 = zBindingValue(kDeviceButton2, 0x80);
  EXPECT_FALSE(PadTestCode(slot, button2));
  zVirtualJoypadSetButton(pad, 2, true);
  zInputRefreshJoysticks();
  EXPECT_TRUE(PadTestCode(slot, button2));
  zVirtualJoypadSetButton(pad, 2, false);
  zInputRefreshJoysticks();
  // The press stays among the recent samples until eight releases pushed it out.
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(PadTestCode(slot, button2)) << i;
  // After the release refresh, seven further tests still find the press, and the eighth does not.
  EXPECT_FALSE(PadTestCode(slot, button2));

  zVirtualJoypadSetButton(pad, 2, true);
  zInputRefreshJoysticks();
  // Binding 0, function 29, function 65535 and binding -1 are all refused, even with button 2
  // held.
  EXPECT_FALSE(PadTestCode(slot, 0));
  EXPECT_FALSE(PadTestCode(slot, zBindingValue(29, 0x80)));
  EXPECT_FALSE(PadTestCode(slot, zBindingValue(65535, 0x80)));
  EXPECT_FALSE(PadTestCode(slot, -1));
  // Slots run from 0 to 15, so -1, 16 and 1 << 30 are out of range.
  EXPECT_FALSE(PadTestCode(-1, button2));
  EXPECT_FALSE(PadTestCode(16, button2));
  EXPECT_FALSE(PadTestCode(1 << 30, button2));
  // Slot 15 holds no pad in this test, so it is null and tests false.
  EXPECT_EQ(zJoypadSlot(15), nullptr);
  EXPECT_FALSE(PadTestCode(15, button2));  // empty slot
  // An inactive window hides presses from PadTestCode. Making it active again shows the still-held
  // button.
  zInputSetWindowActive(false);
  EXPECT_FALSE(PadTestCode(slot, button2));
  zInputSetWindowActive(true);
  EXPECT_TRUE(PadTestCode(slot, button2));
}

TEST_F(Joypads, BounceFilterOnButtonsOnly) {
  const int32_t pad = Attach("Filter Pad");
  OpenJoypads();
  zInterfaceInstance* joypad = zJoypadSlot(SlotOf("Filter Pad"));
  ASSERT_NE(joypad, nullptr);
  {
    zLogCapture log;
    // Function 0 (axis X) and function 29 cannot be filtered, and each refusal logs one line.
    joypad->SetBounceFilter(0, true);
    joypad->SetBounceFilter(29, true);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // The first line starts with a '[*]' tag and the method name, and carries the refused function
    // number further on.
    EXPECT_EQ(lines[0].substr(0, 39), "[*] zInterfaceInstance::SetBounceFilter");
    EXPECT_NE(lines[0].find(") zInstanceDevice does not support filtering function '0'.\n"), std::string::npos);
  }
  joypad->SetBounceFilter(kDeviceButton0, true);
  zVirtualJoypadSetButton(pad, 0, true);
  zVirtualJoypadSetAxis(pad, 0, 1000);
  // With the button held across two polls, the filtered button pushes its press once, while the
  // unfiltered axis pushes twice.
  PollJoypads();
  PollJoypads();
  int32_t value = 0, detail = 0;
  std::vector<int32_t> button, axis;
  while (joypad->ReadFunction(kDeviceButton0, value, detail, true)) button.push_back(value);
  while (joypad->ReadFunction(kDeviceAxisX, value, detail, true)) axis.push_back(value);
  EXPECT_EQ(button, (std::vector<int32_t>{0x80}));  // the held press once
  EXPECT_EQ(axis.size(), 2u);                        // axis unfiltered
  // Function 20 is the last button, DeviceButton15, and 21 is past the joypad's functions.
  EXPECT_TRUE(joypad->HasFunction(20));
  EXPECT_FALSE(joypad->HasFunction(21));
  EXPECT_FALSE(joypad->ReadFunction(29, value, detail, false));
  EXPECT_FALSE(joypad->ReadFunction(-1, value, detail, false));
  EXPECT_FALSE(joypad->SeekFunction(1000, 0));
}

TEST_F(Joypads, CreationAndForceFeedback) {
  FakeForceFeedbackBackend haptics;
  // Only names in supported open a force-feedback device, and this shows in each descriptor's
  // capabilities.
  haptics.supported = {"Rumble Pad"};
  Attach("Rumble Pad");
  Attach("Plain Pad");
  std::vector<zInterfaceDesc> list;
  EnumerateJoypads(list);
  const zInterfaceDesc* rumble = nullptr;
  const zInterfaceDesc* plain = nullptr;
  for (const zInterfaceDesc& desc : list) {
    if (desc.name == "Rumble Pad") rumble = &desc;
    if (desc.name == "Plain Pad") plain = &desc;
  }
  ASSERT_TRUE(rumble && plain);
  EXPECT_EQ(rumble->capabilities, 1u);
  EXPECT_EQ(plain->capabilities, 0u);

  {
    zLogCapture log;
    // For a supported pad, construction disables autocentring, creates the effect and starts it,
    // in that order.
    zJoypadInstance joypad(*rumble);
    EXPECT_TRUE(joypad.HasDevice());
    EXPECT_TRUE(joypad.HasEffect());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Creating device 'Rumble Pad'.\n"}));
    EXPECT_EQ(haptics.calls, (std::vector<std::string>{"autocenter off", "create", "start"}));
    haptics.calls.clear();
    // The script call truncates toward zero and clamps to -10000..10000: 2500.9 gives 2500, -20000
    // gives -10000 and 1e30 gives 10000.
    zInputScript::DeviceSetEffect(&joypad, 2500.9f);
    zInputScript::DeviceSetEffect(&joypad, -20000.0f);
    zInputScript::DeviceSetEffect(&joypad, 1e30f);
    EXPECT_EQ(haptics.calls, (std::vector<std::string>{"magnitude 2500", "magnitude -10000", "magnitude 10000"}));
  }
  {
    zLogCapture log;
    haptics.calls.clear();
    // For an unsupported pad Open returns null. Both the spring step and the effect step log
    // failures, and SetEffect has nothing to call.
    zJoypadInstance joypad(*plain);
    EXPECT_TRUE(joypad.HasDevice());
    EXPECT_FALSE(joypad.HasEffect());
    joypad.SetEffect(5000);  // nothing to drive
    EXPECT_TRUE(haptics.calls.empty());
    EXPECT_TRUE(log.Contains(") Failed to disable force feedback spring.\n"));
    EXPECT_TRUE(log.Contains(") Failed to create device force feedback effect.\n"));
  }
  {
    zLogCapture log;
    // Autocentring still succeeds, so only the effect failure is logged, tagged '[!]' by the
    // constructor.
    haptics.effect_ok = false;
    zJoypadInstance joypad(*rumble);
    EXPECT_FALSE(joypad.HasEffect());
    EXPECT_FALSE(log.Contains("spring"));
    EXPECT_TRUE(log.Contains("[!] zInterfaceInstance::zInterfaceInstance ("));
    EXPECT_TRUE(log.Contains(") Failed to create device force feedback effect.\n"));
  }
  {
    zLogCapture log;
    zInterfaceDesc gone;
    gone.name = "Gone";
    // A descriptor naming no attached pad gives an instance without a device. Updates and reads on
    // it change nothing and read false, yet it still reports available.
    zJoypadInstance joypad(gone);
    EXPECT_FALSE(joypad.HasDevice());
    EXPECT_TRUE(log.Contains(") Failed to create device.\n"));
    joypad.Update();
    int32_t value = 0, detail = 0;
    EXPECT_FALSE(joypad.ReadFunction(0, value, detail, false));
    EXPECT_TRUE(joypad.IsAvailable());
  }
}

TEST_F(Joypads, OpenJoypadsKeepsSlotsAfterTheLastController) {
  const int32_t first = Attach("First Pad");
  const int32_t second = Attach("Second Pad");
  OpenJoypads();
  const int32_t slot = SlotOf("Second Pad");
  // The second pad must sit past slot 0 so that slot - 1 exists.
  ASSERT_GE(slot, 1);
  zInterfaceInstance* kept = zJoypadSlot(slot);
  zVirtualJoypadDetach(second);
  // The second pad is already detached, so TearDown must not detach it again.
  attached_ = {first};
  OpenJoypads();
  // Reopening with one controller leaves the slots past it as they were, so the old instance
  // pointer is still in place.
  EXPECT_EQ(zJoypadSlot(slot), kept);  // slot past the last controller unchanged
  EXPECT_EQ(zJoypadSlot(slot - 1)->Name(), "First Pad");
  // Reading the detached controller changes nothing.
  PollJoypads();
  // The kept instance remains a shared one after its detached controller is polled.
  EXPECT_TRUE(zInputIsSharedInstance(kept));
}

TEST_F(Joypads, ScriptFunctions) {
  const int32_t pad = Attach("Script Pad");
  // Index size - 2 is taken as the first Script Pad, the one whose button 1 gets pressed, while
  // DeviceNew by name picks the last.
  Attach("Script Pad");  // the same name twice: DeviceNew takes the last
  std::vector<zInterfaceDesc> list;
  zInputScript::GetDeviceList(list);
  ASSERT_GE(list.size(), 2u);

  // A null device names itself 'None'. Unknown names, null names and indices outside the list all
  // give null.
  EXPECT_STREQ(zInputScript::DeviceGetName(nullptr), "None");
  EXPECT_EQ(zInputScript::DeviceNew("No Such Pad"), nullptr);
  EXPECT_EQ(zInputScript::DeviceNew(nullptr), nullptr);
  EXPECT_EQ(zInputScript::DeviceNewFromIndex(-1), nullptr);
  EXPECT_EQ(zInputScript::DeviceNewFromIndex(int32_t(list.size())), nullptr);

  zVirtualJoypadSetButton(pad, 1, true);
  zInputRefreshJoysticks();
  zInterfaceInstance* by_index = zInputScript::DeviceNewFromIndex(int32_t(list.size()) - 2);
  ASSERT_NE(by_index, nullptr);
  EXPECT_STREQ(zInputScript::DeviceGetName(by_index), "Script Pad");
  // DeviceNewFromIndex updates the new instance once, so the press is already in its ring.
  EXPECT_EQ(zInputScript::DeviceGetFunction(by_index, kDeviceButton1), 0x80);  // updated once
  EXPECT_TRUE(zInputScript::DeviceSeekFunction(by_index, kDeviceButton1, 0x80));
  EXPECT_FALSE(zInputScript::DeviceSeekFunction(by_index, -3, 0x80));
  EXPECT_FALSE(zInputScript::DeviceSeekFunction(by_index, 400, 0x80));
  // Pool pops, so the single press sample comes back once and then 0 from the empty ring.
  EXPECT_EQ(zInputScript::DevicePoolFunction(by_index, kDeviceButton1), 0x80);
  EXPECT_EQ(zInputScript::DevicePoolFunction(by_index, kDeviceButton1), 0);
  // An unknown function reads 0 instead of failing.
  EXPECT_EQ(zInputScript::DeviceGetFunction(by_index, 5000), 0);
  EXPECT_TRUE(zInputScript::DeviceUpdate(by_index));
  EXPECT_TRUE(zInputScript::DeviceIsAvailable(by_index));
  zInputScript::DeviceDelete(by_index);

  zInterfaceInstance* by_name = zInputScript::DeviceNew("Script Pad");
  ASSERT_NE(by_name, nullptr);
  zInterfaceInstance* any = zInputScript::DeviceAny();
  ASSERT_NE(any, nullptr);
  zInputScript::DeviceDelete(by_name);
  zInputScript::DeviceDelete(any);

  // Every script wrapper accepts null: boolean ones answer false, value ones answer 0 and void
  // ones do nothing.
  EXPECT_FALSE(zInputScript::DeviceUpdate(nullptr));
  EXPECT_FALSE(zInputScript::DeviceIsAvailable(nullptr));
  EXPECT_EQ(zInputScript::DeviceGetFunction(nullptr, 0), 0);
  EXPECT_EQ(zInputScript::DevicePoolFunction(nullptr, 0), 0);
  EXPECT_FALSE(zInputScript::DeviceSeekFunction(nullptr, 0, 0));
  zInputScript::DeviceDelete(nullptr);
  zInputScript::DeviceSetEffect(nullptr, 1.0f);
  zInputScript::DeviceSetFunctionBounceFilter(nullptr, 5, true);

  // Shared instances are lent, never destroyed by a script.
  zLogCapture log;
  // Deleting the shared keyboard or mouse only logs, and both stay usable afterwards.
  zInputScript::DeviceDelete(zInputScript::GetKeyboardDevice());
  zInputScript::DeviceDelete(zInputScript::GetMouseDevice());
  EXPECT_TRUE(log.Contains("device 'Keyboard' is shared and is not deleted."));
  EXPECT_STREQ(zInputScript::DeviceGetName(zInputScript::GetKeyboardDevice()), "Keyboard");
  EXPECT_STREQ(zInputScript::DeviceGetName(zInputScript::GetMouseDevice()), "Mouse");
}

TEST_F(Joypads, StopInputEmptiesTheTableAndStartsAgain) {
  Attach("Stopping Pad");
  OpenJoypads();
  ASSERT_NE(zJoypadSlot(SlotOf("Stopping Pad")), nullptr);
  StopInput();
  // StopInput has already removed the virtual pads, so TearDown must not detach them.
  attached_.clear();
  for (int32_t slot = 0; slot < kJoypadSlotCount; ++slot) EXPECT_EQ(zJoypadSlot(slot), nullptr) << slot;
  std::vector<zInterfaceDesc> list;
  EnumerateJoypads(list);
  // After the stop, all kJoypadSlotCount slots are empty and enumeration finds nothing.
  EXPECT_TRUE(list.empty());
  PollJoypads();  // nothing to do, nothing to break
  // Input starts again after the stop, and a new pad reaches PadTestCode through the rebuilt
  // table.
  ASSERT_TRUE(StartInput(nullptr));
  const int32_t pad = Attach("Restarted Pad");
  OpenJoypads();
  const int32_t slot = SlotOf("Restarted Pad");
  zVirtualJoypadSetButton(pad, 0, true);
  PollJoypads();
  EXPECT_TRUE(PadTestCode(slot, zBindingValue(kDeviceButton0, 0x80)));
}
