/*
 * Builds the name tables that the list parser looks up. Each set starts with the three built-ins.
 * Owner commands go through Add, which checks the name, id, argument count and duplicates before
 * the unchecked AddDef stores the entry. Find compares exact byte runs, so a name can be matched
 * inside a longer text without copying it. The three helpers fill a set from the header's command
 * tables; the 2D scene helper runs the window helper first, so "globalfade" joins the window
 * commands.
 */
#include "manager/zcommandset.h"

#include <cstring>

#include "framework/data_structure/zlog.h"

zACECommandSet::zACECommandSet() {
  AddDef("nop", kACENop, 0);
  AddDef("loop", kACELoop, 0);
  AddDef("next", kACENext, 0);
}

// Stores an entry without the checks of Add; the constructor uses it for the built-ins, whose
// negative ids Add would refuse.
bool zACECommandSet::AddDef(const char* name, int32_t id, int32_t argument_count) {
  if (count_ >= kMaxCommands) {
    ZLOG_ERROR("zACECommandSet::Add") << "Command set is full.\n";
    return false;
  }
  zACECommandDef& def = defs_[count_];
  def.name = name;
  // On an empty name count_ is not advanced, so the slot stays unused and the next add fills it.
  if (def.name.IsEmpty()) return false;
  def.id = id;
  def.argument_count = argument_count;
  ++count_;
  return true;
}

bool zACECommandSet::Add(const char* name, int32_t id, int32_t argument_count) {
  if (!name || !*name) {
    ZLOG_ERROR("zACECommandSet::Add") << "Command without a name.\n";
    return false;
  }
  for (const char* c = name; *c; ++c) {
    if (!zACEIsNameByte(*c)) {
      ZLOG_ERROR("zACECommandSet::Add") << "Command '" << name
                                        << "' has a byte other than a letter or '_'.\n";
      return false;
    }
  }
  if (id < 0) {
    ZLOG_ERROR("zACECommandSet::Add") << "Command '" << name << "' has a reserved id " << id
                                      << ".\n";
    return false;
  }
  if (argument_count < 0 || argument_count > 3) {
    ZLOG_ERROR("zACECommandSet::Add") << "Command '" << name << "' cannot take "
                                      << argument_count << " argument(s).\n";
    return false;
  }
  // The built-ins are already in every set, so "nop", "loop" and "next" are refused here as
  // duplicates.
  if (Find(name)) {
    ZLOG_ERROR("zACECommandSet::Add") << "Command '" << name << "' is already defined.\n";
    return false;
  }
  return AddDef(name, id, argument_count);
}

const zACECommandDef* zACECommandSet::Find(const char* name, int32_t length) const {
  if (!name || length <= 0) return nullptr;
  for (int32_t i = 0; i < count_; ++i) {
    const zACECommandDef& def = defs_[i];
    // Lengths are compared first, so "to" does not match "toalpha" even though their leading bytes
    // agree.
    if (def.name.Length() == length && std::memcmp(def.name.CStr(), name, length) == 0) return &def;
  }
  return nullptr;
}

const zACECommandDef* zACECommandSet::Find(const char* name) const {
  return name ? Find(name, static_cast<int32_t>(std::strlen(name))) : nullptr;
}

bool zACEAddItemCommands(zACECommandSet& set) {
  bool ok = true;
// Add is called before ok is read, so every command is still tried after a failure, and the result
// is false if any add failed.
#define ZACE_ADD(name, text, id, argc) ok = set.Add(text, id, argc) && ok;
  ZACE_ITEM_COMMANDS(ZACE_ADD)
#undef ZACE_ADD
  return ok;
}

bool zACEAddWindowCommands(zACECommandSet& set) {
  bool ok = true;
#define ZACE_ADD(name, text, id, argc) ok = set.Add(text, id, argc) && ok;
  ZACE_WINDOW_COMMANDS(ZACE_ADD)
#undef ZACE_ADD
  return ok;
}

bool zACEAddUICommands(zACECommandSet& set) {
  bool ok = zACEAddWindowCommands(set);
#define ZACE_ADD(name, text, id, argc) ok = set.Add(text, id, argc) && ok;
  ZACE_UI_COMMANDS(ZACE_ADD)
#undef ZACE_ADD
  return ok;
}
