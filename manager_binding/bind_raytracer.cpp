// Ray tracer family: tracers made by scripts render a scene's camera view
// into TGA files. A tracer belongs to its handle and is deleted when the
// machine collects it; every function does nothing for a null tracer.
#include <new>

#include "core/korvane.h"
#include "manager/zscene.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"
#include "picture/zpicture.h"
#include "picture/zpicture_io.h"
#include "raytracer/zraytracer.h"

namespace {

// Every tracer function takes the tracer from argument 2.
#define KV_TRACER(var) KV_BIND_HANDLE(var, zRaytracer, 2, kHandleRaytracer)

SQInteger EngineNewRaytracer(HSQUIRRELVM v) {
  KV_BIND_HANDLE(engine, Korvane, 2, kHandleEngine);
  // A null engine or a failed nothrow allocation answers null. Otherwise the tracer is pushed as
  // owned, and DeleteRaytracer frees it later.
  zRaytracer* tracer = engine ? new (std::nothrow) zRaytracer(engine) : nullptr;
  if (!tracer) return zBindReturnNull(v);
  zBindPushOwnedHandle(v, kHandleRaytracer, tracer);
  return 1;
}

// The tracer belongs to its handle: deleting it here would leave the handle dangling.
SQInteger RaytracerDeleteSelf(HSQUIRRELVM v) {
  // Only the argument check runs. The object is freed by DeleteRaytracer when the handle is
  // collected.
  KV_TRACER(tracer);
  (void)tracer;
  return 0;
}

SQInteger RaytracerSetAntialias(HSQUIRRELVM v) {
  KV_TRACER(tracer);
  if (!tracer) return 0;
  // Read-modify-write: the current settings are copied, only the antialias fields change, and the
  // whole struct is applied, so other settings survive. Bools are stored as 1 or 0.
  zRaytracerSettings s = tracer->Settings();
  s.aa_on = zBindBool(v, 3) ? 1 : 0;
  s.aa_grid = static_cast<int32_t>(zBindInteger(v, 4));
  s.aa_threshold = zBindFloat(v, 5);
  s.aa_jitter = zBindBool(v, 6) ? 1 : 0;
  tracer->ApplySettings(s);
  return 0;
}

SQInteger RaytracerSetGlobalIllum(HSQUIRRELVM v) {
  KV_TRACER(tracer);
  if (!tracer) return 0;
  // The same copy-and-apply pattern, touching only the global illumination fields.
  zRaytracerSettings s = tracer->Settings();
  s.gi_on = zBindBool(v, 3) ? 1 : 0;
  s.gi_samples = static_cast<int32_t>(zBindInteger(v, 4));
  s.gi_depth = static_cast<int32_t>(zBindInteger(v, 5));
  tracer->ApplySettings(s);
  return 0;
}

SQInteger RaytracerSetInterlace(HSQUIRRELVM v) {
  KV_TRACER(tracer);
  if (!tracer) return 0;
  zRaytracerSettings s = tracer->Settings();
  s.interlace_on = zBindBool(v, 3) ? 1 : 0;
  s.first_field = zBindBool(v, 4) ? 1 : 0;
  tracer->ApplySettings(s);
  return 0;
}

SQInteger RaytracerStartInterlacedSequence(HSQUIRRELVM v) {
  KV_TRACER(tracer);
  if (tracer) tracer->StartInterlacedSequence();
  return 0;
}

SQInteger RaytracerSetScene(HSQUIRRELVM v) {
  KV_TRACER(tracer);
  KV_BIND_HANDLE(scene, zScene, 3, kHandleScene);
  // Answers false for a null tracer or scene, or when SetScene refuses the scene.
  return zBindReturnBool(v, tracer && scene && tracer->SetScene(scene));
}

SQInteger RaytracerTrace(HSQUIRRELVM v) {
  KV_TRACER(tracer);
  const char* name = zBindString(v, 3);
  const SQInteger w = zBindInteger(v, 4), h = zBindInteger(v, 5);
  if (!tracer || !name) return zBindReturnBool(v, false);
  // Sizes are checked by Trace before anything is allocated.
  const int32_t width = (w > 0 && w <= kPictureMaxSide) ? static_cast<int32_t>(w) : 0;
  const int32_t height = (h > 0 && h <= kPictureMaxSide) ? static_cast<int32_t>(h) : 0;
  zPicture picture;
  // Nothing is saved unless the trace succeeds and yields pixels with positive width and height.
  if (!tracer->Trace(&picture, width, height) || !picture.HasPixels() || picture.Width() <= 0 ||
      picture.Height() <= 0)
    return zBindReturnBool(v, false);
  // The answer is whether the TGA file was written.
  return zBindReturnBool(v, SavePictureTGA(zString(name), &picture));
}

void DeleteRaytracer(void* object) { delete static_cast<zRaytracer*>(object); }

void OnRegister(HSQUIRRELVM) { zBindSetOwnedDeleter(kHandleRaytracer, DeleteRaytracer); }

const zBindFunction kFunctions[] = {
    {"EngineNewRaytracer", ".u", EngineNewRaytracer},
    {"RaytracerDeleteSelf", ".u", RaytracerDeleteSelf},
    {"RaytracerSetAntialias", ".ubifb", RaytracerSetAntialias},
    {"RaytracerSetGlobalIllum", ".ubii", RaytracerSetGlobalIllum},
    {"RaytracerSetInterlace", ".ubb", RaytracerSetInterlace},
    {"RaytracerStartInterlacedSequence", ".u", RaytracerStartInterlacedSequence},
    {"RaytracerSetScene", ".uu", RaytracerSetScene},
    {"RaytracerTrace", ".usii", RaytracerTrace},
};

}  // namespace

const zBindFamily kBindRaytracerFamily = {"Raytracer", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, OnRegister};
