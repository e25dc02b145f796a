// zTrigger: the box test, the enter / stay / leave calls of the trigger
// phase and their order, exits on deletion, and the trigger ray test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "manager/ztrigger.h"
#include "script/zscripthandle.h"
#include "script/zscriptmaster.h"
#include "testsupport/testsupport.h"

namespace {

zScene* g_scene = nullptr;

// TestMove(name, x): the script moves an item along x.
SQInteger NativeMove(HSQUIRRELVM v) {
  const SQChar* name = nullptr;
  SQFloat x = 0;
  sq_getstring(v, 2, &name);
  sq_getfloat(v, 3, &x);
  if (zMItem* item = g_scene->Find(zString(name))) item->Core()->SetPosition(zVector{x, 0, 0, 1});
  return 0;
}

const char* kScript =
    "function N(h) { return ItemName(h); }\n"
    "class Box {\n"
    "  function OnItemEnter(trigger, item) { print(\"box:enter \" + N(item) + \" \" + N(trigger)); }\n"
    "  function OnItemExit(trigger, item) { print(\"box:exit \" + N(item) + \" \" + N(trigger)); }\n"
    "}\n"
    "class Visitor {\n"
    "  x = -2.0;\n"
    "  function OnTrigger(item, trigger) { print(N(item) + \":in \" + N(trigger)); }\n"
    "  function OnEnterTrigger(item, trigger) { print(N(item) + \":enter \" + N(trigger)); }\n"
    "  function OnExitTrigger(item, trigger) { print(N(item) + \":exit \" + N(trigger)); }\n"
    "}\n"
    "class Mover extends Visitor {\n"
    "  function OnUpdate(item) { x += 0.5; TestMove(N(item), x); }\n"
    "}\n";

// ItemName(handle): the item's name ("null" for a null or stale handle).
SQInteger NativeItemName(HSQUIRRELVM v) {
  zScriptHandle* h = zGetScriptHandle(v, 2);
  auto* item = h ? static_cast<zMItem*>(h->Get()) : nullptr;
  sq_pushstring(v, item ? item->Name().CStr() : "null", -1);
  return 1;
}

class TriggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Korvane::ResetState();
    ASSERT_TRUE(master.Open());
    Native("TestMove", NativeMove);
    Native("ItemName", NativeItemName);
    ASSERT_TRUE(dir.Write("trigger.nut", kScript));
    file = dir.File("trigger.nut").c_str();
    scene = new zScene(&engine, &master);
    g_scene = scene;
    scene->SetFrameTimeOverride(1.0f / 60.0f);
    scene->AddCamera(zString("cam"));
  }
  void TearDown() override {
    delete scene;
    g_scene = nullptr;
  }
  void Native(const char* name, SQFUNCTION f) {
    sq_pushroottable(master.VM());
    sq_pushstring(master.VM(), name, -1);
    sq_newclosure(master.VM(), f, 0);
    sq_newslot(master.VM(), -3, SQFalse);
    sq_pop(master.VM(), 1);
  }
  zMItem* Scripted(zMItem* item, const char* cls) {
    item->SetScript(file, zString(cls));
    return item;
  }
  std::vector<std::string> Printed() {
    std::vector<std::string> out;
    for (const std::string& line : capture.Lines())
      if (line.rfind("[S] ", 0) == 0) out.push_back(line.substr(4, line.size() - 5));
    std::vector<std::string> fresh(out.begin() + std::min(seen, out.size()), out.end());
    seen = out.size();
    return fresh;
  }

  kvtest::TempDir dir;
  zString file;
  zLogCapture capture;
  zScriptMaster master;
  Korvane engine;
  zScene* scene = nullptr;
  size_t seen = 0;
};

using Lines = std::vector<std::string>;

