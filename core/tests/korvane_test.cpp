/*
 * Tests for the Korvane engine object: its defaults at construction, devices that install and
 * remove themselves, BeginDraw/EndDraw pairs that nest into one frame, listener order and removal,
 * the load hooks, the memory layout report, video texture streams and the activity tag set around
 * each loader. Several tests write fields of the shared Korvane::State() directly, such as hooks,
 * draw depth and frame delta. The fixture therefore calls ResetState before and after every test,
 * so that one test's hooks or counters never reach the next.
 */
#include "core/korvane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "core/ztexturestream.h"
#include "framework/system/zactivity.h"
#include "framework/system/zrandom.h"
#include "framework/system/ztime.h"
#include "testsupport/recording_devices.h"

namespace {

class KorvaneTest : public ::testing::Test {
 protected:
  // The reset runs before the test body constructs an engine, so the constructor sees default
  // shared state.
  void SetUp() override { Korvane::ResetState(); }
  void TearDown() override { Korvane::ResetState(); }
  zManualTime time_;
};

// A global counter, because the end_of_frame hook is assigned a lambda with no captures and so
// cannot hold a reference to a local variable.
int g_end_of_frame_calls = 0;

}  // namespace

TEST_F(KorvaneTest, ConstructionInstallsNullDevicesAndSeedsTheGenerator) {
  // Seeding with another value first shows that the constructor reseeds the generator. The eight
  // expected draws then follow from the engine's seed, whatever state the generator had before.
  zSystemRandom().Seed(1);
  Korvane engine;
  ASSERT_EQ(engine.Renderer(), engine.NullRenderer());
  ASSERT_EQ(engine.Mixer(), engine.NullMixer());
  EXPECT_STREQ(engine.Renderer()->Name(), "Null Renderer.");
  EXPECT_STREQ(engine.Renderer()->Description(), "A null renderer that renders nothing.");
  EXPECT_STREQ(engine.Renderer()->Version(), "0.0");
  EXPECT_EQ(engine.Renderer()->GetWindowHandle(), nullptr);
  // The null renderer accepts even null textures and geometry, so callers never need to test which
  // device is installed.
  EXPECT_TRUE(engine.Renderer()->SetupTexture(nullptr));
  EXPECT_TRUE(engine.Renderer()->SetupGeometry(nullptr));
  EXPECT_EQ(engine.CurrentResourceSet(), engine.DefaultResourceSet());
  EXPECT_FALSE(engine.LoadCallbackEnabled());
  // Seeded with 77 at construction.
  std::vector<uint32_t> draws;
  for (int i = 0; i < 8; ++i) draws.push_back(zSystemRandom().Integer(100));
  EXPECT_EQ(draws, (std::vector<uint32_t>{20, 55, 14, 37, 57, 48, 26, 65}));
}

TEST_F(KorvaneTest, DevicesInstallThemselvesAndRevertToTheNullOnes) {
  Korvane engine;
  {
    // The second constructor argument chooses whether the device installs itself. Leaving the
    // scope destroys both devices, and the engine is expected to fall back to its own null
    // devices.
    kvtest::RecordingRenderer renderer(&engine, true);
    kvtest::RecordingMixer mixer(&engine, true);
    EXPECT_EQ(engine.Renderer(), &renderer);
    EXPECT_EQ(engine.Mixer(), &mixer);
    // A device built with false must not displace the one already installed.
    kvtest::RecordingRenderer bystander(&engine, false);  // not installed
    EXPECT_EQ(engine.Renderer(), &renderer);
  }
  EXPECT_EQ(engine.Renderer(), engine.NullRenderer());
  EXPECT_EQ(engine.Mixer(), engine.NullMixer());
}

