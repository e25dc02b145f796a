#pragma once
// Registration of every script family, in the engine's fixed order:
//   the core set (assertion, number functions, validity tests, shell and
//   rename, clock frequency, the EngineType constants), orientation
//   functions, AI paths, system and Steam, engine and resources, renderer,
//   mixer, scene, group, camera, object, material, light, item, motion,
//   shape, constraint, picture, texture, sound, geometry, input and files,
//   window system, background loading, metafile, ray tracer, project, and
//   last the Vector, Matrix3 and Matrix4 classes.
// Families whose objects this build does not have yet have no table; their
// slot in the order is kept (zBindFamilyOrder). A name registered twice
// keeps the later registration, as the machine's slot assignment does.

#include <cstddef>

#include "manager_binding/zbinding.h"

extern const zBindFamily kBindCoreFamily;
extern const zBindFamily kBindOrientationFamily;
extern const zBindFamily kBindSystemFamily;
extern const zBindFamily kBindInputFamily;
extern const zBindFamily kBindMetafileFamily;

struct zBindFamilySlot {
  const char* name;
  const zBindFamily* family;  // null: not in this build yet
};
// The families in registration order (math classes excluded: they come last).
const zBindFamilySlot* zBindFamilyOrder(size_t& count);

// Registers every family present and the math classes into the root table.
void zBindRegisterAll(HSQUIRRELVM vm);
void zBindRegisterMathClasses(HSQUIRRELVM vm);
