#include "manager/zcommandlist.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/data_structure/zlog.h"

namespace {

constexpr float kMinimumDuration = 0.001f;
// A command whose time left after a step would be below this has finished:
// frame times come in whole clock ticks (0.0001 s), so anything smaller is
// float rounding and must not cost an extra frame.
constexpr float kResidue = 0.00001f;
constexpr int32_t kMaxNumberLength = 64;
constexpr int32_t kMaxLoggedName = 32;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a list text in two passes over the same bytes: the first validates
// and counts nodes (out == null), the second fills them.
class ListReader {
 public:
  ListReader(const char* text, int32_t length, const zACECommandSet& set)
      : begin_(text), p_(text), end_(text + length), set_(set) {}

  // Node count, or -1 after logging the reason.
  int32_t Read(zACENode* out) {
    int32_t count = 0;
    SkipBlanks();
    while (p_ < end_) {
      const char* name = p_;
      while (p_ < end_ && zACEIsNameByte(*p_)) ++p_;
      if (p_ == name) return Fail() << "Expected a command name at offset " << Offset(name) << ".\n", -1;
      const zString shown(name, name + (p_ - name > kMaxLoggedName ? kMaxLoggedName : p_ - name));
      const zACECommandDef* def = set_.Find(name, static_cast<int32_t>(p_ - name));
      if (!def) return Fail() << "Unknown command '" << shown << "'.\n", -1;

      zACENode node;
      node.id = def->id;
      SkipBlanks();
      if (!ReadNumber(&node.duration)) {
        return Fail() << "Command '" << shown << "' has no valid duration at offset " << Offset(p_)
                      << ".\n", -1;
      }
      SkipBlanks();
      while (p_ < end_ && *p_ == ',') {
        if (node.argument_count == 3) {
          return Fail() << "Command '" << shown << "' has more than three arguments.\n", -1;
        }
        ++p_;
        SkipBlanks();
        if (!ReadNumber(&node.args[node.argument_count])) {
          return Fail() << "Command '" << shown << "' has no valid argument at offset " << Offset(p_)
                        << ".\n", -1;
        }
        ++node.argument_count;
        SkipBlanks();
      }
      if (p_ >= end_ || (*p_ != ';' && *p_ != '+')) {
        return Fail() << "Command '" << shown << "' is not terminated by ';' or '+'.\n", -1;
      }
      const bool ends_step = *p_ == ';';
      ++p_;
      if (node.argument_count != def->argument_count) {
        return Fail() << "Command '" << shown << "' takes " << def->argument_count
                      << " argument(s), " << node.argument_count << " given.\n", -1;
      }
      if (!(node.duration >= kMinimumDuration)) node.duration = kMinimumDuration;
      node.remaining = node.duration;
      if (out) out[count] = node;
      ++count;
      if (ends_step) {
        if (out) out[count] = zACENode{kACESeparator};
        ++count;
      }
      SkipBlanks();
    }
    return count;
  }

 private:
  zLogStream& Fail() { return ZLOG_ERROR("zACEUnit::Parse"); }
  int32_t Offset(const char* at) const { return static_cast<int32_t>(at - begin_); }

  void SkipBlanks() {
    while (p_ < end_ && IsBlank(*p_)) ++p_;
  }

