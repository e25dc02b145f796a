/*
 * Implements the counted handle to one script value: every way of taking an object goes through
 * Set, which references the new value before Reset releases the old one, while Forget empties the
 * handle without calling into the machine. The typed slot accessors share one stack discipline.
 * PushKey pushes object and key, ReadTop or WriteTop performs the get or set, and ReadValue or
 * WriteTop pops what remains. So each accessor leaves the stack at the height it found it, on
 * success and on failure. One macro stamps out the accessors once for name keys and once for
 * integer index keys.
 */
#include "script/zscriptobject.h"

// sq_resetobject makes the handle hold null, and with no machine IsNull answers true and Push does
// nothing.
zScriptObject::zScriptObject() { sq_resetobject(&object_); }

zScriptObject::zScriptObject(HSQUIRRELVM vm, const HSQOBJECT& object) {
  sq_resetobject(&object_);
  Set(vm, object);
}

zScriptObject zScriptObject::FromStack(HSQUIRRELVM vm, SQInteger idx) {
  zScriptObject result;
  HSQOBJECT o;
  // A null vm or an invalid stack slot leaves the result empty; sq_getstackobj only reads, so
  // nothing is pushed or popped here.
  if (vm && SQ_SUCCEEDED(sq_getstackobj(vm, idx, &o))) result.Set(vm, o);
  return result;
}

// A copy takes its own machine reference, so source and copy can be dropped in either order.
zScriptObject::zScriptObject(const zScriptObject& other) {
  sq_resetobject(&object_);
  Set(other.vm_, other.object_);
}

zScriptObject& zScriptObject::operator=(const zScriptObject& other) {
  // The self check only saves work: Set already copes with its own object because it references
  // before it releases.
  if (this != &other) Set(other.vm_, other.object_);
  return *this;
}

zScriptObject::~zScriptObject() { Reset(); }

void zScriptObject::Set(HSQUIRRELVM vm, const HSQOBJECT& object) {
  // Reference the new object before dropping the old one: they may be the same.
  HSQOBJECT copy = object;
  if (vm) sq_addref(vm, &copy);
  Reset();
  vm_ = vm;
  // Reset has already set object_ to null, so a null vm leaves the handle empty even when an
  // object was given: Set(nullptr, someTable) gives IsNull() == true.
  object_ = vm ? copy : object_;
}

void zScriptObject::Reset() {
  // Releasing goes through vm_, which needs that machine to still be open; for a closed machine
  // Forget is used instead.
  if (vm_) sq_release(vm_, &object_);
  Forget();
}

void zScriptObject::Forget() {
  vm_ = nullptr;
  sq_resetobject(&object_);
}

// An empty handle pushes nothing at all, not even null, so callers counting stack slots must check
// VM() or IsNull first.
void zScriptObject::Push() const {
  if (!vm_) return;
  sq_pushobject(vm_, object_);
}

bool zScriptObject::PushKey(const char* name) const {
  // Nothing is pushed on refusal, so each accessor can return false at once with no stack to
  // restore; a null name is refused like an empty handle.
  if (!vm_ || !name) return false;
  sq_pushobject(vm_, object_);
  sq_pushstring(vm_, name, -1);
  return true;
}

// The integer is the key for arrays; a table also accepts it, as an integer slot distinct from the
// string with the same digits.
bool zScriptObject::PushKey(int32_t index) const {
  if (!vm_) return false;
  sq_pushobject(vm_, object_);
  sq_pushinteger(vm_, index);
  return true;
}

bool zScriptObject::ReadTop(HSQUIRRELVM vm) const {
  // On success sq_get replaces the key with the slot's value; on failure it has already popped the
  // key, so only the object is left to pop, and the error recorded by the failed lookup is
  // cleared.
  if (SQ_FAILED(sq_get(vm, -2))) {
    sq_pop(vm, 1);  // the object
    sq_reseterror(vm);
    return false;
  }
  return true;
}

namespace {

template <typename F>
bool ReadValue(HSQUIRRELVM vm, F&& convert) {
  // convert runs while the value is on top and the object below it; both are popped whatever
  // convert answered, so a type mismatch still leaves the stack balanced.
  bool ok = convert();
  sq_pop(vm, 2);  // value and object
  return ok;
}

bool WriteTop(HSQUIRRELVM vm) {
  // object, key, value pushed
  bool ok = SQ_SUCCEEDED(sq_set(vm, -3));
  if (!ok) sq_reseterror(vm);
  sq_pop(vm, ok ? 1 : 3);
  return ok;
}

}  // namespace

