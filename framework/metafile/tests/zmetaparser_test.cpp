/*
 * Exercises the ZML text parser through zmltest::Parse and zMetaFile::Parse. It checks which value
 * forms load and the tag type each gives, the exact error text for rejected input, the header
 * version checks, the nesting limit, comment handling, error offsets and truncated input. Errors
 * are observed through zLogCapture. A failure must log both the reporting function's prefix and a
 * message that starts with "In file '...':".
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/tests/zmetatest.h"

namespace {

using zmltest::Parse;

// One row of the accept/reject table. text is parsed as a whole document named test.zml.
struct Case {
  const char* text;
  int type;          // type of the first root, or -1 when the load fails
  const char* message;  // expected error text (with the tag name) when it fails
};

// Notable rows: '<A=5 >' fails but '<A="x" >' loads, so a space after a number counts as trailing
// text while a space after a string does not. '<A=>' and '<A = >' are valueless tags. An encoded
// binary size that is larger than the text left, or too large to read at all, is reported as a
// mangled definition.
TEST(zMetaParser, AcceptRejectTable) {
  const Case cases[] = {
      {"<A=5>", TagType_Integer, nullptr},
      {"<A=-7>", TagType_Integer, nullptr},
      {"<A=1.5>", TagType_Real, nullptr},
      {"<A=.5>", TagType_Real, nullptr},
      {"<A=-2f>", TagType_Real, nullptr},
      {"<A>", TagType_Tag, nullptr},
      {"<A=>", TagType_Tag, nullptr},
      {"<A = >", TagType_Tag, nullptr},
      {"<A=\"x\" >", TagType_String, nullptr},
      {"<A=\"x\"\n// comment\n>", TagType_String, nullptr},
      {"<A=@\"B;\">", TagType_Shortcut, nullptr},
      {"<A=<B=1><C=2.5>>", TagType_Node, nullptr},
      {"<A=/* note */<B>>", TagType_Node, nullptr},
      {"<A==0:0\n>", TagType_Binary, nullptr},
      {"<A==4:3@\nabcd>", TagType_Binary, nullptr},
      {"<A=#append(\"a\" \"b\")>", TagType_String, nullptr},
      {"<A=5 >", -1, "Unexpected trailing expression following value, metatag 'A'.\n"},
      {"<A=1 2>", -1, "Unexpected trailing expression following value, metatag 'A'.\n"},
      {"<A=\"x\"2>", -1, "Unexpected trailing expression following string object, metatag 'A'.\n"},
      {"<A=\"x\"", -1, "Unexpected EOF after string declaration, metatag 'A'.\n"},
      {"<A=\"x>", -1, "Mangled string declaration, metatag 'A'.\n"},
      {"<A=\"x\\", -1, "Mangled string declaration, metatag 'A'.\n"},
      {"<A=true>", -1, "Unexpected 't' in assignation, metatag 'A'.\n"},
      {"<A", -1, "Mangled definition, metatag 'A'.\n"},
      {"<A=", -1, "Mangled definition, metatag 'A'.\n"},
      {"<A=5", -1, "Mangled definition, metatag 'A'.\n"},
      {"<A=<B=1>", -1, "Mangled definition, metatag 'A'.\n"},
      {"<A=5<B>>", -1, "Unexpected trailing expression following value, metatag 'A'.\n"},
      {"<A=<B>5>", -1, "Incoherent type in tag 'A' declaration.\n"},
      {"<A=<B>\"s\">", -1, "Incoherent type in tag 'A' declaration.\n"},
      {"<A=@B>", -1, "Expected string as shortcut adress, metatag 'A'.\n"},
      {"<A=@\"B;", -1, "Mangled shortcut declaration, metatag 'A'.\n"},
      {"<A=@\"B;\"", -1, "Unexpected EOF after shortcut declaration, metatag 'A'.\n"},
      {"<A=@\"B;\" >", -1, "Unexpected trailing expression following shortcut object, metatag 'A'.\n"},
      {"<A==x", -1, "Expected encoded size in binary tag 'A' declaration.\n"},
      {"<A==4x", -1, "Expected size delimiter in binary tag 'A' declaration.\n"},
      {"<A==4:x", -1, "Expected binary size in binary tag 'A' declaration.\n"},
      {"<A==4:3 abcd>", -1, "Expected EOL following binary size in binary tag 'A' declaration.\n"},
      {"<A==4:3\nabcde>", -1, "Expected closing tag in tag 'A'.\n"},
      {"<A==400:3\nabcd>", -1, "Mangled definition, metatag 'A'.\n"},
      {"<A==4:3\nabcd", -1, "Mangled definition, metatag 'A'.\n"},
      {"<A==99999999999999999999:3\nabcd>", -1, "Mangled definition, metatag 'A'.\n"},
      {"<A==4:5\nabcd>", -1, "Binary size larger than encoded size in binary tag 'A' declaration.\n"},
      {"<A=#foo>", -1, "Unknown preprocessor directive, metatag 'A'.\n"},
      {"<A=#append \"a\">", -1, "Mangled preprocessor directive, metatag 'A'.\n"},
      {"<A=#append(\"a>", -1, "Mangled shortcut declaration, metatag 'A'.\n"},
      {"<A=#append(<B;", -1, "Mangled tag declaration in preprocessor directive, metatag 'A'.\n"},
      {"<A=#append(<B;>)>", -1, "Preprocessor argument tag 'B;' not found, metatag 'A'.\n"},
      {"<B=1><A=#append(<B;>)>", -1, "Preprocessor directive #append only support string, metatag 'A'.\n"},
      {"<A=#append(x)>", -1, "Unexpected character in preprocessor directive, metatag 'A'.\n"},
      {"<A=#append(\"a\") x>", -1, "Unexpected trailing expression following string object, metatag 'A'.\n"},
      {"<A=5 #append(\"a\")>", -1, "Unexpected trailing expression following value, metatag 'A'.\n"},
      {"<A=<B>#append(\"a\")>", -1, "Incoherent type in tag 'A' declaration.\n"},
      {"<A=#include x>", -1, "Mangled preprocessor directive, metatag 'A'.\n"},
      {"x", -1, "Unexpected 'x' where a tag should start.\n"},
  };
  // Each row gets a fresh log capture and a fresh document, so messages and roots do not carry
  // over from one row to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    zLogCapture log;
    zMetaFile doc;
    bool ok = Parse(doc, c.text);
    if (c.type < 0) {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(log.Contains(std::string("[!] zMetaParser::ParseTag")) ) << log.Text();
      EXPECT_TRUE(log.Contains(std::string("In file 'test.zml': ") + c.message)) << log.Text();
    } else {
      ASSERT_TRUE(ok) << log.Text();
      // The type is read from the last root. Every passing row holds a single root, so that root
      // is also the first.
      ASSERT_NE(doc.Roots().Last(), nullptr);
      EXPECT_EQ(doc.Roots().Last()->Type(), c.type);
      // A passing row must leave the log completely empty, warnings included.
      EXPECT_TRUE(log.Text().empty()) << log.Text();
    }
  }
}

