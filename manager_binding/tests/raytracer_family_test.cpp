// Ray tracer family: a script loads the demo's start scene, makes a tracer
// and traces the current camera's view into a 64 x 48 TGA file, twice. Both
// files have that size, the lit blocks differ from the background, and the
// two runs give the same bytes. The family's argument handling (null tracer,
// bad sizes, an odd interlaced height) is checked by a second script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/korvane.h"
#include "framework/filesystem/zarchive.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/zioarchivefs.h"
#include "framework/system/zrandom.h"
#include "manager/zscene.h"
#include "manager_binding/zbindregistry.h"
#include "picture/zpicture.h"
#include "picture/zpicture_io.h"
#include "script/zscriptmaster.h"
#include "testsupport/script_runner.h"
#include "testsupport/testsupport.h"

namespace {

using kvtest::SetRootHandle;

class RaytracerFamilyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[4096];
    cwd_ = getcwd(here, sizeof(here)) ? here : "";
    ASSERT_EQ(chdir(KV_SOURCE_DIR "/data/src"), 0);
    Korvane::ResetState();
    zSystemRandom().Seed(77);
  }
  void TearDown() override {
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd_;
  }
  // Runs the script with g_engine, g_scene and g_out (the output folder).
  bool Run(const std::string& script) {
    Korvane engine;
    zScriptMaster master;
    if (!master.Open()) return false;
    zBindRegisterAll(master.VM());
    bool ok = false;
    {
      zScene scene(&engine, &master);
      SetRootHandle(master.VM(), "g_engine", kHandleEngine, &engine);
      SetRootHandle(master.VM(), "g_scene", kHandleScene, &scene);
      sq_pushroottable(master.VM());
      sq_pushstring(master.VM(), "g_out", -1);
      sq_pushstring(master.VM(), out_.Path().c_str(), -1);
      sq_newslot(master.VM(), -3, SQFalse);
      sq_pop(master.VM(), 1);
      ok = zScriptMaster::CompileAndRunText(master.VM(), script.c_str(), static_cast<int64_t>(script.size()),
                                            "raytracer.nut");
      // Collect the tracer while the scene is still there.
      sq_collectgarbage(master.VM());
    }
    master.Close();
    return ok;
  }

  std::string cwd_;
  kvtest::TempDir out_;
  zLogCapture log_;
};

const char kTraceHome[] = R"(
print("loaded " + SceneFromFile(g_scene, "dev/Home.zms"));
local tracer = EngineNewRaytracer(g_engine);
RaytracerSetAntialias(tracer, true, 2, 0.015, false);
print("scene " + RaytracerSetScene(tracer, g_scene));
print("trace " + RaytracerTrace(tracer, g_out + "/home1.tga", 64, 48));
print("again " + RaytracerTrace(tracer, g_out + "/home2.tga", 64, 48));
)";