// Getters need PushKey and ReadTop, and a slot of the wrong type answers false with out untouched.
// GetInteger takes a bool as 1 or 0 and cuts integers to 32 bits. GetReal also takes integers,
// converted by sq_getfloat and then narrowed to float. GetString and GetBool take only their own
// type. GetObject takes any value, null included, and answers true whenever the slot exists.
// SetString with a null value and SetObject with an empty handle store null.
#define ZSO_GETTERS(KeyType)                                                                     \
  bool zScriptObject::GetInteger(KeyType key, int32_t& out) const {                              \
    if (!PushKey(key) || !ReadTop(vm_)) return false;                                            \
    return ReadValue(vm_, [&] {                                                                  \
      SQObjectType t = sq_gettype(vm_, -1);                                                      \
      if (t == OT_INTEGER) {                                                                     \
        SQInteger i = 0;                                                                         \
        sq_getinteger(vm_, -1, &i);                                                              \
        out = static_cast<int32_t>(i);                                                           \
        return true;                                                                             \
      }                                                                                          \
      if (t == OT_BOOL) {                                                                        \
        SQBool b = 0;                                                                            \
        sq_getbool(vm_, -1, &b);                                                                 \
        out = b ? 1 : 0;                                                                         \
        return true;                                                                             \
      }                                                                                          \
      return false;                                                                              \
    });                                                                                          \
  }                                                                                              \
  bool zScriptObject::GetReal(KeyType key, float& out) const {                                   \
    if (!PushKey(key) || !ReadTop(vm_)) return false;                                            \
    return ReadValue(vm_, [&] {                                                                  \
      SQObjectType t = sq_gettype(vm_, -1);                                                      \
      if (t != OT_FLOAT && t != OT_INTEGER) return false;                                        \
      SQFloat f = 0;                                                                             \
      sq_getfloat(vm_, -1, &f);                                                                  \
      out = f;                                                                                   \
      return true;                                                                               \
    });                                                                                          \
  }                                                                                              \
  bool zScriptObject::GetString(KeyType key, zString& out) const {                               \
    if (!PushKey(key) || !ReadTop(vm_)) return false;                                            \
    return ReadValue(vm_, [&] {                                                                  \
      const SQChar* s = nullptr;                                                                 \
      if (sq_gettype(vm_, -1) != OT_STRING || SQ_FAILED(sq_getstring(vm_, -1, &s))) return false; \
      out = s;                                                                                   \
      return true;                                                                               \
    });                                                                                          \
  }                                                                                              \
  bool zScriptObject::GetBool(KeyType key, bool& out) const {                                    \
    if (!PushKey(key) || !ReadTop(vm_)) return false;                                            \
    return ReadValue(vm_, [&] {                                                                  \
      SQBool b = 0;                                                                              \
      if (sq_gettype(vm_, -1) != OT_BOOL) return false;                                          \
      sq_getbool(vm_, -1, &b);                                                                   \
      out = b != 0;                                                                              \
      return true;                                                                               \
    });                                                                                          \
  }                                                                                              \
  bool zScriptObject::GetObject(KeyType key, zScriptObject& out) const {                         \
    if (!PushKey(key) || !ReadTop(vm_)) return false;                                            \
    return ReadValue(vm_, [&] {                                                                  \
      out = FromStack(vm_, -1);                                                                  \
      return true;                                                                               \
    });                                                                                          \
  }                                                                                              \
  bool zScriptObject::SetInteger(KeyType key, int32_t value) const {                             \
    if (!PushKey(key)) return false;                                                             \
    sq_pushinteger(vm_, value);                                                                  \
    return WriteTop(vm_);                                                                        \
  }                                                                                              \
  bool zScriptObject::SetReal(KeyType key, float value) const {                                  \
    if (!PushKey(key)) return false;                                                             \
    sq_pushfloat(vm_, value);                                                                    \
    return WriteTop(vm_);                                                                        \
  }                                                                                              \
  bool zScriptObject::SetString(KeyType key, const char* value) const {                          \
    if (!PushKey(key)) return false;                                                             \
    if (value)                                                                                   \
      sq_pushstring(vm_, value, -1);                                                             \
    else                                                                                         \
      sq_pushnull(vm_);                                                                          \
    return WriteTop(vm_);                                                                        \
  }                                                                                              \
  bool zScriptObject::SetBool(KeyType key, bool value) const {                                   \
    if (!PushKey(key)) return false;                                                             \
    sq_pushbool(vm_, value ? SQTrue : SQFalse);                                                  \
    return WriteTop(vm_);                                                                        \
  }                                                                                              \
  bool zScriptObject::SetObject(KeyType key, const zScriptObject& value) const {                 \
    if (!PushKey(key)) return false;                                                             \
    if (value.vm_)                                                                               \
      sq_pushobject(vm_, value.object_);                                                         \
    else                                                                                         \
      sq_pushnull(vm_);                                                                          \
    return WriteTop(vm_);                                                                        \
  }

// The first expansion uses slot names and the second array indices; overload resolution on PushKey
// picks the key form.
ZSO_GETTERS(const char*)
ZSO_GETTERS(int32_t)

#undef ZSO_GETTERS
