// zScene: what script callbacks may do to the scene while the scene is
// walking its lists or drawing (destroy items, groups or everything, ask for
// the same phase again). Meant for the sanitizer build as much as for the
// outcomes: nothing freed may be touched, nothing may recurse without end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "manager/zgroup.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "script/zscripthandle.h"
#include "script/zscriptmaster.h"
#include "testsupport/scene_fixture.h"

namespace {

zScene* g_scene = nullptr;

SQInteger TestDeleteContent(HSQUIRRELVM) {
  g_scene->DeleteContent();
  return 0;
}
SQInteger TestRender(HSQUIRRELVM) {
  g_scene->Render(kSceneRenderFlagClearViewport);
  return 0;
}
SQInteger TestRenderToQueue(HSQUIRRELVM) {
  g_scene->RenderToQueue(kSceneRenderFlagClearViewport);
  return 0;
}
SQInteger TestRenderUI(HSQUIRRELVM) {
  g_scene->RenderUI(0);
  return 0;
}
SQInteger TestUpdate(HSQUIRRELVM) {
  g_scene->Update();
  return 0;
}
SQInteger TestSetup(HSQUIRRELVM) {
  g_scene->Setup();
  return 0;
}
SQInteger TestReset(HSQUIRRELVM) {
  g_scene->Reset();
  return 0;
}
SQInteger TestDeleteGroup(HSQUIRRELVM) {
  g_scene->DeleteGroup(g_scene->FindGroup(zString("g")));
  return 0;
}

const char* kScript =
    "class Greedy {\n"
    "  function OnSetup(scene) { print(\"setup\"); TestSetup(); }\n"
    "  function OnReset(scene) { print(\"reset\"); TestReset(); }\n"
    "  function OnUpdate(scene) { print(\"update\"); TestUpdate(); }\n"
    "  function OnRenderDone(scene) { print(\"done\"); TestRender(); TestRenderToQueue(); }\n"
    "  function OnRenderUI(scene) { print(\"ui\"); TestRender(); TestRenderUI(); }\n"
    "  function OnDelete(scene) { print(\"delete\"); TestDeleteContent(); }\n"
    "}\n"
    "class Wiper {\n"
    "  function OnRenderDone(scene) { print(\"done\"); TestDeleteContent(); }\n"
    "}\n"
    "class Bomb {\n"
    "  name = \"\";\n"
    "  function OnSetup(item) { print(name + \":setup\"); TestDeleteGroup(); TestDeleteContent(); }\n"
    "  function OnActivate(item, on) { print(name + \":activate\"); TestDeleteContent(); }\n"
    "}\n";

class SceneWalkTest : public kvtest::SceneFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenScene("Walk", 1.0f / 60.0f));
    const std::pair<const char*, SQFUNCTION> natives[] = {
        {"TestDeleteContent", TestDeleteContent}, {"TestRender", TestRender},
        {"TestRenderToQueue", TestRenderToQueue}, {"TestRenderUI", TestRenderUI},
        {"TestUpdate", TestUpdate},               {"TestSetup", TestSetup},
        {"TestReset", TestReset},                 {"TestDeleteGroup", TestDeleteGroup}};
    for (const auto& n : natives) Native(n.first, n.second);
    ASSERT_TRUE(WriteScript("walk.nut", kScript));
    g_scene = scene;
  }
  void TearDown() override {
    SceneFixture::TearDown();
    g_scene = nullptr;
  }
};

using Lines = std::vector<std::string>;

// Every phase asked again from its own callbacks runs once per outer call.
TEST_F(SceneWalkTest, PhasesAreNotReentered) {
  scene->AddCamera(zString("cam"));
  scene->SetScript(file, zString("Greedy"));
  scene->Setup();
  EXPECT_EQ(Printed(), (Lines{"setup"}));
  scene->Reset();
  EXPECT_EQ(Printed(), (Lines{"reset"}));
  scene->Update();
  EXPECT_EQ(Printed(), (Lines{"update"}));
  EXPECT_TRUE(capture.Contains("Called again from a callback of the same phase of scene 'Walk': ignored.\n"));
  scene->AttachToRenderer(engine.NullRenderer());
  scene->Render(kSceneRenderFlagClearViewport);
  EXPECT_EQ(Printed(), (Lines{"done", "ui"}));
  // The viewer's own interface call, whose callback draws the scene.
  scene->RenderUI(0);
  EXPECT_EQ(Printed(), (Lines{"ui", "done"}));
  scene->RenderToQueue(0);
  EXPECT_EQ(Printed(), (Lines{"done", "ui"}));
  // OnDelete asking for the deletion again.
  scene->DeleteContent();
  EXPECT_EQ(Printed(), (Lines{"delete"}));
  EXPECT_EQ(scene->ItemCount(), 0);
  // Still usable afterwards.
  scene->AddCamera(zString("cam2"));
  scene->Update();
  EXPECT_EQ(Printed(), (Lines{"update"}));
}

