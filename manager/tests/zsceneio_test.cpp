// Scene files: reading (UID remapping, load flags, store groups, bad
// input), item readers and the write -> read round trip.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "manager/zcamera.h"
#include "manager/zgroup.h"
#include "manager/zitemio.h"
#include "manager/zlight.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "script/zscriptmaster.h"
#include "testsupport/testsupport.h"

namespace {

// The fixture holds four items with UIDs 0, 3, 5 and 7; the tests below rely on those UIDs.
const zString kFixture(KV_SOURCE_DIR "/manager/tests/fixtures/scene_basic.zms");

class SceneIOTest : public ::testing::Test {
 protected:
  // Each test gets a fresh engine state and a new scene; TearDown deletes the scene before the
  // engine and the script master are destroyed with the fixture.
  void SetUp() override {
    Korvane::ResetState();
    ASSERT_TRUE(master.Open());
    scene = new zScene(&engine, &master);
  }
  void TearDown() override { delete scene; }

  zMItem* ByUID(int32_t uid) { return scene->FindByUID(uid); }
  // Writes into the temporary folder and returns the full path; a failed write is only expected,
  // so the test goes on and then fails at the read.
  zString Write(const char* name, const std::string& text) {
    EXPECT_TRUE(dir.Write(name, text));
    return zString(dir.File(name).c_str());
  }

  kvtest::TempDir dir;
  zLogCapture capture;
  zScriptMaster master;
  Korvane engine;
  zScene* scene = nullptr;
};

TEST_F(SceneIOTest, ReadsItemsLinksGroupsGlobalsAndScript) {
  // The file name without its folder or extension becomes the scene's name.
  ASSERT_TRUE(zSceneFromFile(*scene, kFixture));
  EXPECT_EQ(scene->Name(), "scene_basic");  // no folder, no extension
  EXPECT_EQ(scene->SourceFile(), kFixture);
  EXPECT_EQ(scene->ItemCount(), 4);
  // The UID counter moves past the largest UID read from the file.
  EXPECT_EQ(scene->NextUID(), 8);  // largest file UID 7 reserves 8
  zMItem* pivot = ByUID(0);
  zMItem* eye = ByUID(3);
  zMItem* sun = ByUID(5);
  zMItem* lamp = ByUID(7);
  ASSERT_TRUE(pivot && eye && sun && lamp);
  EXPECT_EQ(pivot->Type(), kItemTypeTrigger);
  EXPECT_EQ(eye->Name(), "eye");
  EXPECT_TRUE(eye->IsActive());
  // Items load inactive unless the file says otherwise.
  EXPECT_FALSE(sun->IsActive());  // no <Active>
  EXPECT_FLOAT_EQ(eye->Priority(), 0.25f);

  zCamera* camera = static_cast<zMCamera*>(eye)->Camera();
  EXPECT_FLOAT_EQ(camera->z_near, 0.2f);
  EXPECT_FLOAT_EQ(camera->z_far, 900.0f);
  EXPECT_FLOAT_EQ(camera->zoom_factor, 2.0f);
  EXPECT_EQ(camera->RotationOrder(), kRotationOrderZYX);
  // The camera's link to its pivot is resolved through the file UIDs.
  EXPECT_EQ(camera->Link(), pivot->Core());
  zVector p = camera->WorldPosition();
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.y, 2.0f);
  EXPECT_FLOAT_EQ(p.z, -2.0f);
  EXPECT_EQ(scene->CurrentCamera(), eye);

  zLight* sun_light = static_cast<zMLight*>(sun)->Light();
  EXPECT_EQ(sun_light->type, kLightParallel);
  EXPECT_FLOAT_EQ(sun_light->near_distance, 0.1f);
  EXPECT_FLOAT_EQ(sun_light->volume_range, 500.0f);
  EXPECT_FLOAT_EQ(sun_light->diffuse_color.g, 0.5f);
  EXPECT_EQ(sun_light->shadow_mode, kLightShadowMap);
  EXPECT_EQ(sun_light->falloff, kLightFalloffInvDist2);
  zLight* lamp_light = static_cast<zMLight*>(lamp)->Light();
  EXPECT_EQ(lamp_light->type, kLightPoint);
  EXPECT_FLOAT_EQ(lamp_light->range, 12.5f);
  // The light list is ordered by priority, highest first.
  EXPECT_EQ(scene->Lights().front(), sun);  // sorted by priority

  zGroup* lights = scene->FindGroup(zString("lights"));
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(lights->Members().size(), 2u);

