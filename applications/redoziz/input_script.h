#pragma once
// Player input scripts: the players' actions as plain text, one event a line
// ("frame player action down|up", e.g. "120 2 Switch down"; "pressed" and
// "released" are read as down and up). Frames count from 1 (the first frame
// the viewer runs), players from 1 to 4; the actions are the eight the
// launcher binds per player. Blank lines and lines starting with '#' are
// skipped; frames never go backwards.
//
// zPlayerInput holds the actions' state the game scripts read
// (PlayerActionDown): from a playing script, or else from each player's
// binding in the settings (brisquel.conf "PlayerN": keyboard set or joypad).
// While recording, every change of state is written in the same format.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class zMetaFile;

inline constexpr int32_t kInputPlayers = 4;
inline constexpr int32_t kInputActions = 8;
inline constexpr int64_t kInputScriptMaxFrame = 100'000'000;  // about 19 days at 60 Hz
inline constexpr size_t kInputScriptMaxEvents = 1'000'000;
inline constexpr size_t kInputScriptMaxLine = 256;

// "Up", "Down", "Left", "Right", "Switch", "Valid", "Back", "Menu".
extern const char* const kInputActionNames[kInputActions];
// The action's index, -1 when the name is none of them.
int32_t zInputActionIndex(const char* name);

struct zInputEvent {
  int64_t frame = 0;
  int32_t player = 0;  // 1 to 4
  int32_t action = 0;  // index in kInputActionNames
  bool down = false;
};

enum class zInputLine { kEvent, kSkip, kBad };
// One line (without its end): an event, a blank or comment line, or bad
// (error says why).
zInputLine zParseInputLine(const char* line, zInputEvent& event, std::string& error);
// The event's line, without its end.
std::string zFormatInputEvent(const zInputEvent& event);

// Reads a whole script; false (each bad line logged with its number) when a
// line is bad, the frames go backwards or a bound is passed.
bool zParseInputScript(const std::string& text, const char* name, std::vector<zInputEvent>& events);
bool zLoadInputScript(const char* path, std::vector<zInputEvent>& events);

class zPlayerInput {
 public:
  ~zPlayerInput();
  // Plays events instead of reading the devices.
  void Play(std::vector<zInputEvent> events);
  bool Playing() const { return playing_; }
  // Records every change into path; false (logged) when it cannot be opened.
  bool Record(const char* path);
  // Before frame `frame` runs: applies the script's events up to it, or reads
  // the players' bindings from settings (may be null); then records changes.
  void BeginFrame(int64_t frame, const zMetaFile* settings);
  // The script's last event frame (0 without one).
  int64_t LastFrame() const { return events_.empty() ? 0 : events_.back().frame; }
  bool Down(int32_t player, int32_t action) const;
  void Finish();

 private:
  // Reads the players' controllers and bindings once per settings document,
  // so that a frame reads the devices without touching the document.
  void LoadBindings(const zMetaFile* settings);
  bool state_[kInputPlayers][kInputActions] = {};
  const zMetaFile* bound_settings_ = nullptr;
  bool bindings_loaded_ = false;
  bool any_keyboard_ = false;
  int32_t controller_[kInputPlayers] = {};  // -1 none, 0 keyboard, n joypad n
  int32_t binding_[kInputPlayers][kInputActions] = {};
  std::vector<zInputEvent> events_;
  size_t next_ = 0;
  bool playing_ = false;
  FILE* record_ = nullptr;
};

// The script natives over one zPlayerInput: PlayerActionDown(player, action)
// (player 1-4, action name) answers whether the action is held.
void zSetScriptPlayerInput(zPlayerInput* input);
zPlayerInput* zScriptPlayerInput();
