// Engine and resources family: resource sets, textures and sounds of the
// current set, the frame bracket, the renderer and the engine clock.
//
// The first argument of every function is the engine handle (code 2). A null
// engine does nothing and answers a neutral value: a null handle of the kind
// the function returns, false, 0 (1 for the clock scale) or nothing.
#include <cstdint>
#include <new>

#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "framework/data_structure/zstring.h"
#include "framework/metafile/zmetatag.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

#define KV_ENGINE(var) KV_BIND_HANDLE(var, Korvane, 2, kHandleEngine)

// --- resource sets ---------------------------------------------------------------------------

SQInteger EngineNewResourceSet(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  return zBindReturnHandle(v, kHandleResourceSet, engine ? engine->NewResourceSet() : nullptr);
}

SQInteger EngineGetResourceSet(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  return zBindReturnHandle(v, kHandleResourceSet, engine ? engine->CurrentResourceSet() : nullptr);
}

// A null set handle selects the default set; the answer is the set that was
// current before.
SQInteger EngineSetResourceSet(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  KV_BIND_HANDLE(set, zResourceSet, 3, kHandleResourceSet);
  return zBindReturnHandle(v, kHandleResourceSet, engine ? engine->SetResourceSet(set) : nullptr);
}

SQInteger EngineDeleteAllResources(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (engine) engine->DeleteAllResources();
  return 0;
}

SQInteger EngineEnableLoadCallback(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (engine) engine->EnableLoadCallback(zBindBool(v, 3));
  return 0;
}

SQInteger EngineGetManagerGeometryList(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (!engine) {
    return zBindReturnNull(v);
  }
  sq_newarray(v, 0);
  for (auto* n = engine->CurrentResourceSet()->geometries.First(); n; n = n->next) {
    zBindPushHandle(v, kHandleGeometry, n->value);
    sq_arrayappend(v, -2);
  }
  return 1;
}

SQInteger EngineSetResourceAutoSetup(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (engine) Korvane::State().auto_setup = zBindBool(v, 3);
  return 0;
}

SQInteger EngineSetupResources(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (engine) engine->SetupResources();
  return 0;
}

SQInteger EnginePrintResourceStatistics(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (engine) engine->PrintResourceStatistics();
  return 0;
}

SQInteger EngineSetupAllGeometries(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (engine) engine->SetupAllGeometries();
  return 0;
}

// --- textures, pictures and sounds --------------------------------------------------------------

// Only a texture of the current set is deleted: a handle whose texture was
// already deleted (or that belongs to another set) is refused with a log
// line instead of being freed twice.
SQInteger EngineDeleteTexture(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  KV_BIND_HANDLE(texture, zTexture, 3, kHandleTexture);
  if (!engine || !texture) return 0;
  for (auto* n = engine->CurrentResourceSet()->textures.First(); n; n = n->next) {
    if (n->value == texture) {
      engine->DeleteTexture(texture);
      return 0;
    }
  }
  ZLOG_ERROR("EngineDeleteTexture") << "Texture is not in the current resource set, not deleted.\n";
  return 0;
}

SQInteger EngineFindTexture(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  const char* name = zBindString(v, 3);
  return zBindReturnHandle(v, kHandleTexture, engine && name ? engine->FindTexture(zString(name)) : nullptr);
}

SQInteger EngineCreateCanvasTexture(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  return zBindReturnHandle(v, kHandleTexture, engine ? engine->CreateCanvasTexture(zBindInt32Clamped(v, 3), zBindInt32Clamped(v, 4)) : nullptr);
}

SQInteger EngineCreateTexture(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  return zBindReturnHandle(v, kHandleTexture,
                    engine ? engine->CreateSizedTexture(zBindInt32Clamped(v, 3), zBindInt32Clamped(v, 4), zBindBool(v, 5)) : nullptr);
}