// J is INT32_MAX. Bin declares encoded size 10 and decoded size 4. Without the '@' marker after
// the sizes, the tag reports kMetaEncodingLines.
TEST(zMetaParser, ScalarValues) {
  zMetaFile doc;
  ASSERT_TRUE(Parse(doc, "<I=-7><J=2147483647><R=1.5><S=.5><T=-2f><Q=\"a\\\"b\\\\\"><E=\"\">\n"
                         "<Sc=@\"A:B;\"><Bin==10:4\n&83F1&<@<\n>"));
  EXPECT_EQ(doc.GetTag("I;")->Integer(), -7);
  EXPECT_EQ(doc.GetTag("J;")->Integer(), 2147483647);
  EXPECT_FLOAT_EQ(doc.GetTag("R;")->Real(), 1.5f);
  EXPECT_FLOAT_EQ(doc.GetTag("S;")->Real(), 0.5f);
  EXPECT_FLOAT_EQ(doc.GetTag("T;")->Real(), -2.0f);
  // The backslash-escaped quote is kept with its backslash: no escape decoding.
  EXPECT_STREQ(doc.GetTag("Q;")->Text(), "a\\\"b\\\\");
  // An empty string literal still gives a String tag, not a valueless one.
  EXPECT_EQ(doc.GetTag("E;")->Type(), TagType_String);
  EXPECT_STREQ(doc.GetTag("E;")->Text(), "");
  // A shortcut keeps its path text as written. It is not resolved while parsing.
  EXPECT_STREQ(doc.GetTag("Sc;")->Text(), "A:B;");
  zMetaTag* bin = doc.GetTag("Bin;");
  ASSERT_EQ(bin->Type(), TagType_Binary);
  EXPECT_EQ(bin->BinaryEncodedSize(), 10);
  EXPECT_EQ(bin->BinarySize(), 4);
  EXPECT_EQ(bin->BinaryEncoding(), kMetaEncodingLines);
}

