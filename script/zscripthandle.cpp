/*
 * Engine objects cross into scripts as typed handle blocks built in place inside Squirrel user
 * data. Each block is marked with a type tag identified by the address of a private byte, and
 * zGetScriptHandle accepts only blocks that carry that tag. A handle pushed with a life record
 * adds a reference to it and installs a release hook, so the machine drops that reference when it
 * frees the block.
 */
#include "script/zscripthandle.h"

#include <new>

namespace {

const char kHandleTag = 0;

SQInteger ReleaseLife(SQUserPointer p, SQInteger size) {
  if (p && size >= static_cast<SQInteger>(sizeof(zScriptHandle))) {
    zScriptHandle* h = static_cast<zScriptHandle*>(p);
    zHandleLifeRelease(h->life);
    h->life = nullptr;
  }
  return 1;
}

}  // namespace

zHandleLife* zHandleLifeNew() { return new (std::nothrow) zHandleLife(); }

void zHandleLifeAddRef(zHandleLife* life) {
  if (life) ++life->references;
}

void zHandleLifeRelease(zHandleLife* life) {
  if (life && --life->references <= 0) delete life;
}

SQUserPointer zScriptHandleTypeTag() { return const_cast<char*>(&kHandleTag); }

void zPushScriptHandle(HSQUIRRELVM vm, int32_t type, void* pointer) {
  void* block = sq_newuserdata(vm, sizeof(zScriptHandle));
  if (!block) {
    sq_pushnull(vm);
    return;
  }
  zScriptHandle* h = new (block) zScriptHandle();
  h->type = type;
  h->pointer = pointer;
  sq_settypetag(vm, -1, zScriptHandleTypeTag());
}

void zPushScriptHandleWithLife(HSQUIRRELVM vm, int32_t type, void* pointer, zHandleLife* life) {
  zPushScriptHandle(vm, type, pointer);
  zScriptHandle* h = zGetScriptHandle(vm, -1);
  // When the push failed, a null is on the stack and there is no block to attach the record to.
  if (!h || !life) return;
  zHandleLifeAddRef(life);
  h->life = life;
  sq_setreleasehook(vm, -1, ReleaseLife);
}

zScriptHandle* zGetScriptHandle(HSQUIRRELVM vm, SQInteger idx) {
  if (sq_gettype(vm, idx) != OT_USERDATA) return nullptr;
  SQUserPointer p = nullptr;
  SQUserPointer tag = nullptr;
  if (SQ_FAILED(sq_getuserdata(vm, idx, &p, &tag)) || tag != zScriptHandleTypeTag() || !p) return nullptr;
  return static_cast<zScriptHandle*>(p);
}