  EXPECT_FLOAT_EQ(scene->background_color.b, 0.3f);
  EXPECT_FLOAT_EQ(scene->ambient_intensity, 2.0f);  // an integer converts
  EXPECT_FLOAT_EQ(scene->fog_far, 100.0f);
  EXPECT_EQ(scene->Script().ScriptFile(), "scene.nut");
  EXPECT_EQ(scene->Script().ClassName(), "Home");
  EXPECT_EQ(scene->Script().Parameters().Count(), 1);

  // Each warning is logged and reading goes on past the bad tag.
  const char* expected[] = {
      "Unexpected <Weird> sub-tag in <Items>.",
      "Unknown tag 'Motion' in <MotionPlayer>.",
      "Unknown tag 'Glow' in <Light>.",
      "Bogus light type 'Neon'.",
      "Incomplete link tag.",
      "Link item masked out during import.",
      "Group member masked out during import.",
      "Parsing metascene '",
      "Done loading scene in ",
  };
  for (const char* line : expected) EXPECT_TRUE(capture.Contains(line)) << line;
  // The dynamics world reads its tag and skips what it does not know.
  EXPECT_FALSE(capture.Contains("'Tau'"));
}

std::vector<std::string> g_progress;
// load_progress takes a plain function pointer, so the lines are gathered in a global; the
// fraction is turned into a whole percentage, with any fraction of a percent dropped.
void RecordProgress(float fraction, const char* text) {
  g_progress.push_back(std::to_string(static_cast<int>(fraction * 100)) + " " + text);
}

TEST_F(SceneIOTest, ProgressIsReportedPerItemThenGlobalsThenAssets) {
  g_progress.clear();
  Korvane::State().load_progress = RecordProgress;
  // The four children of <Items> set the steps: eye is 1/4 (25), the nameless light is 2/4 (50)
  // and shows the general text, <Weird> is counted but reports nothing, and last is 4/4 (100).
  zString path = Write("progress.zms",
                       "<ZML=1.0>\n<Scene=<Items=<MCamera=<MItem=<Id=\"eye\"><UId=0>>>"
                       "<MLight=<MItem=<UId=1>>><Weird><MCamera=<MItem=<Id=\"last\"><UId=2>>>>>\n");
  ASSERT_TRUE(zSceneFromFile(*scene, path));
  // Cleared so later tests do not report into g_progress.
  Korvane::State().load_progress = nullptr;
  const std::vector<std::string> expected = {"25 Parsing item 'eye'...", "50 Parsing items...",
                                             "100 Parsing item 'last'...", "100 Parsing scene globals...",
                                             "100 Preparing assets..."};
  EXPECT_EQ(g_progress, expected);
}

TEST_F(SceneIOTest, SameFileTwiceGivesDisjointUIDsAndLinksStayInside) {
  ASSERT_TRUE(zSceneFromFile(*scene, kFixture));
  // The second read starts from NextUID 8, so 0, 3, 5 and 7 become 8, 11, 13 and 15, and the
  // counter ends at 16.
  ASSERT_TRUE(zSceneFromFile(*scene, kFixture));
  EXPECT_EQ(scene->ItemCount(), 8);
  EXPECT_EQ(scene->NextUID(), 16);
  for (int32_t uid : {0, 3, 5, 7, 8, 11, 13, 15}) EXPECT_NE(ByUID(uid), nullptr) << uid;
  EXPECT_EQ(ByUID(3)->Core()->Link(), ByUID(0)->Core());
  // Links are remapped within each read, so the second camera links to the second pivot.
  EXPECT_EQ(ByUID(11)->Core()->Link(), ByUID(8)->Core());
}

TEST_F(SceneIOTest, StoreGroupWithLightFlagReadsOnlyLights) {
  zGroup* group = nullptr;
  // The light flag alone reads only the two lights into a group named after the file; the camera
  // and its pivot are skipped, so their link is masked.
  ASSERT_TRUE(zSceneFromMetaFileStoreGroup(*scene, kFixture, true, kFlagLoadLight, &group));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Name(), kFixture);
  EXPECT_EQ(group->Members().size(), 2u);
  EXPECT_EQ(scene->ItemCount(), 2);
  EXPECT_EQ(scene->CurrentCamera(), nullptr);
  EXPECT_EQ(scene->FindGroup(zString("lights")), nullptr);  // no group flag
  EXPECT_FLOAT_EQ(scene->fog_far, 0.0f);                    // no globals flag
  EXPECT_TRUE(capture.Contains("Link item masked out during import."));
  EXPECT_TRUE(capture.Contains("Group '"));
}

