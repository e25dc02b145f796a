// The scene's collision phases: callbacks on the update after detection,
// in pair order; the overlap solver; registration following activity;
// traces; the collision tags of scene files.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/zvectorops.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "manager/zcamera.h"
#include "manager/zitemio.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "script/zscripthandle.h"
#include "script/zscriptmaster.h"
#include "testsupport/recording_devices.h"
#include "testsupport/testsupport.h"

namespace {

// Three script classes that print what they receive. Ex prints its name, the first flag, the
// contact count and the lengths of contacts.p and contacts.n. Teller prints the other item's name
// through the native ItemName, which the crowd test registers. Plain has only OnCollision. The
// expectations show Ex items printing only their ":ex" line, never ":plain".
const char* kScript =
    "class Ex {\n"
    "  name = \"\";\n"
    "  function OnCollisionEx(item, other, contacts, first) {\n"
    "    print(name + \":ex \" + first + \" \" + contacts.count + \" \" + contacts.p.len() + \" \" + contacts.n.len());\n"
    "  }\n"
    "  function OnCollision(item, other) { print(name + \":plain\"); }\n"
    "}\n"
    "class Teller {\n"
    "  name = \"\";\n"
    "  function OnCollisionEx(item, other, contacts, first) {\n"
    "    local s = name + \" \" + ItemName(other) + \" \" + first + \" \" + contacts.count;\n"
    "    print(s);\n"
    "  }\n"
    "}\n"
    "class Plain {\n"
    "  name = \"\";\n"
    "  function OnCollision(item, other) { print(name + \":plain\"); }\n"
    "}\n";

class SceneCollisionTest : public ::testing::Test {
 public:
  // The engine state is reset before the script master opens. Every update is pinned to 1/60 s, so
  // runs do not depend on the wall clock. The camera added here holds a collision part of its own,
  // which the registration test counts.
  void SetUp() override {
    Korvane::ResetState();
    ASSERT_TRUE(master.Open());
    ASSERT_TRUE(dir.Write("col.nut", kScript));
    // Path of the written script; Ball and RunCrowd attach it to their items.
    file = dir.File("col.nut").c_str();
    scene = new zScene(&engine, &master);
    scene->SetFrameTimeOverride(1.0f / 60.0f);
    scene->AddCamera(zString("eye"));
  }
  void TearDown() override { delete scene; }

  // Builds a trigger with one sphere shape at the given place. Given a class name, it also
  // attaches the script and sets its "name" parameter to the item's name before SetupItemScript.
  // That is what makes the printed lines start with "a:", "b:" and so on.
  zMItem* Ball(const char* name, const zVector& at, float radius, const char* cls = nullptr) {
    zMItem* item = scene->AddTrigger(zString(name));
    item->Core()->SetPosition(at);
    GColShape* s = item->Collision().AddShape();
    s->type = kShapeSphere;
    s->SetRadius(radius);
    if (cls) {
      item->SetScript(file, zString(cls));
      zScriptUnit::SetParameter(item->Script().AddParameter(zString("name")), item->Name());
      scene->SetupItemScript(item);
    }
    return item;
  }
  // Returns only script output that no earlier call returned. Lines starting "[S] " lose that
  // prefix and their final character. seen then records how many such lines exist, and std::min
  // keeps the start inside the vector if there are fewer lines than seen.
  std::vector<std::string> Printed() {
    std::vector<std::string> out;
    for (const std::string& line : capture.Lines())
      if (line.rfind("[S] ", 0) == 0) out.push_back(line.substr(4, line.size() - 5));
    std::vector<std::string> fresh(out.begin() + std::min(seen, out.size()), out.end());
    seen = out.size();
    return fresh;
  }
  // Moves the item along x by dx and runs one update; with dx 0 it runs an update and leaves the
  // item in place.
  void Step(zMItem* item, float dx) {
    zVector p = item->Core()->Position();
    p.x += dx;
    item->Core()->SetPosition(p);
    scene->Update();
  }

