// The zml tool, run as a program on files in a temporary directory.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "framework/metafile/zmetafile.h"
#include "testsupport/testsupport.h"

namespace {

// status holds the exit code, or -1 when the process could not start or did not exit normally,
// such as on a signal.
struct ToolRun {
  int status;
  std::string output;  // stdout and stderr together
};

// Runs the built binary through the shell. Arguments are pasted in as given, so callers quote
// paths with F and quote queries themselves. The 2>&1 puts warnings and errors into output,
// interleaved with standard output in the order the tool writes them.
ToolRun Zml(const std::string& arguments) {
  std::string command = std::string(KV_BINARY_DIR) + "/bin/zml " + arguments + " 2>&1";
  ToolRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// One root tag, Scene, with one trailing comment, which the format tests count as 1. Main is a
// shortcut to Camera, and Mesh is a binary tag that get reports as 5 bytes from 6 encoded.
const char* kGood =
    "<ZML=1.0>\n<Scene=\n\t<Name=\"Home\"> // the start scene\n\t<Camera=<Position=<X=1><Y=2.5><Z=-3>>>\n"
    "\t<Main=@\"Scene:Camera;\">\n\t<Mesh==6:5@\n+,-./0>\n>\n";

class ZmlTool : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Write("good.zml", kGood));
    // bad.zml puts two values after A=, which the check test expects at 2:4. newer.zml has a
    // version-2 header, which still loads, with a warning.
    ASSERT_TRUE(dir.Write("bad.zml", "<ZML=1.0>\n<A=1 2>\n"));
    ASSERT_TRUE(dir.Write("newer.zml", "<ZML=2>\n<A=1>\n"));
  }
  // Single quotes keep the shell from splitting a temporary path that contains spaces.
  std::string F(const char* name) {
    std::string quoted(1, '\'');
    quoted += dir.File(name);
    quoted += '\'';
    return quoted;
  }
  kvtest::TempDir dir;
};

