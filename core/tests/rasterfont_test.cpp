// Raster fonts: the description reader, its refusals and warnings, the page
// textures' ownership and the line measures.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/korvane.h"
#include "core/zrasterfont.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "picture/zpicture_io.h"
#include "testsupport/testsupport.h"

namespace {

// Three glyphs: space and 'A' on page 0, and 'B' with no Page tag, which is expected to default to
// page 0.
const char* kChars =
    "<Char=<Id=32><U=0><V=0><W=0><H=0><OffsetU=0><OffsetV=0><Step=0.05><Page=0>>"
    "<Char=<Id=65><U=0.25><V=0.5><W=0.125><H=0.25><OffsetU=0.01><OffsetV=0.02><Step=0.15><Page=0>>"
    "<Char=<Id=66><U=0><V=0><W=1><H=1><OffsetU=0><OffsetV=0><Step=0.2>>";

class RasterFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Korvane::ResetState();
    engine_ = std::make_unique<Korvane>();
    // Counts texture deletions across the engine, which is how the tests see the font freeing or
    // keeping its pages.
    engine_->AddListener(&CountDeleted, this);
    base_ = dir_.File("font");
    // Each test starts with an 8x8 page 0 on disk. Tests that need more pages write them
    // themselves.
    WritePage(0);
  }
  void TearDown() override {
    // The listener is removed before the engine is destroyed, so the engine never calls back into
    // a fixture that is being torn down.
    engine_->RemoveListener(&CountDeleted, this);
    engine_.reset();
    Korvane::ResetState();
  }
  static void CountDeleted(int32_t event, void*, void* user) {
    if (event == kEngineEventTextureDeleted) ++static_cast<RasterFontTest*>(user)->deleted_;
  }
  void WritePage(int index) {
    zPicture page;
    ASSERT_TRUE(page.Allocate(8, 8));
    // Indices below 10 get a leading zero, so page 1 is written as base_01.tga and page 12 as
    // base_12.tga.
    const std::string name = base_ + (index < 10 ? "_0" : "_") + std::to_string(index) + ".tga";
    ASSERT_TRUE(SavePictureTGA(name.c_str(), &page));
  }
  std::string Describe(const std::string& common, const std::string& chars = kChars) {
    const std::string path = dir_.File("font.zml");
    // Every description is written to the same file, so later calls overwrite earlier ones.
    dir_.Write("font.zml", "<ZML=1.0>\n<Font=<Common=" + common + ">" + chars + ">\n");
    return path;
  }
  static void ExpectEmpty(const zRasterFont& font) {
    EXPECT_EQ(font.PageCount(), 0);
    // A refused load must leave no page and no glyph marked present, over the whole glyph range.
    for (int c = 0; c < zRasterFont::kGlyphCount; ++c) EXPECT_FALSE(font.Glyph(static_cast<uint8_t>(c)).present) << c;
  }

  kvtest::TempDir dir_;
  std::string base_;
  std::unique_ptr<Korvane> engine_;
  zLogCapture log_;
  int deleted_ = 0;
};

TEST_F(RasterFontTest, ReadsMetricsGlyphsAndOnePageWithoutPageCount) {
  zRasterFont font(engine_.get());
  // With no PageCount, exactly one page is loaded, from base plus "_00.tga".
  const std::string path = Describe("<Height=0.3><BaseLine=1>");
  ASSERT_TRUE(font.Load(path.c_str(), base_.c_str())) << log_.Text();
  EXPECT_FLOAT_EQ(font.LineHeight(), 0.3f);
  EXPECT_FLOAT_EQ(font.Baseline(), 1.0f);  // integers are converted
  EXPECT_EQ(font.DescriptionPath(), path.c_str());
  ASSERT_EQ(font.PageCount(), 1);
  ASSERT_NE(font.Page(0), nullptr);
  EXPECT_EQ(std::string(font.Page(0)->picture.source_path.CStr()), base_ + "_00.tga");
  const zRasterGlyph& a = font.Glyph('A');
  EXPECT_TRUE(a.present);
  EXPECT_FLOAT_EQ(a.u, 0.25f);
  EXPECT_FLOAT_EQ(a.v, 0.5f);
  EXPECT_FLOAT_EQ(a.w, 0.125f);
  EXPECT_FLOAT_EQ(a.h, 0.25f);
  EXPECT_FLOAT_EQ(a.offset_u, 0.01f);
  EXPECT_FLOAT_EQ(a.offset_v, 0.02f);
  EXPECT_FLOAT_EQ(a.step, 0.15f);
  EXPECT_TRUE(font.Glyph('B').present);  // no Page tag: page 0
  EXPECT_FALSE(font.Glyph('C').present);
  // A clean description must log no warning and no error.
  EXPECT_FALSE(log_.Contains("[!] ")) << log_.Text();
  EXPECT_FALSE(log_.Contains("[*] ")) << log_.Text();
}

