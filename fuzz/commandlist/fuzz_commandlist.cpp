// Command-list texts: parse with the window and item sets, then run the list
// for a bounded number of frames, checking the interpreter's invariants.
#include <cstddef>
#include <cstdint>

#include "manager/zcommandlist.h"
#include "manager/zcommandset.h"

namespace {

// Checks every call; command id 5 (window "hide", item "toalpha") replaces
// the list with the first half of the text, as a script handler might.
class CheckingOwner : public zACEOwner {
 public:
  void ExecACECommand(const zACENode& node, float step) override {
    if (node.id < 0 || !(step > 0.0f) || step > node.remaining || node.finished) __builtin_trap();
    value = zACEMoveTo(value, node.args[0], node, step) + zACEShare(node.args[1], node, step);
    if (node.id == 5 && replacements < 2) {
      ++replacements;
      unit->Parse(text, length / 2, *set);
    }
  }
  float value = 0.0f;
  int replacements = 0;
  zACEUnit* unit = nullptr;
  const char* text = nullptr;
  int32_t length = 0;
  const zACECommandSet* set = nullptr;
};

void Run(const char* text, int32_t length, const zACECommandSet& set, float dt) {
  CheckingOwner owner;
  zACEUnit unit(&owner);
  owner.unit = &unit;
  owner.text = text;
  owner.length = length;
  owner.set = &set;
  const int32_t count = unit.Parse(text, length, set);
  if (count < -1 || count > length) __builtin_trap();
  if (count <= 0 && !unit.IsDone()) __builtin_trap();
  for (int frame = 0; frame < 64 && !unit.IsDone(); ++frame) {
    unit.Advance(frame % 7 == 3 ? 0.0f : dt);
    const int32_t current = unit.CurrentIndex();
    if (current >= unit.NodeCount() || unit.LoopMark() >= unit.NodeCount()) __builtin_trap();
    if (current >= 0 && unit.Node(current)->id == kACESeparator) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zACECommandSet window_set;
  static zACECommandSet item_set;
  static const bool ready = zACEAddUICommands(window_set) && zACEAddItemCommands(item_set);
  if (!ready || size > 4096) return 0;
  // The text is not terminated: the parser must keep to the length.
  const char* text = reinterpret_cast<const char*>(data);
  const int32_t length = static_cast<int32_t>(size);
  const float dt = size ? (data[0] % 32) * 0.0125f : 0.0f;
  Run(text, length, window_set, dt);
  Run(text, length, item_set, dt);
  return 0;
}