TEST_F(TriggerTest, BoxIsTheOpenUnitCubeOfTheTriggersSpace) {
  zTrigger* t = zTrigger::Cast(scene->AddTrigger(zString("t")));
  ASSERT_NE(t, nullptr);
  struct Case {
    zVector scale;
    zVector point;
    bool inside;
  } cases[] = {
      {{1, 1, 1, 1}, {0, 0, 0, 1}, true},
      {{1, 1, 1, 1}, {0.5f, 0, 0, 1}, false},  // the boundary is outside
      {{1, 1, 1, 1}, {0.49f, -0.49f, 0.49f, 1}, true},
      {{2, 2, 2, 1}, {0.9f, 0, 0, 1}, true},
      {{2, 2, 2, 1}, {1.1f, 0, 0, 1}, false},
      {{1, 0, 1, 1}, {0, 0, 0, 1}, false},     // a flat box holds nothing
      {{0, 0, 0, 1}, {0, 0, 0, 1}, false},
      {{1, 1, 1, 1}, {NAN, 0, 0, 1}, false},
      {{NAN, 1, 1, 1}, {0, 0, 0, 1}, false},
  };
  for (const Case& c : cases) {
    t->Core()->SetScale(c.scale);
    EXPECT_EQ(t->Contains(c.point), c.inside) << c.scale.x << "," << c.scale.y << " at " << c.point.x;
  }
  // Position and rotation place the box.
  t->Core()->SetScale(zVector{1, 1, 4, 1});
  t->Core()->SetPosition(zVector{10, 0, 0, 1});
  t->Core()->SetRotation(zVector{0, static_cast<float>(M_PI / 2), 0, 0});  // local z along world x
  EXPECT_TRUE(t->Contains(zVector{11.5f, 0, 0, 1}));
  EXPECT_FALSE(t->Contains(zVector{10, 0, 1.5f, 1}));
}

