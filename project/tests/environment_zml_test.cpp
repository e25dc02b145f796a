// The "Environment" ZML form: reading every tag, the failure and warning
// lines, declarations and their uniqueness, and writing back.
#include <gtest/gtest.h>

#include <string>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "project/zproject.h"

namespace {

// A parse failure returns false before the project is touched.
bool ReadText(zProject& project, const std::string& text) {
  zMetaFile doc;
  if (!doc.Parse(text.data(), text.size(), "test.zenv")) return false;
  return project.FromMetaFile(&doc);
}

// It uses `EXPECT` rather than `ASSERT` because the helper returns a value; failures are recorded
// and whatever text was produced is still returned.
std::string Write(zProject& project) {
  zMetaFile doc;
  EXPECT_TRUE(project.AsMetaFile(&doc));
  std::string text;
  EXPECT_TRUE(doc.SaveToText(text));
  return text;
}

// The text covers edge cases on purpose: a duplicate `a.zms`, an upper-case "2D", a `Scene` with
// no URI, unknown tags at every level, and a non-string `<Count=3>`.
const char* const kFull =
    "<ZML=1.0>\n"
    "<Environment=\n"
    "  <Name=\"Game\">\n"
    "  <ScriptUnit=<Script=\"project.nut\"><Class=\"Game\">>\n"
    "  <Scenes=\n"
    "    <URI=\"a.zms\">\n"
    "    <Scene=<URI=\"hud.zml\"><Folder=\"ui\"><Type=\"2d\">>\n"
    "    <Scene=<URI=\"upper.zml\"><Type=\"2D\">>\n"
    "    <Scene=<Folder=\"lost\"><Type=\"2d\">>\n"
    "    <Scene=<URI=\"a.zms\"><Type=\"2d\">>\n"
    "    <Other=\"x\">\n"
    "  >\n"
    "  <Folders=<Folder=\"levels\"><Misc=\"m\"><Folder=\"menus\">>\n"
    "  <Include=<URI=\"lib.nut\"><Note=\"n\"><URI=\"more.nut\">>\n"
    "  <SearchPaths=<Dir=\"extra/\"><Count=3><Path=\"more/\">>\n"
    "  <Unknown=1>\n"
    ">\n";

TEST(EnvironmentZml, ReadsEveryTag) {
  Korvane engine;
  zProject project(&engine);
  zLogCapture capture;
  ASSERT_TRUE(ReadText(project, kFull));
  EXPECT_TRUE(capture.Contains("Parsing ZML environment...\n"));
  EXPECT_EQ(project.Name(), "Game");
  EXPECT_EQ(project.ScriptUnit().ScriptFile(), "project.nut");
  EXPECT_EQ(project.ScriptUnit().ClassName(), "Game");

  // a.zms is declared once (the second declaration answers the first, 3D);
  // "2D" in upper case is 3D; a Scene without URI is skipped.
  const auto& d = project.Declarations();
  // Six scene entries give three declarations: the bare `a.zms`, `hud.zml`, and `upper.zml` are
  // kept, the URI-less `Scene` and `<Other>` are skipped, and the second `a.zms` maps onto the
  // first.
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0]->uri, "a.zms");
  EXPECT_EQ(d[0]->type, kProjectScene3D);
  EXPECT_EQ(d[1]->uri, "hud.zml");
  EXPECT_EQ(d[1]->type, kProjectScene2D);
  EXPECT_EQ(d[1]->folder, "ui");
  EXPECT_EQ(d[2]->uri, "upper.zml");
  EXPECT_EQ(d[2]->type, kProjectScene3D);
  // The lookup returns the very pointer stored in the list and matches case-sensitively.
  EXPECT_EQ(project.FindDeclaration("hud.zml"), d[1]);
  EXPECT_EQ(project.FindDeclaration("HUD.zml"), nullptr);

  ASSERT_EQ(project.Folders().size(), 2u);
  EXPECT_EQ(project.Folders()[1], "menus");
  // "[*]" marks warnings, while "[!]" in the next test marks errors.
  EXPECT_TRUE(capture.Contains("[*] zProject::FromMetaTag"));
  EXPECT_TRUE(capture.Contains("Unknown tag 'Misc' in <Folders> tag.\n"));
  // Unknown top-level tags stay silent; only unknown children of `<Folders>` are logged.
  EXPECT_FALSE(capture.Contains("Unknown tag 'Unknown'"));
  ASSERT_EQ(project.Includes().size(), 2u);
  EXPECT_EQ(project.Includes()[0], "lib.nut");
  EXPECT_EQ(project.Includes()[1], "more.nut");
  ASSERT_EQ(project.SearchPaths().size(), 2u);
  // `Dir` counts as a path because any string child is accepted, and `Count` is dropped as a
  // number.
  EXPECT_EQ(project.SearchPaths()[0], "extra/");
  EXPECT_EQ(project.SearchPaths()[1], "more/");
}

TEST(EnvironmentZml, WrongRootChangesNothing) {
  Korvane engine;
  zProject project(&engine);
  ASSERT_TRUE(ReadText(project, kFull));
  zLogCapture capture;
  // The root is `Project`, so the read fails before any field is cleared.
  EXPECT_FALSE(ReadText(project, "<ZML=1.0>\n<Project=<Name=\"Other\">>\n"));
  EXPECT_TRUE(capture.Contains("[!] zProject::FromMetaTag"));
  EXPECT_TRUE(capture.Contains("Could not parse environment. Root tag id is incorrect (Project).\n"));
  EXPECT_EQ(project.Name(), "Game");
  EXPECT_EQ(project.Declarations().size(), 3u);
}

