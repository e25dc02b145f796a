/*
 * Tests writing documents back to ZML text and files. It covers the canonical layout, the skipping
 * of undefined tags, round trips of every tag type, binary sizes around encoding line lengths,
 * refusal of values that would not parse back, zlib compression chosen by file name, and the
 * configuration directory prefix. Most checks save with zmltest::Saved, parse the result again,
 * and compare it either with ExpectSameTree or with the saved text itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/tests/zmetatest.h"
#include "testsupport/testsupport.h"

namespace {

using zmltest::Parse;
using zmltest::Saved;

// Same names, types, values and children (binary compared decoded).
void ExpectSameTree(const zMetaTagList& a, const zMetaTagList& b) {
  // Counts are checked first so that the paired walk below never steps past the end of the shorter
  // list.
  ASSERT_EQ(a.Count(), b.Count());
  for (zMetaTag *x = a.First(), *y = b.First(); x; x = x->Next(), y = y->Next()) {
    SCOPED_TRACE(x->Name());
    EXPECT_STREQ(x->Name(), y->Name());
    ASSERT_EQ(x->Type(), y->Type());
    switch (x->Type()) {
      case TagType_Integer: EXPECT_EQ(x->Integer(), y->Integer()); break;
      case TagType_Real: EXPECT_FLOAT_EQ(x->Real(), y->Real()); break;
      case TagType_String:
      case TagType_Shortcut:
        // The comparison uses TextLength rather than stopping at the first NUL.
        EXPECT_EQ(std::string(x->Text(), x->TextLength()), std::string(y->Text(), y->TextLength()));
        break;
      case TagType_Binary: {
        ASSERT_EQ(x->BinarySize(), y->BinarySize());
        EXPECT_EQ(x->BinaryEncoding(), y->BinaryEncoding());
        // The spare byte keeps each buffer non-empty even when BinarySize() is 0.
        std::vector<uint8_t> p(x->BinarySize() + 1), q(y->BinarySize() + 1);
        EXPECT_TRUE(x->GetBinary(p.data(), x->BinarySize()));
        EXPECT_TRUE(y->GetBinary(q.data(), y->BinarySize()));
        EXPECT_EQ(p, q);
        break;
      }
      case TagType_Node: ExpectSameTree(x->Children(), y->Children()); break;
      default: break;
    }
  }
}

// The saved form is a header line and one tag per line, with children indented by a tab and closed
// by '>' on a line of their own. Reals are printed with six decimals. A valueless tag saves as
// '<B>' whether it was written '<B>' or '<B=>'.
TEST(zMetaSaver, CanonicalText) {
  zMetaFile doc;
  ASSERT_TRUE(Parse(doc, "<A=<B=1><C=2.5>>"));
  EXPECT_EQ(Saved(doc), "<ZML=1.0>\n<A=\n\t<B=1>\n\t<C=2.500000>\n>\n");
  ASSERT_TRUE(Parse(doc, "<A><B=><S=\"t x\"><P=@\"A;\"><N=-3><Y==6:5@\n+,-./0>"));
  EXPECT_EQ(Saved(doc), "<ZML=1.0>\n<A>\n<B>\n<S=\"t x\">\n<P=@\"A;\">\n<N=-3>\n<Y==6:5@\n+,-./0>\n");
  // An empty document saves only the header, which parses back to zero roots.
  zMetaFile empty;
  EXPECT_EQ(Saved(empty), "<ZML=1.0>\n");
  zMetaFile back;
  std::string text = Saved(empty);
  EXPECT_TRUE(back.Parse(text.data(), text.size(), "e.zml"));
  EXPECT_EQ(back.Roots().Count(), 0);
}

// The TagType_None child is left out, and the rest of A is written as usual.
TEST(zMetaSaver, UndefinedTagsAreSkippedWithTheirChildren) {
  zMetaFile doc;
  zMetaTag* a = doc.AddRoot(new zMetaTag("A"));
  a->AddChild(new zMetaTag("B", 1));
  zMetaTag* none = new zMetaTag();
  a->AddChild(none);
  doc.AddRoot(new zMetaTag("C", 2));
  EXPECT_EQ(Saved(doc), "<ZML=1.0>\n<A=\n\t<B=1>\n>\n<C=2>\n");
}

// Covers INT32_MIN, a bool, backslashes in odd and even runs away from the end, an empty string, a
// shortcut, a nested node, 300 bytes in each encoding and a root with an empty name. The saved
// text must parse to the same tree and save to identical text.
TEST(zMetaSaver, RoundTripOfEveryType) {
  zMetaFile doc;
  zMetaTag* node = doc.AddRoot(new zMetaTag("Node"));
  node->AddChild(new zMetaTag("Tag"));
  node->AddChild(new zMetaTag("Int", int32_t{-2147483647 - 1}));
  node->AddChild(new zMetaTag("Bool", true));
  node->AddChild(new zMetaTag("Real", -1234.5f));
  node->AddChild(new zMetaTag("Str", "with \\ backslash and \\\\ pair, <tag> and 'quote'"));
  node->AddChild(new zMetaTag("Empty", ""));
  zMetaTag* sc = node->AddChild(new zMetaTag("Sc"));
  sc->SetShortcut("Node:Int;");
  zMetaTag* inner = node->AddChild(new zMetaTag("Inner"));
  inner->AddChild(new zMetaTag("Deep", 3));
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  node->AddChild(new zMetaTag("BinU", bytes.data(), 300, kMetaEncodingLines));
  node->AddChild(new zMetaTag("BinY", bytes.data(), 300, kMetaEncodingYEnc));
  doc.AddRoot(new zMetaTag("", 5));  // empty names are allowed
  std::string text = Saved(doc);
  zMetaFile back;
  ASSERT_TRUE(back.Parse(text.data(), text.size(), "r.zml")) << text;
  ExpectSameTree(doc.Roots(), back.Roots());
  EXPECT_EQ(Saved(back), text);
}

TEST(zMetaSaver, BinarySizesAroundLineAndYEncBoundaries) {
  // 45-byte lines for the line encoding; 64-character lines for yEnc, with
  // bytes that need escapes placed across the line ends.
  const int sizes[] = {0, 1, 2, 3, 4, 44, 45, 46, 47, 89, 90, 91, 62, 63, 64, 65, 66, 127, 128, 129, 4096, 70001};
  for (int encoding : {0, 1}) {
    for (int n : sizes) {
      SCOPED_TRACE(testing::Message() << "encoding " << encoding << " size " << n);
      std::vector<uint8_t> data(static_cast<size_t>(n));
      // Every third byte is 214 and the others are 224+i, wrapped to uint8_t, so high bytes fall
      // on both sides of each line end.
      for (int i = 0; i < n; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>((i % 3 == 0) ? 214 : 224 + i);
      zMetaFile doc;
      zLogCapture log;
      doc.AddRoot(new zMetaTag("B", data.data(), n, encoding));
      std::string text = Saved(doc);
      zMetaFile back;
      ASSERT_TRUE(back.Parse(text.data(), text.size(), "b.zml"));
      zMetaTag* b = back.GetTypedTag("B;", TagType_Binary);
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(b->BinarySize(), n);
      std::vector<uint8_t> out(static_cast<size_t>(n) + 1, 0);
      EXPECT_TRUE(b->GetBinary(out.data(), n));
      out.resize(static_cast<size_t>(n));
      EXPECT_EQ(out, data);
      // A zero-size binary still saves and reads back, and it logs the NULL size notice.
      if (n == 0) {
        EXPECT_TRUE(log.Contains("NULL size ASCII encoded binary tag 'B'.\n"));
      }
    }
  }
}

TEST(zMetaSaver, TruncatedBinaryTextIsNotReportedAsDecoded) {
  zMetaFile doc;
  // Encoded size 6 holds one group (3 bytes) but claims 5 decoded bytes.
  ASSERT_TRUE(Parse(doc, "<B==6:5\n#!!!!\n>"));
  uint8_t out[5];
  zLogCapture log;
  // GetBinary fails both with a buffer and with a null buffer.
  EXPECT_FALSE(doc.GetTag("B;")->GetBinary(out, 5));
  EXPECT_FALSE(doc.GetTag("B;")->GetBinary(nullptr, 5));
}

// Strings are saved without adding escapes. A '"' that has no backslash before it, or an odd run
// of backslashes at the end that would escape the closing quote, makes both SaveToText and Save
// fail. Names holding a space or ':' and reals that are not finite are refused as well.
TEST(zMetaSaver, RefusesValuesThatWouldNotReadBack) {
  struct Bad {
    zMetaTag* tag;
    const char* message;
  };
  zMetaTag* sc = new zMetaTag("P");
  // A shortcut path that ends in a single backslash is refused just like a string.
  sc->SetShortcut("A\\");
  const Bad bad[] = {
      {new zMetaTag("S", "say \"hi\""), "Tag 'S' holds an unescaped double quote or ends in an odd run of backslashes"},
      {new zMetaTag("S", "ends \\"), "Tag 'S' holds an unescaped double quote or ends in an odd run of backslashes"},
      {new zMetaTag("S", "ends \\\\\\"), "Tag 'S' holds an unescaped double quote"},
      {sc, "Tag 'P' holds an unescaped double quote"},
      {new zMetaTag("a b", 1), "Tag name 'a b' holds a character that cannot be read back.\n"},
      {new zMetaTag("a:b", 1), "Tag name 'a:b' holds a character"},
      {new zMetaTag("R", std::nanf("")), "Tag 'R' holds a real that is not a finite number.\n"},
      {new zMetaTag("R", INFINITY), "Tag 'R' holds a real that is not a finite number.\n"},
  };
  kvtest::TempDir dir;
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    zMetaFile doc;
    doc.AddRoot(b.tag);
    zLogCapture log;
    std::string text;
    // Each bad tag fails both in memory and on disk, logging the Save prefix and its own message.
    EXPECT_FALSE(doc.SaveToText(text));
    EXPECT_TRUE(log.Contains(std::string("[!] zMetaParser::Save")));
    EXPECT_TRUE(log.Contains(b.message)) << log.Text();
    EXPECT_FALSE(doc.Save(dir.File("bad.zml").c_str()));
  }
  zMetaFile ok;
  // An even run of backslashes, and a quote with one backslash before it, read back exactly as
  // written.
  ok.AddRoot(new zMetaTag("S", "even \\\\"));
  ok.AddRoot(new zMetaTag("T", "escaped \\\" quote"));
  std::string text = Saved(ok);
  zMetaFile back;
  ASSERT_TRUE(back.Parse(text.data(), text.size(), "s.zml"));
  EXPECT_STREQ(back.GetTag("S;")->Text(), "even \\\\");
  EXPECT_STREQ(back.GetTag("T;")->Text(), "escaped \\\" quote");
}

TEST(zMetaSaver, FilesAndCompressedConfigurationDocuments) {
  kvtest::TempDir dir;
  zMetaFile doc;
  zMetaTag* root = doc.AddRoot(new zMetaTag("Settings"));
  // 2000 children push the plain text past 16 KiB, so the compressed file has to inflate to more
  // than that.
  for (int i = 0; i < 2000; ++i) root->AddChild(new zMetaTag(zString::Format("Key%d", i).CStr(), i));
  std::string plain = Saved(doc);
  ASSERT_GT(plain.size(), 16u * 1024u);

  // A compressed name: zlib on disk, larger than 16 KiB once inflated.
  zString packed = dir.File("settings.conf").c_str();
  // A name that zMetaIsCompressedName accepts is written zlib-compressed. 0x78 is the usual first
  // byte of a zlib stream, and the file comes out smaller than the text.
  ASSERT_TRUE(zMetaIsCompressedName(packed));
  ASSERT_TRUE(doc.Save(packed));
  std::string disk = kvtest::ReadFile(packed.CStr());
  ASSERT_FALSE(disk.empty());
  EXPECT_EQ(static_cast<uint8_t>(disk[0]), 0x78);
  EXPECT_LT(disk.size(), plain.size());
  zMetaFile back;
  // Load inflates the file and keeps the name exactly as it was given.
  ASSERT_TRUE(back.Load(packed));
  EXPECT_EQ(back.GetInteger("Settings:Key1999;", -1), 1999);
  EXPECT_EQ(back.FileName(), packed);

  // "brisquel.conf" and short names stay plain text.
  zString player = dir.File("brisquel.conf").c_str();
  // brisquel.conf, a short name such as a.conf and an upper-case .CONF are not compressed names.
  // The file saved under player therefore matches the plain text byte for byte.
  EXPECT_FALSE(zMetaIsCompressedName(player));
  EXPECT_FALSE(zMetaIsCompressedName("a.conf"));
  EXPECT_FALSE(zMetaIsCompressedName("settings.CONF"));
  ASSERT_TRUE(doc.Save(player));
  EXPECT_EQ(kvtest::ReadFile(player.CStr()), plain);

  zLogCapture log;
  // Plain text stored under a compressed name fails to inflate and is reported as such.
  ASSERT_TRUE(kvtest::WriteFile(dir.File("broken1.conf"), "<ZML=1.0>\n"));
  EXPECT_FALSE(back.Load(dir.File("broken1.conf").c_str()));
  EXPECT_TRUE(log.Contains("[!] zMetaParser::Load"));
  EXPECT_TRUE(log.Contains("Could not decompress file '" + dir.File("broken1.conf") + "'.\n"));
  // A stream cut short does not load either.
  ASSERT_TRUE(kvtest::WriteFile(dir.File("broken2.conf"), disk.substr(0, disk.size() / 2)));
  // Half of a valid zlib stream fails to load as well.
  EXPECT_FALSE(back.Load(dir.File("broken2.conf").c_str()));
  log.Clear();
  EXPECT_FALSE(back.Load(dir.File("missing.zml").c_str()));
  EXPECT_TRUE(log.Contains("Could not access file '" + dir.File("missing.zml") + "'.\n"));
  // zMetaParser::Load returns nullptr for a missing file.
  EXPECT_EQ(zMetaParser::Load(dir.File("missing.zml").c_str()), nullptr);
}

// The set directory is put in front of names ending in 'conf', in any letter case, including the
// bare name 'conf' but not 'onf'. It goes after a 'disc:' prefix. Other names, and any name while
// the directory is empty, stay unchanged.
TEST(zMetaSaver, ConfigurationDirectoryPrefix) {
  EXPECT_EQ(zMetaMapConfigName("brisquel.conf"), zString("brisquel.conf"));
  zMetaSetConfigDirectory("cfg/");
  EXPECT_EQ(zMetaMapConfigName("brisquel.conf"), zString("cfg/brisquel.conf"));
  EXPECT_EQ(zMetaMapConfigName("x.CONF"), zString("cfg/x.CONF"));
  EXPECT_EQ(zMetaMapConfigName("disc:x.conf"), zString("disc:cfg/x.conf"));
  EXPECT_EQ(zMetaMapConfigName("scene.zml"), zString("scene.zml"));
  EXPECT_EQ(zMetaMapConfigName("conf"), zString("cfg/conf"));
  EXPECT_EQ(zMetaMapConfigName("onf"), zString("onf"));
  // Resetting to an empty directory keeps later tests from seeing the prefix.
  zMetaSetConfigDirectory("");
}

}  // namespace