TEST_F(SceneIOTest, MissingSceneTagFailsAndReadsNothing) {
  zString path = Write("noscene.zms", "<ZML=1.0>\n<Project=<Items=<MCamera=<MItem=<Id=\"c\"><UId=0>>>>>\n");
  // Both readers fail, and the scene stays empty of items and groups.
  EXPECT_FALSE(zSceneFromFile(*scene, path));
  EXPECT_FALSE(zSceneFromMetaFileStoreGroup(*scene, path, true, kFlagLoadAll));
  EXPECT_TRUE(capture.Contains("No <Scene> tag in '"));
  EXPECT_EQ(scene->ItemCount(), 0);
  EXPECT_TRUE(scene->Groups().empty());
  // A file that does not exist also fails.
  EXPECT_FALSE(zSceneFromFile(*scene, zString(dir.File("absent.zms").c_str())));
}

TEST_F(SceneIOTest, BadUIDsAreCorruptAndBounded) {
  zString path = Write("uids.zms",
                       "<ZML=1.0>\n<Scene=<Items="
                       "<MCamera=<MItem=<Id=\"huge\"><UId=2000000000>>>"
                       "<MCamera=<MItem=<Id=\"one\"><UId=1>>>"
                       "<MCamera=<MItem=<Id=\"again\"><UId=1>>>"
                       "<MCamera=<MItem=<Id=\"text\"><UId=\"x\">>>"
                       "<MCamera=<MItem=<Id=\"none\">>>>"
                       "<Links=<Link=<Item=2000000000><Link=1>>>>\n");
  // Only UID 1 is valid, so the file reserves 0..1: the huge value is out of bound, the second 1
  // is a duplicate, text reads as −999 and a missing UID as −1.
  ASSERT_TRUE(zSceneFromFile(*scene, path));
  EXPECT_EQ(scene->ItemCount(), 5);  // corrupt items stay in the scene
  EXPECT_EQ(ByUID(1)->Name(), "one");
  EXPECT_TRUE(capture.Contains("Corrupt item 'huge' source UID (2000000000/2) while parsing scene '"));
  EXPECT_TRUE(capture.Contains("Corrupt item 'again' source UID (1/2)"));
  EXPECT_TRUE(capture.Contains("Corrupt item 'text' source UID (-999/2)"));
  // The link names the huge UID, which was never mapped, so the link is masked.
  EXPECT_TRUE(capture.Contains("Link item masked out during import."));
  EXPECT_TRUE(capture.Contains("Corrupt item 'none' source UID (-1/2)"));
  // Reserved 0..1, then the four creation UIDs kept by the corrupt items.
  EXPECT_EQ(scene->NextUID(), 6);
  for (zMItem* item : scene->Items()) EXPECT_LT(item->UID(), 6);

  // A counter that cannot hold the reserved UIDs fails the read.
  zScene other(&engine, &master);
  // The fixture needs 8 reserved UIDs, which do not fit above INT32_MAX − 3, so the read fails
  // before adding any item.
  other.SetNextUID(INT32_MAX - 3);
  EXPECT_FALSE(zSceneFromFile(other, kFixture));
  EXPECT_EQ(other.ItemCount(), 0);
}

TEST_F(SceneIOTest, CurrentCameraMustNameACameraAndNeedsSettingsAndCameraFlags) {
  zString path = Write("current.zms",
                       "<ZML=1.0>\n<Scene=<Items="
                       "<MCamera=<MItem=<Id=\"a\"><UId=0>>>"
                       "<MCamera=<MItem=<Id=\"b\"><UId=1>>>"
                       "<MLight=<MItem=<Id=\"l\"><UId=2>>>>"
                       "<CurrentCamera=\"l\">>\n");
  // <CurrentCamera> names a light, so the first camera read is taken instead.
  ASSERT_TRUE(zSceneFromFile(*scene, path));
  zMItem* first = scene->CurrentCamera();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name(), "a");  // the light is not taken

  zString to_b = Write("current_b.zms", "<ZML=1.0>\n<Scene=<CurrentCamera=\"b\">>\n");
  // The camera flag alone leaves the current camera as it was; the settings flag is also needed to
  // take b.
  ASSERT_TRUE(zSceneFromMetaFileStoreGroup(*scene, to_b, false, kFlagLoadCamera));  // no settings flag
  EXPECT_EQ(scene->CurrentCamera(), first);
  ASSERT_TRUE(zSceneFromMetaFileStoreGroup(*scene, to_b, false, kFlagLoadCamera | kFlagLoadSettings));
  EXPECT_EQ(scene->CurrentCamera()->Name(), "b");
}

