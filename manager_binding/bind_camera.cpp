// Camera family: scene cameras (field of view, clipping, aspect ratio,
// depth of field, screen projections, frustum tests) and the display aspect
// ratio. Camera handles point at the scene item (`zMCamera`).
#include <cmath>

#include "core/korvane.h"
#include "core/zrenderer.h"
#include "framework/data_structure/zlog.h"
#include "manager/zcamera.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

// Binds `var` to the camera handle in argument 2.
#define KV_CAMERA(var) KV_BIND_HANDLE(var, zMCamera, 2, kHandleCamera)

// Size in pixels of what the camera's engine draws into (the output texture
// or the window); 1 x 1 without a renderer.
void TargetSize(const zMCamera* camera, float& width, float& height) {
  // The size defaults to 1 x 1 so the ratios below never divide by zero.
  width = height = 1.0f;
  Korvane* engine = camera ? camera->Core()->Engine() : nullptr;
  // Falls back to the engine's null renderer when no real renderer exists.
  zRenderer* renderer = engine ? (engine->Renderer() ? engine->Renderer() : engine->NullRenderer()) : nullptr;
  if (!renderer) return;
  float w = 0.0f, h = 0.0f;
  renderer->GetOutputSize(w, h);
  // Example: 1280 x 720 is taken as given, while 0 x 720 or a NaN size keeps 1 x 1.
  if (std::isfinite(w) && std::isfinite(h) && w > 0.0f && h > 0.0f) width = w, height = h;
}
// Render target width / height.
float TargetRatio(const zMCamera* camera) {
  float w, h;
  TargetSize(camera, w, h);
  // Example: 1280 / 720 gives about 1.778; without a renderer the ratio is 1.
  return w / h;
}

SQInteger PushCamera(HSQUIRRELVM v, zMCamera* camera) {
  zPushItemHandle(v, kHandleCamera, camera);
  return 1;
}

// CameraSetFov, CameraSetClipping and CameraCullObject log a null camera.
bool Usable(const zMCamera* camera, const char* function) {
  // Logs only; callers still test the returned bool before using the camera.
  if (!camera) ZLOG_ERROR(function) << "Null camera.\n";
  return camera != nullptr;
}

// Reads the display aspect ratio that all cameras share. CameraCullObject passes the same value to
// Frustum.
SQInteger GetGlobalAspectRatio(HSQUIRRELVM v) { return zBindReturnFloat(v, Korvane::State().display_aspect_ratio); }

SQInteger SetGlobalAspectRatio(HSQUIRRELVM v) {
  Korvane::State().display_aspect_ratio = zBindFloat(v, 2);
  return 0;
}

SQInteger SceneAddCamera(HSQUIRRELVM v) {
  KV_BIND_HANDLE(scene, zScene, 2, kHandleScene);
  const char* name = zBindString(v, 3);
  return PushCamera(v, scene && name ? scene->AddCamera(zString(name)) : nullptr);
}

SQInteger SceneGetCurrentCamera(HSQUIRRELVM v) {
  KV_BIND_HANDLE(scene, zScene, 2, kHandleScene);
  return PushCamera(v, scene ? scene->CurrentCamera() : nullptr);
}

// The camera may come as a camera handle or as the item handle of a camera;
// a null handle (NullItem) selects the first camera of the scene.
SQInteger SceneSetCurrentCamera(HSQUIRRELVM v) {
  KV_BIND_HANDLE(scene, zScene, 2, kHandleScene);
  zScriptHandle* h = zGetScriptHandle(v, 3);
  // A third argument that is not a handle goes to zBindSuspend, and the current camera stays
  // unchanged.
  if (!h) return zBindSuspend(v);
  auto* item = static_cast<zMItem*>(h->Get());
  // Accepts a camera handle, or an item handle that is null or whose item is a camera. An item
  // handle to any other item type is refused.
  bool camera_kind = h->type == kHandleCamera || (h->type == kHandleItem && (!item || item->Type() == kItemTypeCamera));
  if (!camera_kind) return zBindSuspend(v);
  // A camera from another scene is ignored without a log. A null item reaches SetCurrentCamera as
  // null.
  if (scene && (!item || item->Scene() == scene)) scene->SetCurrentCamera(static_cast<zMCamera*>(item));
  return 0;
}

SQInteger CameraGetItem(HSQUIRRELVM v) {
  KV_CAMERA(camera);
  // Pushes the same pointer again, this time as a plain item handle.
  zPushItemHandle(v, kHandleItem, camera);
  return 1;
}

SQInteger ItemCastToCamera(HSQUIRRELVM v) {
  KV_BIND_HANDLE(item, zMItem, 2, kHandleItem);
  // Any item that is not a camera answers a null camera handle.
  return PushCamera(v, item && item->Type() == kItemTypeCamera ? static_cast<zMCamera*>(item) : nullptr);
}

// CameraSetAspectRatio, CameraSetFocalDistance, CameraSetFStop: the value is stored.
template <float zCamera::*Field>
SQInteger SetValue(HSQUIRRELVM v) {
  KV_CAMERA(camera);
  // One instantiation exists per float field: SetValue<&zCamera::f_stop> writes the value to
  // f_stop.
  if (camera) camera->Camera()->*Field = zBindFloat(v, 3);
  return 0;
}

SQInteger CameraGetAspectRatio(HSQUIRRELVM v) {
  KV_CAMERA(camera);
  // -1 marks a null camera, here and in CameraGetFov.
  return zBindReturnFloat(v, camera ? camera->Camera()->aspect_ratio : -1.0f);
}

