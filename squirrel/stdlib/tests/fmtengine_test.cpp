// format engine: conversions, flags, argument checks and error order.
#include "fmtengine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sqstd::FormatArg;

FormatArg Int(int64_t v) {
  FormatArg a;
  a.kind = FormatArg::Integer;
  a.i = v;
  // The float view is rounded through float, so %f of an integer shows single precision.
  a.f = static_cast<double>(static_cast<float>(v));
  return a;
}
FormatArg Flt(float v) {
  FormatArg a;
  a.kind = FormatArg::Float;
  a.f = v;
  // A float also carries its truncated integer, so %d of 3.9 prints 3 and of -3.9 prints -3.
  a.i = sqstd::TruncateToInt64(v);
  return a;
}
// The argument points into `s`: keep it alive while the argument is used.
FormatArg Str(const char* s) {
  FormatArg a;
  a.kind = FormatArg::String;
  a.s = s;
  // Length stops at the first NUL; the std::string overload keeps embedded NULs.
  a.len = std::char_traits<char>::length(s);
  return a;
}
FormatArg Str(const std::string& s) {
  FormatArg a;
  a.kind = FormatArg::String;
  a.s = s.data();
  a.len = s.size();
  return a;
}
// A default FormatArg has the kind FormatFromStack leaves for types it does not convert, so every
// directive rejects it.
FormatArg Null() { return FormatArg{}; }

// The formatted text, or "error: <text>".
std::string Fmt(const std::string& fmt, const std::vector<FormatArg>& args) {
  std::string out;
  const char* err = sqstd::FormatString(fmt.data(), fmt.size(), args.data(), args.size(), &out);
  // Prefixing errors lets each case compare output and failure as one string.
  return err ? std::string("error: ") + err : out;
}

TEST(FmtEngine, Conversions) {
  const std::string str = "str", string = "string";
  // Cases with less obvious results: %.0f rounds 3.7 to 4 but 2.5 to 2; %x and %u of -1 show the
  // full 64-bit pattern; and %.10f of 0.1f exposes the single-precision error.
  const struct {
    const char* fmt;
    FormatArg arg;
    std::string expected;
  } cases[] = {
      {"%d", Int(42), "42"}, {"%i", Int(-42), "-42"}, {"%5d", Int(42), "   42"},
      {"%-5d", Int(42), "42   "}, {"%05d", Int(42), "00042"}, {"%+d", Int(42), "+42"},
      {"% d", Int(42), " 42"}, {"%x", Int(255), "ff"}, {"%X", Int(255), "FF"},
      {"%#x", Int(255), "0xff"}, {"%o", Int(8), "10"}, {"%#o", Int(8), "010"},
      {"%08X", Int(0xBEEF), "0000BEEF"}, {"%x", Int(-1), "ffffffffffffffff"},
      {"%u", Int(-1), "18446744073709551615"}, {"%d", Int(INT64_MAX), "9223372036854775807"},
      {"%c", Int(65), "A"}, {"%c", Int('z'), "z"}, {"%d", Flt(3.9f), "3"}, {"%d", Flt(-3.9f), "-3"},
      {"%s", Str(str), "str"}, {"%10s", Str(str), "       str"}, {"%-10s", Str(str), "str       "},
      {"%.2s", Str(string), "st"}, {"%f", Flt(1.5f), "1.500000"}, {"%.2f", Flt(3.14159f), "3.14"},
      {"%10.3f", Flt(2.5f), "     2.500"}, {"%-8.1f", Flt(2.25f), "2.2     "}, {"%f", Int(3), "3.000000"},
      {"%.0f", Flt(3.7f), "4"}, {"%.0f", Flt(2.5f), "2"}, {"%e", Flt(12345.678f), "1.234568e+04"},
      {"%.3e", Flt(0.0f), "0.000e+00"}, {"%E", Flt(0.5f), "5.000000E-01"},
      {"%+.1e", Flt(12345.0f), "+1.2e+04"}, {"%g", Flt(0.0001f), "0.0001"}, {"%g", Int(100000), "100000"},
      {"%G", Flt(1e20f), "1E+20"},
      // 32-bit floats show through with enough digits.
      {"%.10f", Flt(0.1f), "0.1000000015"},
      // Repeated flags collapse; an empty precision is zero.
      {"%--4d|", Int(7), "7   |"}, {"%.f", Flt(2.7f), "3"},
      // Width 99 is the widest.
      {"%99d", Int(1), std::string(98, ' ') + "1"},
  };
  // SCOPED_TRACE labels each failure with its format so a failing row in the table can be found.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fmt);
    EXPECT_EQ(Fmt(c.fmt, {c.arg}), c.expected);
  }
}