TEST_F(TriggerTest, RayMeetsTheBoxFromZeroToOneInListOrder) {
  zTrigger* a = zTrigger::Cast(scene->AddTrigger(zString("a")));
  zTrigger* b = zTrigger::Cast(scene->AddTrigger(zString("b")));
  a->Core()->SetPosition(zVector{10, 0, 0, 1});
  // The ray test's box runs from 0 to 1: the local point (0.75, 0.75, 0.75)
  // is met by a ray, while an item standing there is not inside.
  const zVector p{0.75f, 0.75f, 0.75f, 1};
  EXPECT_TRUE(b->RayHits(zVector{0.75f, 0.75f, -5, 1}, zVector{0, 0, 1, 0}, -1));
  EXPECT_FALSE(b->Contains(p));
  struct Case {
    zVector origin, direction;
    float length;
    zTrigger* expected;
  } cases[] = {
      {{0.5f, 0.5f, -5, 1}, {0, 0, 1, 0}, -1.0f, b},    // unbounded
      {{0.5f, 0.5f, -5, 1}, {0, 0, 1, 0}, 4.0f, nullptr},  // segment stops short
      {{0.5f, 0.5f, -5, 1}, {0, 0, 1, 0}, 5.5f, b},
      {{0.5f, 0.5f, 5, 1}, {0, 0, 1, 0}, -1.0f, nullptr},  // box behind
      {{0.5f, 0.5f, 0.5f, 1}, {0, 0, 1, 0}, 0.0f, b},   // starting inside
      {{-20, 0.5f, 0.5f, 1}, {1, 0, 0, 0}, -1.0f, a},   // both on the line: list order decides
      {{0.5f, 0.5f, -5, 1}, {0, 0, 0, 0}, -1.0f, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zSceneRaytraceTriggerList(*scene, c.origin, c.direction, c.length), c.expected)
        << c.origin.x << " " << c.length;
  b->Core()->SetScale(zVector{0, 1, 1, 1});
  EXPECT_FALSE(b->RayHits(zVector{0.5f, 0.5f, -5, 1}, zVector{0, 0, 1, 0}, -1));
}

// An item moved by its script through a box: enter then leave, once each,
// in that order, with (item, trigger) and (trigger, item) as arguments.
TEST_F(TriggerTest, ItemMovedByScriptEntersThenLeavesOnce) {
  Scripted(scene->AddTrigger(zString("box")), "Box");
  zMItem* walker = Scripted(scene->AddTrigger(zString("walker")), "Mover");
  walker->Core()->SetPosition(zVector{-2, 0, 0, 1});
  scene->Setup();
  ASSERT_EQ(scene->TriggerTestList().size(), 1u);
  Lines all;
  for (int frame = 0; frame < 10; ++frame) {
    scene->Update();
    for (const std::string& l : Printed()) all.push_back(l);
  }
  // Positions tested: -2, -1.5, -1, -0.5 (boundary: outside), 0, 0.5 (outside), ...
  EXPECT_EQ(all, (Lines{"walker:in box", "walker:enter box", "box:enter walker box", "walker:exit box",
                        "box:exit walker box"}));
}

TEST_F(TriggerTest, StayingThreeUpdatesAndLeaving) {
  Scripted(scene->AddTrigger(zString("box")), "Box");
  zMItem* v = Scripted(scene->AddTrigger(zString("v")), "Visitor");
  v->Core()->SetPosition(zVector{5, 0, 0, 1});
  scene->Setup();
  Printed();
  v->Core()->SetPosition(zVector{0, 0, 0, 1});
  scene->Update();
  EXPECT_EQ(Printed(), (Lines{"v:in box", "v:enter box", "box:enter v box"}));
  scene->Update();
  scene->Update();
  EXPECT_EQ(Printed(), (Lines{"v:in box", "v:in box"}));
  v->Core()->SetPosition(zVector{3, 0, 0, 1});
  scene->Update();
  EXPECT_EQ(Printed(), (Lines{"v:exit box", "box:exit v box"}));
  scene->Update();
  EXPECT_TRUE(Printed().empty());
  // An inactive trigger tests nothing; an inactive item is not tested.
  v->Core()->SetPosition(zVector{0, 0, 0, 1});
  v->SetActiveByte(false);
  scene->Update();
  EXPECT_TRUE(Printed().empty());
}

TEST_F(TriggerTest, DeletingAnItemInsideFiresTheExitPairFirst) {
  zMItem* box = Scripted(scene->AddTrigger(zString("box")), "Box");
  zMItem* v = Scripted(scene->AddTrigger(zString("v")), "Visitor");
  scene->Setup();
  scene->Update();
  Printed();
  ASSERT_TRUE(zTrigger::Cast(box)->IsInside(v));
  scene->DeleteItem(v);
  scene->Update();
  EXPECT_EQ(Printed(), (Lines{"v:exit box", "box:exit v box"}));
  EXPECT_TRUE(zTrigger::Cast(box)->InsideList().empty());
  // A trigger going away forgets who was inside, calling nothing.
  zMItem* w = Scripted(scene->AddTrigger(zString("w")), "Visitor");
  scene->SetupItemScript(w);
  scene->Update();
  Printed();
  scene->DestroyItem(box);
  scene->Update();
  EXPECT_TRUE(Printed().empty());
}

// "Trigger" tags read into triggers whose box follows the "Item" part, log
// other children, and survive a save and a new read.
TEST_F(TriggerTest, TriggerTagsReadAndWrite) {
  ASSERT_TRUE(dir.Write("gate.zms",
                        "<ZML=1.0>\n<Scene=<Items=<Trigger=<MItem=<Id=\"gate\"><UId=3><Active>>"
                        "<Item=<Position=<X=4.0><Y=0.0><Z=0.0>><Scale=<X=2.0><Y=1.0><Z=1.0>>><Box=1>>>>\n"));
  ASSERT_TRUE(zSceneFromFile(*scene, zString(dir.File("gate.zms").c_str())));
  EXPECT_TRUE(capture.Contains("[*] zTrigger::FromMetaTag"));
  EXPECT_TRUE(capture.Contains("Unknown tag 'Box' in <Trigger>."));
  zTrigger* gate = zTrigger::Cast(scene->Find(zString("gate")));
  ASSERT_NE(gate, nullptr);
  EXPECT_TRUE(gate->Contains(zVector{4.9f, 0, 0, 1}));
  EXPECT_FALSE(gate->Contains(zVector{5.1f, 0, 0, 1}));
  ASSERT_TRUE(zSceneSaveToFile(*scene, zString(dir.File("again.zms").c_str())));
  zScene other(&engine, &master);
  ASSERT_TRUE(zSceneFromFile(other, zString(dir.File("again.zms").c_str())));
  ASSERT_EQ(other.Triggers().size(), 1u);
  zTrigger* copy = zTrigger::Cast(other.Triggers()[0]);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), zString("gate"));
  EXPECT_TRUE(copy->Contains(zVector{4.9f, 0, 0, 1}));
  EXPECT_FALSE(copy->Contains(zVector{5.1f, 0, 0, 1}));
  // A duplicate is a trigger too.
  EXPECT_NE(zTrigger::Cast(scene->DuplicateItem(gate)), nullptr);
}

}  // namespace