// Children of <Scene> that no reader takes warn once each; editing-tool
// data is skipped quietly; a reader held back by the flags says nothing.
TEST_F(SceneIOTest, SceneChildrenWithoutReaderWarn) {
  zString path = Write("children.zms",
                       "<ZML=1.0>\n<Scene=<Perspective=<Camera=<ZNear=1.0>>><Weather=\"rain\">"
                       "<Tau=<Gravity=<X=0.0><Y=-1.0><Z=0.0>>><Globals=<FogFar=5.0>>>\n");
  // Only the object flag is given, yet the globals are still read; the dynamics tag is skipped
  // without a warning because its reader is held back.
  ASSERT_TRUE(zSceneFromMetaFileStoreGroup(*scene, path, false, kFlagLoadObject));
  EXPECT_TRUE(capture.Contains("Unknown tag 'Weather' in <Scene>."));
  EXPECT_FALSE(capture.Contains("Perspective"));
  EXPECT_FALSE(capture.Contains("'Tau'"));  // physic flag not given
  EXPECT_FLOAT_EQ(scene->fog_far, 5.0f);    // a plain load reads globals
  // The full read lets the dynamics reader take <Tau>, so no warning about it is logged.
  ASSERT_TRUE(zSceneFromFile(*scene, path));  // every flag: the dynamics world reads it
  EXPECT_FALSE(capture.Contains("Unknown tag 'Tau'"));

  // Shader libraries are listed once each and written back.
  zString shaders = Write("shaders.zms",
                          "<ZML=1.0>\n<Scene=<Shader=<Include=\"a.zml\"><Include=\"b.zml\"><Include=\"a.zml\"><Include=3>>>\n");
  ASSERT_TRUE(zSceneFromFile(*scene, shaders));
  // The repeated a.zml and the non-text Include=3 are dropped, which leaves a and b.
  ASSERT_EQ(scene->shader_libraries.size(), 2u);
  EXPECT_EQ(scene->shader_libraries[1], "b.zml");
  // The caller owns the tag returned and deletes it below.
  zMetaTag* written = zSceneAsMetaTag(*scene, nullptr);
  ASSERT_NE(written, nullptr);
  zMetaTag* shader = written->GetTag("Shader");
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->Children().Count(), 2);
  delete written;
}

TEST_F(SceneIOTest, ItemReaderTable) {
  struct Case {
    const char* zml;
    int32_t order;
    int32_t method;
    const char* log;
  } cases[] = {
      {"<Item=<RotationOrder=\"XY\">>", kRotationOrderXY, kOrientationEuler, nullptr},
      {"<Item=<RotationOrder=\"QQQ\">>", kItemRotationOrderDefault, kOrientationEuler, "Unknown rotation order 'QQQ'."},
      {"<Item=<OrientationMethod=\"Quaternion\">>", kItemRotationOrderDefault, kOrientationQuaternion, nullptr},
      {"<Item=<OrientationMethod=\"Spin\">>", kItemRotationOrderDefault, kOrientationEuler,
       "Unknown orientation method 'Spin'."},
      {"<Item=<Colour=1>>", kItemRotationOrderDefault, kOrientationEuler, "Unknown tag 'Colour' in <Item>."},
  };
  for (const Case& c : cases) {
    // Each case parses its own document, so no warning or value carries over to the next case.
    zMetaFile doc;
    std::string text = std::string("<ZML=1.0>\n") + c.zml;
    ASSERT_TRUE(doc.Parse(text.c_str(), text.size(), zString("case"))) << c.zml;
    zItem item;
    // Non-zero values show that the reader resets the position before reading.
    item.SetPosition(zVector{5, 5, 5, 0});  // reset by the reader
    ASSERT_TRUE(zItemFromMetaTag(item, &doc, doc.Roots().First())) << c.zml;
    EXPECT_EQ(item.RotationOrder(), c.order) << c.zml;
    EXPECT_EQ(item.OrientationMethod(), c.method) << c.zml;
    EXPECT_FLOAT_EQ(item.Position().x, 0.0f) << c.zml;
    // An unknown value logs and falls back to the default rotation order or orientation method.
    if (c.log) {
      EXPECT_TRUE(capture.Contains(c.log)) << c.log;
    }
  }
  // A real that overflowed reads like a value of the wrong type.
  {
    zMetaTag light("MItem");
    light.AddChild(new zMetaTag("UId", 4));
    light.AddChild(new zMetaTag("Priority", std::numeric_limits<float>::infinity()));
    light.AddChild(new zMetaTag("ScriptLogicFq", std::numeric_limits<float>::quiet_NaN()));
    zMItem item(scene, kItemTypeTrigger);
    int32_t uid = -1;
    // The infinity and the NaN read as −999, like a value of the wrong type, while the UID still
    // comes out as 4.
    EXPECT_TRUE(zMItemFromMetaTag(item, nullptr, &light, &uid));
    EXPECT_EQ(uid, 4);
    EXPECT_FLOAT_EQ(item.Priority(), -999.0f);
    EXPECT_FLOAT_EQ(item.LogicFrequency(), -999.0f);
  }
  zMetaFile doc;
  const char* other = "<ZML=1.0>\n<Camera=<ZNear=1.0>>";
  ASSERT_TRUE(doc.Parse(other, strlen(other), zString("case")));
  zItem item;
  // A root tag other than <Item> makes the item reader fail.
  EXPECT_FALSE(zItemFromMetaTag(item, &doc, doc.Roots().First()));
}