// A texture of the current set, shared by path; a missing or unreadable file
// still answers a texture (without pixels, the failure logged).
SQInteger EngineLoadTexture(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  const char* path = zBindString(v, 3);
  return zBindReturnHandle(v, kHandleTexture,
                           engine && path ? engine->LoadTexture(zString(path), true, true, 0.5f, false) : nullptr);
}

SQInteger EngineLoadTextureBypassCache(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  const char* path = zBindString(v, 3);
  return zBindReturnHandle(v, kHandleTexture,
                           engine && path ? engine->LoadTexture(zString(path), false, true, 0.5f, false) : nullptr);
}

// The picture stays owned by the current set: the script borrows it.
SQInteger EngineLoadPicture(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  const char* path = zBindString(v, 3);
  return zBindReturnHandle(v, kHandlePicture, engine && path ? engine->LoadPicture(zString(path), true, true) : nullptr);
}

SQInteger EngineSetTextureContent(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  KV_BIND_HANDLE(texture, zTexture, 3, kHandleTexture);
  const char* path = zBindString(v, 4);
  return zBindReturnBool(v, engine && texture && path && engine->SetTextureContent(texture, zString(path)));
}

SQInteger EngineUnloadPicture(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  const char* path = zBindString(v, 3);
  return zBindReturnBool(v, engine && path && engine->UnloadPicture(zString(path)));
}

// A missing or unreadable file still answers a sound (without samples, the
// failure logged); only an empty path or a failed allocation answers null.
SQInteger EngineLoadSound(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  const char* path = zBindString(v, 3);
  return zBindReturnHandle(v, kHandleSound, engine && path ? engine->LoadSound(zString(path)) : nullptr);
}

// A geometry of the current set, shared by path; a missing or damaged file
// still answers an (empty) geometry with the failure logged.
SQInteger EngineLoadGeometry(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  const char* path = zBindString(v, 3);
  return zBindReturnHandle(v, kHandleGeometry, engine && path ? engine->LoadGeometry(zString(path), true, true, false) : nullptr);
}

SQInteger EngineLoadGeometryBypassCache(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  const char* path = zBindString(v, 3);
  return zBindReturnHandle(v, kHandleGeometry,
                    engine && path ? engine->LoadGeometry(zString(path), false, true, false) : nullptr);
}

// A geometry named after the tag, in the current set, read from the tag; no set-up.
SQInteger EngineLoadGeometryFromMetafile(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  KV_BIND_HANDLE(tag, zMetaTag, 3, kHandleMetatag);
  if (!engine || !tag) return zBindReturnHandle(v, kHandleGeometry, nullptr);
  zGeometry* geometry = new (std::nothrow) zGeometry(engine);
  zResourceSet* set = engine->CurrentResourceSet();
  if (!geometry || !set->geometries.AddFront(geometry)) {
    delete geometry;
    ZLOG_ERROR("EngineLoadGeometryFromMetafile") << "Failed to allocate geometry to load '" << tag->Name() << "'.\n";
    return zBindReturnHandle(v, kHandleGeometry, nullptr);
  }
  geometry->owner = set;
  geometry->name = tag->NameString();
  geometry->FromMetaTag(nullptr, tag);
  return zBindReturnHandle(v, kHandleGeometry, geometry);
}

// --- devices and frame bracket ---------------------------------------------------------------------

SQInteger EngineGetToolMode(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  return zBindReturnInteger(v, engine ? Korvane::State().tool_mode : NoTool);
}

SQInteger EngineGetRenderer(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  return zBindReturnHandle(v, kHandleRenderer, engine ? engine->Renderer() : nullptr);
}

SQInteger EngineBeginDraw(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (engine) engine->BeginDraw(true, true);
  return 0;
}

SQInteger EngineEndDraw(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (engine) engine->EndDraw(false, false, true);
  return 0;
}

// --- clock ----------------------------------------------------------------------------------------------

SQInteger EngineResetClock(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (engine) engine->ResetClock();
  return 0;
}