TEST(EnvironmentZml, ReadingAgainReplacesTheLists) {
  Korvane engine;
  zProject project(&engine);
  ASSERT_TRUE(ReadText(project, kFull));
  ASSERT_TRUE(ReadText(project, "<ZML=1.0>\n<Environment=<Scenes=<URI=\"b.zms\">>>\n"));
  // The name is empty, not the constructor's "New Project", because a read clears it before
  // parsing.
  EXPECT_TRUE(project.Name().IsEmpty());
  ASSERT_EQ(project.Declarations().size(), 1u);
  EXPECT_EQ(project.Declarations()[0]->uri, "b.zms");
  EXPECT_TRUE(project.Folders().empty());
  EXPECT_TRUE(project.Includes().empty());
  EXPECT_TRUE(project.SearchPaths().empty());
  EXPECT_TRUE(project.ScriptUnit().ScriptFile().IsEmpty());
}

TEST(EnvironmentZml, WritesInOrderAndReadsBack) {
  Korvane engine;
  zProject project(&engine);
  ASSERT_TRUE(ReadText(project, kFull));
  // It writes the project read from `kFull` and then checks the tag order, the explicit types and
  // a read-back copy.
  std::string text = Write(project);
  size_t name = text.find("<Name=\"Game\">");
  size_t unit = text.find("<ScriptUnit=");
  size_t scenes = text.find("<Scenes=");
  size_t folders = text.find("<Folders=");
  size_t include = text.find("<Include=");
  size_t paths = text.find("<SearchPaths=");
  ASSERT_NE(paths, std::string::npos) << text;
  // npos is the largest `size_t`, so any tag missing before `SearchPaths` also breaks this
  // ordering.
  EXPECT_TRUE(name < unit && unit < scenes && scenes < folders && folders < include && include < paths) << text;
  // `a.zms` came in as a bare URI and goes out with an explicit 3d type.
  EXPECT_NE(text.find("<Type=\"3d\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<Folder=\"ui\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<Path=\"extra/\">"), std::string::npos) << text;

  zProject copy(&engine);
  ASSERT_TRUE(ReadText(copy, text)) << text;
  EXPECT_EQ(copy.Name(), "Game");
  ASSERT_EQ(copy.Declarations().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.Declarations()[i]->uri, project.Declarations()[i]->uri);
    EXPECT_EQ(copy.Declarations()[i]->type, project.Declarations()[i]->type);
    EXPECT_EQ(copy.Declarations()[i]->folder, project.Declarations()[i]->folder);
  }
  EXPECT_EQ(copy.Folders(), project.Folders());
  EXPECT_EQ(copy.Includes(), project.Includes());
  EXPECT_EQ(copy.SearchPaths(), project.SearchPaths());
  // Writing the copy reproduces the same text byte for byte, so the output is stable across round
  // trips.
  EXPECT_EQ(Write(copy), text);
}

// Lists read from a file are bounded: a huge file keeps the first entries
// and warns once per list.
TEST(EnvironmentZml, ListsAreBounded) {
  Korvane engine;
  zProject project(&engine);
  // Five entries past the bound per list. The folders are all "f", since `AppendBounded` keeps
  // duplicates, while the scene URIs are distinct so uniqueness cannot shrink the count.
  const size_t n = zProject::kMaxListEntries + 5;
  std::string text = "<ZML=1.0>\n<Environment=<Folders=";
  for (size_t i = 0; i < n; ++i) text += "<Folder=\"f\">";
  text += "><Scenes=";
  for (size_t i = 0; i < n; ++i) text += "<URI=\"s" + std::to_string(i) + "\">";
  text += ">>\n";
  zLogCapture capture;
  ASSERT_TRUE(ReadText(project, text));
  EXPECT_EQ(project.Folders().size(), zProject::kMaxListEntries);
  EXPECT_EQ(project.Declarations().size(), zProject::kMaxListEntries);
  EXPECT_TRUE(capture.Contains("Too many entries in <Folders>, the rest is ignored.\n"));
  // The scene limit message comes from `Declare` and names the first rejected URI,
  // `s<kMaxListEntries>`, so this expects that bound to be 16384.
  EXPECT_TRUE(capture.Contains("Too many scene declarations, 's16384' ignored.\n"));
}

TEST(EnvironmentZml, ResetAndDefaults) {
  Korvane engine;
  zProject project(&engine);
  // A new project starts with the name "New Project".
  EXPECT_EQ(project.Name(), "New Project");
  ASSERT_TRUE(ReadText(project, kFull));
  // Close keeps includes and search paths; reset empties everything.
  project.Close(true);
  EXPECT_TRUE(project.Declarations().empty());
  EXPECT_TRUE(project.Folders().empty());
  EXPECT_EQ(project.Includes().size(), 2u);
  EXPECT_EQ(project.SearchPaths().size(), 2u);
  // `Reset(true)` also restores the default name and empties includes and search paths.
  project.Reset(true);
  EXPECT_EQ(project.Name(), "New Project");
  EXPECT_TRUE(project.Includes().empty());
  EXPECT_TRUE(project.SearchPaths().empty());
}

}  // namespace
