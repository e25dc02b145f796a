// Runs the material family's scripts (tests/scripts/material_family/*.nut)
// and checks the expectations the scripts carry (see testsupport/script_runner.h).
//
// The scripts see:
//   g_material      a material "stone" read from ZML: stage 0 diffuse, active,
//                   texture "wall.tga"; stage 2 normal, active, texture
//                   "bump.tga", UV set 1; nothing else
//   g_no_material   a material handle with a null pointer
//   g_texture       a texture "other.tga"
//   g_no_texture    a texture handle with a null pointer
//   g_engine        the engine
//   TestTextureName(texture)  the texture's name, or "null"
//   TestMapSlot(material, slot)  the variable prefix of the block in a shader
//                   map slot (0 Normal .. 6 Opacity), "none" for an empty
//                   slot or no map
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/korvane.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "core/zshadermap.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/system/ztime.h"
#include "manager_binding/zbinding.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"
#include "testsupport/script_runner.h"

namespace {

using kvtest::SetRootHandle;

SQInteger TestTextureName(HSQUIRRELVM v) {
  KV_BIND_HANDLE(texture, zTexture, 2, kHandleTexture);
  sq_pushstring(v, texture ? texture->Name().CStr() : "null", -1);
  return 1;
}

SQInteger TestMapSlot(HSQUIRRELVM v) {
  KV_BIND_HANDLE(material, zMaterial, 2, kHandleMaterial);
  SQInteger slot = 0;
  sq_getinteger(v, 3, &slot);
  const zShaderMap* map = material ? material->ShaderMap() : nullptr;
  const zShaderBlock* block = map ? map->Slot(static_cast<int32_t>(slot)) : nullptr;
  sq_pushstring(v, block ? block->Prefix().CStr() : "none", -1);
  return 1;
}

const char* ScriptDir() { return KV_SOURCE_DIR "/manager_binding/tests/scripts/material_family"; }

const char kMaterialZml[] =
    "<ZML=1.0>\n"
    "<Material=<Id=\"stone\">"
    "<TextureStage=<Index=0><Active><Texture=\"wall.tga\">>"
    "<TextureStage=<Index=2><Channel=\"Normal\"><Active><Texture=\"bump.tga\"><UV=1>>>\n";

struct World {
  World() : material(&engine) {
    zMetaFile doc;
    if (!doc.Parse(kMaterialZml, sizeof(kMaterialZml) - 1, "stone.zml")) return;
    if (!material.FromMetaTag(doc.Roots().First())) return;
    texture = engine.LoadTexture("other.tga");
    if (!texture) return;
    opened = master.Open();
    if (!opened) return;
    HSQUIRRELVM vm = master.VM();
    zBindRegisterAll(vm);
    SetRootHandle(vm, "g_engine", kHandleEngine, &engine);
    SetRootHandle(vm, "g_material", kHandleMaterial, &material);
    SetRootHandle(vm, "g_no_material", kHandleMaterial, nullptr);
    SetRootHandle(vm, "g_texture", kHandleTexture, texture);
    SetRootHandle(vm, "g_no_texture", kHandleTexture, nullptr);
    zBindRegisterFunction(vm, "TestTextureName", TestTextureName, ".u");
    zBindRegisterFunction(vm, "TestMapSlot", TestMapSlot, ".ui");
  }
  ~World() {
    master.Close();
    Korvane::ResetState();
  }
  struct FreshState {
    FreshState() { Korvane::ResetState(); }
  } fresh;
  zManualTime time;
  Korvane engine;
  zMaterial material;
  zTexture* texture = nullptr;
  zScriptMaster master;
  bool opened = false;
};

class MaterialScript : public kvtest::ScriptFileTest {};

TEST_P(MaterialScript, MeetsItsExpectations) { kvtest::RunScriptFile<World>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(MaterialFamily, MaterialScript, ::testing::ValuesIn(kvtest::ScriptFilesIn(ScriptDir())),
                         kvtest::ScriptParamName);

}  // namespace