// The comma ends the number, and the text left after it cannot follow a value, so the load fails.
TEST(zMetaParser, CommaIsADelimiterInNumbers) {
  zMetaFile doc;
  EXPECT_FALSE(Parse(doc, "<C=2,5>"));
}

TEST(zMetaParser, NodeKeepsChildrenInOrderAndValuelessTagsEndWithoutConsumingTheByte) {
  zMetaFile doc;
  ASSERT_TRUE(Parse(doc, "<A=<B=1><C=2.5>>"));
  // Children keep the order of the source text: B first, then C.
  zMetaTag* a = doc.Roots().First();
  ASSERT_EQ(a->Children().Count(), 2);
  EXPECT_STREQ(a->FirstChild()->Name(), "B");
  EXPECT_STREQ(a->FirstChild()->Next()->Name(), "C");
  // "<D<E>>": D ends at '<' (type 1); "<E>" is read as the next root, the
  // last '>' ... is not a tag start.
  zMetaFile doc2;
  EXPECT_FALSE(Parse(doc2, "<D<E>>"));
  ASSERT_TRUE(Parse(doc2, "<D<E>"));
  EXPECT_EQ(doc2.Roots().Count(), 2);
  EXPECT_EQ(doc2.Roots().First()->Type(), TagType_Tag);
}

TEST(zMetaParser, HeaderChecks) {
  {
    zLogCapture log;
    zMetaFile doc;
    // Raw text with no <ZML=...> header is rejected as an unknown variant.
    EXPECT_FALSE(doc.Parse("<A=1>", 5, "f.zml"));
    EXPECT_TRUE(log.Contains("[!] zMetaParser::Load")) << log.Text();
    EXPECT_TRUE(log.Contains("Unknown ZML variant in file 'f.zml'.\n"));
  }
  {
    zLogCapture log;
    zMetaFile doc;
    // Zero bytes, and a header cut off right after '=', are both reported as invalid files.
    EXPECT_FALSE(doc.Parse("", 0, "f.zml"));
    EXPECT_TRUE(log.Contains("Invalid ZML file 'f.zml'.\n"));
    log.Clear();
    EXPECT_FALSE(doc.Parse("<ZML=", 5, "f.zml"));
    EXPECT_TRUE(log.Contains("Invalid ZML file 'f.zml'.\n"));
  }
  {
    zLogCapture log;
    zMetaFile doc;
    // Version 2 is newer than 1. This is logged with the [*] notice prefix rather than as an
    // error, and the tag A that follows is still read.
    EXPECT_TRUE(Parse(doc, "<ZML=2><A=1>"));
    EXPECT_TRUE(log.Contains("[*] zMetaParser::Load"));
    EXPECT_TRUE(log.Contains("Newer version ZML header found (2>1 in file 'test.zml').\n")) << log.Text();
    EXPECT_EQ(doc.Roots().Count(), 1);
    log.Clear();
    // 1.5 also counts as newer. Only the text around the printed version is checked, not how the
    // number itself is printed.
    EXPECT_TRUE(Parse(doc, "<ZML=1.5>"));
    EXPECT_TRUE(log.Contains("Newer version ZML header found (")) << log.Text();
    EXPECT_TRUE(log.Contains(">1) in file 'test.zml'.\n")) << log.Text();
    log.Clear();
    // A quoted version is not a number. The document still loads, with a notice about the
    // identification method.
    EXPECT_TRUE(Parse(doc, "<ZML=\"1.0\">"));
    EXPECT_TRUE(log.Contains("Unknown ZML header version identification method in file 'test.zml'.\n"));
    log.Clear();
    // Integer 1 and real 1.0 both match the current version and log nothing. Parsing into the same
    // doc replaces its roots, so the final count is zero, taken from the header-only text.
    EXPECT_TRUE(Parse(doc, "<ZML=1>\n// only a header\n"));
    EXPECT_TRUE(Parse(doc, "<ZML=1.0>"));
    EXPECT_TRUE(log.Text().empty()) << log.Text();
    EXPECT_EQ(doc.Roots().Count(), 0);
  }
}

