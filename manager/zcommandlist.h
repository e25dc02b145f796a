#pragma once
// Timed command lists ("ACE" lists): short texts such as
//   "toalpha 0.1,0; hide 0;"
// that animate a scene item, a window or a 2D scene over time.
//
// Text: (command terminator)*, command = name duration [, arg [, arg [, arg]]],
// terminator = ';' (ends the step) or '+' (the next command joins the step).
// Blanks, tabs and line breaks may stand between tokens. Commands of one step
// run together; the steps run one after another. Durations below 0.001 s
// become 0.001 s.
//
// Each owner (item, window, 2D scene) keeps one zACEUnit and implements
// zACEOwner; the unit parses with the owner's command set and advances the
// current step by the frame time, calling the owner for its own commands.
// Built-ins: "nop" waits for its duration, "loop" marks its step as the loop
// start, "next" jumps back to the loop start and rewinds the loop body
// ("next" without a "loop" before it does nothing).

#include <cstdint>

#include "framework/data_structure/zstring.h"
#include "manager/zcommandset.h"

struct zACENode {
  int32_t id = kACENop;      // owner id >= 0, a built-in, or kACESeparator
  float duration = 0.0f;     // seconds, at least 0.001
  float remaining = 0.0f;    // seconds of the command still to run
  float args[3] = {0, 0, 0};
  int32_t argument_count = 0;
  bool finished = false;     // set on the node's last step
};

// The operations of an owner.
class zACEOwner {
 public:
  virtual ~zACEOwner() = default;
  // Runs `step` seconds of the owner command node.id. node.remaining is the
  // time left before this step; step is above 0, never exceeds it, and equals
  // it on the node's last step. Use zACEMoveTo / zACEShare for the value.
  // Ids the owner does not act on (the window commands in a 2D scene's own
  // list) are left alone: they only wait for their duration. The operation
  // may set or reset the owner's list (the walk then stops), but must not
  // destroy the unit.
  virtual void ExecACECommand(const zACENode& node, float step) = 0;
};

// A value moving linearly to target over the node's remaining time:
// value + (target - value) * step / remaining, and exactly target on the
// node's last step.
float zACEMoveTo(float value, float target, const zACENode& node, float step);
// The part of a total spread evenly over the node's duration that falls into
// this step: total * step / duration ("offsetposition").
float zACEShare(float total, const zACENode& node, float step);

class zACEUnit {
 public:
  explicit zACEUnit(zACEOwner* owner = nullptr) : owner_(owner) {}
  ~zACEUnit();
  zACEUnit(const zACEUnit&) = delete;
  zACEUnit& operator=(const zACEUnit&) = delete;

  void SetOwner(zACEOwner* owner) { owner_ = owner; }

  // Replaces the list (the old one is dropped first, whatever the result).
  // Answers the number of nodes (commands and the separators after each ';'),
  // 0 for an empty or blank text, or -1 with a log line when the text does not
  // parse; the list is then empty (done). Never reads past length bytes.
  int32_t Parse(const char* text, int32_t length, const zACECommandSet& set);
  int32_t Parse(const char* text, const zACECommandSet& set);  // C string
  int32_t Parse(const zString& text, const zACECommandSet& set);

  // Runs the current step for dt seconds (negative or NaN counts as 0; a call
  // from inside an owner operation does nothing). A
  // command finishes when dt covers its remaining time (to within 0.00001 s
  // of float rounding) and then takes exactly that time; the rest of dt is
  // not carried into the next step, which starts on the next call. Without
  // frame time nothing runs, zero-length commands included.
  void Advance(float dt);

  // True when no step is left to run (also for an empty list).
  bool IsDone() const { return current_ < 0; }
  // Drops the list.
  void Reset();

  int32_t NodeCount() const { return count_; }
  const zACENode* Node(int32_t index) const {
    return index >= 0 && index < count_ ? &nodes_[index] : nullptr;
  }
  // Index of the first node of the running step, -1 when done.
  int32_t CurrentIndex() const { return current_; }
  // Index of the first node of the loop start step, -1 when none.
  int32_t LoopMark() const { return loop_mark_; }

 private:
  enum class Exec { kRan, kFinished, kJump };
  // Runs one node of the current step for dt.
  Exec ExecCommand(zACENode& node, float dt);

  zACEOwner* owner_ = nullptr;
  zACENode* nodes_ = nullptr;
  zACENode* walking_ = nullptr;  // the array Advance() is walking, if any
  int32_t count_ = 0;
  int32_t current_ = -1;
  int32_t loop_mark_ = -1;
};
