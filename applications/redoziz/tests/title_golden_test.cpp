// The demo's title screen as the game shows it: redoziz draws the start
// scene with the OpenGL renderer (SDL's offscreen driver, Mesa's software
// rasteriser) from the packed data, writes its last frame (--grab), and the
// frame matches the golden picture. The same picture is docs/title.png.
// On a mismatch the actual frame and a difference picture are written next
// to the build's test output.
#include <gtest/gtest.h>

#include <string>

#include "applications/redoziz/tests/redoziz_run.h"
#include "core/zpicture.h"
#include "manager_binding/tests/golden_image.h"
#include "picture/zpicture_io.h"
#include "testsupport/testsupport.h"

namespace {

TEST(TitleGolden, TitleScreenMatchesItsGoldenFrame) {
  kvtest::TempDir dir;
  const std::string shot = dir.File("title.tga");
  const redoziztest::RedozizRun r = redoziztest::RunRedozizLogged(
      "--renderer gl2 --mixer none --data " KV_SOURCE_DIR "/data/brisquel.zac --start dev/Home.zms --frames 5 "
      "--width 800 --height 600 --grab " + shot,
      "XDG_DATA_HOME=" + dir.Path());
  ASSERT_EQ(r.status, 0) << "no frame (an OpenGL context is needed: SDL_VIDEODRIVER=offscreen and Mesa)\n" << r.log;
  EXPECT_TRUE(redoziztest::LogHas(r, "[S] Menu: title\n")) << r.log;
  const std::string bytes = kvtest::ReadFile(shot);
  zPicture frame;
  ASSERT_TRUE(ReadPictureTGA(&frame, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << shot;
  frame.ConvertToDefaultFormat();
  ASSERT_EQ(frame.Width(), 800);
  ASSERT_EQ(frame.Height(), 600);
  const kvtest::GoldenResult golden = kvtest::CompareWithGolden(
      frame, KV_SOURCE_DIR "/applications/redoziz/tests/fixtures/title.png", KV_BINARY_DIR "/title_golden");
  EXPECT_TRUE(golden.match) << golden.message;
}

}  // namespace
