// Regular-expression engine: syntax, the non-backtracking match rules,
// captures, compile errors and the run-away guards.
#include "rexengine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sqstd::Rex;
using sqstd::RexResult;
using sqstd::RexSpan;

// The explicit size lets patterns containing NUL or bytes above 0x7f compile whole; err is written
// only when the caller asks for it.
std::unique_ptr<Rex> Compile(const std::string& p, const char** err = nullptr) {
  const char* e = nullptr;
  auto r = Rex::Compile(p.data(), p.size(), &e);
  if (err) *err = e;
  return r;
}

// Spans are half-open: [2,5) covers offsets 2, 3 and 4.
std::string Span(RexSpan s) { return "[" + std::to_string(s.begin) + "," + std::to_string(s.end) + ")"; }

// "search [b,e) match M capture [..][..]" in one line, as the scripts see it.
std::string Describe(Rex& r, const std::string& subject) {
  std::string out = "search ";
  RexSpan s;
  // Searching starts at offset 0, so the line shows what a script's search() with no start
  // returns.
  RexResult res = r.Search(subject.data(), subject.size(), 0, &s);
  // An engine error prints as "error", which the expected strings never contain.
  out += res == RexResult::Match ? Span(s) : res == RexResult::NoMatch ? "null" : "error";
  out += " capture ";
  if (res == RexResult::Match) {
    // Captures are listed only after a successful search, group 0 being the whole match.
    for (size_t i = 0; i < r.SubexpCount(); ++i) out += Span(r.Subexp(i));
  } else {
    out += "null";
  }
  out += " match ";
  // Match tests the whole subject, so "abc" in "xxabcxx" is found by search but does not match.
  out += r.Match(subject.data(), subject.size()) == RexResult::Match ? "true" : "false";
  return out;
}

struct Case {
  const char* pattern;
  std::string subject;
  const char* expected;
  // subexp is the expected SubexpCount, which counts the whole match too, so h(e|a)llo has 2.
  size_t subexp;
};