  kvtest::TempDir dir;
  zString file;
  zLogCapture capture;
  zScriptMaster master;
  Korvane engine;
  zScene* scene = nullptr;
  // Count of script lines Printed has already handed out.
  size_t seen = 0;
};

TEST_F(SceneCollisionTest, CallbacksReportThePreviousUpdatesPairsInOrder) {
  zMItem* a = Ball("a", zVec(0, 0, 0), 1.0f, "Ex");
  zMItem* b = Ball("b", zVec(3, 0, 0), 1.0f, "Ex");
  zMItem* c = Ball("c", zVec(-3, 0, 0), 1.0f, "Plain");
  scene->Update();
  // Drops what the first update printed, so later checks see only new lines.
  Printed();
  Step(a, 0.5f);  // a-b: 2.5 apart, no touch yet
  EXPECT_TRUE(Printed().empty());
  Step(a, 0.6f);  // 1.9 apart: detected at the end of this update
  EXPECT_TRUE(Printed().empty());
  // Detection already marks both items as collided although no callback has run; c, 3 to the left
  // of a, is not involved.
  EXPECT_TRUE(a->Collision().Collided() && b->Collision().Collided());
  EXPECT_FALSE(c->Collision().Collided());
  Step(a, 0.0f);  // reported now; a stays, b stays: nothing detected again
  // a was registered before b, so a gets first = true and b false. Each side sees one contact with
  // one point and one normal.
  EXPECT_EQ(Printed(), (std::vector<std::string>{"a:ex true 1 1 1", "b:ex false 1 1 1"}));
  // a and b still overlap at 1.9 apart, but neither moved, so nothing new is detected or printed.
  scene->Update();
  EXPECT_TRUE(Printed().empty());
  // c (registered last) meets a: a is first, only OnCollision for c.
  Step(c, 2.0f);  // c at -1: 2.1 from a... touches at distance < 2
  // c at -0.8 is 1.9 from a at 1.1, so this update detects a-c. a and b still overlap but stay put
  // and give no pair.
  Step(c, 0.2f);
  // This update reports a-c. a, registered first, is the pair's first side and prints "true"; c's
  // Plain class answers only through OnCollision.
  scene->Update();
  EXPECT_EQ(Printed(), (std::vector<std::string>{"a:ex true 1 1 1", "c:plain"}));
}

TEST_F(SceneCollisionTest, OverlapSolverMovesByWeightAndSkipsGhosts) {
  zMItem* a = Ball("a", zVec(0, 0, 0), 1.0f);
  zMItem* b = Ball("b", zVec(3, 0, 0), 1.0f);
  a->Collision().Shape(0)->mass = 1.0f;
  b->Collision().Shape(0)->mass = 3.0f;
  a->SetItemFlags(kItemFlagSolveOverlap, true);
  b->SetItemFlags(kItemFlagSolveOverlap, true);
  // Both balls join 3 apart, so this update starts with no overlap.
  scene->Update();
  b->Core()->SetPosition(zVec(1.6f, 0, 0));  // 0.4 deep
  // Centres 1.6 apart against radii summing to 2 give the 0.4 depth. With total mass 4, a moves
  // 0.4 * 1/4 = 0.1 to -0.1 and b moves 0.4 * 3/4 = 0.3 to 1.9, leaving them exactly 2.0 apart.
  scene->Update();
  EXPECT_NEAR(a->Core()->Position().x, -0.1f, 1e-5f);  // -c * 1/4
  EXPECT_NEAR(b->Core()->Position().x, 1.9f, 1e-5f);   // +c * 3/4
  // A ghost is left where it is.
  b->SetItemFlags(kItemFlagGhost, true);
  // With a at -0.1, this puts b 1.1 away and 0.9 deep. Detection still marks b as collided, while
  // the solver leaves the ghost at 1.0.
  b->Core()->SetPosition(zVec(1.0f, 0, 0));
  scene->Update();
  EXPECT_NEAR(b->Core()->Position().x, 1.0f, 1e-6f);
  EXPECT_TRUE(b->Collision().Collided());
}

TEST_F(SceneCollisionTest, RegistrationFollowsActivityAndTheSwitch) {
  zMItem* a = Ball("a", zVec(0, 0, 0), 1.0f);
  zMItem* b = Ball("b", zVec(0, -5, 0), 1.0f);
  scene->Update();
  GColTraceHit hit;
  zMItem* item = nullptr;
  // The ray from y 10 downward meets a's top at y 1 first, 9 along, so a hides b below it.
  ASSERT_TRUE(scene->CollisionRaytrace(zVec(0, 10, 0), zVec(0, -10, 0), -1, kTraceAll, hit, &item));
  EXPECT_EQ(item, a);
  EXPECT_NEAR(hit.distance, 9.0f, 1e-4f);
  // Once a is deactivated and the scene updates, the same ray passes a's place and reaches b.
  scene->ActivateItem(a, false, false);
  scene->Update();
  ASSERT_TRUE(scene->CollisionRaytrace(zVec(0, 10, 0), zVec(0, -10, 0), -1, kTraceAll, hit, &item));
  EXPECT_EQ(item, b);
  // No update follows: switching collision off takes b out at once, so the ray hits nothing.
  scene->SetItemCollision(b, false);
  EXPECT_FALSE(scene->CollisionRaytrace(zVec(0, 10, 0), zVec(0, -10, 0), -1, kTraceAll, hit, &item));
  scene->SetItemCollision(b, true);
  // Switching b back on, reactivating a and updating brings the registry to a, b and the camera.
  scene->ActivateItem(a, true, false);
  scene->Update();
  const size_t parts = scene->Collision().Parts().size();  // the camera's (empty) part too
  EXPECT_EQ(parts, 3u);
  // Deletion unregisters at once.
  scene->DeleteItem(a);
  EXPECT_EQ(scene->Collision().Parts().size(), parts - 1);
  // DeleteContent removes the remaining parts, the camera's included.
  scene->DeleteContent();
  EXPECT_TRUE(scene->Collision().Parts().empty());
}

TEST_F(SceneCollisionTest, ItemsThatStayPutProduceNoPair) {
  zMItem* a = Ball("a", zVec(0, 0, 0), 1.0f, "Plain");
  Ball("b", zVec(1.5f, 0, 0), 1.0f, "Plain");
  scene->Update();  // first update: a joins at its place, nothing moved since
  scene->Update();
  Printed();
  // The balls overlap 0.5 deep (1.5 apart, radii 1), yet with nothing moved no pair forms and
  // nothing prints.
  scene->Update();
  EXPECT_TRUE(Printed().empty());
  // A move of 1e-6 is enough: the pair is detected here, and both Plain scripts print on the next
  // update, a first.
  Step(a, 1e-6f);
  scene->Update();
  EXPECT_EQ(Printed(), (std::vector<std::string>{"a:plain", "b:plain"}));
}

TEST_F(SceneCollisionTest, SceneFilesReadAndWriteTheCollisionTags) {
  // A trigger with two shapes, masks 3 and 5 and an unknown Bogus tag, plus a GCollide block
  // turning use_sap off.
  const char* text =
      "<ZML=1.0>\n"
      "<Scene=\n"
      "  <Items=\n"
      "    <Trigger=<MItem=<Id=\"t\"><UId=1><Active>\n"
      "        <GColItem=<SelfMask=3><Mask=5><Bogus=1><Shapes=\n"
      "          <GColShape=<Type=\"Cuboid\"><Dimensions=<X=2.0><Y=1.0><Z=2.0>><Mass=2.0>>\n"
      "          <GColShape=<Type=\"Sphere\"><Radius=0.5><Position=<X=0.0><Y=1.0><Z=0.0>>>>>>\n"
      "      <Item=<Position=<X=1.0><Y=0.0><Z=0.0>>>>>\n"
      "  <GCollide=<UseSAP=0>>\n"
      ">\n";
  ASSERT_TRUE(dir.Write("col.zms", text));
  ASSERT_TRUE(zSceneFromFile(*scene, zString(dir.File("col.zms").c_str())));
  // The unknown tag inside GColItem is reported by name, while GColItem and GCollide themselves
  // are read as known tags.
  EXPECT_TRUE(capture.Contains("Unknown tag 'Bogus' in <GColItem>.\n"));
  EXPECT_FALSE(capture.Contains("Unknown tag 'GCollide'"));
  EXPECT_FALSE(capture.Contains("Unknown tag 'GColItem'"));
  EXPECT_FALSE(scene->Collision().use_sap);
  zMItem* t = scene->Find(zString("t"));
  ASSERT_TRUE(t);
  ASSERT_EQ(t->Collision().ShapeCount(), 2);
  EXPECT_EQ(t->Collision().self_mask, 3);
  EXPECT_EQ(t->Collision().mask, 5);
  // The item's mass comes out as 2, the cuboid's Mass tag; the sphere has no Mass tag.
  EXPECT_FLOAT_EQ(t->Collision().Mass(), 2.0f);
  // The Active item is registered with the scene's collision as soon as the file is read, without
  // an update.
  EXPECT_TRUE(scene->Collision().IsRegistered(&t->Collision()));
  // Written back and read into a fresh scene.
  std::unique_ptr<zMetaTag> out(zSceneAsMetaTag(*scene, nullptr, nullptr, kFlagLoadAll));
  ASSERT_TRUE(out);
  // The write-out carries GCollide with its UseSAP tag.
  ASSERT_TRUE(out->GetTag("GCollide:UseSAP;"));
  zScene other(&engine, &master);
  zMetaFile doc;
  ASSERT_TRUE(zSceneFromMetaTagStoreGroup(other, &doc, out.get(), false, kFlagLoadAll, 0, nullptr));
  EXPECT_FALSE(other.Collision().use_sap);
  zMItem* back = nullptr;
  // Items are found by name; null entries are skipped.
  for (zMItem* i : other.Items())
    if (i && i->Name() == "t") back = i;
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Collision().ShapeCount(), 2);
  // The sphere's radius of 0.5 comes back as dimensions.y of the second shape.
  EXPECT_FLOAT_EQ(back->Collision().Shape(1)->dimensions.y, 0.5f);
  EXPECT_EQ(back->Collision().mask, 5);
}

