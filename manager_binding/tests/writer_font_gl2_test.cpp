// The text writer on the OpenGL renderer ("gl2"), headless, with the demo's
// writer font read from the packed data ("font/writer.zml", made by zfont
// from the default font at build time):
//  - a script loads the font and writes a line; the grabbed frame has text
//    pixels where it wrote and none elsewhere, on both render paths;
//  - golden frames of the alignments, a line break, characters missing from
//    the font and a kept aspect; of the renderer's statistics overlay; and of
//    a scene's profiler overlay, made by a script.
// On a mismatch the actual frame and a difference picture are written next
// to the build's test output.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/zpicture.h"
#include "core/zrasterfont.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/zioarchivefs.h"
#include "gl3/tests/gl3_test_support.h"
#include "manager/zscene.h"
#include "manager_binding/tests/golden_image.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"
#include "testsupport/script_runner.h"
#include "testsupport/testsupport.h"

namespace {

using gl3test::GL3Test;

const char kData[] = KV_SOURCE_DIR "/data/brisquel.zac";
const char kGolden[] = KV_SOURCE_DIR "/manager_binding/tests/fixtures/";

// The packed demo data mounted behind the disk (which keeps the shader
// library), for the test's scope.
class DemoData {
 public:
  DemoData() {
    connected_ = archive_.Connect(kData);
    if (connected_) zMountFS(&archive_);
  }
  ~DemoData() {
    zUnmountFS(&archive_);
    archive_.Disconnect();
  }
  bool Connected() const { return connected_; }

 private:
  zIOArchiveFS archive_;
  bool connected_ = false;
};

// Pixels brighter than the black clear colour.
bool Lit(const zPicture& p, int x, int y) {
  const uint8_t* px = p.Pixels() + (static_cast<size_t>(y) * p.Width() + x) * 4;
  return px[0] > 40 || px[1] > 40 || px[2] > 40;
}

const char kLineScript[] = R"(
local font = RendererLoadWriterFont(g_renderer, "font/writer.zml", "font/writer");
print(font != null);
RendererClearFrame(g_renderer, 0.0, 0.0, 0.0);
RendererWrite(g_renderer, font, "Hello, world", 0.25, 0.5, 1.0, false, WriterAlignLeft, Vector(1.0, 1.0, 1.0, 1.0));
print(RendererGrabDisplayToPicture(g_renderer, g_picture));
)";

TEST_F(GL3Test, ScriptWritesALineWithTheDemoFontWhereItAsked) {
  DemoData data;
  ASSERT_TRUE(data.Connected()) << kData << " is missing: the brisquel_data target packs it";
  for (uint32_t system : {0u, static_cast<uint32_t>(kSystemDisableShader)}) {
    SCOPED_TRACE(system);
    renderer_->SetSystemWord(system);
    ASSERT_NO_FATAL_FAILURE(Open(320, 240));
    zLogCapture log;
    zPicture picture;
    {
      zScriptMaster master;
      ASSERT_TRUE(master.Open());
      zBindRegisterAll(master.VM());
      kvtest::SetRootHandle(master.VM(), "g_renderer", kHandleRenderer, renderer_);
      kvtest::SetRootHandle(master.VM(), "g_picture", kHandlePicture, &picture);
      ASSERT_TRUE(zScriptMaster::CompileAndRunText(master.VM(), kLineScript,
                                                   static_cast<int64_t>(sizeof(kLineScript) - 1), "write.nut"))
          << log.Text();
      master.Close();
    }
    EXPECT_EQ(kvtest::PrintedLines(log), (std::vector<std::string>{"true", "true"})) << log.Text();
    ASSERT_EQ(picture.Width(), 320);
    // The line starts at 25% across (x 80) and its top at half height (y 120);
    // a line of the demo font at size 1 is 0.11 x 0.5 of the height (13 rows).
    int inside = 0, outside = 0, left_most = 320;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        if (!Lit(picture, x, y)) continue;
        const bool in_box = x >= 78 && y >= 119 && y < 135;
        (in_box ? inside : outside) += 1;
        if (in_box && x < left_most) left_most = x;
      }
    EXPECT_GT(inside, 150);
    EXPECT_EQ(outside, 0);
    EXPECT_LE(left_most, 83);  // 'H' begins right at the pen
    renderer_->CloseVideo();
  }
}

// Three alignments, a line break, bytes the font lacks (0x01, 0x80 and 0x9f
// draw nothing and take no room) and a line with kept aspect.
const char kLayoutScript[] = R"(
local font = RendererLoadWriterFont(g_renderer, "font/writer.zml", "font/writer");
RendererClearFrame(g_renderer, 0.1, 0.1, 0.2);
local white = Vector(1.0, 1.0, 1.0, 1.0);
RendererWrite(g_renderer, font, "Left aligned", 0.05, 0.05, 1.5, false, WriterAlignLeft, white);
RendererWrite(g_renderer, font, "Middle", 0.5, 0.2, 1.5, false, WriterAlignMiddle, Vector(1.0, 0.8, 0.2, 1.0));
RendererWrite(g_renderer, font, "Right", 0.05, 0.35, 1.5, false, WriterAlignRight, Vector(0.3, 1.0, 0.3, 1.0));
RendererWrite(g_renderer, font, "Two\nlines", 0.5, 0.5, 1.5, false, WriterAlignMiddle, white);
RendererWrite(g_renderer, font, "Mi\x01ss\x80in\x9fg", 0.05, 0.8, 1.5, false, WriterAlignLeft, Vector(0.4, 0.7, 1.0, 1.0));
RendererWrite(g_renderer, font, "Aspect", 0.6, 0.8, 1.5, true, WriterAlignLeft, Vector(1.0, 1.0, 1.0, 0.5));
print(RendererGrabDisplayToPicture(g_renderer, g_picture));
)";

