#pragma once
// Registration of every script family, in the engine's fixed order:
//   the core set (assertion, number functions, validity tests, shell and
//   rename, clock frequency, the EngineType constants), orientation
//   functions, AI paths, system and Steam, engine and resources, renderer,
//   mixer, scene, group, camera, object, material, light, item, motion,
//   shape, constraint, picture, texture, sound, geometry, input and files,
//   window system, background loading, metafile, ray tracer, project, and
//   last the Vector, Matrix3 and Matrix4 classes.
// Every family has its table of names and masks, constants and null
// handles; rows whose native is still null (the family's objects are not in
// this build yet) are skipped. A name registered twice keeps the later
// registration, as the machine's slot assignment does.

#include <cstddef>

#include "manager_binding/zbinding.h"

extern const zBindFamily kBindCoreFamily;
extern const zBindFamily kBindOrientationFamily;
extern const zBindFamily kBindSystemFamily;
extern const zBindFamily kBindInputFamily;
extern const zBindFamily kBindMetafileFamily;
extern const zBindFamily kBindAIPathFamily;
extern const zBindFamily kBindEngineFamily;
extern const zBindFamily kBindRendererFamily;
extern const zBindFamily kBindMixerFamily;
extern const zBindFamily kBindSceneFamily;
extern const zBindFamily kBindGroupFamily;
extern const zBindFamily kBindCameraFamily;
extern const zBindFamily kBindObjectFamily;
extern const zBindFamily kBindMaterialFamily;
extern const zBindFamily kBindLightFamily;
extern const zBindFamily kBindItemFamily;
extern const zBindFamily kBindMotionFamily;
extern const zBindFamily kBindShapeFamily;
extern const zBindFamily kBindConstraintFamily;
extern const zBindFamily kBindPictureFamily;
extern const zBindFamily kBindTextureFamily;
extern const zBindFamily kBindSoundFamily;
extern const zBindFamily kBindGeometryFamily;
extern const zBindFamily kBindWindowFamily;
extern const zBindFamily kBindLoadingFamily;
extern const zBindFamily kBindRaytracerFamily;
extern const zBindFamily kBindProjectFamily;

struct zBindFamilySlot {
  const char* name;
  const zBindFamily* family;
};
// The families in registration order (math classes excluded: they come last).
const zBindFamilySlot* zBindFamilyOrder(size_t& count);

// Registers every family present and the math classes into the root table.
void zBindRegisterAll(HSQUIRRELVM vm);
void zBindRegisterMathClasses(HSQUIRRELVM vm);