TEST_F(KorvaneTest, DrawNestingMakesOneFrame) {
  Korvane engine;
  kvtest::RecordingRenderer renderer(&engine);
  kvtest::RecordingMixer mixer(&engine);
  // The hook is set after the devices are installed, and each case resets the counter, so every
  // case is expected to produce exactly one end-of-frame call.
  Korvane::State().end_of_frame = [] { ++g_end_of_frame_calls; };
  g_end_of_frame_calls = 0;

  struct Case {
    const char* name;
    void (*run)(Korvane&);
    const char* renderer_trace;
    int end_of_frame_calls;
  } cases[] = {
      {"single pair", [](Korvane& e) { e.BeginDraw(); e.EndDraw(); }, "begin,end,present", 1},
      {"nested pairs",
       [](Korvane& e) {
         e.BeginDraw();
         // The inner BeginDraw only deepens the nesting. Only the outermost pair should produce
         // begin, end and present on the renderer.
         e.BeginDraw(false, false);
         e.EndDraw();
         e.EndDraw();
       },
       "begin,end,present", 1},
      {"forced end inside a nest",
       [](Korvane& e) {
         e.BeginDraw();
         e.BeginDraw();
         // A forced EndDraw closes the frame at once, even with two begins still open.
         e.EndDraw(true);
       },
       "begin,end,present", 1},
      {"unbalanced end", [](Korvane& e) { e.EndDraw(); }, "end,present", 1},
  };
  for (const auto& c : cases) {
    // The depth is zeroed before each case, because the forced and unbalanced cases need not leave
    // it at zero.
    Korvane::State().draw_depth = 0;
    renderer.Clear();
    mixer.events.clear();
    g_end_of_frame_calls = 0;
    c.run(engine);
    EXPECT_EQ(renderer.Trace(), c.renderer_trace) << c.name;
    // Each frame, however it was nested, is expected to update the mixer exactly once.
    EXPECT_EQ(mixer.Count("update"), 1) << c.name;
    EXPECT_EQ(g_end_of_frame_calls, c.end_of_frame_calls) << c.name;
  }
  // Zeroed again before the engine goes out of scope, because its destructor reports a BeginDraw
  // that was never closed.
  Korvane::State().draw_depth = 0;
}

TEST_F(KorvaneTest, EndDrawEmptiesTheItemStackUnlessKept) {
  Korvane engine;
  ASSERT_TRUE(engine.Renderer()->AllocateItemStack(16));
  engine.Renderer()->SetItemCount(12);
  engine.BeginDraw();
  // The second EndDraw argument keeps the renderer's item stack, so the count of 12 survives. The
  // plain EndDraw that follows empties it to 0.
  engine.EndDraw(false, true);
  EXPECT_EQ(engine.Renderer()->ItemCount(), 12);
  engine.BeginDraw();
  engine.EndDraw();
  EXPECT_EQ(engine.Renderer()->ItemCount(), 0);
}

TEST_F(KorvaneTest, UnclosedBeginDrawIsReportedAtDestruction) {
  zLogCapture capture;
  {
    Korvane engine;
    engine.BeginDraw();
  }
  // The log line is matched in two parts, because the text between the method name and the message
  // is not fixed.
  EXPECT_TRUE(capture.Contains("[*] Korvane::~Korvane ("));
  EXPECT_TRUE(capture.Contains(") Not all BeginDraw() were closed by calling EndDraw().\n"));
}

TEST_F(KorvaneTest, ADeviceOutlivingTheEngineIsCutLoose) {
  auto* engine = new Korvane;
  auto* renderer = new kvtest::RecordingRenderer(engine);
  auto* mixer = new kvtest::RecordingMixer(engine);
  // Deleting the engine while devices still point at it must set each device's engine pointer to
  // null. Otherwise the later device deletes would reach freed memory.
  delete engine;  // logs a warning; must not leave the devices pointing at it
  EXPECT_EQ(renderer->Engine(), nullptr);
  EXPECT_EQ(mixer->Engine(), nullptr);
  delete renderer;
  delete mixer;
}

TEST_F(KorvaneTest, ListenersNewestFirstAndRemovedByBothKeys) {
  Korvane engine;
  // Static, so that the captureless callback can reach it without a capture.
  static std::string order;
  order.clear();
  auto cb = [](int32_t event, void* record, void* user) {
    order += static_cast<const char*>(user);
    order += std::to_string(event);
  };
  char a[] = "a", b[] = "b";
  engine.AddListener(cb, a);
  engine.AddListener(cb, b);
  engine.NotifyListeners(3, nullptr);
  // Listeners run newest first: b was added last and is heard before a.
  EXPECT_EQ(order, "b3a3");
  // Removal matches on the callback and the user pointer together. The same callback with a null
  // user pointer matches nothing.
  EXPECT_FALSE(engine.RemoveListener(cb, nullptr));
  EXPECT_TRUE(engine.RemoveListener(cb, b));
  order.clear();
  engine.NotifyListeners(5, nullptr);
  EXPECT_EQ(order, "a5");
  // A listener still there when the engine goes hears it go, then is dropped.
  order.clear();
  {
    auto* temporary = new Korvane;
    temporary->AddListener(cb, a);
    delete temporary;
  }
  // A listener still registered when its engine is deleted receives kEngineEventEngineDeleted
  // before it is dropped.
  EXPECT_EQ(order, "a" + std::to_string(kEngineEventEngineDeleted));
  EXPECT_TRUE(engine.RemoveListener(cb, a));  // a goes before the engine
}

