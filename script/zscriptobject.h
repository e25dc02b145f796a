#pragma once
// zScriptObject: a strong reference to one script object and its machine.
//
// Taking an object (construction from an object, copy, assignment) adds a
// machine reference; dropping it (assignment of another object, Reset,
// destruction) releases the reference held. Forget() drops the object
// without touching the machine, for when the machine is already closed.
//
// Typed reads and writes reach the object's slots by integer index (arrays)
// or by name (tables, instances, classes); they answer false when the slot
// is missing or of another type.

#include <cstdint>

#include "framework/data_structure/zstring.h"
#include "squirrel.h"

class zScriptObject {
 public:
  zScriptObject();
  zScriptObject(HSQUIRRELVM vm, const HSQOBJECT& object);
  // Takes the value at stack index idx (the stack is left as it was).
  static zScriptObject FromStack(HSQUIRRELVM vm, SQInteger idx);
  zScriptObject(const zScriptObject& other);
  zScriptObject& operator=(const zScriptObject& other);
  ~zScriptObject();

  void Set(HSQUIRRELVM vm, const HSQOBJECT& object);
  void Reset();   // releases the reference held, if any
  void Forget();  // drops the object without releasing (machine gone)

  bool IsNull() const { return !vm_ || sq_type(object_) == OT_NULL; }
  HSQUIRRELVM VM() const { return vm_; }
  const HSQOBJECT& Object() const { return object_; }
  void Push() const;  // pushes the object (null when empty)

  // --- slots by name ---------------------------------------------------------------
  bool GetInteger(const char* name, int32_t& out) const;
  bool GetReal(const char* name, float& out) const;
  bool GetString(const char* name, zString& out) const;
  bool GetBool(const char* name, bool& out) const;
  bool GetObject(const char* name, zScriptObject& out) const;
  bool SetInteger(const char* name, int32_t value) const;
  bool SetReal(const char* name, float value) const;
  bool SetString(const char* name, const char* value) const;
  bool SetBool(const char* name, bool value) const;
  bool SetObject(const char* name, const zScriptObject& value) const;

  // --- slots by index ----------------------------------------------------------------
  bool GetInteger(int32_t index, int32_t& out) const;
  bool GetReal(int32_t index, float& out) const;
  bool GetString(int32_t index, zString& out) const;
  bool GetBool(int32_t index, bool& out) const;
  bool GetObject(int32_t index, zScriptObject& out) const;
  bool SetInteger(int32_t index, int32_t value) const;
  bool SetReal(int32_t index, float value) const;
  bool SetString(int32_t index, const char* value) const;
  bool SetBool(int32_t index, bool value) const;
  bool SetObject(int32_t index, const zScriptObject& value) const;

 private:
  // Pushes the object then the key; false (stack unchanged) when empty.
  bool PushKey(const char* name) const;
  bool PushKey(int32_t index) const;
  // With object and key pushed: get; leaves the value on top (object below).
  bool ReadTop(HSQUIRRELVM vm) const;

  HSQUIRRELVM vm_ = nullptr;
  HSQOBJECT object_;
};
