// rexengine.h - the regular-expression engine behind the script `regexp`
// class and the sqstd_rex_* functions.
//
// Pattern syntax: literal bytes, `.`, `^` (first element of the pattern or
// of an alternative: the search start), `$` (end of the subject), `|`,
// `( )` capturing and `(?: )` non-capturing groups, classes `[...]` /
// `[^...]` with ranges, the repetitions `* + ? {n} {n,} {n,m}`, the escapes
// `\t \n \r \f \v`, the ctype classes `\d \D \w \W \s \S \a \A \x \X \c \C
// \p \P \l \u`, the whitespace boundaries `\b \B` and the balanced run
// `\mXY`. Any other escaped byte stands for itself.
//
// The matcher never backtracks: the elements of a sequence are matched one
// after another, an alternation tries the whole left sequence and then the
// whole right one, and a repetition stops repeating as soon as the element
// that follows it can match (once its minimum is reached). Scripts rely on
// these exact results.
//
// Every match runs under a step budget and a recursion limit, so no pattern
// and subject can make it run away: the result is then Error, with a text.
#ifndef SQSTD_REXENGINE_H
#define SQSTD_REXENGINE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sqstd {

// A byte span [begin, end) of the subject. Groups that did not take part in
// a match are {0, 0}.
struct RexSpan {
  size_t begin = 0;
  size_t end = 0;
};

enum class RexResult { NoMatch, Match, Error };

class Rex {
 public:
  // Compiles `pattern` (`len` bytes, may contain NUL). On failure answers
  // null and points *error at a static message ("expected paren", ...).
  static std::unique_ptr<Rex> Compile(const char* pattern, size_t len, const char** error);

  // True if the whole subject matches. Captures are available afterwards.
  RexResult Match(const char* subject, size_t len);

  // Finds the first match that starts at or after `start`. The search
  // start is what `^` matches. An empty subject, or a start at or past its
  // end, never matches. Spans are offsets into `subject`.
  RexResult Search(const char* subject, size_t len, size_t start, RexSpan* out);

  // Number of capturing groups + 1 (entry 0 is the whole match).
  size_t SubexpCount() const { return group_count_ + 1; }
  // The span of capture `i` from the last successful Match/Search.
  RexSpan Subexp(size_t i) const;
  // True if capture `i` took part in the last successful Match/Search.
  bool SubexpTaken(size_t i) const { return i < capset_.size() && capset_[i]; }

  // Message of the last Error result ("regexp step limit exceeded", ...).
  const char* LastError() const { return error_; }

  // Steps one Match/Search may spend (at least this, more for long
  // subjects). Tests lower it.
  void SetStepBudget(uint64_t steps) { base_budget_ = steps; }

  ~Rex();

 private:
  struct Node;
  struct Parser;
  Rex();

  bool MatchItem(int n, size_t pos, size_t* out);
  bool MatchAtom(int n, size_t pos, size_t* out);
  bool MatchSeq(int first, size_t pos, size_t* out);
  bool MatchGroup(int n, size_t pos, size_t* out);
  bool Attempt(size_t pos, size_t* end);
  void Prepare(const unsigned char* s, size_t len, size_t bol);
  bool Fail(const char* msg);
  bool IsBoundary(size_t p) const;

  std::vector<Node> nodes_;
  std::vector<int> alts_;  // first node of each alternative (-1 = empty)
  std::vector<uint8_t> sets_;  // 32 bytes per class bitmap
  int root_ = -1;
  size_t group_count_ = 0;

  // Match state.
  const unsigned char* s_ = nullptr;
  size_t len_ = 0;
  size_t bol_ = 0;
  uint64_t steps_left_ = 0;
  uint64_t base_budget_ = 10000000;
  int depth_ = 0;
  int lookahead_ = 0;
  const char* error_ = nullptr;
  std::vector<RexSpan> caps_;
  std::vector<uint8_t> capset_;
  std::vector<int> trail_;
};

}  // namespace sqstd

#endif  // SQSTD_REXENGINE_H
