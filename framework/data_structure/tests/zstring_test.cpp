/*
 * Pins down zString and the free text helpers. The tests cover hashing, null versus empty
 * equality, copies and appends, the Format size cap, case changes, Split, path helpers, and the
 * integer, real and hex parsers, including wrapping, saturation and partly valid input.
 */
#include "framework/data_structure/zstring.h"

#include <gtest/gtest.h>

#include "framework/data_structure/ztlinkedlist.h"

// Empty and null text hash to 1, and "a" hashes to 97. "ab" gives 97*37+98 = 3687, which the |1
// leaves odd.
TEST(zString, HashIsCachedOddAndResetOnChange) {
  EXPECT_EQ(zHashText(""), 1u);
  EXPECT_EQ(zHashText(nullptr), 1u);
  EXPECT_EQ(zHashText("a"), 97u);
  zString s("a");
  EXPECT_EQ(s.Hash(), 97u);
  s += "b";
  EXPECT_EQ(s.Hash(), (97u * 37u + 98u) | 1u);
  EXPECT_EQ(zString().Hash(), 1u);
  // Bytes above 127 count as negative.
  EXPECT_EQ(zHashText("\xff"), 0xffffffffu | 1u);
}

// A null zString and an empty one compare equal in both directions. Equals also checks the given
// hash, so the right text with the wrong hash (3) is false.
TEST(zString, EmptyAndNullCompareEqual) {
  zString null_text, empty("");
  EXPECT_EQ(null_text.Text(), nullptr);
  EXPECT_TRUE(null_text == empty);
  EXPECT_FALSE(zString("x") == empty);
  EXPECT_FALSE(empty == zString("x"));
  EXPECT_TRUE(zString("abc") == "abc");
  EXPECT_FALSE(zString("abc") == static_cast<const char*>(nullptr));
  EXPECT_TRUE(zString("abc").Equals("abc", zHashText("abc")));
  EXPECT_FALSE(zString("abc").Equals("abc", 3));
}

// A reversed range (end before start) gives empty text. A copy owns a separate buffer. Assigning
// "" leaves Text() null, and c += c appends a copy of itself.
TEST(zString, AssignRangesAndCopies) {
  const char* t = "hello";
  EXPECT_EQ(zString(t, t + 3), "hel");
  EXPECT_TRUE(zString(t + 3, t).IsEmpty());
  zString a("x");
  zString b(a);
  EXPECT_NE(a.Text(), b.Text());
  a = a;  // self-assignment keeps the text
  EXPECT_EQ(a, "x");
  zString c;
  c = zString("");
  EXPECT_EQ(c.Text(), nullptr);
  c += 42;
  c += -7;
  EXPECT_EQ(c, "42-7");
  c += c;
  EXPECT_EQ(c, "42-742-7");
}

// 5000 bytes of input come back as 1023 bytes.
TEST(zString, FormatCutsAt1023Bytes) {
  std::string big(5000, 'x');
  zString s = zString::Format("%s", big.c_str());
  EXPECT_EQ(s.Length(), 1023);
  EXPECT_EQ(zString::Format("%d-%s", 5, "a"), "5-a");
}

TEST(zString, CaseAndRemoval) {
  EXPECT_EQ(zString("aBc1").ToUpper(), "ABC1");
  EXPECT_EQ(zString("aBc1").ToLower(), "abc1");
  EXPECT_EQ(zString("a b c").Without(' '), "abc");
}

// Empty pieces at the start and between separators are kept. A trailing separator adds no empty
// piece, and empty text gives no pieces.
TEST(zString, Split) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a;;b", {"a", "", "b"}},
      {"a;", {"a"}},
      {";a", {"", "a"}},
      {"", {}},
      {"abc", {"abc"}},
  };
  for (const auto& c : cases) {
    ztLinkedList<zString> out;
    zString(c.text).Split(";", out);
    std::vector<std::string> got;
    for (const zString& s : out) got.push_back(s.CStr());
    EXPECT_EQ(got, c.pieces) << c.text;
  }
}

