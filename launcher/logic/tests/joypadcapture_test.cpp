// The capture over a real joypad instance: a virtual controller attached
// through the input layer, listed, opened for the capture and read.
#include <gtest/gtest.h>

#include <string>

#include "framework/system/device/zinput.h"
#include "framework/system/device/zvirtualjoypad.h"
#include "launcher/config/controllernames.h"
#include "launcher/config/gameconfiguration.h"
#include "launcher/logic/controls.h"
#include "launcher/logic/keycapture.h"
#include "launcher/logic/tests/launchertest.h"

TEST(JoypadCapture, VirtualJoypadIsListedAndCaptured) {
  ASSERT_TRUE(StartInput(nullptr)) << "the joystick layer must start headless";
  zInputSetWindowActive(true);
  const int32_t pad = zVirtualJoypadAttach("Capture Pad", 6, 16, 1);
  ASSERT_GE(pad, 0) << "virtual joypads must be available";
  // The virtual controller's last two axes are triggers resting at their
  // minimum; a pad at rest has them centred.
  zVirtualJoypadSetAxis(pad, 4, 0);
  zVirtualJoypadSetAxis(pad, 5, 0);

  GameConfiguration config;
  ASSERT_TRUE(launchertest::LoadDefaultConfiguration(config));
  SetCurrentPlayer(1);
  const int32_t attached = AttachedJoypadCount();
  ASSERT_GE(attached, 1);
  BuildControllerList(config);
  const int32_t entry = attached;  // the virtual pad comes after any real ones
  ASSERT_EQ(ControllerNames().count, attached + 1);
  EXPECT_STREQ(ControllerNames().entries[entry].CStr(), ("Joypad " + std::to_string(attached)).c_str());

  KeyCapture::Kind kind = KeyCapture::kNoDevice;
  std::unique_ptr<zInterfaceInstance> device = CreateCaptureDevice(entry, kind);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(kind, KeyCapture::kJoypad);
  KeyCapture capture(config, 1, kind, std::move(device), nullptr);

  capture.Step();  // at rest: the waiting state ends
  zVirtualJoypadSetAxis(pad, 0, -32768);  // fully left
  capture.Step();
  zVirtualJoypadSetAxis(pad, 0, 0);
  capture.Step();
  zVirtualJoypadSetButton(pad, 2, true);
  capture.Step();
  EXPECT_EQ(capture.CapturedCount(), 2);
  EXPECT_EQ(capture.Captured(0), zBindingValue(kDeviceAxisX, 2));
  EXPECT_EQ(capture.Captured(1), zBindingValue(kDeviceButton2, 0x80));

  // A list entry that names no attached joypad reads nothing.
  config.SetControllerName(1, "Joypad 4");
  BuildControllerList(config, attached);
  ASSERT_EQ(ControllerNames().count, attached + 2);
  EXPECT_EQ(CreateCaptureDevice(attached + 1, kind), nullptr);
  EXPECT_EQ(kind, KeyCapture::kJoypad);

  zVirtualJoypadDetach(pad);
  SetCurrentPlayer(0);
  StopInput();
}
