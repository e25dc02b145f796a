#pragma once
// Command sets of the timed command lists ("ACE" lists, see zcommandlist.h).
//
// A set maps command names to ids and argument counts for one kind of owner:
// the scene holds the item set, each 2D scene holds the window set (window
// commands plus "globalfade", used for its own list and for its windows').
// Every set starts with the built-ins "nop" (-1), "loop" (-3) and "next" (-4);
// owners add their own commands with ids >= 0.

#include <cstdint>

#include "framework/data_structure/zstring.h"

// Built-in ids; -2 marks the separator between steps of a list.
enum zACEBuiltin : int32_t {
  kACENop = -1,
  kACESeparator = -2,
  kACELoop = -3,
  kACENext = -4,
};

// Owner commands: enum name, command name, id, argument count.
#define ZACE_ITEM_COMMANDS(X)                      \
  X(ItemToPosition, "toposition", 0, 3)            \
  X(ItemOffsetPosition, "offsetposition", 1, 3)    \
  X(ItemToOffset, "tooffset", 2, 3)                \
  X(ItemToScale, "toscale", 3, 3)                  \
  X(ItemToRotation, "torotation", 4, 3)            \
  X(ItemToAlpha, "toalpha", 5, 1)

#define ZACE_WINDOW_COMMANDS(X)        \
  X(WindowToAlpha, "toalpha", 0, 1)    \
  X(WindowToPosition, "toposition", 1, 2) \
  X(WindowToScale, "toscale", 2, 2)    \
  X(WindowToAngle, "toangle", 3, 1)    \
  X(WindowShow, "show", 4, 0)          \
  X(WindowHide, "hide", 5, 0)

// Added to the window commands in a 2D scene's set.
#define ZACE_UI_COMMANDS(X) X(UIGlobalFade, "globalfade", 6, 1)

enum zACECommandId : int32_t {
#define ZACE_ENUM(name, text, id, argc) kACE##name = id,
  ZACE_ITEM_COMMANDS(ZACE_ENUM) ZACE_WINDOW_COMMANDS(ZACE_ENUM) ZACE_UI_COMMANDS(ZACE_ENUM)
#undef ZACE_ENUM
};

// Command names are made of letters and '_' (so "toalpha0.5" reads as
// "toalpha" followed by 0.5).
inline bool zACEIsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

struct zACECommandDef {
  zString name;
  int32_t id = 0;
  int32_t argument_count = 0;  // 0 to 3
};

class zACECommandSet {
 public:
  static constexpr int32_t kMaxCommands = 32;

  // A set holding the three built-ins.
  zACECommandSet();
  zACECommandSet(const zACECommandSet&) = delete;
  zACECommandSet& operator=(const zACECommandSet&) = delete;

  // Adds an owner command. False (with a log line) for an empty, malformed or
  // duplicate name, a negative id, an argument count outside 0-3 or a full set.
  bool Add(const char* name, int32_t id, int32_t argument_count);

  // The definition whose name equals the bytes exactly, or null.
  const zACECommandDef* Find(const char* name, int32_t length) const;
  const zACECommandDef* Find(const char* name) const;

  int32_t Count() const { return count_; }
  const zACECommandDef& Def(int32_t index) const { return defs_[index]; }

 private:
  bool AddDef(const char* name, int32_t id, int32_t argument_count);

  zACECommandDef defs_[kMaxCommands];
  int32_t count_ = 0;
};

// The standard owner commands (tables above). False when an add failed.
bool zACEAddItemCommands(zACECommandSet& set);
bool zACEAddWindowCommands(zACECommandSet& set);
// Window commands plus "globalfade": the set of a 2D scene.
bool zACEAddUICommands(zACECommandSet& set);