TEST_F(GL3Test, WrittenTextMatchesItsGoldenFrame) {
  DemoData data;
  ASSERT_TRUE(data.Connected()) << kData << " is missing: the brisquel_data target packs it";
  renderer_->SetSystemWord(kSystemDisableShader);
  ASSERT_NO_FATAL_FAILURE(Open(320, 240));
  zLogCapture log;
  zPicture picture;
  {
    zScriptMaster master;
    ASSERT_TRUE(master.Open());
    zBindRegisterAll(master.VM());
    kvtest::SetRootHandle(master.VM(), "g_renderer", kHandleRenderer, renderer_);
    kvtest::SetRootHandle(master.VM(), "g_picture", kHandlePicture, &picture);
    ASSERT_TRUE(zScriptMaster::CompileAndRunText(master.VM(), kLayoutScript,
                                                 static_cast<int64_t>(sizeof(kLayoutScript) - 1), "layout.nut"))
        << log.Text();
    master.Close();
  }
  ASSERT_EQ(picture.Width(), 320) << log.Text();
  const kvtest::GoldenResult golden = kvtest::CompareWithGolden(
      picture, std::string(kGolden) + "writer_layout.png", std::string(KV_BINARY_DIR) + "/writer_layout", 24, 0.005);
  EXPECT_TRUE(golden.match) << golden.message;
}

TEST_F(GL3Test, StatisticsOverlayMatchesItsGoldenFrame) {
  DemoData data;
  ASSERT_TRUE(data.Connected()) << kData << " is missing: the brisquel_data target packs it";
  renderer_->SetSystemWord(kSystemDisableShader);
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  zLogCapture log;
  std::unique_ptr<zRasterFont> font(zRasterFont::Create(&engine_, "font/writer.zml", "font/writer"));
  ASSERT_NE(font, nullptr) << log.Text();
  renderer_->MutableStatistics() = {4, 3, 120, 90, 5400, 30};
  renderer_->ClearFrame(0.2f, 0.3f, 0.4f, 1.0f, false);
  // The meters have not run: their times read 0.00 ms.
  renderer_->DrawStatistics(font.get(), 0.05f, 0.05f, zRenderColor{1.0f, 0.9f, 0.3f, 1.0f});
  zPicture picture;
  ASSERT_TRUE(renderer_->GrabDisplayToPicture(&picture));
  const kvtest::GoldenResult golden = kvtest::CompareWithGolden(
      picture, std::string(kGolden) + "writer_statistics.png", std::string(KV_BINARY_DIR) + "/writer_statistics", 24,
      0.005);
  EXPECT_TRUE(golden.match) << golden.message;
}

// The scene is never updated, so its timers and the frame meter read zero.
const char kProfilerScript[] = R"(
SceneAddLight(g_scene, "lamp");
SceneCreateProfiler(g_scene, "font/writer.zml", "font/writer");
RendererClearFrame(g_renderer, 0.15, 0.15, 0.15);
SceneUpdateProfiler(g_scene);
print(RendererGrabDisplayToPicture(g_renderer, g_picture));
)";

TEST_F(GL3Test, ProfilerOverlayMatchesItsGoldenFrame) {
  DemoData data;
  ASSERT_TRUE(data.Connected()) << kData << " is missing: the brisquel_data target packs it";
  renderer_->SetSystemWord(kSystemDisableShader);
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  zLogCapture log;
  zPicture picture;
  {
    zScriptMaster master;
    ASSERT_TRUE(master.Open());
    zBindRegisterAll(master.VM());
    {
      zScene scene(&engine_, &master);
      kvtest::SetRootHandle(master.VM(), "g_renderer", kHandleRenderer, renderer_);
      kvtest::SetRootHandle(master.VM(), "g_picture", kHandlePicture, &picture);
      kvtest::SetRootHandle(master.VM(), "g_scene", kHandleScene, &scene);
      ASSERT_TRUE(zScriptMaster::CompileAndRunText(master.VM(), kProfilerScript,
                                                   static_cast<int64_t>(sizeof(kProfilerScript) - 1), "profiler.nut"))
          << log.Text();
    }
    master.Close();
  }
  ASSERT_EQ(picture.Width(), 640) << log.Text();
  const kvtest::GoldenResult golden = kvtest::CompareWithGolden(
      picture, std::string(kGolden) + "writer_profiler.png", std::string(KV_BINARY_DIR) + "/writer_profiler", 24, 0.005);
  EXPECT_TRUE(golden.match) << golden.message;
}

}  // namespace
