/*
 * Reads and writes player input scripts and supplies the per-frame action state that game scripts
 * query. Text goes through zParseInputScript, which runs zParseInputLine on each line and adds the
 * rules across lines, into an event list that zPlayerInput::Play takes over. BeginFrame then
 * applies those events by frame, or otherwise polls the keyboard or joypads through bindings
 * cached by LoadBindings; while a record file is open it writes each changed state as a line built
 * by zFormatInputEvent, which the parser reads back. g_script_input is the single instance the
 * script natives use.
 */
#include "applications/redoziz/input_script.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "framework/system/device/zinput.h"
#include "framework/system/device/zinputscript.h"

const char* const kInputActionNames[kInputActions] = {"Up", "Down", "Left", "Right", "Switch", "Valid", "Back", "Menu"};

namespace {

// Set through zSetScriptPlayerInput; null until then.
zPlayerInput* g_script_input = nullptr;

// Splits at blanks; false when there are more than max words.
int SplitWords(const char* line, std::string* words, int max) {
  // Returns the word count, or max + 1 as soon as one more word starts, without reading the rest
  // of the line.
  int count = 0;
  const char* p = line;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
    if (!*p) return count;
    if (count == max) return max + 1;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r') ++p;
    words[count++].assign(start, static_cast<size_t>(p - start));
  }
}

bool ParseWhole(const std::string& text, int64_t min, int64_t max, int64_t& out) {
  // Only digits pass, so signs are refused; at most 18 digits stays inside the long long range, so
  // strtoll cannot overflow here.
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0 || v < min || v > max) return false;
  out = v;
  return true;
}

}  // namespace

int32_t zInputActionIndex(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < kInputActions; ++i)
    if (std::strcmp(name, kInputActionNames[i]) == 0) return i;
  return -1;
}

zInputLine zParseInputLine(const char* line, zInputEvent& event, std::string& error) {
  if (!line) {
    error = "no line";
    return zInputLine::kBad;
  }
  // The length is checked before anything else, so an over-long comment line is bad too.
  if (std::strlen(line) > kInputScriptMaxLine) {
    error = "line longer than " + std::to_string(kInputScriptMaxLine) + " characters";
    return zInputLine::kBad;
  }
  const char* p = line;
  while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
  // '#' marks a comment only as the first non-blank character.
  if (!*p || *p == '#') return zInputLine::kSkip;
  std::string words[4];
  // Asking for at most four words lets a fifth show up as a count of 5.
  const int count = SplitWords(p, words, 4);
  if (count != 4) {
    error = "expected 'frame player action down|up', found " + std::string(count > 4 ? "more than 4" : std::to_string(count)) +
            " word(s)";
    return zInputLine::kBad;
  }
  int64_t frame = 0, player = 0;
  // E.g. "120 2 Switch down" gives frame 120, player 2, action 4 (Switch's index in
  // kInputActionNames) and down.
  if (!ParseWhole(words[0], 1, kInputScriptMaxFrame, frame)) {
    error = "frame '" + words[0] + "' is not a whole number from 1 to " + std::to_string(kInputScriptMaxFrame);
    return zInputLine::kBad;
  }
  if (!ParseWhole(words[1], 1, kInputPlayers, player)) {
    error = "player '" + words[1] + "' is not 1 to " + std::to_string(kInputPlayers);
    return zInputLine::kBad;
  }
  const int32_t action = zInputActionIndex(words[2].c_str());
  if (action < 0) {
    error = "unknown action '" + words[2] + "'";
    return zInputLine::kBad;
  }
  bool down = false;
  if (words[3] == "down" || words[3] == "pressed") down = true;
  else if (words[3] == "up" || words[3] == "released") down = false;
  else {
    error = "'" + words[3] + "' is not down, up, pressed or released";
    return zInputLine::kBad;
  }
  event.frame = frame;
  event.player = static_cast<int32_t>(player);
  event.action = action;
  event.down = down;
  return zInputLine::kEvent;
}

