// zScene: update phases and their order, logic ticks, activation, the
// deletion queue, deletion from inside callbacks, lookups and duplicates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "manager/zcamera.h"
#include "manager/zgroup.h"
#include "manager/zlight.h"
#include "manager/zscene.h"
#include "script/zscriptmaster.h"
#include "testsupport/scene_fixture.h"

namespace {

// The natives below are plain functions with no user data, so they reach the scene under test
// through this pointer; SetUp fills it once the scene is open and TearDown clears it.
zScene* g_test_scene = nullptr;

// Test natives standing in for the scene family.
SQInteger NativeDeleteLight(HSQUIRRELVM v) {
  const SQChar* name = nullptr;
  // Argument 1 of a Squirrel native is the environment object, so the script's first argument is
  // at index 2.
  sq_getstring(v, 2, &name);
  // Removes the light at once, unlike DeleteItem: DeletionFromInsideCallbacks finds the light list
  // empty in the same frame that the item is only queued.
  g_test_scene->DeleteLight(zString(name));
  return 0;
}
SQInteger NativeDeleteContent(HSQUIRRELVM) {
  g_test_scene->DeleteContent();
  return 0;
}
// Deletes every item whose name matches; DeleteItem queues the item, so walking Items() while
// calling it is what the deletion tests exercise.
SQInteger NativeDeleteItem(HSQUIRRELVM v) {
  const SQChar* name = nullptr;
  sq_getstring(v, 2, &name);
  for (zMItem* item : g_test_scene->Items())
    if (item && item->Name() == name) g_test_scene->DeleteItem(item);
  return 0;
}
SQInteger NativeRender(HSQUIRRELVM) {
  // Called from OnRenderDone and OnRenderUI to ask for a render while one is already running;
  // RenderIsNotReentered expects each callback to print only once.
  g_test_scene->Render(0);
  return 0;
}
SQInteger NativeActivate(HSQUIRRELVM v) {
  const SQChar* name = nullptr;
  SQBool on = SQFalse;
  sq_getstring(v, 2, &name);
  sq_getbool(v, 3, &on);
  for (zMItem* item : g_test_scene->Items())
    if (item && item->Name() == name) g_test_scene->ActivateItem(item, on != SQFalse, false);
  return 0;
}

// Walker and Plain print their name field, which is filled from the item's "name" script
// parameter. Only Walker defines OnLogicUpdate, so only its items enter the logic list. The three
// killer and toggler classes change the scene from inside OnUpdate through the natives.
const char* kScript =
    "class SceneScript {\n"
    "  function OnSetup(scene) { print(\"scene:setup\"); }\n"
    "  function OnReset(scene) { print(\"scene:reset\"); }\n"
    "  function OnUpdate(scene) { print(\"scene:update\"); }\n"
    "  function OnRenderDone(scene) { print(\"scene:renderdone\"); TestRender(); }\n"
    "  function OnRenderUI(scene) { print(\"scene:renderui\"); TestRender(); }\n"
    "  function OnDelete(scene) { print(\"scene:delete\"); }\n"
    "}\n"
    "class Walker {\n"
    "  name = \"\";\n"
    "  function OnSetup(item) { print(name + \":setup\"); }\n"
    "  function OnReset(item) { print(name + \":reset\"); }\n"
    "  function OnActivate(item, on) { print(name + \":activate \" + on); }\n"
    "  function OnUpdate(item) { print(name + \":update\"); }\n"
    "  function OnLogicUpdate(item, dt) { print(name + \":logic\"); }\n"
    "  function OnDelete(item) { print(name + \":delete\"); }\n"
    "}\n"
    "class Plain {\n"
    "  name = \"\";\n"
    "  function OnUpdate(item) { print(name + \":update\"); }\n"
    "}\n"
    "class LightKiller {\n"
    "  function OnUpdate(item) { TestDeleteLight(\"lamp\"); TestDeleteItem(\"b\"); print(\"killer:update\"); }\n"
    "}\n"
    "class ContentKiller {\n"
    "  function OnUpdate(item) { TestDeleteContent(); print(\"content:update\"); }\n"
    "}\n"
    "class Toggler {\n"
    "  function OnUpdate(item) { TestActivate(\"b\", false); TestActivate(\"b\", true); }\n"
    "}\n";

class SceneTest : public kvtest::SceneFixture {
 protected:
  void SetUp() override {
    // The natives are registered under the names kScript calls, and the script file is written
    // before any test attaches a class from it.
    ASSERT_NO_FATAL_FAILURE(OpenScene("Test", 1.0f / 60.0f));
    Native("TestDeleteLight", NativeDeleteLight);
    Native("TestDeleteContent", NativeDeleteContent);
    Native("TestDeleteItem", NativeDeleteItem);
    Native("TestRender", NativeRender);
    Native("TestActivate", NativeActivate);
    ASSERT_TRUE(WriteScript("scene.nut", kScript));
    g_test_scene = scene;
  }
  void TearDown() override {
    SceneFixture::TearDown();
    // Cleared after the base teardown so a later test cannot reach a destroyed scene through the
    // natives.
    g_test_scene = nullptr;
  }
};

using Lines = std::vector<std::string>;

TEST_F(SceneTest, PhaseOrderOfOneFrame) {
  // A camera is needed for Update to run any callback (see NoCameraNoUpdate).
  scene->AddCamera(zString("cam"));
  Scripted(scene->AddTrigger(zString("a")), "Walker");
  Scripted(scene->AddTrigger(zString("b")), "Plain");
  scene->SetScript(file, zString("SceneScript"));
  scene->Setup();
  // The items are set up before the scene; b's Plain class has no OnSetup, so it prints nothing.
  EXPECT_EQ(Printed(), (Lines{"a:setup", "scene:setup"}));
  // Only a, whose class has OnLogicUpdate, is in the logic list.
  ASSERT_EQ(scene->LogicList().size(), 1u);
  scene->Reset();
  EXPECT_EQ(Printed(), (Lines{"a:reset", "scene:reset"}));
  scene->Update(kSceneUpdateAll);
  // Scene first, then the items in active-list order, then the logic ticks.
  EXPECT_EQ(Printed(), (Lines{"scene:update", "a:update", "b:update", "a:logic"}));
  // The count matches the four callbacks printed by this update.
  EXPECT_EQ(scene->ScriptCallCount(), 4u);
  // Without the script bit nothing is called.
  scene->Update(kSceneUpdateAll & ~kSceneUpdateScripts);
  EXPECT_TRUE(Printed().empty());
  EXPECT_EQ(scene->ScriptCallCount(), 0u);
}

TEST_F(SceneTest, ItemScriptSetAtRunTime) {
  scene->AddCamera(zString("cam"));
  zMItem* a = scene->AddTrigger(zString("a"));
  scene->Setup();
  scene->SetItemScript(a, file, zString("Walker"));
  // Sets Walker's name field for this item, so its callbacks print "a:…".
  zScriptUnit::SetParameter(a->Script().AddParameter(zString("name")), zString("a"));
  scene->SetupItemScript(a);
  scene->SetupItemScript(a);  // OnSetup again, but one logic-list entry
  EXPECT_EQ(Printed(), (Lines{"a:setup", "a:setup"}));
  EXPECT_EQ(scene->LogicList().size(), 1u);
  // Changing to a class without OnLogicUpdate drops the logic-list entry straight away, before any
  // new set-up.
  scene->SetItemScript(a, file, zString("Plain"));
  EXPECT_TRUE(scene->LogicList().empty());
  scene->SetupItemScript(a);
  scene->Update();
  // "a:update" shows the name parameter outlived the change of class.
  EXPECT_EQ(Printed(), (Lines{"a:update"}));
}

TEST_F(SceneTest, NoCameraNoUpdate) {
  zMItem* a = Scripted(scene->AddTrigger(zString("a")), "Walker");
  scene->Setup();
  // Drains the set-up lines so the next check sees only what Update prints.
  Printed();
  // Parse returns the number of commands read; the command list moves the item only while Update
  // runs.
  ASSERT_GT(a->CommandList().Parse("toposition 1,1,1,1;", scene->CommandSet()), 0);
  scene->Update();
  EXPECT_TRUE(Printed().empty());
  EXPECT_EQ(a->Core()->Position().x, 0.0f);
  scene->AddCamera(zString("cam"));
  scene->Update();
  EXPECT_GT(a->Core()->Position().x, 0.0f);
}

TEST_F(SceneTest, LogicTicksAndClamps) {
  scene->AddCamera(zString("cam"));
  zMItem* a = Scripted(scene->AddTrigger(zString("a")), "Walker");
  scene->Setup();
  Printed();
  // Each call drains Printed(), so each case counts only the ticks of its own update.
  auto logic_count = [&]() {
    int n = 0;
    for (const std::string& l : Printed()) n += l == "a:logic";
    return n;
  };
  struct Case {
    float frequency, dt;
    int ticks;
  } cases[] = {
      {15.0f, 0.2f, 3},  // 1/15 s periods in a 0.2 s frame
      {15.0f, 1.0f, 3},  // a 1 s frame counts as 0.2 s
      {0.0f, 0.2f, 1},   // 0 Hz ticks at 0.1 Hz: one tick, then 10 s wait
      {60.0f, 0.0f, 0},  // no frame time, no tick
  };
  for (const Case& c : cases) {
    a->SetLogicFrequency(c.frequency);
    // Zeroing the accumulator makes every case start with a tick due now, so no case carries time
    // over from the one before.
    a->SetLogicAccumulator(0.0f);
    scene->SetFrameTimeOverride(c.dt);
    scene->Update();
    EXPECT_EQ(logic_count(), c.ticks) << c.frequency << " Hz, dt " << c.dt;
  }
  a->SetLogicFrequency(0.0f);
  a->SetLogicAccumulator(0.0f);
  scene->SetFrameTimeOverride(0.2f);
  scene->Update();
  // Drains the first tick of the 0 Hz run.
  logic_count();
  for (int i = 0; i < 10; ++i) scene->Update();
  EXPECT_EQ(logic_count(), 0);  // 2 s of the 10 s period
  // The accumulator holds the time left to the next tick: the 10 s period, less the 0.2 s of the
  // ticking frame and ten more 0.2 s frames, gives 10 − 0.2 − 2.0 = 7.8.
  EXPECT_NEAR(a->LogicAccumulator(), 10.0f - 0.2f - 2.0f, 1e-3f);
}

TEST_F(SceneTest, LogicBlendTrailsTheTicks) {
  scene->AddCamera(zString("cam"));
  zMItem* a = Scripted(scene->AddTrigger(zString("a")), "Walker");
  scene->Setup();
  zMatrix4 prev, cur;
  // s[3] carries the x translation, as the x checks in GroupAndHierarchyHelpers show for a matrix
  // built the same way.
  cur.s[3] = 10.0f;
  a->SetLogicMatrices(prev, cur);
  a->SetLogicFrequency(10.0f);
  // The tick falls due after 0.1 s, so a 0.05 s frame leaves 0.05 s to go.
  a->SetLogicAccumulator(0.1f);  // next tick in 0.1 s
  scene->SetFrameTimeOverride(0.05f);
  // Clearing the script keeps the item in the logic walk without any callback, so only the blend
  // between the two matrices moves the item.
  a->SetScript(zString(), zString());  // no OnLogicUpdate call: only the blend
  scene->Update();
  // accumulator 0.05 x 10 Hz = 0.5: halfway back to the previous matrix.
  EXPECT_NEAR(a->Core()->LocalMatrix().s[3], 5.0f, 1e-4f);
}

TEST_F(SceneTest, ActivationInOneFrame) {
  scene->AddCamera(zString("cam"));
  zMItem* b = Scripted(scene->AddTrigger(zString("b")), "Walker");
  // Toggler needs no name parameter, so its item gets the class directly.
  scene->AddTrigger(zString("t"))->SetScript(file, zString("Toggler"));
  scene->Setup();
  Printed();
  scene->Update();
  // Off then on: OnActivate twice, the item stays active.
  Lines lines = Printed();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "b:activate false"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "b:activate true"), lines.end());
  // A second update confirms that b is still active and in the active list after the off-then-on
  // toggle.
  scene->Update();
  EXPECT_TRUE(b->IsActive());
  EXPECT_NE(std::find(scene->ActiveItems().begin(), scene->ActiveItems().end(), b), scene->ActiveItems().end());
  // A plain deactivation leaves the active list at the next update.
  scene->ActivateItem(b, false, false);
  EXPECT_EQ(scene->PendingDeactivation().size(), 1u);
  scene->Update();
  EXPECT_EQ(std::find(scene->ActiveItems().begin(), scene->ActiveItems().end(), b), scene->ActiveItems().end());
  EXPECT_TRUE(scene->PendingDeactivation().empty());
}

