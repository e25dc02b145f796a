// The zfont tool, run as a program on the bundled DejaVu font: the font it
// makes loads as a raster font, and its command line is checked.

#include <gtest/gtest.h>

#include <string>

#include "core/korvane.h"
#include "core/zrasterfont.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "kv_version.h"
#include "testsupport/testsupport.h"

namespace {

// Bundled font that every case renders; SetUp stops each test early when this file is empty or
// missing.
const std::string kFont = KV_SOURCE_DIR "/data/src/default.ttf";

// Runs the built tool through the shell with stderr merged into stdout, so run.output also holds
// usage and error text.
kvtest::CommandResult Zfont(const std::string& arguments) {
  return kvtest::RunCommand(std::string(KV_BINARY_DIR) + "/bin/zfont " + arguments + " 2>&1");
}

class ZfontTool : public testing::Test {
 protected:
  void SetUp() override {
    // State is reset before and after each test so engine state from one test cannot leak into the
    // next.
    Korvane::ResetState();
    ASSERT_FALSE(kvtest::ReadFile(kFont).empty()) << kFont << " is missing: fonts-dejavu-core copies it at configure";
  }
  void TearDown() override { Korvane::ResetState(); }
  kvtest::TempDir dir;
  Korvane engine;
  zLogCapture log;
};

TEST_F(ZfontTool, MakesLatin1FontsThatLoad) {
  // Expected counts follow the ranges: the default 32-126 (95 codes) plus 160-255 (96 codes) gives
  // 191, and "65-70,32" gives 6 + 1 = 7; only the 64-pixel page at size 24 is expected to need
  // more than one page.
  struct Case {
    const char* options;
    int glyphs;  // DejaVu Sans has every printable Latin-1 character
    bool several_pages;
  } cases[] = {
      {"", 191, false},
      {"--size 24 --page 64 --padding 2", 191, true},
      {"--ranges 65-70,32", 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Cleared per case so a failure message shows only this case's log lines.
    log.Clear();
    // Every case writes to the same base path, overwriting the previous case's description and
    // pages.
    const std::string out = dir.File("writer");
    kvtest::CommandResult run = Zfont(kFont + " " + out + " " + c.options);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(std::to_string(c.glyphs) + " characters"), std::string::npos) << run.output;
    zRasterFont font(&engine);
    // Load takes the description path and the picture base path, which the tool wrote as out.zml
    // and out_00.tga, out_01.tga, ...
    ASSERT_TRUE(font.Load((out + ".zml").c_str(), out.c_str())) << log.Text();
    // "[*] " is one of the two line prefixes zgeo's stderr sink forwards as error or warning
    // lines; loading must log none of them.
    EXPECT_FALSE(log.Contains("[*] ")) << log.Text();
    int present = 0;
    // Each code whose glyph is marked present adds one, so the sum must equal the characters the
    // tool reported.
    for (int code = 0; code < zRasterFont::kGlyphCount; ++code) present += font.Glyph(static_cast<uint8_t>(code)).present;
    EXPECT_EQ(present, c.glyphs);
    EXPECT_EQ(font.PageCount() > 1, c.several_pages) << font.PageCount();
    EXPECT_TRUE(font.Glyph(' ').present);
    EXPECT_GT(font.Glyph(' ').step, 0.0f);
    EXPECT_GT(font.Glyph('A').w, 0.0f);
    EXPECT_GT(font.LineHeight(), font.Baseline());
    EXPECT_GT(font.Baseline(), 0.0f);
    // Letters sit on the baseline: 'E' reaches from its top down to it.
    const zRasterGlyph& e = font.Glyph('E');
    // The writer stores OffsetV as (ascender - top) and H as height, both scaled by the page
    // height, so their sum is ascender over page height, which is BaseLine, whenever the glyph's
    // bitmap ends on the baseline (top == height), as 'E' does.
    EXPECT_NEAR(e.offset_v + e.h, font.Baseline(), 1.5f / 64.0f);
    for (int p = 0; p < font.PageCount(); ++p) ASSERT_NE(font.Page(p), nullptr);
  }
}

TEST_F(ZfontTool, CommandLine) {
  // --help as the first argument prints the usage text to stdout and exits 0.
  kvtest::CommandResult help = Zfont("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--ranges"), std::string::npos);
  kvtest::CommandResult version = Zfont("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("zfont ") + KV_VERSION + "\n");
  const std::string out = dir.File("f");
  // Status 2 is a bad command line (no paths, only a font, size 3 or an eight-digit size, a
  // backwards or over-255 range, a page under 16, --padding without a value, the unknown --bold);
  // status 1 is a build failure (unreadable font, oversized glyph, unwritable directory).
  struct Case {
    std::string arguments;
    int status;
  } cases[] = {
      {"", 2},
      {kFont, 2},
      {kFont + " " + out + " --size 3", 2},
      {kFont + " " + out + " --size 99999999", 2},
      {kFont + " " + out + " --ranges 200-100", 2},
      {kFont + " " + out + " --ranges 65-300", 2},
      {kFont + " " + out + " --page 8", 2},
      {kFont + " " + out + " --padding", 2},
      {kFont + " " + out + " --bold", 2},
      {dir.File("nothing.ttf") + " " + out, 1},
      {kFont + " " + out + " --size 200 --page 64", 1},  // a glyph larger than the page
      {kFont + " " + dir.File("no/such/dir/f"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Zfont(c.arguments).status, c.status);
  }
}

}  // namespace
