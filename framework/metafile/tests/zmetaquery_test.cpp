/*
 * Tests path look-ups in a parsed tree. It covers how paths of ':'-separated names ending in ';'
 * are walked, what is logged when warnings are asked for, and how shortcut tags are followed or
 * resolved. It also covers the typed getters and their defaults, and building, editing, cloning
 * and moving tags between trees. kDoc, shared by the first two tests, holds a node, two working
 * shortcuts, one shortcut that points through itself and one that points at a missing tag.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/tests/zmetatest.h"

namespace {

using zmltest::Parse;

const char* kDoc =
    "<A=<B=1><C=2.5><N=<X=\"x\">>>\n"
    "<S=@\"A:C;\">\n"
    "<L=@\"A:N;\">\n"
    "<Loop=@\"Loop:X;\">\n"
    "<Dangling=@\"A:Nope;\">\n";

// Leading, doubled and trailing ':' are tolerated. An empty path or a bare ';' finds nothing and
// logs nothing. A path without ';' still finds its tag but warns.
TEST(zMetaQuery, PathTable) {
  zMetaFile doc;
  ASSERT_TRUE(Parse(doc, kDoc));
  struct Q {
    const char* path;
    const char* found;  // name of the tag found, or null
    const char* log;    // text expected in the log (warnings on), or null for none
  };
  // A path that appears twice checks a different piece of log text each time. 'A:B:C;' tries to go
  // below the integer B, which has no children.
  const Q table[] = {
      {"A:B;", "B", nullptr},
      {":A::B;", "B", nullptr},
      {"A;", "A", nullptr},
      {"A:;", "A", nullptr},
      {";", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"A:N:X;", "X", nullptr},
      {"A:B:C;", nullptr, "[*] zMetaTag::GetTagEx"},
      {"A:B:C;", nullptr, "'A:B:C;' is deeper than lowest tree node.\n"},
      {"A:X;", nullptr, "!! Error 'X' in 'A:X;' not found.\n"},
      {"A:B", "B", "incomplete path 'A:B' (missing ';').\n"},
      {"A:", nullptr, "[!] zMetaTag::GetTagEx"},
      {"A:", nullptr, "unexpected end of path'A:'.\n"},
      // Shortcuts: returned themselves at the end of a path, followed inside it.
      {"S;", "S", nullptr},
      {"L:X;", "X", nullptr},
      {"Loop:X;", nullptr, "failed runtime ZML shortcut resolution 'Loop:X;'.\n"},
      {"Dangling:X;", nullptr, "failed runtime ZML shortcut resolution 'A:Nope;'.\n"},
  };
  for (const Q& q : table) {
    SCOPED_TRACE(q.path);
    zLogCapture log;
    // The second argument turns warnings on. Every row without expected log text must log nothing.
    zMetaTag* t = doc.GetTag(q.path, true);
    if (q.found) {
      ASSERT_NE(t, nullptr);
      EXPECT_STREQ(t->Name(), q.found);
    } else {
      EXPECT_EQ(t, nullptr);
    }
    if (q.log) EXPECT_TRUE(log.Contains(q.log)) << log.Text();
    else EXPECT_TRUE(log.Text().empty()) << log.Text();
  }
  // The "not found" line carries no level prefix.
  zLogCapture log;
  doc.GetTag("Q;", true);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], "!! Error 'Q' in 'Q;' not found.\n");
  log.Clear();
  // With warnings off, a miss logs nothing.
  EXPECT_EQ(doc.GetTag("A:X;", false), nullptr);
  EXPECT_TRUE(log.Text().empty());
}

TEST(zMetaQuery, ShortcutsNeedARootAndRootIterationResolves) {
  zMetaFile doc;
  ASSERT_TRUE(Parse(doc, kDoc));
  // Without a shortcut root a shortcut ends the walk.
  EXPECT_EQ(zMetaGetTag(doc.Roots(), "L:X;", nullptr, false), nullptr);
  EXPECT_NE(zMetaGetTag(doc.Roots(), "L:X;", &doc.Roots(), false), nullptr);
  std::string order;
  // Resolve follows each root's shortcut. A is not a shortcut and comes back as itself, S resolves
  // to C and L to N. Loop and Dangling give null, which yields "A C N - - ".
  for (zMetaTag* root : doc.Roots()) {
    zMetaTag* r = doc.Resolve(root);
    order += r ? r->Name() : "-";
    order += ' ';
  }
  EXPECT_EQ(order, "A C N - - ");
  // A tag query from a tag's children.
  zMetaTag* a = doc.GetTag("A;");
  EXPECT_EQ(a->GetTag("N:X;"), doc.GetTag("A:N:X;"));
  // GetTypedTag returns the tag only when its type matches. B is an integer.
  EXPECT_EQ(a->GetTypedTag("B;", TagType_Real), nullptr);
  EXPECT_NE(a->GetTypedTag("B;", TagType_Integer), nullptr);
}

// A missing tag, or a tag of another type, gives the default, so GetInteger does not read a real
// and GetReal does not read an integer. AsReal does convert an integer, and on a string it returns
// -999.
TEST(zMetaQuery, TypedGettersWithDefaults) {
  zMetaFile doc;
  ASSERT_TRUE(Parse(doc, "<S=<On=1><Off=0><N=42><R=0.5><T=\"txt\"><RI=3>>"));
  EXPECT_TRUE(doc.GetBoolean("S:On;", false));
  EXPECT_FALSE(doc.GetBoolean("S:Off;", true));
  EXPECT_TRUE(doc.GetBoolean("S:Missing;", true));
  EXPECT_EQ(doc.GetInteger("S:N;", -1), 42);
  EXPECT_EQ(doc.GetInteger("S:R;", -1), -1);
  EXPECT_FLOAT_EQ(doc.GetReal("S:R;", -1.0f), 0.5f);
  EXPECT_FLOAT_EQ(doc.GetReal("S:RI;", -1.0f), -1.0f);  // only a real counts
  EXPECT_STREQ(doc.GetString("S:T;", "d"), "txt");
  EXPECT_STREQ(doc.GetString("S:N;", "d"), "d");
  EXPECT_FLOAT_EQ(doc.GetTag("S:RI;")->AsReal(), 3.0f);
  EXPECT_FLOAT_EQ(doc.GetTag("S:T;")->AsReal(), -999.0f);
}

TEST(zMetaTagTree, BuildEditCloneAndMove) {
  zMetaFile doc;
  zMetaTag* root = doc.AddRoot(new zMetaTag("Root"));
  zMetaTag* none = new zMetaTag();
  zMetaTag* x = new zMetaTag("X");
  // A default-constructed tag and an integer tag both refuse children and return nullptr, so the
  // caller keeps each refused tag and deletes it.
  EXPECT_EQ(none->AddChild(x), nullptr);  // type 0 takes no children
  delete x;
  delete none;
  zMetaTag* integer = new zMetaTag("I", 1);
  zMetaTag* refused = new zMetaTag("Y");
  EXPECT_EQ(integer->AddChild(refused), nullptr);
  delete refused;
  zMetaTag* b = root->AddChild(new zMetaTag("B", 2));
  // true inserts before b and false inserts after it, which gives the saved order A, B, C.
  root->AddChild(new zMetaTag("A", 1), b, true);
  root->AddChild(new zMetaTag("C", 3), b, false);
  root->AddChild(integer);
  root->AddChild(new zMetaTag("A", 4));
  EXPECT_EQ(root->Type(), TagType_Node);
  EXPECT_EQ(zmltest::Saved(doc), "<ZML=1.0>\n<Root=\n\t<A=1>\n\t<B=2>\n\t<C=3>\n\t<I=1>\n\t<A=4>\n>\n");
  // Adding a tag under itself returns nullptr.
  EXPECT_EQ(root->AddChild(root), nullptr);  // no cycles
  // Clone(true) copies the whole subtree. Removing Root's two A tags leaves the copy with all five
  // children.
  zMetaTag* copy = root->Clone(true);
  EXPECT_EQ(root->RemoveChildren("A"), 2);
  EXPECT_EQ(root->Children().Count(), 3);
  EXPECT_EQ(copy->Children().Count(), 5);
  // AddChild on a tag that already sits somewhere moves it. Root leaves the document's roots and
  // becomes the copy's child.
  EXPECT_EQ(copy->AddChild(root), root);  // moves Root under the copy
  EXPECT_EQ(doc.Roots().Count(), 0);
  EXPECT_EQ(root->Parent(), copy);
  // copy is now Root's parent, so putting it below Root is refused.
  EXPECT_EQ(root->AddChild(copy), nullptr);  // would be a cycle
  doc.AddRoot(copy);
  // Without a name, RemoveChildren removes all three remaining children and returns that count.
  EXPECT_EQ(root->RemoveChildren(), 3);
  // Setting a scalar keeps the children; the value replaces the previous one.
  zMetaTag* s = copy->GetTag("B;");
  s->SetString("text");
  s->SetReal(2.0f);
  EXPECT_EQ(s->Type(), TagType_Real);
  // SetString(nullptr) returns false and leaves the tag as TagType_None.
  EXPECT_FALSE(s->SetString(nullptr));
  EXPECT_EQ(s->Type(), TagType_None);
}

// Parsed text and binary stay readable after the tag is unlinked, its document is reparsed and
// then destroyed. The kept tag is then added to a second document, and a Clone of that document
// still reads it after the document is gone.
TEST(zMetaTagTree, ParsedTagsOutliveTheirDocument) {
  zMetaTag* kept = nullptr;
  {
    zMetaFile doc;
    ASSERT_TRUE(Parse(doc, "<A=<B=\"parsed text\"><Bin==6:5@\n+,-./0>>"));
    kept = doc.GetTag("A;");
    doc.Roots().Remove(kept);
    ASSERT_TRUE(Parse(doc, "<Other=1>"));  // reload: the old bytes stay with the kept tag
  }
  EXPECT_STREQ(kept->GetTag("B;")->Text(), "parsed text");
  uint8_t out[5];
  EXPECT_TRUE(kept->GetTag("Bin;")->GetBinary(out, 5));
  EXPECT_EQ(out[0], 1);
  zMetaFile* clone = nullptr;
  {
    zMetaFile doc;
    doc.AddRoot(kept);
    // Clone returns a new zMetaFile that the caller deletes.
    clone = doc.Clone();
  }
  ASSERT_NE(clone, nullptr);
  EXPECT_STREQ(clone->GetString("A:B;", ""), "parsed text");
  delete clone;
}

}  // namespace