TEST(RexEngine, SearchMatchAndCapture) {
  // Notable rows: "a.*c" on "abcabc" gives [0,3), not [0,6), because the repetition stops once 'c'
  // can follow. "(a*|b)a" finds nothing because a* eats every 'a'. "a*ab" fails because nothing is
  // given back. In "(a)(b)?(c)" on "ac" the skipped group shows [0,0).
  const Case cases[] = {
      {"abc", "xxabcxx", "search [2,5) capture [2,5) match false", 1},
      {"a.c", "abc", "search [0,3) capture [0,3) match true", 1},
      {"^abc", "abcabc", "search [0,3) capture [0,3) match false", 1},
      {"^abc", "xabc", "search null capture null match false", 1},
      {"abc$", "abcabc", "search [3,6) capture [3,6) match false", 1},
      {"a*", "bbb", "search [0,0) capture [0,0) match false", 1},
      {"a+", "baaab", "search [1,4) capture [1,4) match false", 1},
      {"colou?r", "the colour", "search [4,10) capture [4,10) match false", 1},
      {"a{2}", "aaaa", "search [0,2) capture [0,2) match false", 1},
      {"a{2,}", "aaaaa", "search [0,5) capture [0,5) match true", 1},
      {"a{1,2}", "aaaa", "search [0,2) capture [0,2) match false", 1},
      {"[abc]+", "xxcabyy", "search [2,5) capture [2,5) match false", 1},
      {"[^abc]+", "abcxyzabc", "search [3,6) capture [3,6) match false", 1},
      {"[a-z]+", "ABCdefGHI", "search [3,6) capture [3,6) match false", 1},
      {"[A-Fa-f0-9]+", "zz1F0x", "search [2,5) capture [2,5) match false", 1},
      {"cat|dog", "hotdog", "search [3,6) capture [3,6) match false", 1},
      {"h(e|a)llo", "hallo", "search [0,5) capture [0,5)[1,2) match true", 2},
      // A repeated group keeps the span of its first repetition.
      {"(ab)+", "xababab", "search [1,7) capture [1,7)[1,3) match false", 2},
      {"(?:ab)+c", "ababc", "search [0,5) capture [0,5) match true", 1},
      {"(a)(b)?(c)", "ac", "search [0,2) capture [0,2)[0,1)[0,0)[1,2) match true", 4},
      {"\\.", "a.b", "search [1,2) capture [1,2) match false", 1},
      {"[.]", "a.b", "search [1,2) capture [1,2) match false", 1},
      {"a\\|b", "a|b", "search [0,3) capture [0,3) match true", 1},
      {"\\t", "a\tb", "search [1,2) capture [1,2) match false", 1},
      {"[a\\-z]+", "q-az", "search [1,4) capture [1,4) match false", 1},
      {".*", "abc", "search [0,3) capture [0,3) match true", 1},
      // An empty subject is never searched, but can match.
      {"^$", "", "search null capture null match true", 1},
      {"x*", "", "search null capture null match true", 1},
      {"$", "abc", "search null capture null match false", 1},
      // Repetition stops as soon as what follows can match.
      {"a.*c", "abcabc", "search [0,3) capture [0,3) match false", 1},
      {"<.+>", "<a><b>", "search [0,3) capture [0,3) match false", 1},
      {"a+b", "aaab", "search [0,4) capture [0,4) match true", 1},
      {"[0-9]+5", "12345", "search [0,5) capture [0,5) match true", 1},
      // ... but not when what follows may match nothing.
      {"a*b*c", "aabbc", "search [0,5) capture [0,5) match true", 1},
      // ... and what follows a group is what follows its last element.
      {"(\\d+) ([a-zA-Z]+)(\\p)", "stuff 123 Test;", "search [6,15) capture [6,15)[6,9)[10,14)[14,15) match false", 4},
      // An alternation hides what follows it: (a*|b) runs a* to its end.
      {"(a*|b)a", "aaa", "search null capture null match false", 2},
      {"\\d+", "abc123def", "search [3,6) capture [3,6) match false", 1},
      {"\\D+", "123abc456", "search [3,6) capture [3,6) match false", 1},
      {"\\w+", "  hello_1 ", "search [2,9) capture [2,9) match false", 1},
      {"\\W+", "ab  cd", "search [2,4) capture [2,4) match false", 1},
      {"\\s+", "a \t b", "search [1,4) capture [1,4) match false", 1},
      {"\\S+", "  xy  ", "search [2,4) capture [2,4) match false", 1},
      {"\\a+", "12ab34", "search [2,4) capture [2,4) match false", 1},
      {"\\A+", "ab12cd", "search [2,4) capture [2,4) match false", 1},
      {"\\x+", "zzBEEFzz", "search [2,6) capture [2,6) match false", 1},
      {"\\X+", "BEEFzz", "search [4,6) capture [4,6) match false", 1},
      {"\\p+", "ab,.!cd", "search [2,5) capture [2,5) match false", 1},
      {"\\P+", "!!ab!!", "search [2,4) capture [2,4) match false", 1},
      {"\\l+", "ABcdEF", "search [2,4) capture [2,4) match false", 1},
      {"\\u+", "abCDef", "search [2,4) capture [2,4) match false", 1},
      {"\\c", "ab\x01" "c", "search [2,3) capture [2,3) match false", 1},
      {"\\C+", "\x01\x02" "ab", "search [2,4) capture [2,4) match false", 1},
      {"[\\d]+", "ab12", "search [2,4) capture [2,4) match false", 1},
      {"[^\\d\\s]+", "12 ab 3", "search [3,5) capture [3,5) match false", 1},
      {"\\m()", "f(a(b)c)d", "search [1,8) capture [1,8) match false", 1},
      {"\\m[]", "x[[y]z]", "search [1,7) capture [1,7) match false", 1},
      {"\\m()", "f(a(b", "search null capture null match false", 1},
      {"\\bfoo", "a foo b", "search null capture null match false", 1},
      {"\\Boo", "foo", "search [1,3) capture [1,3) match false", 1},
      {" \\bfoo", "a foo", "search null capture null match false", 1},
      {"o\\b", "foo", "search [2,3) capture [2,3) match false", 1},
      // Bytes above 0x7f and NUL are ordinary bytes.
      {"\xff+", std::string("a\xff\xff", 3), "search [1,3) capture [1,3) match false", 1},
      {"b", std::string("a\0b", 3), "search [2,3) capture [2,3) match false", 1},
      // Literal metacharacters where they cannot be operators.
      {"*a", "x*a", "search [1,3) capture [1,3) match false", 1},
      // No backtracking: a* takes the 'a' that 'ab' needed.
      {"a*ab", "ab", "search null capture null match false", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("pattern /") + c.pattern + "/");
    // Every row must compile; a null engine ends the test instead of dereferencing it.
    auto r = Compile(c.pattern);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Describe(*r, c.subject), c.expected);
    EXPECT_EQ(r->SubexpCount(), c.subexp);
  }
}

