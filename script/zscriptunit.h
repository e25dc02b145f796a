#pragma once
// zScriptUnit: binds one engine object (project, scene, item, window) to an
// instance of a script class and calls that instance's callbacks.
//
// Open runs the unit's script file once through the master, looks the class
// up in the root table, instantiates it (the root table as `this`), applies
// the instance parameters in list order and keeps a strong reference to the
// instance. Callbacks are called with the prepare/execute convention:
//   if (unit.PrepareCallback("OnUpdate")) { push extra args; unit.ExecuteCallback(n); }
// The instance is `this`; the owner, as a handle of its type code, is the
// first argument.
//
// ZML form: <ScriptUnit=<Script="file.nut"><Class="Name">
//            <ParmList=<Parm=<Id="member"><Value=3>> ...>>

#include <cstdint>

#include "framework/data_structure/zlinkedlist.h"
#include "framework/data_structure/zstring.h"
#include "framework/metafile/zmetaserializable.h"
#include "script/zscriptobject.h"

class zScriptMaster;

// One instance parameter: a member name (the entry's key), a kind and a value.
class zScriptParameter : public zLinkedListEntryId {
 public:
  enum Kind : int32_t { kUnset = 0, kInteger = 1, kReal = 2, kString = 3 };
  explicit zScriptParameter(const zString& name) : zLinkedListEntryId(name) {}
  Kind kind = kUnset;
  int32_t integer = 0;  // integer kind
  float real = 0.0f;    // real kind
  zString text;         // string kind
};

class zScriptUnit : public zMetaSerializable {
 public:
  explicit zScriptUnit(zScriptMaster* master = nullptr);
  ~zScriptUnit() override;
  zScriptUnit(const zScriptUnit&) = delete;
  zScriptUnit& operator=(const zScriptUnit&) = delete;

  void SetMaster(zScriptMaster* master) { master_ = master; }
  zScriptMaster* Master() const { return master_; }
  // The owner passed to every callback, with its handle type code. An owner
  // whose handles carry a life record pushes them itself (pusher).
  using OwnerPusher = void (*)(HSQUIRRELVM vm, void* owner, int32_t type);
  void SetOwner(void* owner, int32_t type, OwnerPusher pusher = nullptr) {
    owner_ = owner;
    owner_type_ = type;
    owner_pusher_ = pusher;
  }
  void SetScriptFile(const zString& file) { script_file_ = file; }
  void SetClass(const zString& name) { class_name_ = name; }
  const zString& ScriptFile() const { return script_file_; }
  const zString& ClassName() const { return class_name_; }

  // Appends a parameter (names may repeat) and returns it.
  zScriptParameter* AddParameter(const zString& name);
  static void SetParameter(zScriptParameter* p, int32_t value);
  static void SetParameter(zScriptParameter* p, float value);
  static void SetParameter(zScriptParameter* p, const zString& value);
  const zLinkedListId& Parameters() const { return parameters_; }

  // See the file comment. true with nothing to do when the file or class
  // name is empty; false when the file cannot run, the class is absent or
  // cannot be instantiated.
  virtual bool OpenScriptUnit();
  // Releases the instance (when the master still has a machine).
  virtual void Close();

  bool IsOpen() const { return open_ != 0; }
  bool IsClosed() const { return closed_ != 0; }
  const zScriptObject& Instance() const { return instance_; }
  const zString& CallbackName() const { return callback_name_; }

  // The instance member of that name, held (a null object when absent).
  zScriptObject HoldMember(const char* name) const;

  // false when the master is not running, the unit is closed, or the member
  // is absent (held: a null object). On success pushes function, instance
  // and owner handle.
  bool PrepareCallback(const char* name);
  bool PrepareCallback(const zScriptObject& held, const char* name = "");
  // Calls with 2 + extra arguments, no result; increments the master's
  // callback counter.
  bool ExecuteCallback(int32_t extra_arguments = 0);

  bool FromMetaTag(zMetaFile* document, zMetaTag* tag) override;
  zMetaTag* AsMetaTag(zMetaFile* document) override;

 private:
  void ReleaseInstance();

  zScriptMaster* master_ = nullptr;
  zString callback_name_;
  void* owner_ = nullptr;
  int32_t owner_type_ = 0;
  OwnerPusher owner_pusher_ = nullptr;
  zScriptObject instance_;
  uint8_t open_ = 0;
  uint8_t closed_ = 1;
  zString script_file_;
  zString class_name_;
  zLinkedListId parameters_;
};

// The unit kind of the scene manager: caches the callbacks called every
// frame or every physics step once the unit is open.
class zManagerScriptUnit : public zScriptUnit {
 public:
  explicit zManagerScriptUnit(zScriptMaster* master = nullptr) : zScriptUnit(master) {}
  ~zManagerScriptUnit() override { ReleaseHeld(); }
  bool OpenScriptUnit() override;
  void Close() override;

  zScriptObject on_update;
  zScriptObject on_logic_update;
  zScriptObject on_physic_step;
  zScriptObject on_collision;
  zScriptObject on_collision_ex;

 private:
  void ReleaseHeld();
};
