// Motion family: a motion's name, length and position, and the channel
// constants. Motion handles point at the `zMotion` and read as null once its
// owner (an item or an AI path) is gone; a null motion answers "", 0 or the
// zero vector.
#include "framework/geometry/zmotion.h"
#include "manager/zmitem.h"
#include "manager/zscene.h"
#include "manager_binding/zbindmotion.h"
#include "manager_binding/zbindregistry.h"

namespace {

// Owns does a linear pointer comparison over the item's motion player list. It is called once per
// item when scanning a whole scene.
bool Owns(const zMItem* item, const zMotion* motion) {
  for (const zMotion* m : item->MotionPlayer().Motions())
    if (m == motion) return true;
  return false;
}

}  // namespace

// zBindPushMotion finds the motion's owner so the handle can be tied to it. It checks the hint
// item first, then every scene item, then the AI paths, and falls back to a plain handle. For
// example, with a null hint and a null scene it goes straight to the plain push.
void zBindPushMotion(HSQUIRRELVM v, zMotion* motion, zMItem* hint, zScene* scene) {
  if (!motion) {
    zBindPushHandle(v, kHandleMotion, nullptr);
    return;
  }
  if (hint && Owns(hint, motion)) {
    hint->PushOwnedHandle(v, kHandleMotion, motion);
    return;
  }
  // A scene is taken from the hint only when none was given, so the scene scan still runs after
  // the hint fails.
  if (!scene && hint) scene = hint->Scene();
  if (scene) {
    for (zMItem* item : scene->Items())
      if (item && Owns(item, motion)) {
        item->PushOwnedHandle(v, kHandleMotion, motion);
        return;
      }
    for (const zAIPath* path : scene->AIWorld().Paths())
      if (&path->Motion() == motion) {
        // A matching path without a record does not end the search; the remaining paths are still
        // checked before the plain fallback.
        if (zHandleLife* life = scene->PathLife(path)) {
          zPushScriptHandleWithLife(v, kHandleMotion, motion, life);
          return;
        }
      }
  }
  zBindPushHandle(v, kHandleMotion, motion);
}

namespace {

#define KV_MOTION(var) KV_BIND_HANDLE(var, zMotion, 2, kHandleMotion)

SQInteger MotionGetName(HSQUIRRELVM v) {
  KV_MOTION(motion);
  // A length of -1 makes Squirrel measure the name with strlen. A null motion yields an empty
  // string.
  sq_pushstring(v, motion ? motion->Name().CStr() : "", -1);
  return 1;
}

SQInteger MotionEvaluatePosition(HSQUIRRELVM v) {
  KV_MOTION(motion);
  zVector p = motion ? motion->EvaluatePosition(zBindFloat(v, 3)) : zVector();
  // w is forced to 1 on every result, including the default zVector used for a null motion.
  p.w = 1.0f;
  // If the vector cannot be pushed, the native returns no value at all.
  return zBindPushVector(v, p) ? 1 : 0;
}

SQInteger MotionGetLength(HSQUIRRELVM v) {
  KV_MOTION(motion);
  sq_pushfloat(v, motion ? motion->Length() : 0.0f);
  return 1;
}

const zBindFunction kFunctions[] = {
    {"MotionGetName", ".u", MotionGetName},
    {"MotionEvaluatePosition", ".uf", MotionEvaluatePosition},
    {"MotionGetLength", ".u", MotionGetLength},
};

// These channel numbers run 0 to 32 and are only exported; no native in this family takes them.
const zBindConstant kConstants[] = {
    {"ChannelNone", 0},
    {"ChannelOrientation", 1},
    {"ChannelXPos", 2},
    {"ChannelYPos", 3},
    {"ChannelZPos", 4},
    {"ChannelXRot", 5},
    {"ChannelYRot", 6},
    {"ChannelZRot", 7},
    {"ChannelXScl", 8},
    {"ChannelYScl", 9},
    {"ChannelZScl", 10},
    {"ChannelQuat", 11},
    {"ChannelXPiv", 12},
    {"ChannelYPiv", 13},
    {"ChannelZPiv", 14},
    {"ChannelRDif", 15},
    {"ChannelGDif", 16},
    {"ChannelBDif", 17},
    {"ChannelRSpc", 18},
    {"ChannelGSpc", 19},
    {"ChannelBSpc", 20},
    {"ChannelDiffuseIntensity", 21},
    {"ChannelSpecularIntensity", 22},
    {"ChannelConeAngle", 23},
    {"ChannelEdgeAngle", 24},
    {"ChannelAlpha", 25},
    {"ChannelZoomFactor", 26},
    {"ChannelRange", 27},
    {"ChannelFogStart", 28},
    {"ChannelFogEnd", 29},
    {"ChannelRFog", 30},
    {"ChannelGFog", 31},
    {"ChannelBFog", 32},
};

}  // namespace

const zBindFamily kBindMotionFamily = {"Motion", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