SQInteger EngineSetClockScale(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (engine) engine->SetClockScaleReal(zBindFloat(v, 3));
  return 0;
}

SQInteger EngineGetClockScale(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  return zBindReturnFloat(v, engine ? engine->ClockScaleReal() : 1.0f);
}

SQInteger EngineSetFixedDeltaFrame(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (engine) engine->SetFixedDeltaFrameSeconds(zBindFloat(v, 3));
  return 0;
}

SQInteger EngineSetFixedFramerateCorrection(HSQUIRRELVM v) {
  KV_ENGINE(engine);
  if (engine) engine->SetFixedFramerateCorrection(zBindInt32Clamped(v, 3));
  return 0;
}

const zBindFunction kFunctions[] = {
    {"EngineNewResourceManagerSet", ".u", EngineNewResourceSet},
    {"EngineGetResourceManagerSet", ".u", EngineGetResourceSet},
    {"EngineSetResourceManagerSet", ".uu", EngineSetResourceSet},
    {"EngineNewResourceSet", ".u", EngineNewResourceSet},
    {"EngineGetResourceSet", ".u", EngineGetResourceSet},
    {"EngineSetResourceSet", ".uu", EngineSetResourceSet},
    {"EngineDeleteAllResources", ".u", EngineDeleteAllResources},
    {"EngineEnableLoadCallback", ".ub", EngineEnableLoadCallback},
    {"EngineGetManagerGeometryList", ".u", EngineGetManagerGeometryList},
    {"EngineSetResourceAutoSetup", ".ub", EngineSetResourceAutoSetup},
    {"EngineSetupResources", ".u", EngineSetupResources},
    {"EnginePrintResourceStatistics", ".u", EnginePrintResourceStatistics},
    {"EngineDeleteTexture", ".uu", EngineDeleteTexture},
    {"EngineFindTexture", ".us", EngineFindTexture},
    {"EngineCreateCanvasTexture", ".uii", EngineCreateCanvasTexture},
    {"EngineCreateTexture", ".uiib", EngineCreateTexture},
    {"EngineLoadTexture", ".us", EngineLoadTexture},
    {"EngineLoadPicture", ".us", EngineLoadPicture},
    {"EngineUnloadPicture", ".us", EngineUnloadPicture},
    {"EngineLoadTextureBypassCache", ".us", EngineLoadTextureBypassCache},
    {"EngineLoadSound", ".us", EngineLoadSound},
    {"EngineSetTextureContent", ".uus", EngineSetTextureContent},
    {"EngineLoadGeometryFromMetafile", ".uu", EngineLoadGeometryFromMetafile},
    {"EngineLoadGeometry", ".us", EngineLoadGeometry},
    {"EngineLoadGeometryBypassCache", ".us", EngineLoadGeometryBypassCache},
    {"EngineSetupAllGeometries", ".u", EngineSetupAllGeometries},
    {"EngineGetToolMode", ".u", EngineGetToolMode},
    {"EngineGetRenderer", ".u", EngineGetRenderer},
    {"EngineBeginDraw", ".u", EngineBeginDraw},
    {"EngineEndDraw", ".u", EngineEndDraw},
    {"EngineResetClock", ".u", EngineResetClock},
    {"EngineSetClockScale", ".uf", EngineSetClockScale},
    {"EngineGetClockScale", ".u", EngineGetClockScale},
    {"EngineSetFixedDeltaFrame", ".uf", EngineSetFixedDeltaFrame},
    {"EngineSetFixedFramerateCorrection", ".ui", EngineSetFixedFramerateCorrection},
};

const zBindConstant kConstants[] = {
    {"PlatformWin32", 0},
    {"PlatformLinuxX86", 1},
    {"PlatformNintendoWii", 2},
    {"g_platform", 0},
    {"ToolEdit", 1},
    {"ToolPreview", 2},
    {"ToolProjectPreview", 3},
    {"NoTool", 0},
};

}  // namespace

const zBindFamily kBindEngineFamily = {"Engine", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
