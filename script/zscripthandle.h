#pragma once
// Script handles: the user-data block through which engine objects cross
// into scripts. A handle holds a type code (see manager_binding/zbinding.h
// for the 44 codes) and a raw pointer to the engine object; scripts only
// pass handles around and compare them. A null pointer is a valid value.
//
// The block is larger than the design's 8 bytes on 64-bit platforms; nothing
// stores it, so nothing depends on its size. The optional life record lets a
// handle to a part of an object (a tag of a document) notice that the whole
// was deleted: the handle then reads as null.

#include <cstdint>

#include "squirrel.h"

// Shared "is the owner still alive" record. Reference-counted by the handles
// that carry it and by the owner; the owner clears `alive` when it goes.
struct zHandleLife {
  int32_t references = 1;  // the owner's reference
  bool alive = true;
};
zHandleLife* zHandleLifeNew();
void zHandleLifeAddRef(zHandleLife* life);
void zHandleLifeRelease(zHandleLife* life);  // deletes at zero

struct zScriptHandle {
  int32_t type = 0;
  void* pointer = nullptr;
  zHandleLife* life = nullptr;  // null: the pointer is valid as long as its owner says
  // The pointer, or null when the life record says the owner is gone.
  void* Get() const { return (life && !life->alive) ? nullptr : pointer; }
};

// Pushes a new borrowed handle {type, pointer}.
void zPushScriptHandle(HSQUIRRELVM vm, int32_t type, void* pointer);
// Pushes a handle that carries a reference to life (released with the block).
void zPushScriptHandleWithLife(HSQUIRRELVM vm, int32_t type, void* pointer, zHandleLife* life);
// The handle block at idx, or null when the value is not a handle block.
zScriptHandle* zGetScriptHandle(HSQUIRRELVM vm, SQInteger idx);
// Type tag carried by every handle block.
SQUserPointer zScriptHandleTypeTag();