TEST_F(SceneTest, ActivateHierarchy) {
  zMItem* root = scene->AddTrigger(zString("root"));
  zMItem* child = scene->AddTrigger(zString("child"));
  zMItem* other = scene->AddTrigger(zString("other"));
  child->Core()->SetLink(root->Core());
  // No set-up or camera is needed: activation with the hierarchy flag reaches child through its
  // link, while the unlinked other stays active.
  scene->ActivateItem(root, false, true);
  EXPECT_FALSE(root->IsActive());
  EXPECT_FALSE(child->IsActive());
  EXPECT_TRUE(other->IsActive());
}

TEST_F(SceneTest, GroupAndHierarchyHelpers) {
  zMItem* root = scene->AddTrigger(zString("root"));
  zMItem* child = scene->AddTrigger(zString("child"));
  zMItem* loose = scene->AddTrigger(zString("loose"));
  child->Core()->SetLink(root->Core());
  // Reaches the linked child and leaves the unlinked item alone.
  scene->SetHierarchyInvisible(root, true);
  EXPECT_TRUE(child->Core()->IsInvisible());
  EXPECT_FALSE(loose->Core()->IsInvisible());
  zGroup* g = scene->AddGroup(zString("g"));
  g->Add(root);
  g->Add(child);
  g->Add(loose);
  loose->Core()->SetPosition(zVector{1, 0, 0, 1});
  child->Core()->SetPosition(zVector{0, 1, 0, 1});
  zMatrix4 shift;
  shift.s[3] = 10.0f;
  // Only members without a parent in the group take the offset: loose goes from 1 to 11, root from
  // 0 to 10, and child follows root without a second shift.
  g->OffsetMatrix(shift);
  EXPECT_FLOAT_EQ(loose->Core()->WorldPosition().x, 11.0f);
  EXPECT_FLOAT_EQ(root->Core()->WorldPosition().x, 10.0f);
  EXPECT_FLOAT_EQ(child->Core()->WorldPosition().x, 10.0f);  // moved with its root only
  // The group call clears the invisible flag set through the hierarchy.
  g->SetInvisible(false);
  EXPECT_FALSE(child->Core()->IsInvisible());
  // Destroying, unlike DeleteItem, removes the item at once: it leaves the group (3 to 2) and its
  // child loses the link.
  scene->DestroyItem(root);
  EXPECT_EQ(g->Members().size(), 2u);
  EXPECT_EQ(child->Core()->Link(), nullptr);
  EXPECT_FLOAT_EQ(child->Core()->WorldPosition().x, 0.0f);  // its local parts alone
  EXPECT_FLOAT_EQ(child->Core()->WorldPosition().y, 1.0f);
}

