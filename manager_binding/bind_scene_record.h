#pragma once
// The Scene family's trigger and recording rows (bind_scene.cpp holds the
// table): SceneRaytraceTriggerList and the SceneRecord... functions.
// Records are script objects (handle type Scene Record) owned by their
// handle; the machine frees them when it collects the handle.

#include "squirrel.h"

SQInteger zBindSceneRaytraceTriggerList(HSQUIRRELVM v);
SQInteger zBindSceneRecordStartReplay(HSQUIRRELVM v);
SQInteger zBindSceneRecordEndReplay(HSQUIRRELVM v);
SQInteger zBindSceneRecordReplay(HSQUIRRELVM v);
SQInteger zBindSceneRecordNew(HSQUIRRELVM v);
SQInteger zBindSceneRecordDelete(HSQUIRRELVM v);
SQInteger zBindSceneRecordSnapshot(HSQUIRRELVM v);
SQInteger zBindSceneRecordMaterialSnapshot(HSQUIRRELVM v);
SQInteger zBindSceneRecordDropOlderSamples(HSQUIRRELVM v);
SQInteger zBindSceneRecordFinalize(HSQUIRRELVM v);
SQInteger zBindSceneRecordGetDuration(HSQUIRRELVM v);
SQInteger zBindSceneRecordMemoryFootPrint(HSQUIRRELVM v);
// Installs the record handle's deleter (the family's registration hook).
void zBindSceneRecordRegister(HSQUIRRELVM v);