// NormalizePath turns backslashes into slashes, collapses repeated separators and lowers the drive
// letter, leaving the rest of the case alone. Directory keeps its trailing separator of either
// kind, and treats "c:" as a directory.
TEST(zString, PathOperations) {
  zString p("C:\\Data\\\\x");
  p.NormalizePath();
  EXPECT_EQ(p, "c:/Data/x");
  zString q("a//b///c");
  q.NormalizePath();
  EXPECT_EQ(q, "a/b/c");
  EXPECT_EQ(zString("dir/file.tar.gz").WithoutExtension(), "dir/file.tar");
  EXPECT_EQ(zString("dir/file.tga").Extension(), "tga");
  EXPECT_TRUE(zString("noext").Extension().IsEmpty());
  EXPECT_EQ(zString("a/b\\c.x").Directory(), "a/b\\");
  EXPECT_EQ(zString("c:file").Directory(), "c:");
  EXPECT_TRUE(zString("file").Directory().IsEmpty());
  EXPECT_EQ(zString("a/b\\c.x").FileName(), "c.x");
  EXPECT_EQ(zString("a/b/c.x").BaseName(), "c");
  EXPECT_EQ(zString("a/b.x").WithExtension(".y"), "a/b.y");
}

// Only an optional '-' and digits are read, so "+4" and " 4" give 0. 4294967297 is 2^32+1 and
// wraps to 1. With an end pointer, "1234" stops after two bytes: 12.
TEST(zString, TextToInt) {
  EXPECT_EQ(zTextToInt("123x"), 123);
  EXPECT_EQ(zTextToInt("-45"), -45);
  EXPECT_EQ(zTextToInt("+4"), 0);
  EXPECT_EQ(zTextToInt(" 4"), 0);
  EXPECT_EQ(zTextToInt("4294967297"), 1);  // wraps
  const char* t = "1234";
  EXPECT_EQ(zTextToInt(t, t + 2), 12);
}

// With comma set, ',' acts as the decimal point; without it, "-2,5" stops at -2. An exponent with
// no digits leaves only the integer part, as "3.75e" shows.
TEST(zString, TextToReal) {
  struct Case {
    const char* text;
    bool comma;
    float expected;
  } cases[] = {
      {"1.5", false, 1.5f},   {"-2,5", true, -2.5f}, {"-2,5", false, -2.0f},
      {"1e+2", false, 100.f}, {"1e-2", false, 0.01f}, {"1e2", false, 100.f},
      {"3.75e", false, 3.0f}, {"3.75e-", false, 3.0f}, {"abc", false, 0.f},
      {"+1", false, 0.f},     {"", false, 0.f},      {"-", false, 0.f},
      {"-0.25", false, -0.25f}, {"2.5e1", false, 25.f}, {"7.", false, 7.f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(zTextToReal(c.text, nullptr, c.comma), c.expected) << c.text;
  const char* t = "12.75";
  // The end pointer t+4 limits the text to "12.7".
  EXPECT_FLOAT_EQ(zTextToReal(t, t + 4), 12.7f);
  // Huge exponents saturate instead of looping.
  EXPECT_GT(zTextToReal("1e9999999"), 1e37f);
}

// A "0x" prefix is accepted, and everything up to an 'h' is skipped. At most 8 bytes are read. A
// non-hex byte still shifts the value by 4 bits, so "1g" gives 0x10.
TEST(zString, TextToHex) {
  EXPECT_EQ(zTextToHex("0xff"), 0xffu);
  EXPECT_EQ(zTextToHex("FFh"), 0u);  // everything up to 'h' is skipped
  EXPECT_EQ(zTextToHex("h1A"), 0x1au);
  EXPECT_EQ(zTextToHex("12345678ab"), 0x12345678u);  // first 8 bytes only
  EXPECT_EQ(zTextToHex("1g"), 0x10u);  // other bytes still shift
}

// The end pointer t+2 stops zFindByte before 'c'. zPrefixesDiffer compares only as far as the
// shorter text. zStripExtension removes just the last extension, in place.
TEST(zString, SmallTextHelpers) {
  const char* t = "abc";
  EXPECT_EQ(zFindByte(t, 'b'), t + 1);
  EXPECT_EQ(zFindByte(t, 'c', t + 2), nullptr);
  EXPECT_FALSE(zPrefixesDiffer("abc", "ab"));
  EXPECT_TRUE(zPrefixesDiffer("abc", "abd"));
  char buffer[] = "x.tar.gz";
  zStripExtension(buffer);
  EXPECT_STREQ(buffer, "x.tar");
}