TEST_F(SceneTest, DeletionQueueWithHold) {
  scene->AddCamera(zString("cam"));
  zMItem* a = Scripted(scene->AddTrigger(zString("a")), "Walker");
  scene->Setup();
  Printed();
  scene->SetDeletionHold(true);
  scene->DeleteItem(a);
  // A second request for the same item does not add it to the queue again.
  scene->DeleteItem(a);
  EXPECT_EQ(scene->DeletionQueue().size(), 1u);
  // With the hold on, this update keeps the queued item and calls no callback.
  scene->Update();
  // Held: alive, still in its typed list, no longer updated, and no
  // longer found by name (it is deleted for the scripts).
  ASSERT_EQ(scene->Triggers().size(), 1u);
  EXPECT_EQ(scene->Triggers()[0], a);
  EXPECT_EQ(scene->Find(zString("a")), nullptr);
  EXPECT_TRUE(Printed().empty());
  scene->SetDeletionHold(false);
  // Once the hold is off, the next update calls OnDelete and removes the item.
  scene->Update();
  EXPECT_EQ(Printed(), (Lines{"a:delete"}));
  // The one remaining item is the camera.
  EXPECT_EQ(scene->ItemCount(), 1);
  EXPECT_EQ(scene->Triggers().size(), 0u);
  EXPECT_EQ(scene->Find(zString("a")), nullptr);
  EXPECT_TRUE(capture.Contains("[*] "));
  // A failed lookup by name is logged with the scene's name.
  EXPECT_NE(capture.Text().find("No item named 'a' in scene 'Test'.\n"), std::string::npos);
}