TEST(RexEngine, EmptyPatternsAndAlternativesMatchEmpty) {
  // An empty pattern and an empty alternative on either side of '|' or inside a group all compile
  // and match the empty subject.
  for (const char* p : {"", "()", "a|", "|a", "(|b)"}) {
    SCOPED_TRACE(p);
    auto r = Compile(p);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Match("", 0), RexResult::Match);
  }
  // The first alternative that matches is kept: (|b) never takes the 'b'.
  auto r = Compile("x(|b)y");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Match("xy", 2), RexResult::Match);
  // The empty alternative is tried first and never revisited, so 'b' is left for 'y' and "xby"
  // fails; with (b|) the 'b' is tried first and both subjects match.
  EXPECT_EQ(r->Match("xby", 3), RexResult::NoMatch);
  auto q = Compile("x(b|)y");
  EXPECT_EQ(q->Match("xy", 2), RexResult::Match);
  EXPECT_EQ(q->Match("xby", 3), RexResult::Match);
}

TEST(RexEngine, SearchStartAnchorsCaretAndBoundary) {
  // In "a1b22c333", a search from 3 finds "22" at [3,5) and from 4 only [4,5); a start past the
  // end (5 on length 2) or at the end gives NoMatch.
  auto d = Compile("\\d+");
  RexSpan s;
  std::string subj = "a1b22c333";
  ASSERT_EQ(d->Search(subj.data(), subj.size(), 3, &s), RexResult::Match);
  EXPECT_EQ(Span(s), "[3,5)");
  ASSERT_EQ(d->Search(subj.data(), subj.size(), 4, &s), RexResult::Match);
  EXPECT_EQ(Span(s), "[4,5)");
  EXPECT_EQ(d->Search("a1", 2, 5, &s), RexResult::NoMatch);
  EXPECT_EQ(d->Search("a1", 2, 2, &s), RexResult::NoMatch);

  auto caret = Compile("^b");
  // '^' matches at the search start, not only at offset 0, so "^b" from 1 finds [1,2); the same
  // holds inside an alternative.
  ASSERT_EQ(caret->Search("ab", 2, 1, &s), RexResult::Match);
  EXPECT_EQ(Span(s), "[1,2)");
  auto alt = Compile("x|^b");
  ASSERT_EQ(alt->Search("ab", 2, 1, &s), RexResult::Match);
  // '^' elsewhere is a literal byte.
  auto lit = Compile("a^b");
  ASSERT_EQ(lit->Search("xa^b", 4, 0, &s), RexResult::Match);
  EXPECT_EQ(Span(s), "[1,4)");
  // \b counts the search start as a start.
  auto wb = Compile("\\bfoo");
  ASSERT_EQ(wb->Search("xfoo", 4, 1, &s), RexResult::Match);
  EXPECT_EQ(Span(s), "[1,4)");
}