  // Decimal number: optional '-', digits with an optional '.', optional
  // exponent. Finite single-precision values only.
  bool ReadNumber(float* value) {
    const char* start = p_;
    const char* q = p_;
    if (q < end_ && *q == '-') ++q;
    int digits = 0;
    while (q < end_ && IsDigit(*q)) ++q, ++digits;
    if (q < end_ && *q == '.') {
      ++q;
      while (q < end_ && IsDigit(*q)) ++q, ++digits;
    }
    if (digits == 0) return false;
    if (q < end_ && (*q == 'e' || *q == 'E')) {
      const char* r = q + 1;
      if (r < end_ && (*r == '+' || *r == '-')) ++r;
      if (r < end_ && IsDigit(*r)) {
        while (r < end_ && IsDigit(*r)) ++r;
        q = r;
      }
    }
    if (q - start > kMaxNumberLength) return false;
    float parsed = 0.0f;
    const std::from_chars_result result = std::from_chars(start, q, parsed);
    if (result.ec != std::errc() || result.ptr != q || !std::isfinite(parsed)) return false;
    *value = parsed;
    p_ = q;
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  const zACECommandSet& set_;
};

}  // namespace

float zACEMoveTo(float value, float target, const zACENode& node, float step) {
  if (step >= node.remaining) return target;
  return value + (target - value) * step / node.remaining;
}

float zACEShare(float total, const zACENode& node, float step) {
  return total * step / node.duration;
}

zACEUnit::~zACEUnit() { Reset(); }

void zACEUnit::Reset() {
  // The array being walked by Advance() is freed by Advance() itself.
  if (nodes_ != walking_) delete[] nodes_;
  nodes_ = nullptr;
  count_ = 0;
  current_ = -1;
  loop_mark_ = -1;
}

int32_t zACEUnit::Parse(const char* text, const zACECommandSet& set) {
  return Parse(text, text ? static_cast<int32_t>(std::strlen(text)) : 0, set);
}

int32_t zACEUnit::Parse(const zString& text, const zACECommandSet& set) {
  return Parse(text.CStr(), text.Length(), set);
}

int32_t zACEUnit::Parse(const char* text, int32_t length, const zACECommandSet& set) {
  Reset();
  if (!text || length <= 0) return 0;
  const int32_t count = ListReader(text, length, set).Read(nullptr);
  if (count <= 0) return count;
  nodes_ = new (std::nothrow) zACENode[count];
  if (!nodes_) {
    ZLOG_ERROR("zACEUnit::Parse") << "Could not allocate " << count << " command node(s).\n";
    return -1;
  }
  ListReader(text, length, set).Read(nodes_);
  count_ = count;
  current_ = 0;
  return count;
}

zACEUnit::Exec zACEUnit::ExecCommand(zACENode& node, float dt) {
  switch (node.id) {
    case kACESeparator:
      ZLOG_WARNING("zACEUnit::ExecCommand") << "ACE unit is executing exec opcode (?!).\n";
      node.finished = true;
      return Exec::kFinished;
    case kACELoop:
      loop_mark_ = current_;
      node.finished = true;
      return Exec::kFinished;
    case kACENext:
      node.finished = true;
      return loop_mark_ >= 0 ? Exec::kJump : Exec::kFinished;
    default:
      break;
  }
  // Timed commands: "nop" and the owner's. A finishing command takes exactly
  // its remaining time, so moving values land on their targets; one that is
  // not finishing goes on until it does, however small its time left (there
  // is no threshold that could skip a zero-length command).
  const bool finishes = dt > 0.0f && node.remaining - dt < kResidue;
  const float step = finishes ? node.remaining : dt;
  if (step > 0.0f && node.id >= 0 && owner_) owner_->ExecACECommand(node, step);
  if (finishes) {
    node.remaining = 0.0f;
    node.finished = true;
    return Exec::kFinished;
  }
  node.remaining -= step;
  return Exec::kRan;
}

void zACEUnit::Advance(float dt) {
  if (current_ < 0 || walking_) return;
  if (!(dt > 0.0f)) dt = 0.0f;

  // An owner operation may replace or drop this list (a script handler run
  // by the owner); the walk then stops and the old nodes are freed here.
  zACENode* const nodes = nodes_;
  walking_ = nodes;
  bool jump = false;
  bool unfinished = false;
  int32_t i = current_;
  for (; i < count_ && nodes[i].id != kACESeparator; ++i) {
    zACENode& node = nodes[i];
    if (node.finished) continue;
    const Exec result = ExecCommand(node, dt);
    if (nodes_ != nodes) break;
    switch (result) {
      case Exec::kRan: unfinished = true; break;
      case Exec::kJump: jump = true; break;
      case Exec::kFinished: break;
    }
  }
  walking_ = nullptr;
  if (nodes_ != nodes) {
    delete[] nodes;
    return;
  }
  // i is the step's separator, or the end of the list.
  if (jump) {
    // Rewind the loop body: everything from the loop start to the end of this step.
    for (int32_t k = loop_mark_; k < i; ++k) {
      nodes_[k].remaining = nodes_[k].duration;
      nodes_[k].finished = false;
    }
    current_ = loop_mark_;
  } else if (!unfinished) {
    current_ = i + 1 < count_ ? i + 1 : -1;
  }
}
