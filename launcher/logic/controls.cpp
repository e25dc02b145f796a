/*
 * Computes what the controls page shows for the current player: the entries of the process-wide
 * controller list, which entry to select, the name of each binding, and the two binding columns.
 * The current player is module state shared by BuildControllerList and ControllerSelection.
 * ControllerSelection searches the list that BuildControllerList last filled, so the list must be
 * built after the current player changes and before the selection is read.
 */
#include "launcher/logic/controls.h"

#include <cctype>
#include <cstring>

#include "framework/system/device/zinputcodes.h"
#include "framework/system/device/zjoypad.h"
#include "launcher/config/configchoices.h"
#include "launcher/config/controllernames.h"
#include "launcher/config/gameconfiguration.h"

namespace {
// Only SetCurrentPlayer changes it, and it keeps the value within 0..kPlayerCount-1.
int32_t g_current_player = 0;

// Returns 0 for "Keyboard" and for any name that is not exactly "Joypad n" with n from 1 to 4.
int32_t JoypadOfPlayer(const GameConfiguration& config, int32_t player) {
  return GameConfiguration::JoypadNumber(config.ControllerName(player).CStr());
}
}  // namespace

const char kNotConnectedFormat[] = "%s (not connected!)";

int32_t CurrentPlayer() { return g_current_player; }
void SetCurrentPlayer(int32_t player) {
  if (player >= 0 && player < kPlayerCount) g_current_player = player;
}

int32_t AttachedJoypadCount() {
  std::vector<zInterfaceDesc> list;
  EnumerateJoypads(list);
  return static_cast<int32_t>(list.size());
}

void BuildControllerList(const GameConfiguration& config) { BuildControllerList(config, AttachedJoypadCount()); }

// Example: with 2 joypads attached, another player on Joypad 1 and the current player naming
// Joypad 4, the list becomes Keyboard, "Joypad 2", "Joypad 4 (not connected!)", and count is 3.
void BuildControllerList(const GameConfiguration& config, int32_t attached) {
  ControllerNameList& list = ControllerNames();
  const int32_t current = g_current_player;
  int32_t count = 1;
  list.entries[0] = "Keyboard";
  for (int32_t n = 1; n <= attached && count < ControllerNameList::kCapacity; ++n) {
    bool used = false;
    // Joypads held by other players are left out, so two players cannot choose the same one. The
    // current player's own joypad stays listed.
    for (int32_t p = 0; p < kPlayerCount; ++p)
      if (p != current && JoypadOfPlayer(config, p) == n) used = true;
    if (!used) list.entries[count++] = zString::Format("Joypad %d", n);
  }
  const int32_t own = JoypadOfPlayer(config, current);
  // A negative attached count is treated as 0. Only the current player's own unattached joypad is
  // added, with the not-connected suffix.
  for (int32_t n = (attached < 0 ? 0 : attached) + 1; n <= 4 && count < ControllerNameList::kCapacity; ++n) {
    if (own == n) list.entries[count++] = zString::Format(kNotConnectedFormat, zString::Format("Joypad %d", n).CStr());
  }
  // Entries left from a previous, longer list are cleared, so no stale name survives past count.
  for (int32_t i = count; i < ControllerNameList::kCapacity; ++i) list.entries[i].Clear();
  list.count = count;
}

// Returns 0 for "Keyboard" without searching the list. A name that is neither "Keyboard" nor a
// valid joypad returns -1.
int32_t ControllerSelection(const GameConfiguration& config) {
  const zString name = config.ControllerName(g_current_player);
  if (name == "Keyboard") return 0;
  if (GameConfiguration::JoypadNumber(name.CStr()) == 0) return -1;
  const ControllerNameList& list = ControllerNames();
  for (int32_t i = 0; i < list.count; ++i)
    if (std::strncmp(list.entries[i].CStr(), name.CStr(), size_t(name.Length())) == 0) return i;
  return -1;
}

// For the four axis codes, detail 1 is the right or down direction and any other detail is the
// opposite one. Codes 5 to 20 are buttons numbered from 1: code 5 gives "Button 1" and code 20
// gives "Button 16".
zString JoypadInputName(int32_t code, int32_t detail) {
  switch (code) {
    case 0: return detail == 1 ? "Axis1 Right" : "Axis1 Left";
    case 1: return detail == 1 ? "Axis1 Down" : "Axis1 Up";
    case 2: case 3: case 4: case 21: case 28: return "Unknown(1)";
    case 22: return "Left";
    case 23: return "Right";
    case 24: return "Up";
    case 25: return "Down";
    case 26: return detail == 1 ? "Axis2 Right" : "Axis2 Left";
    case 27: return detail == 1 ? "Axis2 Down" : "Axis2 Up";
    default: break;
  }
  if (code >= 5 && code <= 20) return zString::Format("Button %d", code - 4);
  return "Unknown(2)";
}

zString BindingName(const GameConfiguration& config, int32_t action, int32_t player) {
  // Gives "unknown" for out-of-range indexes, for a player without a Player tag, and for an
  // unreadable binding, which Binding reports with -1.
  if (player < 0 || player >= kPlayerCount || action < 0 || action >= kActionCount) return "unknown";
  if (!config.Document().GetTag(zString::Format("Player%d;", player).CStr())) return "unknown";
  const ConfigBinding binding = config.Binding(action, player);
  if (binding.code == -1 || binding.detail == -1) return "unknown";
  // For keyboard bindings, codes below kKeyASCII use the key code name. Exactly kKeyASCII shows
  // the detail's low byte as one upper-case character, so detail 'z' gives "Z". Anything above
  // gives "Unknown!". Every other controller name, attached or not, goes through JoypadInputName.
  if (config.ControllerName(player) == "Keyboard") {
    if (binding.code > kKeyASCII) return "Unknown!";
    if (binding.code < kKeyASCII) return zKeyCodeName(binding.code);
    const char text[2] = {char(std::toupper(binding.detail & 0xFF)), 0};
    return text;
  }
  return JoypadInputName(binding.code, binding.detail);
}

// Player 0 gets actions 0, 2, 4 and 6 on the left and 1, 3, 5 and 7 on the right. Other players
// get 0, 2 and 4 on the left and 1, 3 and 7 on the right.
void BindingColumns(const GameConfiguration& config, int32_t player, std::vector<BindingLine>& left,
                    std::vector<BindingLine>& right) {
  left.clear();
  right.clear();
  auto line = [&](int32_t action, const char* suffix) {
    return BindingLine{std::string(kActionNames[action]) + suffix, BindingName(config, action, player).CStr(), true};
  };
  left.push_back(line(0, ""));
  left.push_back(line(2, ""));
  left.push_back(line(4, " Blocks"));
  right.push_back(line(1, ""));
  right.push_back(line(3, ""));
  if (player == 0) {
    left.push_back(line(6, " (menu)"));
    left.back().line_break = false;
    right.push_back(line(5, " (menu)"));
    right.push_back(line(7, ""));
  } else {
    right.push_back(line(7, ""));  // every set has its own pause key
  }
}

// Lines whose line_break is false get no trailing newline, so the text ends without one.
std::string BindingColumnText(const std::vector<BindingLine>& column) {
  std::string text;
  for (const BindingLine& l : column) {
    text += l.label + " - " + l.name;
    if (l.line_break) text += "\n";
  }
  return text;
}