TEST_F(ZmlTool, HelpAndUsage) {
  ToolRun help = Zml("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("check FILE..."), std::string::npos);
  // Both a missing command and an unknown one end in the usage text with status 2.
  EXPECT_EQ(Zml("").status, 2);
  EXPECT_EQ(Zml("frobnicate x").status, 2);
}

TEST_F(ZmlTool, CheckReportsEveryFileWithItsName) {
  // A newer header is only a warning, so status stays 0.
  ToolRun ok = Zml("check " + F("good.zml") + " " + F("newer.zml"));
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_NE(ok.output.find(dir.File("newer.zml") + ": warning: Newer version ZML header found"), std::string::npos)
      << ok.output;
  // check goes on past failing files: the bad and missing files are both reported, the good one
  // still prints its ok line, and the status is 1.
  ToolRun bad = Zml("check " + F("good.zml") + " " + F("bad.zml") + " " + F("missing.zml"));
  EXPECT_EQ(bad.status, 1);
  // A parse error is placed at its line and column.
  EXPECT_NE(bad.output.find(dir.File("bad.zml") + ":2:4: error: Unexpected trailing expression following value, "
                                                   "metatag 'A'."),
            std::string::npos)
      << bad.output;
  EXPECT_NE(bad.output.find(dir.File("missing.zml") + ": error: Could not access file"), std::string::npos)
      << bad.output;
  EXPECT_NE(bad.output.find(dir.File("good.zml") + ": ok, 1 root tag"), std::string::npos);
  // Nothing of the engine's inside shows: no reporting names, no source places.
  for (const std::string& text : {ok.output, bad.output}) {
    EXPECT_EQ(text.find("zMetaParser"), std::string::npos) << text;
    EXPECT_EQ(text.find(".cpp:"), std::string::npos) << text;
    EXPECT_EQ(text.find("disc:"), std::string::npos) << text;
  }
  // A string left open: the place where reading stopped.
  ASSERT_TRUE(dir.Write("open.zml", "<ZML=1.0>\n<A=1>\n<B=\n\t<C=\"no end>\n"));
  ToolRun open = Zml("check " + F("open.zml"));
  EXPECT_EQ(open.status, 1);
  EXPECT_NE(open.output.find(dir.File("open.zml") + ":5:1: error: "), std::string::npos) << open.output;
}

TEST_F(ZmlTool, GetAnswersPathQueriesThroughShortcuts) {
  // Main resolves to Scene:Camera, so the path continues into Camera's Position. Real values print
  // with %f, giving 2.500000.
  ToolRun y = Zml("get " + F("good.zml") + " 'Scene:Main:Position:Y;'");
  EXPECT_EQ(y.status, 0) << y.output;
  EXPECT_EQ(y.output, "Y: Real 2.500000\n");
  ToolRun main = Zml("get " + F("good.zml") + " 'Scene:Main;'");
  EXPECT_EQ(main.output, "Main: Shortcut @\"Scene:Camera;\"\n  -> Camera: Node (1 children)\n");
  EXPECT_EQ(Zml("get " + F("good.zml") + " 'Scene:Name;'").output, "Name: String \"Home\"\n");
  EXPECT_EQ(Zml("get " + F("good.zml") + " 'Scene:Mesh;'").output, "Mesh: Binary 5 bytes (yEnc, 6 encoded)\n");
  // An absent tag gives status 1, and the engine's error line reaches the output through the
  // tool's log sink.
  ToolRun missing = Zml("get " + F("good.zml") + " 'Scene:Nope;'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("!! Error 'Nope' in 'Scene:Nope;' not found."), std::string::npos);
}

TEST_F(ZmlTool, FormatWritesCanonicalTextThatReadsBack) {
  // Reloading both files and saving each again must give the same text, and the -o file must
  // already be exactly that text.
  ToolRun out = Zml("format " + F("good.zml") + " -o " + F("out.zml"));
  EXPECT_EQ(out.status, 0) << out.output;
  zMetaFile a, b;
  ASSERT_TRUE(a.Load(dir.File("good.zml").c_str()));
  ASSERT_TRUE(b.Load(dir.File("out.zml").c_str()));
  std::string ta, tb;
  ASSERT_TRUE(a.SaveToText(ta));
  ASSERT_TRUE(b.SaveToText(tb));
  EXPECT_EQ(ta, tb);
  EXPECT_EQ(dir.Read("out.zml"), ta);
  ToolRun stdout_form = Zml("format " + F("good.zml"));
  // The comment warning goes to stderr, and through 2>&1 it appears before the formatted text.
  EXPECT_EQ(stdout_form.output, dir.File("good.zml") + ": warning: 1 comment not kept in the formatted text\n" + ta);
  EXPECT_EQ(Zml("format " + F("bad.zml")).status, 1);
}

TEST_F(ZmlTool, FormatNeverOverwritesAFileWithItsCommentsLost) {
  // The input has a comment and -o names the same file, so nothing is written and the file still
  // matches kGood.
  ToolRun refused = Zml("format " + F("good.zml") + " -o " + F("good.zml"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find(": has 1 comment that format would drop; not overwritten"), std::string::npos)
      << refused.output;
  EXPECT_EQ(dir.Read("good.zml"), kGood);
  ToolRun forced = Zml("format " + F("good.zml") + " -o " + F("good.zml") + " --drop-comments");
  EXPECT_EQ(forced.status, 0) << forced.output;
  EXPECT_EQ(dir.Read("good.zml").find("//"), std::string::npos);
  // Without comments, formatting in place is fine.
  ToolRun again = Zml("format " + F("good.zml") + " -o " + F("good.zml"));
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(again.output, "");
}

// settings.conf counts as a compressed name (at least 13 bytes ending in .conf). After packing,
// both Load and get still read the file through that name.
TEST_F(ZmlTool, PackAndUnpackConfigurationDocuments) {
  ASSERT_TRUE(dir.Write("settings.conf", kGood));
  ToolRun pack = Zml("pack " + F("settings.conf"));
  EXPECT_EQ(pack.status, 0) << pack.output;
  std::string packed = dir.Read("settings.conf");
  ASSERT_FALSE(packed.empty());
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
  zMetaFile doc;
  EXPECT_TRUE(doc.Load(dir.File("settings.conf").c_str()));
  EXPECT_EQ(Zml("get " + F("settings.conf") + " 'Scene:Name;'").output, "Name: String \"Home\"\n");
  // Packed bytes do not parse as text, so a second pack fails. Unpack restores kGood byte for
  // byte.
  EXPECT_EQ(Zml("pack " + F("settings.conf")).status, 1);  // already packed
  EXPECT_EQ(Zml("unpack " + F("settings.conf")).status, 0);
  EXPECT_EQ(dir.Read("settings.conf"), kGood);  // text kept exactly, comments included
  // brisquel.conf is the excluded name, so pack refuses it and leaves the text untouched.
  ASSERT_TRUE(dir.Write("brisquel.conf", kGood));
  ToolRun plain = Zml("pack " + F("brisquel.conf"));
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(dir.Read("brisquel.conf"), kGood);
}

}  // namespace
