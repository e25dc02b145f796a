#pragma once
// The controls page's logic: the controller list of the current player, the
// names of the bindings and the two binding columns.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/data_structure/zstring.h"

class GameConfiguration;

// The player whose controller and bindings the page shows (0..3, starts at 0).
int32_t CurrentPlayer();
void SetCurrentPlayer(int32_t player);  // out of range ignored

// Suffix of a joypad the current player names but that is not attached.
extern const char kNotConnectedFormat[];  // "%s (not connected!)"

// Fills the process-wide controller-name list for the current player:
// "Keyboard", then "Joypad n" for each attached joypad 1..attached that no
// other player uses, then "Joypad n (not connected!)" for each joypad above
// the attached ones (up to 4) that the current player names.
void BuildControllerList(const GameConfiguration& config, int32_t attached_joypads);
// The same with the joypads attached now.
void BuildControllerList(const GameConfiguration& config);
// Number of attached joypads (0 before StartInput).
int32_t AttachedJoypadCount();

// The controller entry to select for the current player: 0 for "Keyboard",
// the first entry that begins with the player's joypad name, or -1 to leave
// the choice as it is (no joypad number, or no entry matches).
int32_t ControllerSelection(const GameConfiguration& config);

// Name of the binding of action 0..7 of player 0..3: "unknown", a key name,
// an upper-case character, "Unknown!", or a joypad input name.
zString BindingName(const GameConfiguration& config, int32_t action, int32_t player);
// Name of a joypad input (code, detail).
zString JoypadInputName(int32_t code, int32_t detail);

// One line of a binding column: the label (shown in bold), " - ", the name,
// and a line break unless it is the last line of the left column of player 1.
struct BindingLine {
  std::string label;
  std::string name;
  bool line_break = true;
};
void BindingColumns(const GameConfiguration& config, int32_t player, std::vector<BindingLine>& left,
                    std::vector<BindingLine>& right);
// The columns as plain text (label - name), for logs and tests.
std::string BindingColumnText(const std::vector<BindingLine>& column);
