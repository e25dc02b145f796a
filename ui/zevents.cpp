// Event tables.
#include "ui/zevents.h"

void zEventTable::Set(int32_t id, const zScriptObject& closure, const zScriptObject& context) {
  // An existing id is overwritten in place, so each id has at most one entry.
  for (zEventHandler& h : handlers_)
    if (h.id == id) {
      h.closure = closure;
      h.context = context;
      return;
    }
  handlers_.push_back({id, closure, context});
}

const zEventHandler* zEventTable::Find(int32_t id) const {
  // An entry whose closure is null counts as absent, so Has is false for it.
  for (const zEventHandler& h : handlers_)
    if (h.id == id && !h.closure.IsNull()) return &h;
  return nullptr;
}

void zEventTable::Release(HSQUIRRELVM live) {
  for (zEventHandler& h : handlers_) {
    for (zScriptObject* o : {&h.closure, &h.context}) {
      // Only references owned by the live machine are released through it; the others are dropped
      // without touching their machine.
      if (live && o->VM() == live) o->Reset();
      else o->Forget();
    }
  }
  handlers_.clear();
}
