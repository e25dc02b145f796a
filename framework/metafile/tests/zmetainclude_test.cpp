/*
 * Checks the #include directive: the roots of an included document become the children of the tag
 * that holds the directive, #append arguments are looked up in the including document, and a
 * failure inside an included file is reported again with both file names. Includes can also be
 * served from memory by a read callback in zMetaLoadOptions, or turned off with allow_includes.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/tests/zmetatest.h"
#include "testsupport/testsupport.h"

namespace {

// The same zMetaFile is loaded twice. The first load fails inside b.zml. b.zml is then rewritten
// without Z and the load succeeds. Y appends <Base;>, which only a.zml defines, so reading
// "pre-base" shows that look-ups reach the including document.
TEST(zMetaInclude, IncludedRootsBecomeChildrenAndAppendSeesTheIncludingDocument) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("b.zml", "<ZML=1.0>\n<X=1>\n<Y=#append(\"pre-\", <Base;>)>\n<Z=#append(<X2;>)>\n<X2=\"own\">\n"));
  ASSERT_TRUE(dir.Write("c.zml", "<ZML=1.0>\n<Only=3>\n"));
  std::string a = "<ZML=1.0>\n<Base=\"base\">\n<T=#include(\"" + dir.File("c.zml") + "\" \"" + dir.File("b.zml") +
                  "\")>\n<After=1>\n";
  ASSERT_TRUE(dir.Write("a.zml", a));
  zLogCapture log;
  zMetaFile doc;
  // Z refers to X2, which b.zml defines only after Z: not found.
  EXPECT_FALSE(doc.Load(dir.File("a.zml").c_str()));
  EXPECT_TRUE(log.Contains("Preprocessor argument tag 'X2;' not found, metatag 'Z'.\n")) << log.Text();
  // The inner error is followed by a second line that names both the included file and the
  // including file.
  EXPECT_TRUE(log.Contains("Failed to include external ZML file '" + dir.File("b.zml") + "' from file '" +
                           dir.File("a.zml") + "'.\n"))
      << log.Text();

  ASSERT_TRUE(dir.Write("b.zml", "<ZML=1.0>\n<X=1>\n<Y=#append(\"pre-\", <Base;>)>\n"));
  log.Clear();
  ASSERT_TRUE(doc.Load(dir.File("a.zml").c_str())) << log.Text();
  zMetaTag* t = doc.GetTag("T;");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Type(), TagType_Node);
  ASSERT_EQ(t->Children().Count(), 2);  // only the last file name is loaded
  EXPECT_EQ(doc.GetInteger("T:X;", 0), 1);
  EXPECT_STREQ(doc.GetString("T:Y;", ""), "pre-base");
  // a.zml keeps exactly its own three roots, Base, T and After, because the included roots go
  // under T and not beside it.
  EXPECT_EQ(doc.Roots().Count(), 3);
  EXPECT_EQ(doc.GetInteger("After;", 0), 1);
}

TEST(zMetaInclude, SelfIncludeFailsWithAMessage) {
  kvtest::TempDir dir;
  std::string self = dir.File("self.zml");
  // A file that includes itself is stopped by the nesting limit of 16 files, as the first expected
  // message shows.
  ASSERT_TRUE(dir.Write("self.zml", "<ZML=1.0>\n<Loop=#include(\"" + self + "\")>\n"));
  zLogCapture log;
  zMetaFile doc;
  EXPECT_FALSE(doc.Load(self.c_str()));
  EXPECT_TRUE(log.Contains("Includes nested too deeply (more than 16 files), metatag 'Loop'.\n")) << log.Text();
  EXPECT_TRUE(log.Contains("Failed to include external ZML file '" + self + "' from file '" + self + "'.\n"));
}

TEST(zMetaInclude, MissingIncludeAndIncoherentInclude) {
  zLogCapture log;
  zMetaFile doc;
  // zmltest::Parse names its text 'test.zml', and that name appears as the including file in the
  // message.
  EXPECT_FALSE(zmltest::Parse(doc, "<A=#include(\"/nonexistent/x.zml\")>"));
  EXPECT_TRUE(log.Contains("Could not access file '/nonexistent/x.zml'.\n"));
  EXPECT_TRUE(log.Contains("Failed to include external ZML file '/nonexistent/x.zml' from file 'test.zml'.\n"));
  log.Clear();
  // A string value followed by an include does not load.
  EXPECT_FALSE(zmltest::Parse(doc, "<A=\"s\" #include(\"x\")>"));
  EXPECT_FALSE(zmltest::Parse(doc, "<A=<B>#include(\"x\"))>"));
}

// Read callback for zMetaLoadOptions. user carries the map from name to text. An unknown name
// returns false. Otherwise the text's bytes are copied into bytes and the call returns true.
bool ReadFromMap(void* user, const zString& name, std::vector<uint8_t>& bytes) {
  auto* files = static_cast<std::map<std::string, std::string>*>(user);
  auto it = files->find(name.CStr());
  if (it == files->end()) return false;
  bytes.assign(it->second.begin(), it->second.end());
  return true;
}

// Nested includes also go through the callback, since part.zml includes leaf.zml. An include
// placed between two children splices the included roots in between them, in their order, and R
// becomes a node holding Leaf.
TEST(zMetaInclude, IncludesServedFromMemoryOrDisabled) {
  std::map<std::string, std::string> files = {
      {"part.zml", "<ZML=1.0>\n<P=<Q=2>>\n<R=#include(\"leaf.zml\")>"},
      {"leaf.zml", "<ZML=1.0>\n<Leaf=\"l\">"},
  };
  zMetaLoadOptions options;
  options.read = ReadFromMap;
  options.user = &files;
  zMetaFile doc;
  ASSERT_TRUE(zmltest::Parse(doc, "<Top=<Before=1>#include(\"part.zml\")<AfterIt=2>>", &options));
  EXPECT_EQ(zmltest::Saved(doc),
            "<ZML=1.0>\n<Top=\n\t<Before=1>\n\t<P=\n\t\t<Q=2>\n\t>\n\t<R=\n\t\t<Leaf=\"l\">\n\t>\n\t<AfterIt=2>\n>\n");
  // With allow_includes off, the directive fails even though the callback could still serve
  // part.zml.
  options.allow_includes = false;
  zLogCapture log;
  EXPECT_FALSE(zmltest::Parse(doc, "<Top=#include(\"part.zml\")>", &options));
  EXPECT_TRUE(log.Contains("Failed to include external ZML file 'part.zml' from file 'test.zml'.\n"));
}

}  // namespace
