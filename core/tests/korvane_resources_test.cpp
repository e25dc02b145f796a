/*
 * Checks how the engine loads, caches, sets up and deletes textures, geometries, sounds and
 * pictures, each kept in a resource set and found again by normalised path. The fixture writes
 * small files that are not valid media, so loads find a file but fail to read it; other tests use
 * names that exist nowhere, and both kinds of failure still return a kept resource. Members are
 * built in declaration order, so fresh_ resets the shared Korvane::State() before engine_ is
 * built, and TearDown resets it again because tests write hooks and flags into it. Recording
 * renderers and mixers log each call for Count and Trace.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/system/ztime.h"
#include "testsupport/recording_devices.h"
#include "testsupport/testsupport.h"

namespace {

class KorvaneResources : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Write("art/wall.tga", "not really a picture"));
    ASSERT_TRUE(dir_.Write("mesh/box.zge", "not really a geometry"));
    ASSERT_TRUE(dir_.Write("sfx/beep.wav", "RIFF"));
  }
  void TearDown() override { Korvane::ResetState(); }
  // The absolute path of a file under the temporary directory, as the engine's string type.
  zString Path(const char* name) const { return zString(dir_.File(name).c_str()); }

  struct FreshState {
    FreshState() { Korvane::ResetState(); }
  } fresh_;
  kvtest::TempDir dir_;
  zManualTime time_;
  Korvane engine_;
};

// The hooks here are captureless lambdas or plain functions, so what they see is kept at namespace
// scope; each test that uses it clears it first.
std::vector<std::string> g_missing;
void RecordMissing(zString& path) { g_missing.push_back(path.CStr()); }

}  // namespace

TEST_F(KorvaneResources, TexturesAreSharedByNormalisedPath) {
  // At run time this path reads c:\Data\\wall.tga: one backslash and one doubled backslash, both
  // normalised to single forward slashes.
  zTexture* a = engine_.LoadTexture("c:\\Data\\\\wall.tga");
  struct Case {
    const char* path;
    bool same;
  } cases[] = {
      {"c:/Data/wall.tga", true},
      {"C:/Data/wall.tga", true},     // drive letter case
      {"c:\\Data//wall.tga", true},   // back-slashes and doubled slashes
      {"c:/data/wall.tga", false},    // any other case difference
      {"c:/Data/Wall.tga", false},
  };
  // Only the drive letter is compared without regard to case; any other case difference makes a
  // new texture.
  for (const auto& c : cases) EXPECT_EQ(engine_.LoadTexture(c.path) == a, c.same) << c.path;
  EXPECT_EQ(a->Name(), "c:/Data/wall.tga");
  // An empty path yields no texture.
  EXPECT_EQ(engine_.LoadTexture(""), nullptr);
}

TEST_F(KorvaneResources, BypassCreatesASecondTextureFoundFirstLater) {
  zTexture* first = engine_.LoadTexture("x.tga");
  // false skips the cache lookup and creates a second texture with the same name in the set;
  // lookups after that return the second one.
  zTexture* second = engine_.LoadTexture("x.tga", false);
  EXPECT_NE(first, second);
  EXPECT_EQ(engine_.CurrentResourceSet()->textures.Count(), 2);
  EXPECT_EQ(engine_.LoadTexture("x.tga"), second);
  EXPECT_EQ(engine_.FindTexture("x.tga"), second);
}

TEST_F(KorvaneResources, TextureContentFallsBackToTheRendererLoader) {
  kvtest::RecordingRenderer renderer(&engine_);
  zLogCapture capture;
  // The file exists but is not a picture. The texture is kept without pixels, the renderer's file
  // loader is tried, and the texture is then set up once, in that order per the trace.
  zTexture* t = engine_.LoadTexture(Path("art/wall.tga"), true, true, 0.75f);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->picture.HasPixels());            // content failed, texture kept
  EXPECT_EQ(t->picture.source_path, Path("art/wall.tga"));
  EXPECT_FLOAT_EQ(t->priority, 0.75f);              // argument other than 0.5 wins
  EXPECT_EQ(renderer.Trace(), "load-texture-file,setup-texture");
  EXPECT_TRUE(t->IsSetUp());
  // A second request is a cache hit: set up already, nothing new.
  EXPECT_EQ(engine_.LoadTexture(Path("art/wall.tga")), t);
  EXPECT_EQ(renderer.Count("setup-texture"), 1);
  // With the renderer's loader reporting success, SetTextureContent succeeds for the existing
  // file; a missing file or a null texture fails.
  renderer.load_texture_file_result = true;
  EXPECT_TRUE(engine_.SetTextureContent(t, Path("art/wall.tga")));
  EXPECT_FALSE(engine_.SetTextureContent(t, Path("art/none.tga")));
  EXPECT_FALSE(engine_.SetTextureContent(nullptr, Path("art/wall.tga")));
}

TEST_F(KorvaneResources, SideFilePriority) {
  struct Case {
    const char* name;
    const char* zmd;
    float argument;
    float priority;
  } cases[] = {
      {"two", "<ZML=1.0>\n<Priority=0.25>\n<Node=<Priority=0.9>>\n", 0.5f, 0.9f},  // the last one wins
      {"integer", "<ZML=1.0>\n<Priority=2>\n", 0.5f, 2.0f},
      {"text", "<ZML=1.0>\n<Priority=\"high\">\n", 0.5f, -999.0f},
      {"override", "<ZML=1.0>\n<Priority=0.25>\n", 0.8f, 0.8f},
      {"none", nullptr, 0.5f, 0.5f},
  };
  // Each case writes the texture and, when zmd is given, a side file with the same base name. The
  // priority read from that file is used only when the argument is the default 0.5. In the file,
  // the last Priority wins, nested ones included; an integer is accepted and quoted text gives
  // -999. The log line appears exactly when a side file exists.
  for (const auto& c : cases) {
    std::string base = std::string("side/") + c.name;
    ASSERT_TRUE(dir_.Write(base + ".tga", "pixels"));
    if (c.zmd) {
      ASSERT_TRUE(dir_.Write(base + ".zmd", c.zmd));
    }
    zLogCapture capture;
    zTexture* t = engine_.LoadTexture(dir_.File(base + ".tga").c_str(), true, true, c.argument);
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->priority, c.priority) << c.name;
    EXPECT_EQ(capture.Contains("Loading texture '" + dir_.File(base + ".tga") + "' engine attributes.\n"),
              c.zmd != nullptr)
        << c.name;
  }
}

TEST_F(KorvaneResources, LocateHooksRewriteAndRecordMisses) {
  g_missing.clear();
  // The texture hook records each path it is given and rewrites it to fallback.tga. Loading
  // fallback.tga itself, which does not exist on disk, already calls the hook once.
  Korvane::State().locate_texture = [](zString& path) {
    g_missing.push_back(path.CStr());
    path = "fallback.tga";
  };
  zTexture* fallback = engine_.LoadTexture("fallback.tga");
  ASSERT_NE(fallback, nullptr);
  int count = engine_.CurrentResourceSet()->textures.Count();
  // Found by name through the rewritten path: returned without a second load.
  EXPECT_EQ(engine_.LoadTexture("missing.tga"), fallback);
  EXPECT_EQ(engine_.CurrentResourceSet()->textures.Count(), count);
  EXPECT_EQ(g_missing, (std::vector<std::string>{"fallback.tga", "missing.tga"}));

  g_missing.clear();
  Korvane::State().locate_geometry = RecordMissing;
  Korvane::State().locate_sound = RecordMissing;
  engine_.LoadGeometry("gone.zge");
  engine_.LoadSound("gone.wav");
  // The geometry and sound hooks run only for files that are not found.
  engine_.LoadGeometry(Path("mesh/box.zge"));  // exists: no hook
  EXPECT_EQ(g_missing, (std::vector<std::string>{"gone.zge", "gone.wav"}));
}

TEST_F(KorvaneResources, MissingAndUnreadableGeometryStaysInTheSet) {
  zLogCapture capture;
  // A geometry that cannot be located is still created, logged and kept in the set, so asking
  // again returns the same object.
  zGeometry* g = engine_.LoadGeometry("lost/box.zge");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(engine_.CurrentResourceSet()->geometries.First()->value, g);
  EXPECT_TRUE(capture.Contains("[!] Korvane::LoadGeometry ("));
  EXPECT_TRUE(capture.Contains(") Failed to locate 'lost/box.zge', could not load geometry.\n"));
  EXPECT_EQ(engine_.LoadGeometry("lost/box.zge"), g);

  capture.Clear();
  // false bypasses the cache. The file exists but cannot be read, yet source_path is still set.
  zGeometry* h = engine_.LoadGeometry(Path("mesh/box.zge"), false);
  EXPECT_TRUE(capture.Contains("Ignoring geometry cache for '" + dir_.File("mesh/box.zge") + "'.\n"));
  EXPECT_TRUE(capture.Contains(") Failed to load geometry from '" + dir_.File("mesh/box.zge") + "'.\n"));
  EXPECT_EQ(h->source_path, Path("mesh/box.zge"));

  // Not kept in the set: the caller owns it.
  zGeometry* own = engine_.LoadGeometry("solo.zge", true, false);
  EXPECT_EQ(own->owner, nullptr);
  // The set holds only the two earlier geometries; own is freed here because nothing else will
  // free it.
  EXPECT_EQ(engine_.CurrentResourceSet()->geometries.Count(), 2);
  delete own;
}

TEST_F(KorvaneResources, SoundsAndPictures) {
  kvtest::RecordingMixer mixer(&engine_);
  zLogCapture capture;
  // This is not a valid sound: the load fails and is logged, but the sound is cached and set up
  // once.
  zSound* s = engine_.LoadSound(Path("sfx/beep.wav"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(engine_.LoadSound(Path("sfx/beep.wav")), s);
  EXPECT_TRUE(capture.Contains("Loading sound '" + dir_.File("sfx/beep.wav") + "'.\n"));
  EXPECT_TRUE(capture.Contains(") Failed to load sound from '" + dir_.File("sfx/beep.wav") + "'.\n"));
  EXPECT_EQ(mixer.Count("setup-sound"), 1);
  engine_.LoadSound("nowhere.wav");
  EXPECT_TRUE(capture.Contains("[!] Korvane::LoadSound ("));
  EXPECT_TRUE(capture.Contains(") Failed to locate 'nowhere.wav', could not load sound.\n"));

  zPicture* p = engine_.LoadPicture("pic.tga");
  ASSERT_NE(p, nullptr);  // failed to load, still cached and returned
  EXPECT_EQ(engine_.LoadPicture("pic.tga"), p);
  EXPECT_NE(engine_.LoadPicture("pic.tga", false), p);  // bypass: a second picture in the set
  EXPECT_EQ(engine_.CurrentResourceSet()->pictures.Count(), 2);
  // Each unload removes one of the two pictures named pic.tga, so the third call finds none.
  EXPECT_TRUE(engine_.UnloadPicture("pic.tga"));
  EXPECT_TRUE(engine_.UnloadPicture("pic.tga"));
  EXPECT_FALSE(engine_.UnloadPicture("pic.tga"));
  // This picture is not kept in the set, which is empty after the unloads; the caller deletes it.
  zPicture* loose = engine_.LoadPicture("loose.tga", true, false);
  EXPECT_EQ(engine_.CurrentResourceSet()->pictures.Count(), 0);
  delete loose;
}

TEST_F(KorvaneResources, SetsScopeLoadsAndDeleteExactlyTheirOwn) {
  zTexture* base = engine_.LoadTexture("base.tga");
  // A new set is not made current. SetResourceSet returns the previous current set, and nullptr
  // selects the default.
  zResourceSet* level = engine_.NewResourceSet();
  EXPECT_EQ(engine_.CurrentResourceSet(), engine_.DefaultResourceSet());  // new is not current
  EXPECT_EQ(engine_.SetResourceSet(level), engine_.DefaultResourceSet());
  zTexture* level_texture = engine_.LoadTexture("base.tga");  // other set: loaded again
  EXPECT_NE(level_texture, base);
  engine_.LoadGeometry("level.zge");
  engine_.LoadSound("level.wav");
  engine_.LoadPicture("level.tga");
  // The level set holds its texture, geometry, sound and picture: 4 resources.
  EXPECT_EQ(level->ResourceCount(), 4);
  EXPECT_EQ(engine_.SetResourceSet(nullptr), level);
  engine_.LoadGeometry("keep.zge");

  engine_.SetResourceSet(level);
  // Deletes only the current set's resources and keeps that set current; the default set still
  // holds base.tga and keep.zge.
  engine_.DeleteAllResources();
  EXPECT_EQ(level->ResourceCount(), 0);
  EXPECT_EQ(engine_.CurrentResourceSet(), level);
  EXPECT_EQ(engine_.DefaultResourceSet()->ResourceCount(), 2);
  engine_.SetResourceSet(nullptr);
  EXPECT_EQ(engine_.FindTexture("base.tga"), base);
}

TEST_F(KorvaneResources, DeletingOutsideTheCurrentSetLeavesNoStaleEntry) {
  // Static because the listener is a captureless lambda.
  static std::vector<void*> deleted;
  deleted.clear();
  engine_.AddListener([](int32_t event, void* record, void*) {
    if (event == kEngineEventTextureDeleted) deleted.push_back(record);
  }, nullptr);
  zResourceSet* other = engine_.NewResourceSet();
  engine_.SetResourceSet(other);
  zTexture* t = engine_.LoadTexture("t.tga");
  engine_.SetResourceSet(nullptr);  // default current, t lives in `other`
  // t is removed from the set that holds it, not from the current one, and the deletion event
  // carries t as its record.
  engine_.DeleteTexture(t);
  EXPECT_EQ(other->textures.Count(), 0);
  EXPECT_EQ(deleted, std::vector<void*>{t});
}

TEST_F(KorvaneResources, EveryResourceIsReleasedWithTheEngine) {
  // The engine and renderer are on the heap so the test can delete them in a chosen order.
  auto* engine = new Korvane;
  auto* renderer = new kvtest::RecordingRenderer(engine);
  static int deletions = 0;
  deletions = 0;
  engine->AddListener([](int32_t event, void*, void*) { 
    // Counts each event from texture-deleted to picture-deleted, inclusive.
    deletions += event >= kEngineEventTextureDeleted && event <= kEngineEventPictureDeleted;
  }, nullptr);
  engine->LoadTexture("a.tga");
  for (int i = 0; i < 3; ++i) {
    engine->SetResourceSet(engine->NewResourceSet());
    engine->LoadTexture("a.tga");
    engine->LoadGeometry("g.zge");
    engine->LoadPicture("p.tga");
  }
  engine->SetResourceSet(nullptr);
  // One texture in the default set and one in each of three new sets: 4 setups.
  EXPECT_EQ(renderer->Count("setup-texture"), 4);
  delete renderer;  // its creator deletes it first
  delete engine;     // ASan reports anything left behind
  // One default texture plus three sets of texture, geometry and picture: 1 + 3 * 3 = 10
  // deletions.
  EXPECT_EQ(deletions, 1 + 3 * 3);
}

TEST_F(KorvaneResources, DropResourceSets) {
  engine_.SetResourceSet(engine_.NewResourceSet());
  engine_.LoadTexture("a.tga");
  engine_.SetResourceSet(engine_.NewResourceSet());
  engine_.SetResourceSet(nullptr);
  engine_.LoadTexture("b.tga");
  zLogCapture capture;
  // Two sets were created; both are dropped, and the default set is emptied and made current
  // again.
  engine_.DropResourceSets();
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Dropping 2 resource set(s)...\n", "Done.\n"}));
  EXPECT_EQ(engine_.ResourceSetCount(), 0);
  EXPECT_EQ(engine_.CurrentResourceSet(), engine_.DefaultResourceSet());
  EXPECT_EQ(engine_.DefaultResourceSet()->ResourceCount(), 0);
}

TEST_F(KorvaneResources, DeferredSetupAndProgress) {
  kvtest::RecordingRenderer renderer(&engine_);
  kvtest::RecordingMixer mixer(&engine_);
  static std::vector<std::string> steps;
  steps.clear();
  // With auto_setup off, loading sets nothing up. SetupResources later sets up textures, then
  // geometries, then sounds, reporting each step.
  Korvane::State().setup_progress = [](const char* step) { steps.push_back(step); };
  Korvane::State().auto_setup = false;
  engine_.LoadTexture("a.tga");
  // A geometry that loads (a missing one is empty: nothing to upload).
  engine_.LoadGeometry(KV_SOURCE_DIR "/core/tests/fixtures/quad_ascii.zml", true, true, true);
  engine_.LoadSound("s.wav");
  EXPECT_EQ(renderer.Count("setup-texture"), 0);
  EXPECT_EQ(renderer.Count("setup-geometry"), 0);
  EXPECT_EQ(mixer.Count("setup-sound"), 0);
  engine_.SetupResources();
  EXPECT_EQ(steps, (std::vector<std::string>{"Texture Setup", "Geometry Setup", "Sound Setup"}));
  // A second call does not set up any texture or geometry again.
  engine_.SetupResources();  // textures and geometries stay set up
  EXPECT_EQ(renderer.Count("setup-texture"), 1);
  EXPECT_EQ(renderer.Count("setup-geometry"), 1);
  // Each release happens once, for the set's texture, geometry and sound.
  engine_.DeleteAllResources();
  EXPECT_EQ(renderer.Count("release-texture"), 1);
  EXPECT_EQ(renderer.Count("release-geometry"), 1);
  EXPECT_EQ(mixer.Count("release-sound"), 1);
}

TEST_F(KorvaneResources, CreatedTexturesAndStatistics) {
  kvtest::RecordingRenderer renderer(&engine_);
  zTexture* canvas = engine_.CreateCanvasTexture(64, 32);
  ASSERT_NE(canvas, nullptr);
  // A canvas keeps its pixels at full size, is named tx, and is set up when it is created.
  EXPECT_EQ(canvas->flags, uint32_t{kTextureKeepPixels | kTextureFullSize});
  EXPECT_EQ(canvas->Name(), "tx");
  EXPECT_EQ(canvas->picture.Width(), 64);
  EXPECT_TRUE(canvas->IsSetUp());
  zTexture* plain = engine_.CreateSizedTexture(8, 8, false);
  EXPECT_EQ(plain->flags, 0u);
  // CreateTexture gives storage format 0, while a texture built directly keeps kTextureUnset.
  EXPECT_EQ(engine_.CreateTexture(nullptr, 0, 0, false, 0.5f)->storage_format, 0);
  zTexture bare(&engine_);
  EXPECT_EQ(bare.storage_format, kTextureUnset);
  // A nonsense size leaves an empty picture, not a crash.
  zTexture* bad = engine_.CreateCanvasTexture(-4, 1 << 30);
  EXPECT_FALSE(bad->picture.HasPixels());

  engine_.LoadGeometry("g.zge");
  engine_.LoadSound("s.wav");
  zLogCapture capture;
  // Four textures (canvas, plain, created and bad), one geometry and one sound; the failed
  // geometry contributes no materials, vertices or polygons.
  engine_.PrintResourceStatistics();
  EXPECT_EQ(capture.Text(),
            "\nDumping engine resource statistics:\n  - 1 geometries,\n"
            "    (Total of 0 material(s), 0 vertice and 0 polygon(s))\n  - 4 texture(s),\n  - 1 sound(s).\n\n");
}