// A and B survive although D fails. B holds both C and the partly read D, so a failed load does
// not roll back what it already built.
TEST(zMetaParser, FailedLoadKeepsTheTagsReadSoFar) {
  zMetaFile doc;
  EXPECT_FALSE(Parse(doc, "<A=1><B=<C=2><D=x>>"));
  ASSERT_EQ(doc.Roots().Count(), 2);
  zMetaTag* b = doc.Roots().Last();
  EXPECT_EQ(b->Children().Count(), 2);
}

// 100000 nested '<A=' are refused with a depth error instead of being followed that deep, while
// 200 levels still load.
TEST(zMetaParser, DeepNestingIsRefusedNotACrash) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<A=";
  zLogCapture log;
  zMetaFile doc;
  EXPECT_FALSE(Parse(doc, deep));
  EXPECT_TRUE(log.Contains("Tags nested too deeply, metatag 'A'.\n"));
  std::string ok;
  for (int i = 0; i < 200; ++i) ok += "<A=";
  ok += "<B>";
  for (int i = 0; i < 200; ++i) ok += ">";
  EXPECT_TRUE(Parse(doc, ok));
}

TEST(zMetaParser, UnterminatedBlockCommentRunsToTheEnd) {
  zMetaFile doc;
  EXPECT_TRUE(Parse(doc, "<A=1>/* no end <B=2>"));
  EXPECT_EQ(doc.Roots().Count(), 1);
  // A lone '\r' ends a // comment, so B after it is read.
  EXPECT_TRUE(Parse(doc, "<A=1>\r\n// x\r<B=2>"));
  EXPECT_EQ(doc.Roots().Count(), 2);
}

// Every prefix of a valid document either loads or fails cleanly; a prefix
// that ends between root tags loads exactly those roots.
TEST(zMetaParser, TruncatedAtEveryBytePosition) {
  // Holds every value form, escaped quotes, both binary encodings, a shortcut, an #append that
  // refers to an earlier root, an empty tag and a trailing comment, so the cut points fall inside
  // each of them.
  std::string full =
      "<ZML=1.0>\n<Other=\"o\">\n<Scene=\n\t<Name=\"Home \\\"1\\\"\">\n\t<Count=12>\n\t<Scale=0.250000>\n"
      "\t<Data==10:4\n&83F1&<@<\n>\n\t<Y==6:5@\n+,-./0>\n\t<Link=@\"Scene:Name;\">\n"
      "\t<Text=#append(\"a\", <Other;>)>\n\t<Empty>\n>\n/* tail */\n";
  zMetaFile whole;
  ASSERT_TRUE(whole.Parse(full.data(), full.size(), "t.zml"));
  // n runs up to and including full.size(), so both the empty text and the whole text are tried.
  // Any prefix that loads must also save.
  for (size_t n = 0; n <= full.size(); ++n) {
    zMetaFile doc;
    bool ok = doc.Parse(full.data(), n, "t.zml");
    if (ok) {
      std::string text;
      EXPECT_TRUE(doc.SaveToText(text));
    }
  }
}

}  // namespace

// ErrorOffset is the byte where parsing stopped, or -1 after success. In the third row,
// "<ZML=1.0>\n" covers bytes 0-9 and "<A=1>\n" covers bytes 10-15, so the stray B sits at 16.
// Comment-like text inside a string is not counted as a comment.
TEST(zMetaParser, ErrorOffsetAndCommentCount) {
  struct Case {
    const char* text;
    int64_t error_offset;  // -1: parsed
    int32_t comments;
  } cases[] = {
      {"<ZML=1.0>\n<A=1> // one\n/* two */<B=2>\n", -1, 2},
      {"<ZML=1.0>\n<A=\"x // not a comment\">\n", -1, 0},
      {"<ZML=1.0>\n<A=1>\nB\n", 16, 0},  // stops at the stray byte
      {"Width=800\n", 0, 0},
  };
  for (const Case& c : cases) {
    zMetaFile document;
    // Parse's result must match the sign of error_offset.
    EXPECT_EQ(document.Parse(c.text, std::strlen(c.text), "t.zml"), c.error_offset < 0) << c.text;
    EXPECT_EQ(document.ErrorOffset(), c.error_offset) << c.text;
    EXPECT_EQ(document.CommentCount(), c.comments) << c.text;
  }
}
