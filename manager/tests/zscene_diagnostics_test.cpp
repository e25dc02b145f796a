// Scene diagnostics: the audit and the list dump as exact text, the
// profiler overlay's lines and placement, the debug drawing, and that none
// of them changes the scene (its write-out stays byte for byte the same).

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "core/zrasterfont.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/metafile/zmetafile.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "manager/zsceneprofiler.h"
#include "script/zscriptmaster.h"
#include "testsupport/recording_devices.h"

namespace {

// SetUp adds this directory to the search path and loads scene_diagnostics.zms from it.
const char kFixtures[] = KV_SOURCE_DIR "/manager/tests/fixtures/";
// Font fixture named without extension: CreateProfiler takes this base plus the ".zml" file.
const char kTinyFont[] = KV_SOURCE_DIR "/core/tests/fixtures/tiny_font";

// Records the text writer's calls and counts the debug lines.
class WriterRenderer : public kvtest::RecordingRenderer {
 public:
  // A 400 x 200 output makes one pixel 1/400 wide and 1/200 high in the writer's units; the shadow
  // checks use that one-pixel offset.
  explicit WriterRenderer(Korvane* engine) : RecordingRenderer(engine, true) { SetOutputSize(400.0f, 200.0f); }
  // One recorded text call; the font and the int32_t argument are dropped.
  struct Written {
    std::string text;
    float x, y, size;
    bool keep_aspect;
    zRenderColor colour;
  };
  void Write(zRasterFont*, const char* text, float x, float y, float size, bool keep_aspect, int32_t,
             const zRenderColor& colour) override {
    written.push_back({text, x, y, size, keep_aspect, colour});
  }
  void Line3D(const zVector&, const zVector&, const zRenderColor*) override { ++lines; }
  std::vector<Written> written;
  int lines = 0;
};

// Log lines without the source place of located lines.
std::vector<std::string> Plain(const zLogCapture& log) {
  static const std::regex place(R"( \([^()]*:[0-9]+\) )");
  std::vector<std::string> lines;
  for (const std::string& line : log.Lines()) lines.push_back(std::regex_replace(line, place, " "));
  return lines;
}

class SceneDiagnosticsTest : public ::testing::Test {
 protected:
  // The scene is loaded, set up and reset, then the log is cleared so each test sees only its
  // diagnostic's output. A failed load prints the load log.
  void SetUp() override {
    Korvane::ResetState();
    zAddSearchDirectory(kFixtures);
    renderer_ = new WriterRenderer(&engine_);
    ASSERT_TRUE(master_.Open());
    scene_ = new zScene(&engine_, &master_);
    ASSERT_TRUE(zSceneFromFile(*scene_, std::string(kFixtures).append("scene_diagnostics.zms").c_str()))
        << log_.Text();
    scene_->Setup();
    scene_->Reset();
    log_.Clear();
  }
  // The scene is deleted before the master closes and the renderer goes. File systems and engine
  // state are then reset for the next test.
  void TearDown() override {
    delete scene_;
    master_.Close();
    delete renderer_;
    zResetFileSystems();
    Korvane::ResetState();
  }
  // Serialises the whole scene to text. A failed write-out is a test failure and returns "", which
  // the snapshot test rejects for its first copy.
  std::string WriteOut() {
    zMetaFile doc;
    zMetaTag* tag = zSceneAsMetaTag(*scene_, &doc);
    EXPECT_NE(tag, nullptr);
    if (!tag) return "";
    doc.AddRoot(tag);
    std::string text;
    EXPECT_TRUE(doc.SaveToText(text));
    return text;
  }