TEST_F(RaytracerFamilyTest, ScriptTracesTheDemoSceneIntoATgaTwiceTheSame) {
  ASSERT_TRUE(Run(kTraceHome)) << log_.Text();
  EXPECT_TRUE(log_.Contains("[S] loaded true")) << log_.Text();
  EXPECT_TRUE(log_.Contains("[S] scene true")) << log_.Text();
  EXPECT_TRUE(log_.Contains("[S] trace true")) << log_.Text();
  EXPECT_TRUE(log_.Contains("[S] again true")) << log_.Text();
  EXPECT_TRUE(log_.Contains("Raytracing done. Took ")) << log_.Text();
  const std::string a = out_.Read("home1.tga"), b = out_.Read("home2.tga");
  ASSERT_FALSE(a.empty());
  // Kept next to the build for a person to look at.
  if (FILE* f = std::fopen(KV_BINARY_DIR "/home_trace.tga", "wb")) {
    std::fwrite(a.data(), 1, a.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(a, b) << "two traces of the same scene differ";
  zPicture picture;
  ASSERT_TRUE(ReadPictureTGA(&picture, reinterpret_cast<const uint8_t*>(a.data()), a.size()));
  ASSERT_EQ(picture.Width(), 64);
  ASSERT_EQ(picture.Height(), 48);
  // The background fills the top corners; blocks in the middle of the view
  // are lit and differ from it.
  auto pixel = [&](int x, int y) {
    const uint8_t* p = picture.Pixels() + (static_cast<size_t>(y) * 64 + x) * 4;
    return (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
  };
  const uint32_t background = pixel(63, 0);
  EXPECT_EQ(pixel(32, 0), background);
  int differing = 0;
  for (int y = 12; y < 36; ++y)
    for (int x = 16; x < 48; ++x)
      if (pixel(x, y) != background) ++differing;
  EXPECT_GT(differing, 100) << "the middle of the view shows no lit object";
}

const char kArguments[] = R"(
local tracer = EngineNewRaytracer(g_engine);
print(RaytracerTrace(tracer, g_out + "/none.tga", 8, 8));        // no scene yet
RaytracerSetScene(tracer, g_scene);
print(RaytracerTrace(tracer, g_out + "/none.tga", 8, 8));        // no camera
SceneAddCamera(g_scene, "eye");
print(RaytracerSetScene(tracer, g_scene));
print(RaytracerTrace(tracer, g_out + "/zero.tga", 0, 8));
print(RaytracerTrace(tracer, g_out + "/huge.tga", 100000, 100000));
RaytracerSetInterlace(tracer, true, true);
RaytracerStartInterlacedSequence(tracer);
print(RaytracerTrace(tracer, g_out + "/odd.tga", 8, 7));
print(RaytracerTrace(tracer, g_out + "/field.tga", 8, 8));
RaytracerSetGlobalIllum(tracer, true, 2, 1);
RaytracerDeleteSelf(tracer);
print(RaytracerTrace(tracer, g_out + "/after.tga", 4, 4));
print(RaytracerSetScene(NullItem, g_scene));
)";

TEST_F(RaytracerFamilyTest, ArgumentsAreCheckedBeforeAnythingIsWritten) {
  ASSERT_TRUE(Run(kArguments)) << log_.Text();
  std::vector<std::string> printed;
  for (const std::string& line : log_.Lines())
    if (line.rfind("[S] ", 0) == 0) printed.push_back(line.substr(4, line.size() - 5));
  const std::vector<std::string> expected{"false", "false", "true", "false", "false", "false", "true", "true"};
  EXPECT_EQ(printed, expected) << log_.Text();
  EXPECT_TRUE(out_.Read("none.tga").empty());
  EXPECT_TRUE(out_.Read("odd.tga").empty());
  // A half-height field of the interlaced sequence: 8 x 4.
  zPicture field;
  const std::string bytes = out_.Read("field.tga");
  ASSERT_TRUE(ReadPictureTGA(&field, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(field.Height(), 4);
}

const char kTraceUnderArchive[] = R"(
SceneAddCamera(g_scene, "eye");
local tracer = EngineNewRaytracer(g_engine);
print(RaytracerSetScene(tracer, g_scene));
print(RaytracerTrace(tracer, g_out + "/packed.tga", 8, 6));
local picture = PictureNew();
PictureAlloc(picture, 4, 2);
print(PictureSaveTGA(picture, g_out + "/picture.tga"));
)";

// With the game's packed archive as the current file system, the traced
// picture and a picture saved by a script still reach the disk.
TEST_F(RaytracerFamilyTest, TracesAreWrittenWhileAnArchiveIsCurrent) {
  {
    zArchive builder;
    ASSERT_TRUE(builder.Create(zString(out_.File("game.zac").c_str())));
    ASSERT_TRUE(builder.Add("dev/readme.txt", "packed", 6, 6));
    ASSERT_TRUE(builder.Close());
  }
  zIOArchiveFS archive;
  ASSERT_TRUE(archive.Connect(zString(out_.File("game.zac").c_str())));
  zSetCurrentFS(&archive);
  const bool ran = Run(kTraceUnderArchive);
  zSetCurrentFS(nullptr);
  ASSERT_TRUE(ran) << log_.Text();
  std::vector<std::string> printed;
  for (const std::string& line : log_.Lines())
    if (line.rfind("[S] ", 0) == 0) printed.push_back(line.substr(4, line.size() - 5));
  EXPECT_EQ(printed, (std::vector<std::string>{"true", "true", "true"})) << log_.Text();
  EXPECT_FALSE(log_.Contains("r/w mode error")) << log_.Text();
  zPicture picture;
  const std::string bytes = out_.Read("packed.tga");
  ASSERT_TRUE(ReadPictureTGA(&picture, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(picture.Width(), 8);
  EXPECT_EQ(picture.Height(), 6);
  EXPECT_FALSE(out_.Read("picture.tga").empty());
}

}  // namespace