// A renderer that counts debug lines.
class LineRenderer : public kvtest::RecordingRenderer {
 public:
  explicit LineRenderer(Korvane* engine) : kvtest::RecordingRenderer(engine, false) {}
  // Counts each debug line; its ends and colour are ignored.
  void Line3D(const zVector&, const zVector&, const zRenderColor*) override { ++lines; }
  int lines = 0;
};

TEST_F(SceneCollisionTest, DebugDrawingShowsShapesAndSweptBoxes) {
  Ball("a", zVec(0, 0, 0), 1.0f);
  zMItem* b = Ball("b", zVec(5, 0, 0), 1.0f);
  GColShape* box = b->Collision().AddShape();
  box->type = kShapeCuboid;
  scene->Update();
  LineRenderer renderer(&engine);
  scene->AttachToRenderer(&renderer);
  scene->DebugDrawCollision();
  // Two spheres of 3 x 16 segments, one cuboid of 12 edges, two swept boxes.
  EXPECT_EQ(renderer.lines, 2 * 48 + 12 + 2 * 12);
  // Detached before the local renderer goes out of scope, since the scene lives on until TearDown.
  scene->AttachToRenderer(nullptr);
}

// Squirrel native behind ItemName. Stack slot 2 holds the first argument after the implicit this.
// If it is a script handle with a non-null pointer, the item's name is pushed, otherwise "?".
// Returning 1 tells Squirrel that one return value is on the stack.
SQInteger NativeItemName(HSQUIRRELVM v) {
  const char* name = "?";
  if (zScriptHandle* h = zGetScriptHandle(v, 2))
    if (void* p = h->Get()) name = static_cast<zMItem*>(p)->Name().CStr();
  sq_pushstring(v, name, -1);
  return 1;
}