  Korvane engine_;
  WriterRenderer* renderer_ = nullptr;
  zScriptMaster master_;
  zScene* scene_ = nullptr;
  zLogCapture log_;
};

// Three crates share diag_quad.zml. crate_a and crate_b are flagged as possible duplicates in both
// orders; crate_c is not flagged.
TEST_F(SceneDiagnosticsTest, AuditListsGeometryUsersAndBothOrdersOfEachDuplicate) {
  scene_->Audit();
  const std::vector<std::string> expected = {
      "\n",
      "Running scene audit:\n",
      "--------------------\n",
      "\n",
      "(1/2) Geometry usage:\n",
      "\n",
      "'diag_quad.zml' used by 3 object(s).\n",
      " - Object 'crate_a'\n",
      " - Object 'crate_b'\n",
      " - Object 'crate_c'\n",
      "\n",
      "(2/2) Check for duplicate geometries:\n",
      "\n",
      "[*] zScene::Audit  - Object 'crate_a' and 'crate_b' might be duplicates.\n",
      "[*] zScene::Audit  - Object 'crate_b' and 'crate_a' might be duplicates.\n",
      "\n",
      "Audit complete.\n",
      "\n",
  };
  EXPECT_EQ(Plain(log_), expected);
}

// Cameras, objects, lights and groups are listed with their counts. The global list holds the 7
// items of the first three lists, without the group. Linked items show their link and their active
// and invisible state; unlinked ones end in a space.
TEST_F(SceneDiagnosticsTest, DumpListsEachListThenEveryItemWithItsLink) {
  scene_->PrintItemList();
  const std::vector<std::string> expected = {
      "[|] Dumping scene content\n",
      "\n",
      "[|] Camera list follows (2 entries) :\n",
      "[|]   - eye\n",
      "[|]   - spare\n",
      "[|] \n",
      "[|] Object list follows (3 entries) :\n",
      "[|]   - crate_a\n",
      "[|]   - crate_b\n",
      "[|]   - crate_c\n",
      "[|] \n",
      "[|] Light list follows (2 entries) :\n",
      "[|]   - sun\n",
      "[|]   - bulb\n",
      "[|] \n",
      "[|] Group list follows (1 entries) :\n",
      "[|]   - crates\n",
      "[|] \n",
      "[|] -------------------\n",
      "\n",
      "[|] -------------------\n",
      "\n",
      "[|] Global item list follows (7 entries) :\n",
      "[|]   - eye \n",
      "[|]   - spare (Linked to 'crate_a'), (Active: yes, Invisible: no)\n",
      "[|]   - crate_a \n",
      "[|]   - crate_b \n",
      "[|]   - crate_c \n",
      "[|]   - sun \n",
      "[|]   - bulb (Linked to 'crate_c'), (Active: no, Invisible: no)\n",
      "[|] \n",
  };
  EXPECT_EQ(Plain(log_), expected);
}

TEST_F(SceneDiagnosticsTest, ProfilerLinesForASceneAndAnEmptyOne) {
  // Timer order, as the expected lines read them back: evaluate, physic, send to render, user
  // interface, script, logic callback, collision callback.
  const float ms[kSceneTimerCount] = {1.5f, 2.25f, 0.5f, 0.25f, 3.0f, 0.75f, 0.0f};
  std::vector<std::string> texts;
  for (const zSceneProfiler::Line& line : zSceneProfiler::Lines(*scene_, ms))
    texts.push_back(line.blank ? "<blank>" : std::to_string(line.colour) + " " + line.text);
  const std::vector<std::string> expected = {
      "0 Perf. = 0.00 fps (0.00 ms)",
      "0 Scene:",
      "1 Evaluate = 1.50 ms",
      "1   -> Item = 7 item(s), 5 active (71%)",
      "2 Script = 3.00 ms",
      "2   -> Script function call = 0",
      "3 Physic = 2.25 ms",
      "3   -> Solver = 0.00 ms",
      "3   -> Collision = 0.00 ms",
      "3   -> Contact pair = 0",
      "3   -> Resting pair = 0",
      "4 Send to render = 0.50 ms",
      "5 User interface = 0.25 ms (0 window(s))",
      "<blank>",
      "0 Logic callback = 0.75 ms",
      "0 Collision callback = 0.00 ms",
      "<blank>",
  };
  // 5 active of 7 gives 71%, while the empty scene reports 0 of 0 as 100%.
  EXPECT_EQ(texts, expected);
  zScene empty(&engine_, &master_);
  EXPECT_EQ(zSceneProfiler::Lines(empty, ms)[3].text, "  -> Item = 0 item(s), 0 active (100%)");
}

TEST_F(SceneDiagnosticsTest, ProfilerDrawsShadowThenColourAndWrapsIntoASecondColumn) {
  ASSERT_TRUE(scene_->CreateProfiler((std::string(kTinyFont) + ".zml").c_str(), kTinyFont)) << log_.Text();
  scene_->UpdateProfiler();
  ASSERT_EQ(renderer_->written.size(), 2u * 15u);  // 17 lines, 2 of them blank
  const auto& shadow = renderer_->written[0];
  const auto& first = renderer_->written[1];
  EXPECT_EQ(first.text, shadow.text);
  // Text starts at (0.025, 0.05), with a black shadow one pixel lower right. Each line sits 0.021
  // below the last, so written[3], the second line's coloured draw, is at 0.071.
  EXPECT_FLOAT_EQ(first.x, 0.025f);
  EXPECT_FLOAT_EQ(first.y, 0.05f);
  EXPECT_FLOAT_EQ(shadow.x, 0.025f + 1.0f / 400.0f);
  EXPECT_FLOAT_EQ(shadow.y, 0.05f + 1.0f / 200.0f);
  EXPECT_FLOAT_EQ(first.size, 0.35f);
  EXPECT_EQ(shadow.colour.r + shadow.colour.g + shadow.colour.b, 0.0f);
  EXPECT_FLOAT_EQ(renderer_->written[3].y, 0.05f + 0.021f);
  // Line 14 follows a blank line: two steps below line 12.
  EXPECT_EQ(renderer_->written[27].text, "Logic callback = 0.00 ms");
  // Index 27 = 2 * 13 + 1, since 13 written lines precede it; the blank line adds a 14th step of
  // 0.021.
  EXPECT_NEAR(renderer_->written[27].y, 0.05f + 14 * 0.021f, 1e-5f);

  // Enough lines to pass 0.958: line 44 opens the second column.
  renderer_->written.clear();
  std::vector<zSceneProfiler::Line> many(50);
  for (size_t i = 0; i < many.size(); ++i) many[i].text = std::to_string(i);
  // Draw is called directly with the 50 lines, its second argument null.
  zSceneProfiler::Draw(renderer_, nullptr, many);
  ASSERT_EQ(renderer_->written.size(), 100u);
  EXPECT_NEAR(renderer_->written[2 * 43 + 1].y, 0.05f + 43 * 0.021f, 1e-4f);
  EXPECT_FLOAT_EQ(renderer_->written[2 * 43 + 1].x, 0.025f);
  EXPECT_FLOAT_EQ(renderer_->written[2 * 44 + 1].y, 0.05f);
  EXPECT_FLOAT_EQ(renderer_->written[2 * 44 + 1].x, 0.525f);

  // Histories: one sample per timer per update.
  EXPECT_EQ(scene_->Profiler()->HistoryAt(0).next, 1);
  EXPECT_FLOAT_EQ(scene_->Profiler()->HistoryAt(5).scale, 4000.0f);
  // A profiler whose font does not load draws nothing it could not.
  EXPECT_FALSE(scene_->CreateProfiler("missing.zml", "missing"));
  // The failed CreateProfiler leaves a profiler whose history is back at 0.
  EXPECT_EQ(scene_->Profiler()->HistoryAt(0).next, 0);
}

TEST_F(SceneDiagnosticsTest, DebugDrawingShowsBonesAndIconsButNotTheCurrentCamera) {
  scene_->DebugDraw();
  // Two bones of 12 lines (spare and bulb); the sun's disc (12) and
  // direction (1); the bulb's sphere (3 x 24); the spare camera's box (12)
  // and pyramid (8).
  EXPECT_EQ(renderer_->lines, 2 * 12 + 13 + 72 + 20);
  // The count is reset so the physics drawing's lines are counted alone.
  renderer_->lines = 0;
  scene_->DebugDrawPhysics();
  EXPECT_EQ(renderer_->lines, 0);  // no bodies in this scene
}

TEST_F(SceneDiagnosticsTest, NoDiagnosticChangesTheScene) {
  // Snapshot before any diagnostic. Each step runs on the same scene after the earlier ones, and
  // the write-out must match after every step.
  const std::string before = WriteOut();
  ASSERT_FALSE(before.empty());
  struct Step {
    const char* name;
    // Captureless lambdas convert to this plain function pointer.
    void (*run)(zScene&);
  } steps[] = {
      {"audit", [](zScene& s) { s.Audit(); }},
      {"dump", [](zScene& s) { s.PrintItemList(); }},
      {"debug", [](zScene& s) { s.DebugDraw(); }},
      {"paths", [](zScene& s) { s.DebugDrawPaths(); }},
      {"collision", [](zScene& s) { s.DebugDrawCollision(); }},
      {"physics", [](zScene& s) { s.DebugDrawPhysics(); }},
      {"profiler", [](zScene& s) {
         // The overlay is created and updated here; whether creation worked is not checked in this
         // test.
         s.CreateProfiler((std::string(kTinyFont) + ".zml").c_str(), kTinyFont);
         s.UpdateProfiler();
       }},
  };
  for (const Step& step : steps) {
    // Names the step in any failure message.
    SCOPED_TRACE(step.name);
    step.run(*scene_);
    EXPECT_EQ(WriteOut(), before);
  }
}

}  // namespace
