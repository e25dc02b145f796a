// strip / split / escape / startswith / endswith.
#include "textops.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns the bounds from StripBounds into a substring. e - b depends on StripBounds always giving b
// <= e.
std::string Strip(const std::string& s, bool l, bool r) {
  size_t b, e;
  sqstd::StripBounds(s.data(), s.size(), l, r, &b, &e);
  return s.substr(b, e - b);
}

// Renders fields as ['a','b'] so that empty fields show up as ''. A comma goes before every field
// except the first, which is detected by out still being just "[".
std::string Split(const std::string& s, const std::string& seps) {
  std::string out = "[";
  for (const auto& f : sqstd::SplitFields(s.data(), s.size(), seps.data(), seps.size()))
    out += (out.size() > 1 ? ",'" : "'") + s.substr(f.first, f.second - f.first) + "'";
  return out + "]";
}

// On false EscapeString leaves out untouched, so the "(same)" prefix marks input that needed no
// escaping. That also tells an empty input apart from an empty result.
std::string Escape(const std::string& s) {
  std::string out;
  return sqstd::EscapeString(s.data(), s.size(), &out) ? out : "(same)" + s;
}

TEST(TextOps, Strip) {
  EXPECT_EQ(Strip("  \t hi there \n ", true, true), "hi there");
  EXPECT_EQ(Strip("  hi  ", true, false), "hi  ");
  EXPECT_EQ(Strip("  hi  ", false, true), "  hi");
  // Every one of the six C-locale whitespace bytes is stripped, leaving an empty string.
  EXPECT_EQ(Strip(" \r\n\t\v\f ", true, true), "");
  EXPECT_EQ(Strip("x", true, true), "x");
  EXPECT_EQ(Strip("", true, true), "");
  EXPECT_EQ(Strip("\xa0x\xa0", true, true), "\xa0x\xa0");  // not C-locale space
}

TEST(TextOps, Split) {
  // ",," gives two empty fields, not three, because the trailing empty field is dropped. The NUL
  // case shows that a NUL works as a separator like any other byte.
  const std::pair<std::string, std::string> cases[] = {
      {Split("a,b,c", ","), "['a','b','c']"}, {Split("a,,b", ","), "['a','','b']"},
      {Split(",a", ","), "['','a']"},         {Split("a,", ","), "['a']"},
      {Split("1.2-3;4/5", ".-/;"), "['1','2','3','4','5']"},
      {Split("abc", ","), "['abc']"},         {Split("", ","), "[]"},
      {Split(",,", ","), "['','']"},          {Split(std::string("a\0b", 3), std::string("\0", 1)), "['a','b']"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.first, c.second);
}

TEST(TextOps, Escape) {
  EXPECT_EQ(Escape("say \"hi\" it's \\"), "say \\\"hi\\\" it\\'s \\\\");
  // Control bytes such as \n and \t become \xHH. Only NUL gets the short form \0.
  EXPECT_EQ(Escape("a\nb\tc\rd\ae"), "a\\x0ab\\x09c\\x0dd\\x07e");
  EXPECT_EQ(Escape(std::string("a\0b", 3)), "a\\0b");
  EXPECT_EQ(Escape("nothing to do"), "(same)nothing to do");
  EXPECT_EQ(Escape(""), "(same)");
  EXPECT_EQ(Escape("\x7f\x80\xff"), "\\x7f\\x80\\xff");
}

TEST(TextOps, StartsEndsWith) {
  EXPECT_TRUE(sqstd::StartsWith("hello", 5, "he", 2));
  EXPECT_FALSE(sqstd::StartsWith("hello", 5, "lo", 2));
  // A prefix longer than the string is false, and no bytes past the string are compared.
  EXPECT_FALSE(sqstd::StartsWith("he", 2, "hello", 5));
  EXPECT_TRUE(sqstd::StartsWith("he", 2, "", 0));
  EXPECT_TRUE(sqstd::EndsWith("hello", 5, "llo", 3));
  EXPECT_FALSE(sqstd::EndsWith("hello", 5, "he", 2));
  EXPECT_TRUE(sqstd::EndsWith("hello", 5, "hello", 5));
  EXPECT_FALSE(sqstd::EndsWith("lo", 2, "hello", 5));
}

}  // namespace