TEST_F(SceneTest, DeleteItemOfAnotherSceneActsOnItsOwner) {
  zScene other(&engine, &master);
  other.SetName(zString("Other"));
  zMItem* item = other.AddTrigger(zString("x"));
  // The request goes to the scene that owns the item, and the mismatch is logged; uid=0 because it
  // is the other scene's first item.
  scene->DeleteItem(item);
  EXPECT_TRUE(scene->DeletionQueue().empty());
  EXPECT_EQ(other.DeletionQueue().size(), 1u);
  EXPECT_NE(capture.Text().find("Deleting item 'x' (uid=0) using the wrong owner scene 'Test' (current owner is "
                                "scene 'Other').\n"),
            std::string::npos);
}

// Run under ASan: destroyed items must not be touched by the walk.
TEST_F(SceneTest, DeletionFromInsideCallbacks) {
  scene->AddCamera(zString("cam"));
  scene->AddLight(zString("lamp"));
  // LightKiller deletes the lamp and queues b from its own OnUpdate; killer comes before b in the
  // active list, so b's update this frame is skipped.
  scene->AddTrigger(zString("killer"))->SetScript(file, zString("LightKiller"));
  zMItem* b = Scripted(scene->AddTrigger(zString("b")), "Walker");
  scene->Setup();
  Printed();
  scene->Update();
  // The light is gone at once; b is queued, no longer updated this frame.
  EXPECT_EQ(Printed(), (Lines{"killer:update"}));
  EXPECT_TRUE(scene->Lights().empty());
  EXPECT_EQ(scene->DeletionQueue().size(), 1u);
  EXPECT_EQ(scene->DeletionQueue()[0], b);
  scene->Update();
  // Queued deletions are done before the items' updates: b's OnDelete prints ahead of killer's
  // next update.
  EXPECT_EQ(Printed(), (Lines{"b:delete", "killer:update"}));

  // The whole content from inside an item's OnUpdate.
  scene->AddCamera(zString("cam2"));
  Scripted(scene->AddTrigger(zString("c")), "Walker");
  scene->AddTrigger(zString("k"))->SetScript(file, zString("ContentKiller"));
  scene->AddGroup(zString("g"));
  // Set-up runs again so the new items get script instances.
  scene->Setup();
  Printed();
  scene->Update();
  EXPECT_EQ(scene->ItemCount(), 0);
  EXPECT_EQ(scene->CurrentCamera(), nullptr);
  EXPECT_TRUE(scene->Groups().empty());
  // Updating the emptied scene must not touch anything DeleteContent freed.
  scene->Update();
}