TEST_F(SceneIOTest, WriteThenReadGivesTheSameScene) {
  ASSERT_TRUE(zSceneFromFile(*scene, kFixture));
  zMItem* eye = ByUID(3);
  // These changes cover values that the fixture leaves at their defaults: rotation, pivot, an item
  // flag, projection and the scene's visualisation scale.
  eye->Core()->SetRotation(zVector{0.1f, 0.2f, 0.3f, 0});
  eye->Core()->SetPivot(zVector{0.5f, 0, 0, 0});
  eye->SetItemFlags(kItemFlagGhost, true);
  static_cast<zMCamera*>(eye)->Camera()->orthographic = true;
  scene->visualisation_scale = 2.0f;
  zString path(dir.File("out.zms").c_str());
  ASSERT_TRUE(zSceneSaveToFile(*scene, path));

  zScene copy(&engine, &master);
  ASSERT_TRUE(zSceneFromFile(copy, path));
  ASSERT_EQ(copy.ItemCount(), scene->ItemCount());
  for (zMItem* a : scene->Items()) {
    zMItem* b = copy.FindByUID(a->UID());
    ASSERT_NE(b, nullptr) << a->UID();
    EXPECT_EQ(b->Name(), a->Name());
    EXPECT_EQ(b->Type(), a->Type());
    EXPECT_EQ(b->IsActive(), a->IsActive());
    EXPECT_EQ(b->ItemFlags(), a->ItemFlags());
    EXPECT_FLOAT_EQ(b->Priority(), a->Priority());
    const zMatrix4& ma = a->Core()->WorldMatrix();
    const zMatrix4& mb = b->Core()->WorldMatrix();
    // The world matrices are compared element by element within 1e-5, so rotation and pivot must
    // come back from the file.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(mb.s[i], ma.s[i], 1e-5f) << a->Name().CStr() << " " << i;
    zItem* la = a->Core()->Link();
    zItem* lb = b->Core()->Link();
    EXPECT_EQ(la == nullptr, lb == nullptr);
  }
  zCamera* cb = static_cast<zMCamera*>(copy.FindByUID(3))->Camera();
  EXPECT_TRUE(cb->orthographic);
  EXPECT_FLOAT_EQ(cb->z_far, 900.0f);
  EXPECT_EQ(copy.FindByUID(3)->Core()->Link(), copy.FindByUID(0)->Core());
  zLight* sun = static_cast<zMLight*>(copy.FindByUID(5))->Light();
  EXPECT_EQ(sun->type, kLightParallel);
  EXPECT_EQ(sun->shadow_mode, kLightShadowMap);
  EXPECT_FLOAT_EQ(sun->diffuse_color.b, 0.25f);
  ASSERT_NE(copy.FindGroup(zString("lights")), nullptr);
  EXPECT_EQ(copy.FindGroup(zString("lights"))->Members().size(), 2u);
  EXPECT_FLOAT_EQ(copy.visualisation_scale, 2.0f);
  EXPECT_FLOAT_EQ(copy.background_color.g, 0.2f);
  EXPECT_EQ(copy.CurrentCamera(), copy.FindByUID(3));
  EXPECT_EQ(copy.Script().ClassName(), "Home");
  EXPECT_EQ(copy.Script().Parameters().Count(), 1);
}