// Objects queued for drawing and then destroyed by OnRenderDone leave the
// renderer's item stack, so the queue never draws a freed object.
TEST_F(SceneWalkTest, DestroyedObjectsLeaveTheItemStack) {
  zRenderer* r = engine.NullRenderer();
  ASSERT_TRUE(r->AllocateItemStack(8));
  scene->AttachToRenderer(r);
  scene->AddCamera(zString("cam"));
  // Only geometries the renderer has set up are queued.
  zGeometry geometry(&engine);
  int uploaded = 0;
  geometry.renderer_data = &uploaded;
  zMObject* a = scene->AddObject(zString("a"), &geometry);
  zMObject* b = scene->AddObject(zString("b"), &geometry);
  zMObject* c = scene->AddObject(zString("c"), &geometry);
  scene->RenderToQueue(kSceneRenderFlagDisableScript);
  ASSERT_EQ(r->ItemCount(), 3);
  scene->DestroyItem(b);
  ASSERT_EQ(r->ItemCount(), 2);
  EXPECT_EQ(r->StackItems()[0].object, a->Object());
  EXPECT_EQ(r->StackItems()[1].object, c->Object());
  std::vector<int32_t> indices = {r->StackSortKeys()[0].index, r->StackSortKeys()[1].index};
  std::sort(indices.begin(), indices.end());
  EXPECT_EQ(indices, (std::vector<int32_t>{0, 1}));
  r->EmptyItemStack();

  // The whole content from inside OnRenderDone, during SceneRender.
  scene->SetScript(file, zString("Wiper"));
  ASSERT_TRUE(scene->OpenScript());
  scene->Render(0);
  EXPECT_EQ(Printed(), (Lines{"done"}));
  EXPECT_EQ(r->ItemCount(), 0);
  EXPECT_EQ(scene->ItemCount(), 0);
  geometry.renderer_data = nullptr;
}

// Callbacks of group walks and of set-up destroying the group, the other
// members or everything.
TEST_F(SceneWalkTest, GroupWalksSurviveTheirCallbacks) {
  scene->AddCamera(zString("cam"));
  zGroup* g = scene->AddGroup(zString("g"));
  for (const char* name : {"a", "b", "c"}) {
    zMItem* item = Scripted(scene->AddTrigger(zString(name)), "Bomb");
    g->Add(item);
    ASSERT_TRUE(item->OpenScript());
    item->SetActiveByte(false);
  }
  scene->GroupActivate(g, true);
  EXPECT_EQ(Printed(), (Lines{"a:activate"}));
  EXPECT_EQ(scene->ItemCount(), 0);
  scene->Update();

  // Set-up of a group's scripts: the first OnSetup deletes the group and
  // then everything.
  zGroup* h = scene->AddGroup(zString("g"));
  for (const char* name : {"d", "e"}) h->Add(Scripted(scene->AddTrigger(zString(name)), "Bomb"));
  scene->GroupSetupScript(h);
  EXPECT_EQ(Printed(), (Lines{"d:setup"}));
  EXPECT_EQ(scene->FindGroup(zString("g")), nullptr);
  EXPECT_EQ(scene->ItemCount(), 0);

  // The same through the scene's set-up.
  zGroup* k = scene->AddGroup(zString("g"));
  for (const char* name : {"f", "g"}) k->Add(Scripted(scene->AddTrigger(zString(name)), "Bomb"));
  scene->Setup();
  EXPECT_EQ(Printed(), (Lines{"f:setup"}));
  EXPECT_TRUE(scene->Groups().empty());
  EXPECT_EQ(scene->ItemCount(), 0);
}

// A duplicate is read from the source's kind tag: it keeps the script with
// its parameters and the object's geometry, gets a fresh UID, and is active
// only when the source is.
TEST_F(SceneWalkTest, DuplicateCarriesScriptParametersAndGeometry) {
  scene->AddCamera(zString("cam"));
  zGeometry geometry(&engine);
  zGeometry* shape = &geometry;
  zMObject* source = scene->AddObject(zString("crate"), nullptr);
  source->Object()->geometry = shape;
  Scripted(source, "Bomb");
  source->Core()->SetPosition(zVector{1, 2, 3, 1});
  zMItem* copy = scene->DuplicateItem(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Type(), kItemTypeObject);
  EXPECT_EQ(static_cast<zMObject*>(copy)->Object()->geometry, shape);
  EXPECT_NE(copy->UID(), source->UID());
  EXPECT_EQ(copy->Name(), "_");
  EXPECT_TRUE(copy->IsActive());
  EXPECT_FLOAT_EQ(copy->Core()->WorldPosition().z, 3.0f);
  // The copy's script instance gets the source's parameter: OnSetup prints
  // the source's name (and, being a Bomb, clears the scene).
  scene->SetupItemScript(copy);
  EXPECT_EQ(Printed(), (Lines{"crate:setup"}));
  EXPECT_EQ(scene->ItemCount(), 0);
}

// g_scene outliving its scene reads as a null scene handle.
TEST_F(SceneWalkTest, GlobalSceneHandleOutlivesTheScene) {
  auto* other = new zScene(&engine, &master);
  other->SetGlobal();
  HSQUIRRELVM vm = master.VM();
  auto global = [&]() -> void* {
    sq_pushroottable(vm);
    sq_pushstring(vm, "g_scene", -1);
    void* pointer = reinterpret_cast<void*>(1);
    if (SQ_SUCCEEDED(sq_get(vm, -2))) {
      zScriptHandle* h = zGetScriptHandle(vm, -1);
      pointer = h ? h->Get() : pointer;
      sq_pop(vm, 1);
    }
    sq_pop(vm, 1);
    return pointer;
  };
  EXPECT_EQ(global(), other);
  delete other;
  EXPECT_EQ(global(), nullptr);
}

}  // namespace
