/*
 * Tests the launcher's controller list, binding names and binding columns, the frame size rule,
 * and page opening through the shell opener, using the default configuration. The current player
 * is global state, so the fixture resets it to 0 in SetUp and TearDown to keep it from leaking
 * between tests.
 */
#include "launcher/logic/controls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/system/device/zinputcodes.h"
#include "launcher/config/controllernames.h"
#include "launcher/config/gameconfiguration.h"
#include "framework/filesystem/zshell.h"
#include "launcher/logic/launcherseams.h"
#include "testsupport/testsupport.h"
#include "launcher/logic/tests/launchertest.h"

namespace {

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(launchertest::LoadDefaultConfiguration(config));
    SetCurrentPlayer(0);
  }
  void TearDown() override { SetCurrentPlayer(0); }
  // Joins the controller names with "|", for example "Keyboard|Joypad 2", so each whole list is
  // compared as one string.
  std::string List() const {
    std::string out;
    const ControllerNameList& list = ControllerNames();
    for (int32_t i = 0; i < list.count; ++i) out += std::string(i ? "|" : "") + list.entries[i].CStr();
    return out;
  }
  GameConfiguration config;
};

}  // namespace

// Player index 1 holds "Joypad 1", so with two joypads attached player 0 sees only the other one.
// Selection 0 is the Keyboard entry.
TEST_F(Controls, ControllerListLeavesOutJoypadsOfOtherPlayers) {
  config.SetControllerName(1, "Joypad 1");
  SetCurrentPlayer(0);
  BuildControllerList(config, 2);
  EXPECT_EQ(List(), "Keyboard|Joypad 2");
  EXPECT_EQ(ControllerSelection(config), 0);

  SetCurrentPlayer(1);  // its own joypad stays listed
  BuildControllerList(config, 2);
  EXPECT_EQ(List(), "Keyboard|Joypad 1|Joypad 2");
  EXPECT_EQ(ControllerSelection(config), 1);

  // With no joypad attached, the current player's own joypad is still listed, marked as not
  // connected. The entry left over from the longer list is emptied.
  BuildControllerList(config, 0);
  EXPECT_EQ(List(), "Keyboard|Joypad 1 (not connected!)");
  EXPECT_EQ(ControllerSelection(config), 1);
  EXPECT_TRUE(ControllerNames().entries[2].IsEmpty());
}

// Player index 2 names "Joypad 3" while only one joypad is attached, so the name is listed
// decorated at index 2 and selected.
TEST_F(Controls, JoypadNotConnectedIsListedSelectedAndStoredBare) {
  config.SetControllerName(2, "Joypad 3");
  SetCurrentPlayer(2);
  BuildControllerList(config, 1);
  EXPECT_EQ(List(), "Keyboard|Joypad 1|Joypad 3 (not connected!)");
  EXPECT_EQ(ControllerSelection(config), 2);
  // Choosing the decorated entry keeps the bare name in the file.
  config.SetControllerName(2, ControllerNames().entries[2].CStr());
  EXPECT_STREQ(config.ControllerName(2).CStr(), "Joypad 3");
  EXPECT_TRUE(config.IsValid());

  // A name that matches no list entry gives a selection of -1.
  config.SetControllerName(2, "Joypad 9");  // not a joypad name: the choice stays as it is
  EXPECT_EQ(ControllerSelection(config), -1);
}

TEST_F(Controls, BindingNames) {
  struct Case {
    int32_t value;
    const char* keyboard;
    const char* joypad;
  };
  // Each case pairs a stored binding value with the name expected under a keyboard and under a
  // joypad controller.
  const Case cases[] = {
      {22, "Up Arrow", "Left"},
      {zBindingValue(54, 'z'), "Z", "Unknown(2)"},
      {zBindingValue(54, '4'), "4", "Unknown(2)"},
      {53, "Numpad9", "Unknown(2)"},
      {55, "Unknown!", "Unknown(2)"},
      {-1, "unknown", "unknown"},
      {zBindingValue(0, 1), "LShift", "Axis1 Right"},
      {zBindingValue(0, 2), "LShift", "Axis1 Left"},
      {zBindingValue(1, 1), "RShift", "Axis1 Down"},
      {zBindingValue(1, 0), "RShift", "Axis1 Up"},
      {zBindingValue(2, 0x80), "LCtrl", "Unknown(1)"},
      {zBindingValue(21, 0), "PageDown", "Unknown(1)"},
      {zBindingValue(28, 0), "F2", "Unknown(1)"},
      {zBindingValue(5, 0x80), "RAlt", "Button 1"},
      {zBindingValue(20, 0x80), "PageUp", "Button 16"},
      {zBindingValue(23, 1), "Down Arrow", "Right"},
      {zBindingValue(24, 1), "Left Arrow", "Up"},
      {zBindingValue(25, 1), "Right Arrow", "Down"},
      {zBindingValue(26, 1), "Escape", "Axis2 Right"},
      {zBindingValue(27, 2), "F1", "Axis2 Up"},
  };
  for (const Case& c : cases) {
    // Player index 3 takes each value in the first binding slot, and the same stored value is read
    // back under both controller kinds.
    config.SetBinding(0, 3, c.value);
    config.SetControllerName(3, "Keyboard");
    EXPECT_STREQ(BindingName(config, 0, 3).CStr(), c.keyboard) << c.value;
    config.SetControllerName(3, "Joypad 2");
    EXPECT_STREQ(BindingName(config, 0, 3).CStr(), c.joypad) << c.value;
  }
  // Defaults of player 2 on the keyboard.
  EXPECT_STREQ(BindingName(config, 0, 1).CStr(), "Z");
  // No Player tag, a binding of another type: unknown.
  const std::string odd = "<ZML=1.0>\n<Player0=\n\t<Controller=\"Keyboard\">\n\t<Up=1.5>\n>\n";
  // Replaces the document with one that has no Player1 tag and a non-integer Up binding for player
  // 0, so both lookups fall back to "unknown".
  ASSERT_TRUE(config.Document().Parse(odd.data(), odd.size(), "odd.conf"));
  EXPECT_STREQ(BindingName(config, 0, 1).CStr(), "unknown");
  EXPECT_STREQ(BindingName(config, 0, 0).CStr(), "unknown");
  // Here the player tag exists but the slot is absent, and it reads as value (0, 0), whose
  // keyboard name is LShift.
  EXPECT_STREQ(BindingName(config, 1, 0).CStr(), "LShift");  // absent binding reads (0, 0)
}