std::string zFormatInputEvent(const zInputEvent& e) {
  const char* action = e.action >= 0 && e.action < kInputActions ? kInputActionNames[e.action] : "?";
  return std::to_string(e.frame) + " " + std::to_string(e.player) + " " + action + (e.down ? " down" : " up");
}

bool zParseInputScript(const std::string& text, const char* name, std::vector<zInputEvent>& events) {
  events.clear();
  std::istringstream in(text);
  std::string line, error;
  int64_t number = 0, last_frame = 0;
  bool ok = true;
  int bad_lines = 0;
  while (std::getline(in, line)) {
    // Every line is counted, skipped ones included, so the number in a log matches the file; a
    // '\r' left before the line end is read as a blank.
    ++number;
    zInputEvent event;
    zInputLine kind = zParseInputLine(line.c_str(), event, error);
    if (kind == zInputLine::kSkip) continue;
    // Equal frames are allowed; only a frame below the previous accepted event's is bad, e.g. 5
    // after 7.
    if (kind == zInputLine::kEvent && event.frame < last_frame) {
      kind = zInputLine::kBad;
      error = "frame " + std::to_string(event.frame) + " comes after frame " + std::to_string(last_frame);
    }
    // Once the list is full the next event line is bad, and below it ends the read.
    if (kind == zInputLine::kEvent && events.size() >= kInputScriptMaxEvents) {
      kind = zInputLine::kBad;
      error = "more than " + std::to_string(kInputScriptMaxEvents) + " events";
    }
    if (kind == zInputLine::kBad) {
      ok = false;
      // A long run of bad lines (not a script at all) is reported briefly.
      if (++bad_lines <= 10) ZLOG_ERROR("zPlayerInput::Load") << name << " line " << number << ": " << error << ".\n";
      if (events.size() >= kInputScriptMaxEvents) break;
      continue;
    }
    // Only accepted events move last_frame, so a bad line does not change the bound.
    last_frame = event.frame;
    events.push_back(event);
  }
  if (bad_lines > 10) ZLOG_ERROR("zPlayerInput::Load") << name << ": " << bad_lines << " bad lines in all.\n";
  // All or nothing: any bad line leaves the list empty.
  if (!ok) events.clear();
  return ok;
}

bool zLoadInputScript(const char* path, std::vector<zInputEvent>& events) {
  std::ifstream file(path ? path : "", std::ios::binary);
  if (!file) {
    ZLOG_ERROR("zPlayerInput::Load") << "cannot open the input script '" << (path ? path : "") << "'.\n";
    return false;
  }
  // Bounded: a script far larger than the most events it may hold is refused.
  constexpr std::streamsize kMaxBytes = static_cast<std::streamsize>(kInputScriptMaxEvents) * 40;
  std::string text;
  text.resize(static_cast<size_t>(kMaxBytes) + 1);
  // One byte past the bound is asked for, so a file of exactly the bound is accepted and any
  // longer one shows a gcount above it.
  file.read(text.data(), kMaxBytes + 1);
  if (file.gcount() > kMaxBytes) {
    ZLOG_ERROR("zPlayerInput::Load") << "the input script '" << path << "' is larger than " << kMaxBytes << " bytes.\n";
    return false;
  }
  text.resize(static_cast<size_t>(file.gcount()));
  return zParseInputScript(text, path, events);
}

zPlayerInput::~zPlayerInput() { Finish(); }

void zPlayerInput::Play(std::vector<zInputEvent> events) {
  // Playback starts from all actions up, at the first event.
  events_ = std::move(events);
  next_ = 0;
  playing_ = true;
  std::memset(state_, 0, sizeof state_);
}

bool zPlayerInput::Record(const char* path) {
  // Any record already open is closed first.
  Finish();
  record_ = std::fopen(path ? path : "", "w");
  if (!record_) {
    ZLOG_ERROR("zPlayerInput::Record") << "cannot write the input record '" << (path ? path : "") << "'.\n";
    return false;
  }
  // The header starts with '#', so a record reads back as a script.
  std::fputs("# frame player action down|up\n", record_);
  return true;
}