TEST_F(SceneTest, RenderIsNotReentered) {
  scene->AddCamera(zString("cam"));
  scene->SetScript(file, zString("SceneScript"));
  scene->Setup();
  Printed();
  // Both callbacks call TestRender, which asks for Render again; each still prints once, so the
  // inner calls are ignored.
  scene->Render(0);
  EXPECT_EQ(Printed(), (Lines{"scene:renderdone", "scene:renderui"}));
  scene->Render(kSceneRenderFlagDisableScript);
  EXPECT_EQ(Printed(), (Lines{"scene:renderui"}));  // RenderUI always runs with 0
}

TEST_F(SceneTest, DuplicateGetsFreshUID) {
  zMItem* parent = scene->AddTrigger(zString("p"));
  zMLight* light = scene->AddLight(zString("lamp"), kLightSpot, 0.7f);
  light->Core()->SetLink(parent->Core());
  light->Core()->SetPosition(zVector{1, 2, 3, 1});
  zMItem* copy = scene->DuplicateItem(light);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->UID(), light->UID());
  // A duplicate is named "_" whatever its source is called, and keeps the source's type, light
  // kind, link and local position.
  EXPECT_EQ(copy->Name(), "_");
  EXPECT_EQ(copy->Type(), kItemTypeLight);
  EXPECT_EQ(static_cast<zMLight*>(copy)->Light()->type, kLightSpot);
  EXPECT_EQ(copy->Core()->Link(), parent->Core());
  EXPECT_EQ(copy->Core()->Position().y, 2.0f);
  EXPECT_EQ(scene->FindByUID(copy->UID()), copy);
  // An item of type none cannot be duplicated.
  zMItem none(scene, kItemTypeNone);
  EXPECT_EQ(scene->DuplicateItem(&none), nullptr);
}