TEST_F(KorvaneTest, LoadNotificationHooks) {
  Korvane engine;
  static int loads = 0;
  static std::vector<bool> changes;
  loads = 0;
  changes.clear();
  engine.SetLoadHook([] { ++loads; });
  engine.SetNotificationChangeHook([](bool on) { changes.push_back(on); });
  engine.LoadTexture("a.tga");
  // The load hook stays silent until the load callback is enabled.
  EXPECT_EQ(loads, 0);
  engine.EnableLoadCallback(true);
  engine.LoadTexture("a.tga");  // a cache hit counts as a request too
  engine.LoadGeometry("g.zmd");
  engine.LoadSound("s.wav");
  EXPECT_EQ(loads, 3);
  engine.EnableLoadCallback(false);
  // The change hook receives each enable and disable in order. The load before enabling caused no
  // change.
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(KorvaneTest, MemoryLayoutReport) {
  Korvane engine;
  zLogCapture capture;
  engine.PrintMemoryLayout(false);
  // The exact text assumes a platform where bool and char are 1 byte, short is 2, and int and
  // float are 4.
  EXPECT_EQ(capture.Text(),
            "Machine memory layout:\n\n    sizeof(bool) = 1\n    sizeof(char) = 1\n    sizeof(short) = 2\n"
            "    sizeof(int) = 4\n    sizeof(float) = 4\n\n\n"
            "Compiled with 6 logical texture stage(s), 3 UV set(s).\n\n");
}

TEST_F(KorvaneTest, CoreMemoryLayoutReport) {
  Korvane engine;
  zLogCapture capture;
  engine.PrintMemoryLayout(true);
  std::string text = capture.Text();
  size_t core = text.find("\nCore memory layout:\n\n    sizeof(zVector) = ");
  ASSERT_NE(core, std::string::npos) << text;
  EXPECT_NE(text.find("    sizeof(zMinMax) = ", core), std::string::npos);
  // Korvane's size is compared with the test's own sizeof, so the check holds for any build of the
  // class.
  EXPECT_NE(text.find("\n\n    sizeof(Korvane) = " + std::to_string(sizeof(Korvane)) + "\n", core), std::string::npos);
  const std::string tail = "\n\nCompiled with 6 logical texture stage(s), 3 UV set(s).\n\n";
  // Whatever the core section prints, the report must end with the compiled stage and UV set
  // counts.
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

namespace {
struct FakeVideo : TextureStreamInterface {
  void Advance(int64_t ticks) override { advanced += ticks; }
  void Rewind() override {
    ++rewinds;
    ended = false;
  }
  bool Ended() const override { return ended; }
  int64_t advanced = 0;
  int rewinds = 0;
  bool ended = false;
};
}  // namespace

TEST_F(KorvaneTest, BeginDrawAdvancesVideoTextures) {
  Korvane engine;
  FakeVideo playing, paused, finished;
  // state is inherited from TextureStreamInterface. A nonzero value is expected to keep BeginDraw
  // from advancing the stream.
  paused.state = 1;
  finished.ended = true;
  zTexture* a = engine.CreateTexture("a", 0, 0, false, 0.5f);
  zTexture* b = engine.CreateTexture("b", 0, 0, false, 0.5f);
  zTexture* c = engine.CreateTexture("c", 0, 0, false, 0.5f);
  a->stream = &playing;
  b->stream = &paused;
  c->stream = &finished;
  Korvane::State().frame_delta = 166;
  // Only a BeginDraw whose first argument is true advances streams. The nested call with false
  // must not add a second 166 ticks.
  engine.BeginDraw(true, false);
  engine.BeginDraw(false, false);  // not asked to update
  engine.EndDraw(false, false, false);
  engine.EndDraw(false, false, false);
  EXPECT_EQ(playing.advanced, 166);
  EXPECT_EQ(paused.advanced, 0);
  // A stream that has ended is rewound instead of advanced.
  EXPECT_EQ(finished.rewinds, 1);
  EXPECT_EQ(finished.advanced, 0);
  // The fake streams are locals, so they are detached before the test ends and the engine's
  // textures never point at destroyed objects.
  a->stream = b->stream = c->stream = nullptr;
}

TEST_F(KorvaneTest, LoadersTagTheirActivity) {
  Korvane engine;
  static std::vector<int32_t> seen;
  seen.clear();
  auto note = [](zString&) { seen.push_back(zGetActivity()); };
  Korvane::State().locate_geometry = note;
  Korvane::State().locate_texture = note;
  Korvane::State().locate_sound = note;
  engine.LoadGeometry("nowhere.zge");
  engine.LoadTexture("nowhere.tga");
  engine.LoadSound("nowhere.wav");
  // Each loader sets its own activity while its locate hook runs: core for geometry, 3D scene for
  // textures and mixer for sounds.
  EXPECT_EQ(seen, (std::vector<int32_t>{kActivityCore, kActivityScene3D, kActivityMixer}));
  // After each load, the activity is expected to return to root.
  EXPECT_EQ(zGetActivity(), kActivityRoot);  // restored
}
