// rexengine.cpp - compiler and matcher of the regular-expression engine.
//
// A pattern compiles to a tree kept in one node array: a group node lists
// its alternatives (each the first node of a sequence, linked by `next`).
// Each node carries its repetition bounds and its `follower`, the element a
// repetition of it looks ahead at: the next element of its sequence, or for
// the last element of a group with a single alternative, the group's own
// follower. An alternation hides what follows it from its elements.
#include "rexengine.h"

#include <algorithm>
#include <cstring>

namespace sqstd {

namespace {

// kInf marks an unbounded max. kMaxCount caps {n,m} numbers, so a value checked digit by digit can
// never overflow uint32.
constexpr uint32_t kInf = UINT32_MAX;
constexpr uint32_t kMaxCount = 65535;  // largest {n,m} bound
// kMaxNesting bounds parser recursion and, with it, the follower walk in Compile. kMaxDepth bounds
// MatchItem recursion; reaching it fails the match with an error text.
constexpr int kMaxNesting = 200;       // nested groups in a pattern
constexpr int kMaxDepth = 1000;        // matcher recursion (nesting and look-ahead chains)

enum class RexOp : uint8_t { Char, Any, Class, Bol, Eol, WordB, NotWordB, Balanced, Group };

// C-locale character classes, independent of the process locale.
bool IsSpace(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }
bool IsLower(unsigned c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(unsigned c) { return c >= 'A' && c <= 'Z'; }
bool IsAlpha(unsigned c) { return IsLower(c) || IsUpper(c); }
bool IsAlnum(unsigned c) { return IsAlpha(c) || IsDigit(c); }
bool IsXDigit(unsigned c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsCntrl(unsigned c) { return c < 0x20 || c == 0x7f; }
bool IsPunct(unsigned c) { return c > 0x20 && c < 0x7f && !IsAlnum(c); }

// Tests byte `c` against the class letter of `\d`, `\w`, ... Answers false
// for letters that name no class.
bool IsClassLetter(unsigned char l) { return std::strchr("dDwWsSaAxXcCpPlu", l) != nullptr && l != 0; }

// Each lower-case letter names a class and its upper-case form names the complement, except l and
// u, which are the lower-case and upper-case letters.
bool InCtypeClass(unsigned char l, unsigned c) {
  switch (l) {
    case 'd': return IsDigit(c);
    case 'D': return !IsDigit(c);
    case 'w': return IsAlnum(c) || c == '_';
    case 'W': return !(IsAlnum(c) || c == '_');
    case 's': return IsSpace(c);
    case 'S': return !IsSpace(c);
    case 'a': return IsAlpha(c);
    case 'A': return !IsAlpha(c);
    case 'x': return IsXDigit(c);
    case 'X': return !IsXDigit(c);
    case 'c': return IsCntrl(c);
    case 'C': return !IsCntrl(c);
    case 'p': return IsPunct(c);
    case 'P': return !IsPunct(c);
    case 'l': return IsLower(c);
    case 'u': return IsUpper(c);
    default: return false;
  }
}

// Control bytes named by `\t \n \r \f \v`; -1 for other letters.
int ControlEscape(unsigned char l) {
  switch (l) {
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'v': return '\v';
    default: return -1;
  }
}

}  // namespace

struct Rex::Node {
  RexOp op = RexOp::Char;
  bool negate = false;      // Class: [^...]
  bool quantified = false;  // carries an explicit repetition
  unsigned char a = 0;      // Char: the byte; Balanced: the opening byte
  unsigned char b = 0;      // Balanced: the closing byte
  int set = -1;             // Class: bitmap index in sets_
  int group = -1;           // Group: capture index, -1 when not capturing
  int alt_first = 0;        // Group: first entry in alts_
  int alt_count = 0;        // Group: number of alternatives
  // A node without a quantifier keeps min = max = 1 and takes MatchItem's single-match path.
  uint32_t min = 1;
  uint32_t max = 1;         // kInf: unbounded
  int next = -1;            // next element of the sequence
  int follower = -1;        // what a repetition of this node looks ahead at
};

// A recursive-descent parser that appends nodes, alternative lists and class bitmaps to rex as it
// reads. p advances through the pattern bytes, and the first error message recorded wins.
struct Rex::Parser {
  Rex* rex;
  const unsigned char* p;
  const unsigned char* end;
  const char* error = nullptr;
  int depth = 0;

  int Peek() const { return p < end ? *p : -1; }
  // A reference is fetched by index each time because NewNode can reallocate nodes_, and a
  // reference kept across that call would no longer be valid.
  Node& At(int n) { return rex->nodes_[static_cast<size_t>(n)]; }
  bool Err(const char* m) {
    if (!error) error = m;
    return false;
  }
  int NewNode(RexOp op) {
    rex->nodes_.emplace_back();
    rex->nodes_.back().op = op;
    return static_cast<int>(rex->nodes_.size() - 1);
  }
  // Each set is 32 bytes, 256 bits, one per byte value. The new set's index is its offset divided
  // by 32.
  int NewSet() {
    rex->sets_.resize(rex->sets_.size() + 32, 0);
    return static_cast<int>(rex->sets_.size() / 32 - 1);
  }
  // Bit c of a set lives in byte c / 8 at bit c % 8, so 'A' (65) is bit 1 of byte 8.
  void SetBit(int set, unsigned c) { rex->sets_[static_cast<size_t>(set) * 32 + c / 8] |= uint8_t(1u << (c % 8)); }
  void AddClass(int set, unsigned char letter) {
    for (unsigned c = 0; c < 256; ++c)
      if (InCtypeClass(letter, c)) SetBit(set, c);
  }

  // Alternatives up to ')' or the end (not consumed) as a new group node.
  int ParseAlternation(int capture) {
    // depth counts the groups currently open. Past kMaxNesting the pattern is rejected before
    // recursion goes deeper.
    if (++depth > kMaxNesting) {
      Err("too many nested groups");
      return -1;
    }
    // The firsts are gathered locally and copied into alts_ only after every nested group has
    // added its own. This keeps each group's alternatives in one contiguous run starting at
    // alt_first. An empty alternative records -1.
    std::vector<int> firsts;
    for (;;) {
      int first = -1;
      if (!ParseSeq(&first)) return -1;
      firsts.push_back(first);
      if (Peek() != '|') break;
      ++p;
    }
    --depth;
    // The group node is created after its contents, so its index is larger than that of any node
    // inside it.
    int g = NewNode(RexOp::Group);
    At(g).group = capture;
    At(g).alt_first = static_cast<int>(rex->alts_.size());
    At(g).alt_count = static_cast<int>(firsts.size());
    rex->alts_.insert(rex->alts_.end(), firsts.begin(), firsts.end());
    return g;
  }

  bool ParseSeq(int* first) {
    int last = -1;
    auto link = [&](int n) {
      if (last < 0) *first = n;
      else At(last).next = n;
      last = n;
    };
    // ^ is an anchor only as the first byte of a sequence; anywhere else ParseAtom takes it as a
    // literal.
    if (Peek() == '^') {
      ++p;
      link(NewNode(RexOp::Bol));
    }
    bool at_start = true;
    for (;;) {
      int c = Peek();
      // End of input, '|' and ')' end the sequence and are left for the caller.
      if (c < 0 || c == '|' || c == ')') break;
      // '*' and '+' are literal bytes only as the first element; after an
      // element that already took its repetition they end the sequence.
      if (!at_start && (c == '*' || c == '+')) break;
      // So "a**" stops before its second '*', and Compile then reports an unexpected character.
      int n = -1;
      if (!ParseAtom(&n) || !ParseQuantifier(n)) return false;
      link(n);
      at_start = false;
    }
    return true;
  }

  bool ParseNumber(uint32_t* out) {
    uint32_t v = 0;
    // The value is checked against kMaxCount after every digit, so "{70000}" fails at its fifth
    // digit.
    while (p < end && IsDigit(*p)) {
      v = v * 10 + (*p++ - '0');
      if (v > kMaxCount) return Err("repetition count too large");
    }
    *out = v;
    return true;
  }

  bool ParseQuantifier(int n) {
    uint32_t mn = 0, mx = 0;
    switch (Peek()) {
      case '*': mn = 0; mx = kInf; ++p; break;
      case '+': mn = 1; mx = kInf; ++p; break;
      case '?': mn = 0; mx = 1; ++p; break;
      // {n} sets both bounds to n, {n,} leaves max unbounded, and {n,m} reads both. The lower
      // bound must start with a digit.
      case '{':
        ++p;
        if (p >= end || !IsDigit(*p)) return Err("number expected");
        if (!ParseNumber(&mn)) return false;
        if (Peek() == '}') {
          ++p;
          mx = mn;
        } else if (Peek() == ',') {
          ++p;
          mx = kInf;
          // A missing upper number keeps kInf.
          if (p < end && IsDigit(*p) && !ParseNumber(&mx)) return false;
          if (Peek() != '}') return Err("expected paren");
          ++p;
        } else {
          return Err(", or } expected");
        }
        break;
      default:
        // No quantifier here: the node keeps its single-occurrence bounds and quantified stays
        // false, which the look-ahead test in MatchItem reads.
        return true;
    }
    At(n).quantified = true;
    At(n).min = mn;
    At(n).max = mx;
    return true;
  }

  bool ParseAtom(int* out) {
    // ParseSeq only calls this with input left, so *p is readable.
    unsigned char c = *p++;
    switch (c) {
      case '(': {
        int capture = -1;
        if (Peek() == '?') {
          ++p;
          if (Peek() != ':') return Err("expected paren");
          ++p;
        } else {
          // Capture numbers are assigned as '(' is read, so groups are numbered from 1 in the
          // order of their opening parens; 0 is the whole match.
          capture = static_cast<int>(++rex->group_count_);
        }
        int g = ParseAlternation(capture);
        if (g < 0) return false;
        if (Peek() != ')') return Err("expected paren");
        ++p;
        *out = g;
        return true;
      }
      case '[': return ParseClass(out);
      case '\\': return ParseEscape(out);
      case '.': *out = NewNode(RexOp::Any); return true;
      case '$': *out = NewNode(RexOp::Eol); return true;
      // Every other byte is a literal, including ']', '}', '?' and '{' where no repetition is
      // expected.
      default:
        *out = NewNode(RexOp::Char);
        At(*out).a = c;
        return true;
    }
  }

  bool ParseEscape(int* out) {
    if (p >= end) return Err("letter expected");
    unsigned char c = *p++;
    int ctl = ControlEscape(c);
    if (ctl >= 0) {
      *out = NewNode(RexOp::Char);
      At(*out).a = static_cast<unsigned char>(ctl);
      return true;
    }
    if (c == 'b' || c == 'B') {
      *out = NewNode(c == 'b' ? RexOp::WordB : RexOp::NotWordB);
      return true;
    }
    if (c == 'm') {
      // \m needs two more bytes: the opening and closing delimiters.
      if (end - p < 2) return Err("balanced chars expected");
      unsigned char open = p[0], close = p[1];
      p += 2;
      if (open == close) return Err("open/close char can't be the same");
      *out = NewNode(RexOp::Balanced);
      At(*out).a = open;
      At(*out).b = close;
      return true;
    }
    if (IsClassLetter(c)) {
      int set = NewSet();
      AddClass(set, c);
      *out = NewNode(RexOp::Class);
      At(*out).set = set;
      return true;
    }
    *out = NewNode(RexOp::Char);
    At(*out).a = c;
    return true;
  }

  // One member of a bracket class: a byte or a ctype class letter.
  struct Item {
    bool is_class = false;
    unsigned char c = 0;
  };

  // Inside brackets \b and \m have no special meaning and fall through to the literal letter.
  bool ParseClassItem(Item* it) {
    unsigned char c = *p++;
    if (c != '\\') {
      *it = Item{false, c};
      return true;
    }
    if (p >= end) return Err("letter expected");
    c = *p++;
    int ctl = ControlEscape(c);
    if (ctl >= 0) *it = Item{false, static_cast<unsigned char>(ctl)};
    else if (IsClassLetter(c)) *it = Item{true, c};
    else *it = Item{false, c};
    return true;
  }

  bool ParseClass(int* out) {
    int n = NewNode(RexOp::Class);
    int set = NewSet();
    At(n).set = set;
    if (Peek() == '^') {
      ++p;
      At(n).negate = true;
    }
    // "[]" and "[^]" are rejected rather than reading ']' as a member.
    if (Peek() == ']') return Err("empty class");
    // The last item read is held back until the next byte shows whether it starts a range.
    Item pending;
    bool has_pending = false;
    auto commit = [&]() {
      if (!has_pending) return;
      if (pending.is_class) AddClass(set, pending.c);
      else SetBit(set, pending.c);
      has_pending = false;
    };
    while (p < end && *p != ']') {
      // A '-' after an item starts a range, so "[a-z]" sets 97 through 122. A leading '-' is a
      // literal, while a '-' right before ']', as in "[a-]", is an unfinished range.
      if (*p == '-' && has_pending) {
        ++p;
        if (p >= end || *p == ']') return Err("unfinished range");
        if (pending.is_class) return Err("cannot use character classes in ranges");
        Item hi;
        if (!ParseClassItem(&hi)) return false;
        if (hi.is_class) return Err("cannot use character classes in ranges");
        if (pending.c > hi.c) return Err("invalid range");
        for (unsigned c = pending.c; c <= hi.c; ++c) SetBit(set, c);
        has_pending = false;
        continue;
      }
      commit();
      if (!ParseClassItem(&pending)) return false;
      has_pending = true;
    }
    commit();
    // Reaching the end without a ']' is reported with this message as well.
    if (p >= end) return Err("expected paren");
    ++p;
    *out = n;
    return true;
  }
};

Rex::Rex() = default;
Rex::~Rex() = default;

std::unique_ptr<Rex> Rex::Compile(const char* pattern, size_t len, const char** error) {
  std::unique_ptr<Rex> rex(new Rex());
  // A null pattern compiles as the empty pattern.
  const unsigned char* begin = reinterpret_cast<const unsigned char*>(pattern ? pattern : "");
  Parser ps{rex.get(), begin, begin + (pattern ? len : 0)};
  // The root is a non-capturing group; capture 0 is filled in by Attempt, not by the group.
  int root = ps.ParseAlternation(-1);
  // Leftover input means ParseAlternation stopped at a ')' with no matching '(' or at a repetition
  // byte that ParseSeq would not take.
  if (root >= 0 && ps.p < ps.end) ps.Err("unexpected character");
  if (ps.error || root < 0) {
    if (error) *error = ps.error ? ps.error : "invalid pattern";
    return nullptr;
  }
  rex->root_ = root;

  // Followers, walking the groups from the root (nesting is bounded).
  struct Walk {
    Rex* r;
    void Group(int g, int outer) {
      const Node& gn = r->nodes_[static_cast<size_t>(g)];
      for (int i = 0; i < gn.alt_count; ++i) {
        for (int n = r->alts_[static_cast<size_t>(gn.alt_first + i)]; n >= 0;) {
          Node& nd = r->nodes_[static_cast<size_t>(n)];
          nd.follower = nd.next >= 0 ? nd.next : (gn.alt_count == 1 ? outer : -1);
          if (nd.op == RexOp::Group) Group(n, nd.follower);
          n = r->nodes_[static_cast<size_t>(n)].next;
        }
      }
    }
  };
  Walk{rex.get()}.Group(root, -1);

  // One span and one taken-flag per capture, plus entry 0. The matcher indexes both by capture
  // number.
  rex->caps_.assign(rex->group_count_ + 1, RexSpan{});
  rex->capset_.assign(rex->group_count_ + 1, 0);
  if (error) *error = nullptr;
  return rex;
}

bool Rex::Fail(const char* msg) {
  if (!error_) error_ = msg;
  return false;
}

// Boundaries are defined by whitespace, not word characters. A boundary is the search start when
// its byte is not a space, the end when the byte before it is not a space, or any p where byte p
// and byte p + 1 differ in being a space. For "a b" searched from 0 this holds at 0, 1 and 3.
bool Rex::IsBoundary(size_t p) const {
  // Bytes past the end count as NUL, which is not a space.
  auto space_at = [&](size_t i) { return i < len_ && IsSpace(s_[i]); };
  if (p == bol_ && !space_at(p)) return true;
  if (p == len_ && p > bol_ && !IsSpace(s_[p - 1])) return true;
  if (p < len_ && space_at(p) != space_at(p + 1)) return true;
  return false;
}

bool Rex::MatchItem(int n, size_t pos, size_t* out) {
  // Once a step or depth limit has failed, every pending call unwinds with false.
  if (error_) return false;
  if (depth_ >= kMaxDepth) return Fail("regexp nesting too deep");
  // The guard keeps depth_ balanced on every return path.
  struct DepthGuard {
    int& d;
    explicit DepthGuard(int& x) : d(x) { ++d; }
    ~DepthGuard() { --d; }
  } guard(depth_);

  const Node& nd = nodes_[static_cast<size_t>(n)];
  if (nd.min == 1 && nd.max == 1) return MatchAtom(n, pos, out);

  // A follower that is itself optional, being explicitly quantified with min 0, can match empty
  // almost anywhere, so it is not used to stop the repetition.
  const int f = nd.follower;
  const bool look = f >= 0 && !(nodes_[static_cast<size_t>(f)].quantified && nodes_[static_cast<size_t>(f)].min == 0);
  uint32_t count = 0;
  size_t p = pos;
  // Example: pattern "a*ab" searched in "aaab". From 0, a* takes one 'a', sees its follower 'a'
  // match at 1 and stops, and then b fails at 2. From 1 the same steps give the match [1, 4).
  while (nd.max == kInf || count < nd.max) {
    size_t e = 0;
    if (!MatchAtom(n, p, &e)) {
      if (error_) return false;
      break;
    }
    ++count;
    if (e == p) {
      // An empty repetition would repeat forever at the same place.
      count = std::max(count, nd.min);
      break;
    }
    p = e;
    if (look && count >= nd.min) {
      size_t ahead = 0;
      // lookahead_ stays non-zero while the follower is tried, so groups it passes through record
      // no captures.
      ++lookahead_;
      bool stop = MatchItem(f, p, &ahead);
      --lookahead_;
      if (error_) return false;
      if (stop) break;
    }
    // The loop stops at the end of the subject even if max has not been reached.
    if (p >= len_) break;
  }
  if (count < nd.min || count > nd.max) return false;
  *out = p;
  return true;
}

bool Rex::MatchSeq(int first, size_t pos, size_t* out) {
  size_t p = pos;
  for (int n = first; n >= 0; n = nodes_[static_cast<size_t>(n)].next) {
    // p is both input and output, so each element starts where the previous one ended. An empty
    // alternative (first -1) matches the empty string.
    if (!MatchItem(n, p, &p)) return false;
  }
  *out = p;
  return true;
}

bool Rex::MatchGroup(int n, size_t pos, size_t* out) {
  const Node& nd = nodes_[static_cast<size_t>(n)];
  for (int i = 0; i < nd.alt_count; ++i) {
    // Captures this alternative records go onto trail_ above mark. If the alternative fails, they
    // are cleared before the next one is tried.
    const size_t mark = trail_.size();
    size_t e = 0;
    if (MatchSeq(alts_[static_cast<size_t>(nd.alt_first + i)], pos, &e)) {
      // A group keeps the span of its first completed match in an attempt.
      if (nd.group >= 0 && lookahead_ == 0 && !capset_[static_cast<size_t>(nd.group)]) {
        // Because of the capset_ test, "(a)*" on "aaa" leaves capture 1 at [0, 1).
        capset_[static_cast<size_t>(nd.group)] = 1;
        caps_[static_cast<size_t>(nd.group)] = RexSpan{pos, e};
        trail_.push_back(nd.group);
      }
      *out = e;
      return true;
    }
    while (trail_.size() > mark) {
      capset_[static_cast<size_t>(trail_.back())] = 0;
      trail_.pop_back();
    }
    if (error_) return false;
  }
  return false;
}

bool Rex::MatchAtom(int n, size_t pos, size_t* out) {
  // Every atom costs one step, and at zero the match fails with an error.
  if (steps_left_ == 0) return Fail("regexp step limit exceeded");
  --steps_left_;
  const Node& nd = nodes_[static_cast<size_t>(n)];
  switch (nd.op) {
    case RexOp::Char:
      if (pos < len_ && s_[pos] == nd.a) {
        *out = pos + 1;
        return true;
      }
      return false;
    case RexOp::Any:
      if (pos < len_) {
        *out = pos + 1;
        return true;
      }
      return false;
    case RexOp::Class:
      if (pos < len_) {
        unsigned c = s_[pos];
        // This uses the same bit layout as SetBit; negate flips the test for [^...].
        bool in = (sets_[static_cast<size_t>(nd.set) * 32 + c / 8] >> (c % 8)) & 1;
        if (in != nd.negate) {
          *out = pos + 1;
          return true;
        }
      }
      return false;
    case RexOp::Bol:
      *out = pos;
      // ^ matches only at bol_, which Search sets to its start.
      return pos == bol_;
    case RexOp::Eol:
      *out = pos;
      return pos == len_;
    case RexOp::WordB:
      *out = pos;
      return IsBoundary(pos);
    case RexOp::NotWordB:
      *out = pos;
      return !IsBoundary(pos);
    case RexOp::Balanced: {
      // Nested openers raise the count, so \m() on "(a(b))x" from 0 ends after the second ')',
      // giving 6.
      if (pos >= len_ || s_[pos] != nd.a) return false;
      size_t open = 1;
      size_t i = pos + 1;
      bool found = false;
      for (; i < len_; ++i) {
        if (s_[i] == nd.b) {
          if (--open == 0) {
            found = true;
            break;
          }
        } else if (s_[i] == nd.a) {
          ++open;
        }
      }
      // The scan is linear in the subject; charge it to the budget.
      uint64_t cost = i - pos;
      // The budget is reduced without wrapping. If the scan costs more than is left, the budget
      // becomes zero and the next atom fails.
      steps_left_ = steps_left_ > cost ? steps_left_ - cost : 0;
      if (found) *out = i + 1;
      return found;
    }
    case RexOp::Group:
      return MatchGroup(n, pos, out);
  }
  return false;
}

void Rex::Prepare(const unsigned char* s, size_t len, size_t bol) {
  s_ = s;
  len_ = len;
  bol_ = bol;
  error_ = nullptr;
  depth_ = 0;
  lookahead_ = 0;
  // Long subjects get proportionally more steps.
  uint64_t scaled = static_cast<uint64_t>(len) * 32;
  // With the default base of 10,000,000, subjects over 312,500 bytes get len * 32 steps.
  steps_left_ = std::max(base_budget_, scaled);
  // Captures taken by the previous call are cleared through the trail.
  while (!trail_.empty()) {
    capset_[static_cast<size_t>(trail_.back())] = 0;
    trail_.pop_back();
  }
  capset_[0] = 0;
}

bool Rex::Attempt(size_t pos, size_t* end) {
  // Each start position begins with no captures, so a failed attempt at an earlier start leaves
  // none behind.
  while (!trail_.empty()) {
    capset_[static_cast<size_t>(trail_.back())] = 0;
    trail_.pop_back();
  }
  size_t e = 0;
  if (!MatchItem(root_, pos, &e)) return false;
  caps_[0] = RexSpan{pos, e};
  capset_[0] = 1;
  *end = e;
  return true;
}

RexResult Rex::Match(const char* subject, size_t len) {
  // A null subject is treated as empty.
  Prepare(reinterpret_cast<const unsigned char*>(subject), subject ? len : 0, 0);
  size_t e = 0;
  bool ok = Attempt(0, &e);
  if (error_) return RexResult::Error;
  // The root must end exactly at the subject end, and no start other than 0 is tried.
  return ok && e == len_ ? RexResult::Match : RexResult::NoMatch;
}

RexResult Rex::Search(const char* subject, size_t len, size_t start, RexSpan* out) {
  Prepare(reinterpret_cast<const unsigned char*>(subject), subject ? len : 0, start);
  // Start positions are tried in order and the first that matches wins. Because p < len_ is
  // required, a match that could only be empty at the end is never found.
  for (size_t p = start; p < len_; ++p) {
    size_t e = 0;
    if (Attempt(p, &e)) {
      if (out) *out = RexSpan{p, e};
      return RexResult::Match;
    }
    if (error_) return RexResult::Error;
  }
  return RexResult::NoMatch;
}

RexSpan Rex::Subexp(size_t i) const {
  // Uncaptured or out-of-range indexes give {0, 0}.
  if (i >= caps_.size() || !capset_[i]) return RexSpan{};
  return caps_[i];
}

}  // namespace sqstd