void zPlayerInput::LoadBindings(const zMetaFile* settings) {
  // Remembered so BeginFrame can tell when a different settings document is passed.
  bound_settings_ = settings;
  bindings_loaded_ = true;
  any_keyboard_ = false;
  for (int32_t p = 0; p < kInputPlayers; ++p) {
    // Each player starts unbound (controller -1, bindings 0), so a null document or absent keys
    // leave it so.
    controller_[p] = -1;
    for (int32_t a = 0; a < kInputActions; ++a) binding_[p][a] = 0;
    if (!settings) continue;
    char path[64];
    // Keys use p counting from 0, e.g. "Player0:Controller;" and "Player0:Up;".
    std::snprintf(path, sizeof path, "Player%d:Controller;", p);
    const char* controller = settings->GetString(path, "");
    if (std::strcmp(controller, "Keyboard") == 0) {
      controller_[p] = 0;
      any_keyboard_ = true;
    } else if (std::strncmp(controller, "Joypad ", 7) == 0) {
      const int n = std::atoi(controller + 7);
      // A joypad number outside 1 to 16, or text atoi cannot read, leaves the player without a
      // controller.
      if (n >= 1 && n <= 16) controller_[p] = n;
    }
    for (int32_t a = 0; a < kInputActions; ++a) {
      std::snprintf(path, sizeof path, "Player%d:%s;", p, kInputActionNames[a]);
      if (const zMetaTag* tag = settings->GetTypedTag(path, TagType_Integer)) binding_[p][a] = tag->Integer();
    }
  }
}

void zPlayerInput::BeginFrame(int64_t frame, const zMetaFile* settings) {
  bool before[kInputPlayers][kInputActions];
  // The state before this frame, compared below to find the changes to record.
  std::memcpy(before, state_, sizeof state_);
  if (playing_) {
    // Every event up to and including this frame is applied in order, so events on frames that
    // were never begun still take effect.
    while (next_ < events_.size() && events_[next_].frame <= frame) {
      const zInputEvent& e = events_[next_++];
      // Parsed events have player 1 to 4, giving index 0 to 3.
      state_[e.player - 1][e.action] = e.down;
    }
  } else {
    // Bindings are reread only when the document pointer changes, not when its content does.
    if (!bindings_loaded_ || settings != bound_settings_) LoadBindings(settings);
    if (any_keyboard_) zInputScript::KeyboardUpdate();
    for (int32_t p = 0; p < kInputPlayers; ++p)
      for (int32_t a = 0; a < kInputActions; ++a) {
        const int32_t binding = binding_[p][a];
        bool down = false;
        if (binding != 0 && controller_[p] == 0) down = KeyboardTestCode(binding);
        else if (binding != 0 && controller_[p] > 0) down = PadTestCode(controller_[p] - 1, binding);
        state_[p][a] = down;
      }
  }
  if (!record_) return;
  // Each action whose state differs from before gives one line with this frame, players first,
  // then actions in order.
  for (int32_t p = 0; p < kInputPlayers; ++p)
    for (int32_t a = 0; a < kInputActions; ++a)
      if (before[p][a] != state_[p][a]) {
        zInputEvent e;
        e.frame = frame;
        e.player = p + 1;
        e.action = a;
        e.down = state_[p][a];
        std::fprintf(record_, "%s\n", zFormatInputEvent(e).c_str());
      }
}

bool zPlayerInput::Down(int32_t player, int32_t action) const {
  // Out-of-range players or actions answer false instead of indexing past the array.
  if (player < 1 || player > kInputPlayers || action < 0 || action >= kInputActions) return false;
  return state_[player - 1][action];
}

void zPlayerInput::Finish() {
  if (record_) std::fclose(record_);
  record_ = nullptr;
}

void zSetScriptPlayerInput(zPlayerInput* input) { g_script_input = input; }
zPlayerInput* zScriptPlayerInput() { return g_script_input; }