// Many balls wandering through each other: everything printed and every
// contact, update after update.
std::string RunCrowd(SceneCollisionTest& t, zScene* scene, const zString& file, bool scatter_memory) {
  // With scatter_memory, blocks of 64, 104, 144 ... bytes stay alive between item creations. The
  // second run therefore creates its items under a different allocation pattern, and the test
  // still requires identical text.
  std::vector<std::unique_ptr<char[]>> junk;
  std::vector<zMItem*> balls;
  // 40 items on a 5-wide grid 1.5 apart, so b7 sits at x 3.0, y 1.5. Every third item (i % 3 == 0)
  // is a 1.4 cube and the rest are spheres of radius 0.8. Neighbouring spheres reach 1.6 and
  // overlap from the start.
  for (int i = 0; i < 40; ++i) {
    if (scatter_memory) junk.emplace_back(new char[64 + i * 40]);
    zMItem* item = scene->AddTrigger(zString(("b" + std::to_string(i)).c_str()));
    item->Core()->SetPosition(zVec(static_cast<float>(i % 5) * 1.5f, static_cast<float>(i / 5) * 1.5f, 0.0f));
    GColShape* s = item->Collision().AddShape();
    s->type = i % 3 ? kShapeSphere : kShapeCuboid;
    s->dimensions = zVec(1.2f, 1.2f, 1.2f);
    // Cuboids get radius 0, and the 1.2 dimensions set above are replaced by 1.4 on the next line.
    s->SetRadius(i % 3 ? 0.8f : 0.0f);
    if (i % 3 == 0) s->dimensions = zVec(1.4f, 1.4f, 1.4f);
    item->SetScript(file, zString("Teller"));
    zScriptUnit::SetParameter(item->Script().AddParameter(zString("name")), item->Name());
    scene->SetupItemScript(item);
    balls.push_back(item);
  }
  std::string out;
  for (int step = 0; step < 12; ++step) {
    for (size_t i = 0; i < balls.size(); ++i) {
      // Each item moves 0.3 per step along an angle that grows 0.7 per step and differs per item.
      // For b1 on step 0 the angle is 1 rad, a move of about (0.162, 0.252).
      const float a = 0.7f * static_cast<float>(step) + static_cast<float>(i);
      zVector p = balls[i]->Core()->Position();
      balls[i]->Core()->SetPosition(zVec(p.x + 0.3f * std::cos(a), p.y + 0.3f * std::sin(a), p.z));
    }
    scene->Update();
    // After each update the pair list is written as owner names, then each contact's point, normal
    // and depth as raw float bytes. Even a one-bit difference in a float changes the string.
    for (const GColPair& p : scene->Collision().Pairs()) {
      out += static_cast<zMItem*>(p.a->Owner())->Name().CStr();
      out += '-';
      out += static_cast<zMItem*>(p.b->Owner())->Name().CStr();
      for (int k = 0; k < p.count; ++k) {
        out.append(reinterpret_cast<const char*>(&p.contacts[k].point), 3 * sizeof(float));
        out.append(reinterpret_cast<const char*>(&p.contacts[k].normal), 3 * sizeof(float));
        out.append(reinterpret_cast<const char*>(&p.contacts[k].depth), sizeof(float));
      }
      out += ';';
    }
  }
  // Script output printed since the last Printed call closes the record.
  for (const std::string& line : t.Printed()) out += line + "\n";
  return out;
}