// The demo's start scene reads, sets up and runs its scripts. Script paths
// in the file are relative to the data root, so the test runs from there.
TEST_F(SceneIOTest, DemoHomeSceneRuns) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  // Script paths in Home.zms are relative to the data root.
  ASSERT_EQ(chdir(KV_SOURCE_DIR "/data/src"), 0);
  bool read = zSceneFromFile(*scene, zString("dev/Home.zms"));
  if (read) {
    scene->SetFrameTimeOverride(1.0f / 60.0f);
    scene->Setup();
    scene->Reset();
    for (int i = 0; i < 120; ++i) scene->Update();
  }
  // The old folder is restored before the read is asserted, since a failed assert returns at once
  // and would leave the process in the data folder.
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_TRUE(read);
  // The camera, two lights, four blocks and the game's five colour blocks,
  // each with its geometry.
  EXPECT_EQ(scene->ItemCount(), 12);
  EXPECT_EQ(scene->Objects().size(), 9u);
  for (zMItem* item : scene->Objects()) EXPECT_NE(static_cast<zMObject*>(item)->Object()->geometry, nullptr);
  // Written back, an object names its geometry as it was read (shared: no
  // "CacheGeometry"), and its box is the block's placed by its transform.
  zObject* block = static_cast<zMObject*>(scene->Objects()[0])->Object();
  zMetaTag* written = zObjectAsMetaTag(*block);
  ASSERT_NE(written, nullptr);
  zMetaTag* reference = written->GetTag("Geometry");
  ASSERT_NE(reference, nullptr);
  EXPECT_STREQ(reference->Text(), "mesh/block.zml");
  EXPECT_EQ(written->GetTag("CacheGeometry"), nullptr);
  delete written;
  zMinMax box;
  ASSERT_TRUE(block->WorldBounds(box));
  // The placed box is 2 units high.
  EXPECT_NEAR(box.max.y - box.min.y, 2.0f, 1e-4f);
  ASSERT_NE(scene->CurrentCamera(), nullptr);
  EXPECT_EQ(scene->CurrentCamera()->Name(), "camera");
  for (const char* line : {"[S] Home: setup", "[S] lamp: setup", "[S] Home: frame 60", "[S] Home: frame 120"})
    EXPECT_TRUE(capture.Contains(line)) << line;
  // The log is printed in full if any line carries the "[!]" marker.
  EXPECT_FALSE(capture.Contains("[!]")) << capture.Text();
}

}  // namespace

namespace {

std::string ProxyObject(const char* name, int32_t uid, const std::string& file, const char* extra = "") {
  // The proxy item is placed at x = 10, and extra is added inside <MItem> after the proxy file
  // name.
  return std::string("<MObject=<MItem=<Id=\"") + name + "\"><UId=" + std::to_string(uid) + "><Proxy><ProxyScene=\"" +
         file + "\">" + extra + "><Object=<Item=<Position=<X=10.0><Y=0.0><Z=0.0>>>>>";
}

}  // namespace

// A proxy instantiates its file at set-up: a group named after it, moved by
// its matrix, joined to the groups that hold the proxy, script parameters
// handed to the named item; the scene keeps its own name.
TEST_F(SceneIOTest, ProxyInstantiatesItsSceneAtSetup) {
  const std::string house = dir.File("house.zms");
  Write("house.zms",
        "<ZML=1.0>\n<Scene=<Items="
        "<MObject=<MItem=<Id=\"door\"><UId=0>><Object=<Item=<Position=<X=1.0><Y=0.0><Z=0.0>>>>>"
        "<MObject=<MItem=<Id=\"wall\"><UId=1>><Object>>"
        "<MLight=<MItem=<Id=\"masked\"><UId=2>>>>>\n");
  zString main = Write("street.zms", "<ZML=1.0>\n<Scene=<Items=" +
                                         ProxyObject("house", 0, house,
                                                     "<ProxyRootParamTo=\"door\"><ProxyGroup=\"home\">"
                                                     "<ScriptUnit=<ParmList=<Parm=<Id=\"keys\"><Value=3>>>>") +
                                         "><Groups=<Group=<Id=\"block\"><Item=0>>>>\n");
  // Reading the file only creates the proxy item; its file is opened at set-up.
  ASSERT_TRUE(zSceneFromFile(*scene, main));
  EXPECT_EQ(scene->ItemCount(), 1);  // nothing before set-up
  scene->Setup();
  EXPECT_EQ(scene->Name(), "street");
  // The proxy plus door and wall make 3 items, since the light is left out.
  EXPECT_EQ(scene->ItemCount(), 3);  // the light is masked by the default flags
  zGroup* home = scene->FindGroup(zString("home"));
  ASSERT_NE(home, nullptr);
  ASSERT_EQ(home->Members().size(), 2u);
  zMItem* door = home->Find(zString("door"));
  ASSERT_NE(door, nullptr);
  // The door's own x of 1 plus the proxy's 10 gives 11.
  EXPECT_FLOAT_EQ(door->Core()->WorldPosition().x, 11.0f);
  EXPECT_EQ(door->Script().Parameters().Count(), 1);
  EXPECT_TRUE(capture.Contains("rooting script parameters to non-scripted item 'door'"));
  // block held the proxy and gains the two items it brought in, making 3.
  EXPECT_EQ(scene->FindGroup(zString("block"))->Members().size(), 3u);
  EXPECT_TRUE(capture.Contains("Item 'house' instantiating '"));
  // A second set-up does not instantiate the proxy again.
  scene->Setup();  // resolved once
  EXPECT_EQ(scene->ItemCount(), 3);

  zString missing = Write("missing.zms", "<ZML=1.0>\n<Scene=<Items=" + ProxyObject("ghost", 0, dir.File("none.zms")) + ">>\n");
  zScene other(&engine, &master);
  ASSERT_TRUE(zSceneFromFile(other, missing));
  other.Setup();
  EXPECT_TRUE(capture.Contains("Proxy item could not spawn '"));
  // A proxy whose file cannot be read logs and leaves the scene with only the proxy item.
  EXPECT_EQ(other.ItemCount(), 1);
}