TEST_F(RasterFontTest, RefusesUnreadableDescriptionsAndBadPageCounts) {
  struct Case {
    const char* common;
    const char* message;
  } cases[] = {
      {"<PageCount=0>", "Invalid page count"},
      {"<PageCount=-3>", "Invalid page count"},
      {"<PageCount=257>", "Invalid page count"},
      {"<PageCount=2000000000>", "Invalid page count"},
      {"<PageCount=1.5>", "Invalid page count"},
      {"<PageCount=\"2\">", "Invalid page count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.common);
    log_.Clear();
    zRasterFont font(engine_.get());
    EXPECT_FALSE(font.Load(Describe(c.common).c_str(), base_.c_str()));
    EXPECT_TRUE(log_.Contains(c.message)) << log_.Text();
    EXPECT_TRUE(log_.Contains("zRasterFont::Load")) << log_.Text();
    ExpectEmpty(font);
  }
  zRasterFont font(engine_.get());
  // A truncated file fails to parse and is reported with the path.
  dir_.Write("broken.zml", "<ZML=1.0>\n<Font=<Common=");
  EXPECT_FALSE(font.Load(dir_.File("broken.zml").c_str(), base_.c_str()));
  EXPECT_TRUE(log_.Contains("[!] zRasterFont::Load")) << log_.Text();
  EXPECT_TRUE(log_.Contains("Failed to load raster font description file '" + dir_.File("broken.zml") + "'.\n"));
  // A file that parses but has no Common tag is also refused.
  dir_.Write("nocommon.zml", "<ZML=1.0>\n<Font=<Char=<Id=65>>>\n");
  EXPECT_FALSE(font.Load(dir_.File("nocommon.zml").c_str(), base_.c_str()));
  EXPECT_TRUE(log_.Contains("Missing base tag in font description ('" + dir_.File("nocommon.zml") + "').\n"));
  ExpectEmpty(font);
  // A failed load leaves the description path empty.
  EXPECT_TRUE(font.DescriptionPath().IsEmpty());
}

TEST_F(RasterFontTest, SkipsBadGlyphsAndGoesOn) {
  // Each bad glyph is logged and skipped while the rest still load. An unknown tag among the
  // glyphs is ignored.
  const std::string chars = std::string(kChars) +
                            "<Char=<Id=67><U=0><V=0><W=0.1><H=0.1><Page=1>>"       // page outside the count
                            "<Char=<Id=68><U=0.95><V=0><W=0.1><H=0.1>>"            // leaves its page
                            "<Char=<Id=69><U=0><V=-0.5><W=0.1><H=0.1>>"            // starts above it
                            "<Char=<Id=70><U=\"x\"><V=0><W=0.1><H=0.1>>"           // -999
                            "<Char=<Id=300><U=0><V=0><W=0.1><H=0.1>>"              // no such character
                            "<Char=<U=0><V=0>>"                                    // no Id
                            "<Char=<Id=66><U=0.5><V=0.5><W=0.5><H=0.5><Step=0.3>>" // overwrites B
                            "<Other=1>";
  zRasterFont font(engine_.get());
  ASSERT_TRUE(font.Load(Describe("<Height=0.1><Extra=1>", chars).c_str(), base_.c_str())) << log_.Text();
  EXPECT_TRUE(font.Glyph('A').present);
  for (char c : std::string("CDEF")) EXPECT_FALSE(font.Glyph(static_cast<uint8_t>(c)).present) << c;
  // A second glyph with the same Id replaces the first, so 'B' now steps 0.3.
  EXPECT_FLOAT_EQ(font.Glyph('B').step, 0.3f);
  const std::string where = dir_.File("font.zml");
  EXPECT_TRUE(log_.Contains("[*] zRasterFont::Load")) << log_.Text();
  EXPECT_TRUE(log_.Contains("Invalid glyph page in font '" + where + "' (Glyph #67), skipping.\n")) << log_.Text();
  EXPECT_TRUE(log_.Contains("Glyph rectangle outside its page in font '" + where + "' (Glyph #68)"));
  EXPECT_TRUE(log_.Contains("(Glyph #69)"));
  EXPECT_TRUE(log_.Contains("(Glyph #70)"));
  EXPECT_TRUE(log_.Contains("Glyph with no or invalid ID in font '" + where + "', skipping.\n"));
  EXPECT_TRUE(log_.Contains("Unexpected tag in font description header ('Extra').\n"));

  const std::string no_space = "<Char=<Id=65><U=0><V=0><W=0.1><H=0.1>>";
  // A font with no space glyph is only warned about; Load still succeeds.
  EXPECT_TRUE(font.Load(Describe("", no_space).c_str(), base_.c_str()));
  EXPECT_TRUE(log_.Contains("No space character in font '" + where + "'.\n"));
}

TEST_F(RasterFontTest, MissingPageFailsAndLeavesNoTextureBehind) {
  zRasterFont font(engine_.get());
  EXPECT_FALSE(font.Load(Describe("<PageCount=2>").c_str(), base_.c_str()));  // no _01.tga
  EXPECT_TRUE(log_.Contains("[!] zRasterFont::Load")) << log_.Text();
  EXPECT_TRUE(log_.Contains("Failed to allocate raster font page texture '" + base_ + "'.\n")) << log_.Text();
  ExpectEmpty(font);
  EXPECT_EQ(engine_->CurrentResourceSet()->textures.Count(), 0);
  // The texture for page 0 was loaded and the one for page 1 was created but never filled. Both
  // are deleted on failure, and neither stays in the resource set.
  EXPECT_EQ(deleted_, 2);  // page 0, and the empty texture made for page 1
  // Create fails on the same missing page and returns null instead of a half-built font.
  EXPECT_EQ(zRasterFont::Create(engine_.get(), dir_.File("font.zml").c_str(), base_.c_str()), nullptr);
}

TEST_F(RasterFontTest, PagesGoWithTheFontButSharedPagesStayWithTheirSet) {
  WritePage(1);
  {
    zRasterFont* font = zRasterFont::Create(engine_.get(), Describe("<PageCount=2>").c_str(), base_.c_str());
    ASSERT_NE(font, nullptr) << log_.Text();
    EXPECT_EQ(font->PageCount(), 2);
    // Pages the font loads itself are owned by it and are not entered in the resource set, so
    // deleting the font deletes both.
    EXPECT_EQ(engine_->CurrentResourceSet()->textures.Count(), 0);  // not entered in the set
    delete font;
    EXPECT_EQ(deleted_, 2);
  }
  deleted_ = 0;
  // A reload releases the previous pages.
  zRasterFont font(engine_.get());
  ASSERT_TRUE(font.Load(Describe("<PageCount=2>").c_str(), base_.c_str()));
  ASSERT_TRUE(font.Load(Describe("<PageCount=1>").c_str(), base_.c_str()));
  // Loading again releases the two pages of the previous load, even though the new font has only
  // one page.
  EXPECT_EQ(deleted_, 2);
  deleted_ = 0;
  // A page the set already holds is shared, not taken.
  zTexture* shared = engine_->LoadTexture((base_ + "_00.tga").c_str());
  ASSERT_NE(shared, nullptr);
  ASSERT_TRUE(font.Load(Describe("<PageCount=1>").c_str(), base_.c_str()));
  // A page the resource set already holds is reused as is, not loaded a second time.
  EXPECT_EQ(font.Page(0), shared);
  font.Reset();
  // Only the one page owned from the previous load was deleted. The shared page stays in the set
  // after Reset.
  EXPECT_EQ(deleted_, 1);  // only the page of the previous load
  EXPECT_EQ(engine_->FindTexture(shared->Name()), shared);
  // The engine deleting a shared page leaves the font without it, not dangling.
  ASSERT_TRUE(font.Load(Describe("<PageCount=1>").c_str(), base_.c_str()));
  engine_->DeleteTexture(shared);
  // The engine deleting a shared page is expected to clear the font's pointer to it.
  EXPECT_EQ(font.Page(0), nullptr);
}

TEST_F(RasterFontTest, LineWidthsSumTheStepsOfPresentGlyphsPerLine) {
  zRasterFont font(engine_.get());
  ASSERT_TRUE(font.Load(Describe("").c_str(), base_.c_str()));
  int32_t position = 0;
  // A 0.15, space 0.05, B 0.2; 'x' is absent and adds nothing.
  EXPECT_FLOAT_EQ(font.LineWidth("A Bx\nAA", &position), 0.4f);
  EXPECT_EQ(position, 5);
  // The second call starts at 5: "AA" gives 2 x 0.15 = 0.3, and position stops at the end, 7.
  EXPECT_FLOAT_EQ(font.LineWidth("A Bx\nAA", &position), 0.3f);
  EXPECT_EQ(position, 7);
  // The widest of 0.15, 0.4 and 0.15 is 0.4. Empty lines, empty text and bytes with no loaded
  // glyph all give 0.
  EXPECT_FLOAT_EQ(font.WidestLine("A\nBB\nA"), 0.4f);
  EXPECT_FLOAT_EQ(font.WidestLine("\n\n"), 0.0f);
  EXPECT_FLOAT_EQ(font.WidestLine(""), 0.0f);
  EXPECT_FLOAT_EQ(font.WidestLine("\xff\x80"), 0.0f);
}

}  // namespace
