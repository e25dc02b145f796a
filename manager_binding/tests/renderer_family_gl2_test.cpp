// The renderer family against the OpenGL renderer ("gl2"), headless: a
// script clears, sets viewports, draws a line and grabs the frame into a
// picture; the test reads the picture's pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/zpicture.h"
#include "gl3/tests/gl3_test_support.h"
#include "testsupport/pixels.h"
#include "testsupport/script_runner.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"

namespace {

using gl3test::GL3Test;

using kvtest::PixelAt;
using kvtest::PixelNear;
using kvtest::ShowPixel;

using kvtest::SetRootHandle;

// The script paints the whole 64 x 48 frame orange, then the viewport fraction (0.5, 0.0) + (0.5,
// 0.5) gives the region x 32..63, y 0..23, which it clears blue. It restores the full viewport
// before drawing the line and reads back one pixel in each colour.
const char kScript[] = R"(
RendererClearFrame(g_renderer, 1.0, 0.5, 0.0);
// The top right quarter blue.
RendererSetViewport(g_renderer, 0.5, 0.0, 0.5, 0.5);
RendererClearFrame(g_renderer, 0.0, 0.0, 1.0);
RendererSetViewport(g_renderer, 0.0, 0.0, 1.0, 1.0);
// A green line across the middle (identity view and projection).
RendererDrawLineColored(g_renderer, Vector(-1.0, 0.0, 0.0), Vector(1.0, 0.0, 0.0), Vector(0.0, 1.0, 0.0));
RendererRenderQueue(g_renderer);
local vp = RendererGetViewport(g_renderer);
print(vp.z + "x" + vp.w);
print(RendererGrabDisplayToPicture(g_renderer, g_picture));
// The script reads the grabbed colours back itself.
function Colour(x, y) {
  local c = PictureGetPixel(g_picture, x, y);
  return format("%.2f %.2f %.2f %.2f", c.x, c.y, c.z, c.w);
}
print(Colour(10.0, 10.0) + " / " + Colour(40.0, 5.0));
)";

// Both paths: deferred targets with shaders, and the fixed-function path.
TEST_F(GL3Test, ScriptClearsViewportsLinesAndGrabsTheRealFrame) {
  // Each pass opens and closes its own video, so the same checks run once per system word.
  for (uint32_t system : {0u, static_cast<uint32_t>(kSystemDisableShader)}) {
    SCOPED_TRACE(system);
    renderer_->SetSystemWord(system);
    ASSERT_NO_FATAL_FAILURE(Open(64, 48));

    zLogCapture log;
    zPicture picture;
    zScriptMaster master;
    ASSERT_TRUE(master.Open());
    zBindRegisterAll(master.VM());
    SetRootHandle(master.VM(), "g_renderer", kHandleRenderer, renderer_);
    SetRootHandle(master.VM(), "g_picture", kHandlePicture, &picture);
    // The length leaves out the literal's terminating NUL.
    bool ok = zScriptMaster::CompileAndRunText(master.VM(), kScript, static_cast<int64_t>(sizeof(kScript) - 1),
                                               "renderer_gl2.nut");
    // Close runs before the assertion, so a failed run still closes the machine.
    master.Close();
    ASSERT_TRUE(ok) << log.Text();
    EXPECT_TRUE(log.Contains("[S] 64x48")) << log.Text();
    EXPECT_TRUE(log.Contains("[S] true")) << log.Text();
    // The 0.5 green channel prints as 0.50 from the script but is stored as the byte 128 (0.5 *
    // 255 = 127.5, rounded).
    EXPECT_TRUE(log.Contains("[S] 1.00 0.50 0.00 1.00 / 0.00 0.00 1.00 1.00")) << log.Text();

    ASSERT_TRUE(picture.HasPixels());
    ASSERT_EQ(picture.Width(), 64);
    ASSERT_EQ(picture.Height(), 48);
    const std::vector<int> orange{255, 128, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255};
    struct Probe {
      int x, y;
      std::vector<int> colour;
    };
    // The probes at x 31 and 32 sit on either side of the blue region's left edge, and y 20 lies
    // inside its 24 rows. Rows 10 and 40 stay away from the green line, so they must show orange.
    for (const Probe& p : {Probe{0, 0, orange}, Probe{31, 0, orange}, Probe{32, 0, blue}, Probe{63, 0, blue},
                           Probe{32, 20, blue}, Probe{63, 20, blue}, Probe{0, 47, orange}, Probe{63, 47, orange},
                           Probe{10, 10, orange}, Probe{10, 40, orange}})
      EXPECT_TRUE(PixelNear(PixelAt(picture, p.x, p.y), p.colour))
          << p.x << "," << p.y << ": " << ShowPixel(PixelAt(picture, p.x, p.y));
    // The line lands on one of the two rows around the middle, all the way across.
    for (int x : {1, 10, 40, 62}) {
      // Clip y 0 falls on the boundary between rows 23 and 24 of 48, so rasterization may pick
      // either row.
      bool found = PixelNear(PixelAt(picture, x, 23), green) || PixelNear(PixelAt(picture, x, 24), green);
      EXPECT_TRUE(found) << "no line at x " << x << ": " << ShowPixel(PixelAt(picture, x, 23)) << " / "
                         << ShowPixel(PixelAt(picture, x, 24));
    }
    // The next pass opens the video again with the other system word.
    renderer_->CloseVideo();
  }
}

}  // namespace