TEST_F(SceneCollisionTest, SameSceneSteppedTwiceGivesTheSameCallbacksAndContacts) {
  // Registers ItemName in the root table. Root, key and closure are pushed, sq_newslot at -3
  // stores key and closure into the root table, and the pop removes the root table.
  sq_pushroottable(master.VM());
  sq_pushstring(master.VM(), "ItemName", -1);
  sq_newclosure(master.VM(), NativeItemName, 0);
  sq_newslot(master.VM(), -3, SQFalse);
  sq_pop(master.VM(), 1);
  // Drops earlier output so the first run's text holds only its own prints. seen carries on across
  // the scene rebuild, so the second run's text also holds only its own.
  Printed();
  const std::string first = RunCrowd(*this, scene, file, false);
  delete scene;
  // The fresh scene repeats SetUp's frame time and camera, so both runs start alike.
  scene = new zScene(&engine, &master);
  scene->SetFrameTimeOverride(1.0f / 60.0f);
  scene->AddCamera(zString("eye"));
  const std::string second = RunCrowd(*this, scene, file, true);
  // The size and the " true " checks keep the comparison from passing on empty or callback-free
  // runs.
  EXPECT_GT(first.size(), 1000u);
  EXPECT_NE(first.find(" true "), std::string::npos);
  EXPECT_EQ(first, second);
}

}  // namespace

namespace {

// A mesh shape made from an engine geometry answers traces on its surface:
// straight down onto the demo block lands on its top face.
TEST_F(SceneCollisionTest, MeshShapeFromAGeometryAnswersTraces) {
  zGeometry* block = engine.LoadGeometry(zString(KV_SOURCE_DIR "/data/src/mesh/block.zml"));
  ASSERT_NE(block, nullptr);
  // The bounds are computed first so that box holds the block's extent.
  block->ComputeBoundingBox();
  const zMinMax box = block->bounds;
  std::shared_ptr<GColMeshTree> tree = zScene::CollisionMeshFromGeometry(block);
  ASSERT_NE(tree, nullptr);
  zMItem* item = scene->AddTrigger(zString("block"));
  item->Core()->SetPosition(zVec(0, 0, 0));
  GColShape* shape = item->Collision().AddShape();
  // SetMesh alone changes the shape's type to kShapeMesh, which the assertion checks.
  shape->SetMesh(tree);
  ASSERT_EQ(shape->type, kShapeMesh);
  scene->SyncItemCollision(item);
  scene->Update();
  // The ray is aimed at the box's centre in x and z, from 10 above its top to 10 below its bottom.
  // It meets the top face 10 along with an upward normal.
  const float cx = (box.min.x + box.max.x) * 0.5f, cz = (box.min.z + box.max.z) * 0.5f;
  GColTraceHit hit;
  zMItem* found = nullptr;
  ASSERT_TRUE(scene->CollisionRaytrace(zVec(cx, box.max.y + 10.0f, cz), zVec(cx, box.min.y - 10.0f, cz), -1,
                                       kTraceAll, hit, &found));
  EXPECT_EQ(found, item);
  EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
  EXPECT_NEAR(hit.point.y, box.max.y, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
  // A geometry without triangles gives no mesh.
  zGeometry empty(&engine);
  // A geometry constructed without loading any triangles yields nullptr rather than an empty tree.
  EXPECT_EQ(zScene::CollisionMeshFromGeometry(&empty), nullptr);
}

}  // namespace