SQInteger CameraSetAspectRatioRefAxis(HSQUIRRELVM v) {
  KV_CAMERA(camera);
  if (camera) camera->Camera()->reference_axis = zBindBool(v, 3);
  return 0;
}

// Visibility of the object's geometry box, placed by its world matrix, in
// the camera's frustum.
SQInteger CameraCullObject(HSQUIRRELVM v) {
  KV_CAMERA(camera);
  KV_BIND_HANDLE(object, zMObject, 3, kHandleObject);
  // A null camera (which is logged), a null object or an object without geometry answers
  // VisibilityOutside.
  if (!Usable(camera, "CameraCullObject") || !object || !object->Object()->geometry) {
    return zBindReturnInteger(v, kVisibilityOutside);
  }
  float w, h;
  TargetSize(camera, w, h);
  // Passes height / width, the inverse of TargetRatio: for 1280 x 720 that is 0.5625.
  zFrustum frustum = camera->Camera()->Frustum(h / w, Korvane::State().display_aspect_ratio);
  zMinMax box;
  object->Object()->WorldBounds(box);
  // Returns the integer that CullBox gives for the world-space box.
  return zBindReturnInteger(v, zCamera::CullBox(frustum, box.min, box.max));
}

SQInteger CameraGetFov(HSQUIRRELVM v) {
  KV_CAMERA(camera);
  return zBindReturnFloat(v, camera ? camera->Camera()->Fov() : -1.0f);
}

SQInteger CameraSetFov(HSQUIRRELVM v) {
  KV_CAMERA(camera);
  if (Usable(camera, "CameraSetFov")) camera->Camera()->SetFov(zBindFloat(v, 3));
  return 0;
}

SQInteger CameraSetClipping(HSQUIRRELVM v) {
  KV_CAMERA(camera);
  if (Usable(camera, "CameraSetClipping")) camera->Camera()->SetClipping(zBindFloat(v, 3), zBindFloat(v, 4));
  return 0;
}

SQInteger CameraWorldToScreen(HSQUIRRELVM v) {
  KV_CAMERA(camera);
  KV_BIND_VECTOR(point, 3);
  // A null camera answers the origin with w = 1.
  zVector screen{0.0f, 0.0f, 0.0f, 1.0f};
  if (camera) screen = camera->Camera()->WorldToScreen(point, TargetRatio(camera));
  // Returns 1 when the vector was pushed, else 0 so the script gets no value.
  return zBindPushVector(v, screen) ? 1 : 0;
}

// Arguments 3 and 4 are the screen coordinates. The caller supplies the depth.
zVector ScreenToWorld(HSQUIRRELVM v, zMCamera* camera, float depth) {
  if (!camera) return zVector{0.0f, 0.0f, 0.0f, 1.0f};
  return camera->Camera()->ScreenToWorld(zBindFloat(v, 3), zBindFloat(v, 4), depth, TargetRatio(camera));
}

SQInteger CameraScreenToWorld(HSQUIRRELVM v) {
  KV_CAMERA(camera);
  // Unprojects at a fixed depth of 1.
  return zBindPushVector(v, ScreenToWorld(v, camera, 1.0f)) ? 1 : 0;
}

SQInteger CameraScreenToWorldPlane(HSQUIRRELVM v) {
  KV_CAMERA(camera);
  // Unlike CameraScreenToWorld, takes the depth from argument 5.
  return zBindPushVector(v, ScreenToWorld(v, camera, zBindFloat(v, 5))) ? 1 : 0;
}

// Each entry holds the script name, the Squirrel type mask of the arguments and the native. The
// leading '.' accepts any receiver, 'n' accepts an integer or a float.
const zBindFunction kFunctions[] = {
    {"GetGlobalAspectRatio", ".", GetGlobalAspectRatio},
    {"SetGlobalAspectRatio", ".n", SetGlobalAspectRatio},
    {"SceneAddCamera", ".us", SceneAddCamera},
    {"SceneGetCurrentCamera", ".u", SceneGetCurrentCamera},
    {"SceneSetCurrentCamera", ".uu", SceneSetCurrentCamera},
    {"CameraGetItem", ".u", CameraGetItem},
    {"ItemCastToCamera", ".u", ItemCastToCamera},
    {"CameraSetAspectRatio", ".un", SetValue<&zCamera::aspect_ratio>},
    {"CameraGetAspectRatio", ".u", CameraGetAspectRatio},
    {"CameraSetAspectRatioRefAxis", ".ub", CameraSetAspectRatioRefAxis},
    {"CameraCullObject", ".uu", CameraCullObject},
    {"CameraGetFov", ".u", CameraGetFov},
    {"CameraSetFov", ".un", CameraSetFov},
    {"CameraSetFocalDistance", ".un", SetValue<&zCamera::focal_distance>},
    {"CameraSetFStop", ".un", SetValue<&zCamera::f_stop>},
    {"CameraSetClipping", ".unn", CameraSetClipping},
    {"CameraWorldToScreen", ".ux", CameraWorldToScreen},
    {"CameraScreenToWorld", ".unn", CameraScreenToWorld},
    {"CameraScreenToWorldPlane", ".unnn", CameraScreenToWorldPlane},
};

const zBindConstant kConstants[] = {
    {"VisibilityOutside", 0},
    {"VisibilityClipped", 2},
    {"VisibilityInside", 1},
};

}  // namespace

// The fields are the name, the functions and constants with their counts, and null for null
// handles and the last slot.
const zBindFamily kBindCameraFamily = {"Camera", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