TEST_F(SceneTest, LookupsLightsGroupsAndSettings) {
  zMItem* p = scene->AddTrigger(zString("p"));
  zMItem* t = scene->AddTrigger(zString("same"));
  zMItem* l = scene->AddLight(zString("same"));
  // With the same name in two lists, the light is found before the trigger.
  EXPECT_EQ(scene->Find(zString("same")), l);  // lights before triggers
  t->Core()->SetLink(p->Core());
  // Passing p limits the search to items linked to p, and a failed search logs the parent's name.
  EXPECT_EQ(scene->Find(zString("same"), p), t);
  EXPECT_EQ(scene->Find(zString("nothing"), p), nullptr);
  EXPECT_NE(capture.Text().find("No item named 'nothing' in scene 'Test'. (Being linked to 'p')\n"),
            std::string::npos);
  // Lights by priority, highest first.
  zMItem* low = scene->AddLight(zString("low"), kLightPoint, 0.1f);
  zMItem* high = scene->AddLight(zString("high"), kLightPoint, 0.9f);
  EXPECT_EQ(scene->Lights().front(), high);
  // Changing a priority sorts the light list again: 1.0 moves low ahead of high's 0.9.
  scene->SetItemPriority(low, 1.0f);
  EXPECT_EQ(scene->Lights().front(), low);
  // Groups: root, deletion queues the members.
  zGroup* g = scene->AddGroup(zString("g"));
  g->Add(p);
  g->Add(l);
  // Adding a member twice keeps one entry.
  g->Add(l);
  EXPECT_EQ(g->Members().size(), 2u);
  // SetRoot links the other members to the root.
  g->SetRoot(p);
  EXPECT_EQ(l->Core()->Link(), p->Core());
  EXPECT_EQ(scene->FindGroup(zString("g")), g);
  scene->DeleteGroup(g);
  EXPECT_EQ(scene->FindGroup(zString("g")), nullptr);
  // Deleting the group removes it at once and queues both of its members for deletion.
  EXPECT_EQ(scene->DeletionQueue().size(), 2u);
  // Deprecated delay.
  scene->SetItemDeletionDelay(3.0f);
  EXPECT_TRUE(capture.Contains(
      "[|] SceneSetItemDeletionDelay() is deprecated, please use SceneEnableItemDeletionQueue() instead.\n"));
  // End flag and Reset.
  scene->RequestEnd();
  EXPECT_TRUE(scene->EndRequested());
  scene->Reset();
  // Reset clears the end request.
  EXPECT_FALSE(scene->EndRequested());
  // Reset restores recorded locations.
  p->Core()->SetPosition(zVector{4, 0, 0, 1});
  // Reset puts the item back at the recorded position (4), not at the later one (9).
  p->RecordLocation();
  p->Core()->SetPosition(zVector{9, 0, 0, 1});
  scene->Reset();
  EXPECT_EQ(p->Core()->WorldPosition().x, 4.0f);
}

TEST_F(SceneTest, SetGlobal) {
  scene->SetGlobal();
  zScriptValue value;
  // SetGlobal publishes g_clock_fq and g_scene in the script root table.
  ASSERT_TRUE(master.GetGlobal("g_clock_fq", value));
  EXPECT_EQ(value.integer, 10000);
  HSQUIRRELVM vm = master.VM();
  sq_pushroottable(vm);
  sq_pushstring(vm, "g_scene", -1);
  // sq_get pushes the value found under the key; the pop below removes it and the root table.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm, -2)));
  EXPECT_EQ(sq_gettype(vm, -1), OT_USERDATA);
  sq_pop(vm, 2);
}

}  // namespace