// Two files that name each other as proxies stop at a fixed depth.
TEST_F(SceneIOTest, ProxiesIncludingEachOtherAreCut) {
  const std::string a = dir.File("a.zms"), b = dir.File("b.zms");
  Write("a.zms", "<ZML=1.0>\n<Scene=<Items=" + ProxyObject("to_b", 0, b) + ">>\n");
  Write("b.zms", "<ZML=1.0>\n<Scene=<Items=" + ProxyObject("to_a", 0, a) + ">>\n");
  ASSERT_TRUE(zSceneFromFile(*scene, zString(a.c_str())));
  scene->Setup();
  // Each level adds one proxy item until the depth limit stops the chain, so the count is 1 plus
  // the limit.
  EXPECT_EQ(scene->ItemCount(), 1 + kSceneMaxProxyDepth);
  EXPECT_TRUE(capture.Contains("not instantiating '"));
  EXPECT_TRUE(capture.Contains("proxies nested more than 8 deep."));
}

// Skins bind bone items into an object's slots; every bad record is named
// and skipped; the skin is written back; a destroyed bone leaves its slot.
TEST_F(SceneIOTest, SkinsBindBonesAndReportBadRecords) {
  const std::string mtx =
      "<R0=<X=1.0><Y=0.0><Z=0.0><W=0.0>><R1=<X=0.0><Y=1.0><Z=0.0><W=0.0>>"
      "<R2=<X=0.0><Y=0.0><Z=1.0><W=0.0>><R3=<X=-1.0><Y=0.0><Z=0.0><W=1.0>>";
  zString path = Write(
      "skin.zms",
      "<ZML=1.0>\n<Scene=<Items="
      "<MObject=<MItem=<Id=\"body\"><UId=0>><Object=<Geometry=\"" KV_SOURCE_DIR
      "/core/tests/fixtures/quad_ascii.zml\">>>"
      "<Trigger=<MItem=<Id=\"root\"><UId=1>><Item=<Position=<X=1.0><Y=0.0><Z=0.0>>>>"
      "<Trigger=<MItem=<Id=\"tip\"><UId=2>><Item=<Position=<X=0.0><Y=2.0><Z=0.0>>>>"
      "<MLight=<MItem=<Id=\"lamp\"><UId=3>>>"
      "<MObject=<MItem=<Id=\"plain\"><UId=4>><Object>>"
      "<Weird=<MItem=<UId=6>>>>"
      "<Skins="
      "<Skin=<UId=0>"
      "<Bone=<Index=0><UId=1><BindMatrix=" + mtx + ">>"
      "<Bone=<Index=1><UId=2><BindMatrix=<R0=1.0>>>"
      "<Bone=<Index=2><UId=1><BindMatrix=" + mtx + ">>"
      "<Bone=<Index=0><UId=1>>"
      "<Bone=<Index=0><UId=9><BindMatrix=" + mtx + ">>"
      "<Bone=<Index=0><UId=6><BindMatrix=" + mtx + ">>>"
      "<Skin=<UId=3>><Skin=<UId=4>><Skin=<Bone>><Skin=<UId=7>><Skin=<UId=6>>>>\n");
  // Bad records are logged and skipped, and the read still succeeds. The file reserves UIDs 0..6,
  // so UIDs 7 and 9 are out of bound, while 6 is in range but names no item, since <Weird> created
  // none.
  ASSERT_TRUE(zSceneFromFile(*scene, path));
  const char* expected[] = {
      "Invalid bone binding matrix.",
      "Invalid bone information, bone index out of bound.",
      "Invalid bone information, incomplete bone tag.",
      "Invalid bone information, item UID out of bound.",
      "Invalid bone information, item UID does not exist.",
      "Invalid skin information, item UID does not refer to a skinned object ('lamp').",
      "Invalid skin information, object 'plain' is not bound to a skinned geometry.",
      "Incomplete skin information, object UID is missing.",
      "Invalid skin information, item UID out of bound.",
      "Incomplete skin information, item UID does not exist (6).",
  };
  for (const char* line : expected) EXPECT_TRUE(capture.Contains(line)) << line;

  auto* body = static_cast<zMObject*>(ByUID(0));
  ASSERT_NE(body->Object()->geometry, nullptr);
  // The out-of-bound, incomplete and unknown-item bones are dropped; tip keeps its slot despite
  // its bad matrix, which is logged.
  ASSERT_EQ(body->Object()->SkinBones().size(), 2u);
  EXPECT_EQ(body->Object()->SkinBones()[0].item, ByUID(1));
  EXPECT_EQ(body->Object()->SkinBones()[1].item, ByUID(2));
  // Bind pose: the root sits where its bind matrix takes it from.
  int32_t count = 0;
  const zMatrix4* m = body->Object()->SkinMatrices(count);
  ASSERT_EQ(count, 2);
  // The root's world x of 1 with the −1 bind translation gives the identity.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[0].s[i], zMatrix4().s[i]) << i;
  // s[7] is the y translation: tip's y of 2 under an identity bind.
  EXPECT_FLOAT_EQ(m[1].s[7], 2.0f);  // identity bind: the tip's world matrix

  zString out(dir.File("skin_out.zms").c_str());
  ASSERT_TRUE(zSceneSaveToFile(*scene, out));
  zScene copy(&engine, &master);
  ASSERT_TRUE(zSceneFromFile(copy, out));
  zMItem* copied = copy.Find(zString("body"));
  ASSERT_NE(copied, nullptr);
  const auto& bones = static_cast<zMObject*>(copied)->Object()->SkinBones();
  ASSERT_EQ(bones.size(), 2u);
  ASSERT_NE(bones[0].item, nullptr);
  EXPECT_EQ(bones[0].item->Name(), "root");
  // The bind matrix is written and read back, keeping R3's −1.
  EXPECT_FLOAT_EQ(bones[0].bind.s[3], -1.0f);

  // A hierarchy motion plays its i-th motion on bone i (the tip has none).
  auto* walk = new zHierarchyMotion;
  walk->SetName(zString("walk"));
  // Three slots, of which only slot 0 holds a motion.
  ASSERT_TRUE(walk->SetCount(3));
  auto* swing = new zMotion;
  walk->Set(0, swing);
  body->AddSkinMotion(walk);
  // An unknown motion name is refused.
  EXPECT_FALSE(body->SetSkinMotion(zString("run"), 0, 1, 0));
  EXPECT_TRUE(body->SetSkinMotion(zString("walk"), 0.5f, 1.0f, 0.0f));
  EXPECT_EQ(ByUID(1)->MotionPlayer().SlotMotion(0), swing);
  // tip sits on bone 1, whose slot is empty.
  EXPECT_EQ(ByUID(2)->MotionPlayer().SlotMotion(0), nullptr);
  body->SetSkinMotionClockScale(2.0f);
  // The clock scale is passed to every bone's motion player.
  EXPECT_FLOAT_EQ(ByUID(2)->MotionPlayer().ClockScale(), 2.0f);
  body->StopAllSkinMotion();
  EXPECT_FALSE(ByUID(1)->MotionPlayer().IsPlaying());

  // Destroying a bone empties its slot, and the matrix for that slot loses its translation.
  scene->DestroyItem(ByUID(1));
  EXPECT_EQ(body->Object()->SkinBones()[0].item, nullptr);
  m = body->Object()->SkinMatrices(count);
  EXPECT_FLOAT_EQ(m[0].s[3], 0.0f);
}