TEST_F(Controls, BindingColumns) {
  std::vector<BindingLine> left, right;
  // The expected texts also fix exactly where the trailing newlines fall, which differs between
  // the two columns.
  BindingColumns(config, 0, left, right);
  EXPECT_EQ(BindingColumnText(left), "Up - Up Arrow\nLeft - Left Arrow\nSwitch Blocks - RCtrl\nBack (menu) - Backspace");
  EXPECT_EQ(BindingColumnText(right), "Down - Down Arrow\nRight - Right Arrow\nValid (menu) - Return\nMenu - Escape\n");
  BindingColumns(config, 3, left, right);
  EXPECT_EQ(BindingColumnText(left), "Up - Numpad8\nLeft - Numpad4\nSwitch Blocks - Numpad0\n");
  EXPECT_EQ(BindingColumnText(right), "Down - Numpad5\nRight - Numpad6\nMenu - Enter\n");
}

TEST(LauncherFrame, SizeFollowsTheClientArea) {
  struct Case {
    int32_t cw, ch, w, h;
  };
  // For {0, 0} both sides grow by the whole minimum: 313 + 307 = 620 and 495 + 469 = 964.
  const Case cases[] = {
      {313, 495, 313, 495},  // no border at all
      {307, 469, 313, 495},  // thin border: exactly the minimum
      {301, 440, 319, 524},  // thick border: grown by the missing part
      {0, 0, 620, 964},
  };
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    LauncherFrameSize(c.cw, c.ch, w, h);
    EXPECT_EQ(w, c.w) << c.cw;
    EXPECT_EQ(h, c.h) << c.ch;
  }
}

TEST(LauncherPages, FixedAddressesThroughTheOpener) {
  std::vector<std::string> opened;
  // The fake opener records each address and reports success; it is uninstalled before the checks
  // so that later tests get the default opener.
  zSetShellOpener(
      [](const char* address, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(address);
        return true;
      },
      &opened);
  EXPECT_TRUE(LauncherOpenPage(LauncherPage::kMaker));
  EXPECT_TRUE(LauncherOpenPage(LauncherPage::kStats));
  zSetShellOpener(nullptr, nullptr);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], LauncherPageAddress(LauncherPage::kMaker));
  // Only the scheme prefix is checked, not the full fixed address.
  EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
  EXPECT_EQ(opened[1].rfind("https://", 0), 0u);
  // The default opener never hands an option-like address to the opener program.
  EXPECT_FALSE(zDefaultShellOpener("--help", nullptr));
  EXPECT_FALSE(zDefaultShellOpener("", nullptr));
}

TEST(LauncherPages, WithoutADesktopOpenerTheButtonsSaySo) {
  struct Sink : LauncherMessageSink {
    std::vector<std::string> messages;
    void ShowMessage(const char* caption, const char* text, ConfigurationUi::Icon, bool) override {
      messages.push_back(std::string(caption) + "|" + text);
    }
  } sink;
  LauncherSetMessageSink(&sink);
  // No xdg-open anywhere on the search path: the real opener cannot start.
  kvtest::TempDir empty;
  // An unset PATH is saved as "" and therefore restored as an empty PATH.
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", empty.Path().c_str(), 1);
  EXPECT_FALSE(zDefaultShellOpener("https://example.org/", nullptr));
  EXPECT_FALSE(LauncherOpenPage(LauncherPage::kStats));
  // PATH and the sink are restored before the assertions, so a failing check cannot leave them
  // changed for later tests.
  setenv("PATH", path.c_str(), 1);
  LauncherSetMessageSink(nullptr);
  // Only LauncherOpenPage shows a message; the direct zDefaultShellOpener call adds nothing, hence
  // exactly one.
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], std::string("Warning|The web page could not be opened: no desktop opener (xdg-open) is "
                                          "installed.\nThe address is ") +
                                  LauncherPageAddress(LauncherPage::kStats));
}