TEST(FmtEngine, TextAroundDirectives) {
  EXPECT_EQ(Fmt("%s=%d (%.1f%%)", {Str("x"), Int(7), Flt(12.5f)}), "x=7 (12.5%)");
  EXPECT_EQ(Fmt("plain text", {}), "plain text");
  EXPECT_EQ(Fmt("100%%", {}), "100%");
  // Surplus arguments are ignored; only as many as the directives need are consumed.
  EXPECT_EQ(Fmt("%d", {Int(1), Int(2), Int(3)}), "1");
  EXPECT_EQ(Fmt("", {}), "");
  // Embedded NULs: copied from the format, %s stops at one, %c can make one.
  EXPECT_EQ(Fmt(std::string("a\0b", 3), {}), std::string("a\0b", 3));
  // The argument's len is 5, yet %s stops at the NUL, so only "ab" appears.
  EXPECT_EQ(Fmt("[%s]", {Str(std::string("ab\0cd", 5))}), "[ab]");
  // %c of 0 yields a one-byte string holding a NUL.
  EXPECT_EQ(Fmt("%c", {Int(0)}), std::string("\0", 1));
  // Long strings are not cut.
  std::string big(5000, 'q');
  EXPECT_EQ(Fmt("%s!", {Str(big)}), big + "!");
}

TEST(FmtEngine, Errors) {
  // The expected messages are compared verbatim, spelling included, since scripts can see them.
  const struct {
    const char* fmt;
    std::vector<FormatArg> args;
    const char* expected;
  } cases[] = {
      {"%s", {Int(5)}, "error: string expected for the specified format"},
      {"%s", {Null()}, "error: string expected for the specified format"},
      {"%d", {Str("5")}, "error: integer expected for the specified format"},
      {"%c", {Str("a")}, "error: integer expected for the specified format"},
      {"%f", {Str("1.5")}, "error: float expected for the specified format"},
      {"%d %d", {Int(1)}, "error: not enough paramters for the given format string"},
      {"%z", {Int(1)}, "error: invalid format"},
      {"%ld", {Int(1)}, "error: invalid format"},
      {"%*d", {Int(3), Int(1)}, "error: invalid format"},
      {"%5%", {Int(1)}, "error: invalid format"},
      {"abc%", {Int(1)}, "error: invalid format"},
      {"%100d", {Int(1)}, "error: width format too long"},
      {"%.100f", {Flt(1.0f)}, "error: precision format too long"},
      // The argument count is checked first, then the directive, then the type.
      {"%z", {}, "error: not enough paramters for the given format string"},
      {"abc%", {}, "error: not enough paramters for the given format string"},
      {"%100z", {Str("x")}, "error: width format too long"},
      {"%z", {Str("x")}, "error: invalid format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fmt);
    EXPECT_EQ(Fmt(c.fmt, c.args), c.expected);
  }
}

TEST(FmtEngine, TruncateToInt64Saturates) {
  EXPECT_EQ(sqstd::TruncateToInt64(3.9), 3);
  EXPECT_EQ(sqstd::TruncateToInt64(-3.9), -3);
  // Out-of-range values clamp to the int64 bounds, and NaN becomes 0.
  EXPECT_EQ(sqstd::TruncateToInt64(1e30), INT64_MAX);
  EXPECT_EQ(sqstd::TruncateToInt64(-1e30), INT64_MIN);
  EXPECT_EQ(sqstd::TruncateToInt64(0.0 / 0.0), 0);
}

}  // namespace
