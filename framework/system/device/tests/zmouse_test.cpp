/*
 * Tests pin down the mouse instance through its function rings: absolute and relative cursor
 * scaling, edge wrapping, button reporting with the bounce filter, which function numbers exist,
 * and the script pool on the global mouse. Each test first creates a FakeKeyState and then sets
 * its cursor, size and button fields before calling Update. The expected values assume the fake's
 * 640 by 480 client area.
 */
#include "framework/system/device/zmouse.h"

#include <gtest/gtest.h>

#include "framework/system/device/tests/device_fakes.h"
#include "framework/system/device/zinputcodes.h"
#include "framework/system/device/zinputscript.h"

namespace {

// Reads the newest sample of a function without popping it. A ReadFunction that finds nothing
// leaves the sentinel -12345 in place, so the tests read -12345 as "no sample was pushed".
int32_t Newest(zMouseInstance& mouse, int32_t function) {
  int32_t value = -12345, detail = 0;
  mouse.ReadFunction(function, value, detail, false);
  return value;
}

}  // namespace

TEST(zMouseInstance, AbsoluteModeScalesToTheClientArea) {
  FakeKeyState input;
  zMouseInstance mouse;
  mouse.SetAbsolute(true);
  input.cursor_x = 320;
  input.cursor_y = 480;
  mouse.Update();
  // Absolute X scales into 0..65535: 320 of 640 gives 320 * 65535 / 640 = 32767, and Y at 480 of
  // 480 gives exactly 65535.
  EXPECT_EQ(Newest(mouse, 0), 320 * 65535 / 640);
  EXPECT_EQ(Newest(mouse, 1), 65535);
  EXPECT_TRUE(input.warps.empty());
  // A zero-sized client area skips the division.
  input.width = 0;
  mouse.Update();
  // With width 0, the test expects no X sample at all after this Update, not even the earlier
  // 32767.
  EXPECT_EQ(Newest(mouse, 0), -12345);
  EXPECT_EQ(Newest(mouse, 1), 65535);
}

TEST(zMouseInstance, RelativeModeMovesAndWraps) {
  FakeKeyState input;
  zMouseInstance mouse;  // relative at creation
  EXPECT_FALSE(mouse.Absolute());
  input.cursor_x = 100;
  input.cursor_y = 200;
  mouse.Update();  // from the origin
  // Relative mode reports movement from the origin scaled by 65535 / 1000: 100 gives 6553 and 200
  // gives 13107.
  EXPECT_EQ(Newest(mouse, 0), 100 * 65535 / 1000);
  EXPECT_EQ(Newest(mouse, 1), 200 * 65535 / 1000);
  input.cursor_x = 90;
  input.cursor_y = 200;
  mouse.Update();
  // -10 * 65535 / 1000 truncates to -655. An unmoved Y still pushes a 0 rather than nothing.
  EXPECT_EQ(Newest(mouse, 0), -10 * 65535 / 1000);
  EXPECT_EQ(Newest(mouse, 1), 0);
  // Near the left edge: moved right by width - 64; near the bottom: up by height - 64.
  input.cursor_x = 10;
  input.cursor_y = 470;
  mouse.Update();
  ASSERT_FALSE(input.warps.empty());
  // The expected warp puts the cursor 64 pixels inside the opposite edges: x 10 becomes 586 and y
  // 470 becomes 54.
  EXPECT_EQ(input.warps.back(), std::make_pair(10 + 640 - 64, 470 + 64 - 480));
  input.cursor_x = 586;
  input.cursor_y = 54;
  // Setting the fake cursor to the warp target must read as zero movement, so the warp target
  // becomes the new reference point.
  mouse.Update();  // no movement since the wrap
  EXPECT_EQ(Newest(mouse, 0), 0);
  EXPECT_EQ(Newest(mouse, 1), 0);
}

TEST(zMouseInstance, ButtonsAndBounceFilter) {
  FakeKeyState input;
  zMouseInstance mouse;
  mouse.SetAbsolute(true);
  mouse.SetBounceFilter(kDeviceButton0, true);  // left
  mouse.SetBounceFilter(0, true);               // ignored
  input.buttons = {kMouseLeft, kMouseMiddle};
  mouse.Update();
  // Left reports on function 5 and middle on function 7. Function 6, the right button, gets no
  // sample.
  EXPECT_EQ(Newest(mouse, 5), 1);
  EXPECT_EQ(Newest(mouse, 6), -12345);
  EXPECT_EQ(Newest(mouse, 7), 1);
  mouse.Update();  // held: the filtered left button reports nothing
  EXPECT_EQ(Newest(mouse, 5), -12345);
  EXPECT_EQ(Newest(mouse, 7), 1);
  input.buttons = {};
  mouse.Update();
  input.buttons = {kMouseLeft};
  input.cursor_x = 123;
  mouse.Update();  // a second click is reported, and the cursor still moves
  EXPECT_EQ(Newest(mouse, 5), 1);
  // 123 * 65535 / 640 truncates to 12595, so X keeps updating while the filter is active.
  EXPECT_EQ(Newest(mouse, 0), 123 * 65535 / 640);
}

TEST(zMouseInstance, FunctionsAndScriptPool) {
  FakeKeyState input;
  zMouseInstance mouse;
  // Only axes X, Y and Z and buttons 0 to 2 exist on the mouse. U, V and every other number are
  // refused.
  for (int32_t f : {0, 1, 2, 5, 6, 7}) EXPECT_TRUE(mouse.HasFunction(f)) << f;
  for (int32_t f : {-1, 3, 4, 8, 21, 1000}) EXPECT_FALSE(mouse.HasFunction(f)) << f;
  int32_t value = 0, detail = 0;
  EXPECT_FALSE(mouse.ReadFunction(3, value, detail, true));
  EXPECT_FALSE(mouse.ReadFunction(-5, value, detail, true));
  EXPECT_FALSE(mouse.SeekFunction(99, 0));

  // The script calls work on the global mouse from zInputMouse, not the local instance. X at 640
  // of 640 scales to 65535.
  zInputScript::OnRegister();  // global mouse becomes absolute
  input.cursor_x = 640;
  input.buttons = {kMouseRight};
  zInputScript::MouseUpdate();
  EXPECT_EQ(zInputScript::MousePoolFunction(0), 65535);
  // The first pool popped the single X sample, so this pool finds the ring empty and returns 0.
  EXPECT_EQ(zInputScript::MousePoolFunction(0), 0);
  EXPECT_EQ(zInputScript::MousePoolFunction(6), 1);
  // Function 3 fails HasFunction and 4000 is out of range, so both return 0 without reading.
  EXPECT_EQ(zInputScript::MousePoolFunction(3), 0);
  EXPECT_EQ(zInputScript::MousePoolFunction(4000), 0);
}