TEST(RexEngine, CapturesFromFailedAlternativesAreDropped) {
  // The failed first alternative had captured 'a', but once "ab" matches, group 1 reads [0,0).
  auto r = Compile("(a)x|ab");
  RexSpan s;
  ASSERT_EQ(r->Search("ab", 2, 0, &s), RexResult::Match);
  EXPECT_EQ(Span(r->Subexp(1)), "[0,0)");
  // Captures of an earlier failed start position do not leak.
  auto q = Compile("(a)b|c");
  ASSERT_EQ(q->Search("ac", 2, 0, &s), RexResult::Match);
  EXPECT_EQ(Span(s), "[1,2)");
  EXPECT_EQ(Span(q->Subexp(1)), "[0,0)");
  // Index 7 is past the two groups and still reads [0,0) instead of failing.
  EXPECT_EQ(Span(q->Subexp(7)), "[0,0)");
}

TEST(RexEngine, CompileErrors) {
  // Each malformed pattern yields nullptr and sets err to the paired message.
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "empty class"},
      {"[^]", "empty class"},
      {"(abc", "expected paren"},
      {"abc)", "unexpected character"},
      {"a{", "number expected"},
      {"a{x}", "number expected"},
      {"a{2,x}", "expected paren"},
      {"a{2x", ", or } expected"},
      {"[z-a]", "invalid range"},
      {"[a-]", "unfinished range"},
      {"[a-", "unfinished range"},
      {"[abc", "expected paren"},
      {"[\\d-z]", "cannot use character classes in ranges"},
      {"[a-\\w]", "cannot use character classes in ranges"},
      {"abc\\", "letter expected"},
      {"[ab\\", "letter expected"},
      {"\\m(", "balanced chars expected"},
      {"\\m", "balanced chars expected"},
      {"\\m((", "open/close char can't be the same"},
      {"(?x)", "expected paren"},
      {"a**", "unexpected character"},
      {"(a+*)", "expected paren"},
      {"a{99999}", "repetition count too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const char* err = nullptr;
    EXPECT_EQ(Compile(c.first, &err), nullptr);
    EXPECT_STREQ(err, c.second);
  }
  EXPECT_NE(Compile("a*?"), nullptr);  // '?' after a repetition is a literal
  // A trailing '{' after a complete repetition is accepted.
  EXPECT_NE(Compile("a{2}{"), nullptr);
  // 250 nested groups exceed the nesting limit the compiler enforces.
  std::string deep(250, '(');
  deep += std::string(250, ')');
  const char* err = nullptr;
  EXPECT_EQ(Compile(deep, &err), nullptr);
  EXPECT_STREQ(err, "too many nested groups");
}

TEST(RexEngine, RunawayPatternsStopWithAnError) {
  // Empty repetitions end instead of looping.
  for (const char* p : {"(a*)*", "(a*)+b", "(|a)*", "($)*x", "(\\b)+", "(x?){3}"}) {
    SCOPED_TRACE(p);
    auto r = Compile(p);
    ASSERT_NE(r, nullptr);
    RexSpan s;
    EXPECT_NE(r->Search("aaaaaaaaab", 10, 0, &s), RexResult::Error);
  }
  // Nested repetitions over a long subject exhaust the step budget.
  auto r = Compile("((a+)+)+c");
  // 10000 steps are too few for the nested repetitions over 3000 'a's with no 'c', so Search
  // returns Error with LastError set.
  r->SetStepBudget(10000);
  std::string subj(3000, 'a');
  RexSpan s;
  EXPECT_EQ(r->Search(subj.data(), subj.size(), 0, &s), RexResult::Error);
  EXPECT_STREQ(r->LastError(), "regexp step limit exceeded");
  // The engine is usable again afterwards.
  r->SetStepBudget(1000000);
  EXPECT_EQ(r->Search("aac", 3, 0, &s), RexResult::Match);

  // Long look-ahead chains hit the depth limit, not the stack.
  std::string chain;
  // 1500 chained "a+" terms over 2000 'a's nest the look-ahead beyond the engine's depth limit.
  for (int i = 0; i < 1500; ++i) chain += "a+";
  auto c = Compile(chain);
  ASSERT_NE(c, nullptr);
  std::string many(2000, 'a');
  EXPECT_EQ(c->Search(many.data(), many.size(), 0, &s), RexResult::Error);
  EXPECT_STREQ(c->LastError(), "regexp nesting too deep");
}

}  // namespace
