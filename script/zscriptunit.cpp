/*
 * Ties a script file and a class name, read from or written to a <ScriptUnit> metafile tag, to one
 * instance of that class on the master's machine. OpenScriptUnit runs the file once, creates the
 * instance, writes each parameter into an existing instance member and marks the unit open. A
 * callback then runs as PrepareCallback (member function, instance as this, owner as first
 * argument), caller-pushed extra arguments, then ExecuteCallback. Held references are released
 * only while their machine is the master's current one and forgotten otherwise; zManagerScriptUnit
 * also holds five event members taken right after opening.
 */
#include "script/zscriptunit.h"

#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "script/zscripthandle.h"
#include "script/zscriptmaster.h"

zScriptUnit::zScriptUnit(zScriptMaster* master) : master_(master) {}

zScriptUnit::~zScriptUnit() { ReleaseInstance(); }

zScriptParameter* zScriptUnit::AddParameter(const zString& name) {
  zScriptParameter* p = new zScriptParameter(name);
  parameters_.Add(p, true, true);
  return p;
}

void zScriptUnit::SetParameter(zScriptParameter* p, int32_t value) {
  if (!p) return;
  p->kind = zScriptParameter::kInteger;
  p->integer = value;
}

void zScriptUnit::SetParameter(zScriptParameter* p, float value) {
  if (!p) return;
  p->kind = zScriptParameter::kReal;
  p->real = value;
}

void zScriptUnit::SetParameter(zScriptParameter* p, const zString& value) {
  if (!p) return;
  p->kind = zScriptParameter::kString;
  p->text = value;
}

// A handle whose machine differs from the master's present one is forgotten instead of released;
// with the master closed, every handle counts as different.
void zScriptUnit::ReleaseInstance() {
  // Once the machine is closed its objects are gone: forget, never release.
  if (master_ && master_->VM() && instance_.VM() == master_->VM())
    instance_.Reset();
  else
    instance_.Forget();
}

bool zScriptUnit::OpenScriptUnit() {
  // A unit lacking file or class opens successfully with no instance and without setting open_;
  // every callback is then refused because the instance is null.
  if (script_file_.IsEmpty() || class_name_.IsEmpty()) return true;
  zLog << "Script unit instantiating class '" << class_name_ << "'.\n";
  if (!master_ || !master_->RunScriptFileOnce(script_file_)) return false;
  HSQUIRRELVM vm = master_->VM();
  // top is saved so that every exit except a suspended machine puts the stack back where the
  // caller left it.
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, class_name_.CStr(), -1);
  if (SQ_FAILED(sq_get(vm, -2))) {
    sq_reseterror(vm);
    sq_settop(vm, top);
    return false;
  }
  // Calling the class with the root table as this creates the instance, and retval true leaves it
  // above the class and the root table. A suspended machine keeps its stack as it stands, so top
  // is not restored then.
  sq_pushroottable(vm);
  if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue)) || sq_getvmstate(vm) == SQ_VMSTATE_SUSPENDED) {
    if (sq_getvmstate(vm) != SQ_VMSTATE_SUSPENDED) sq_settop(vm, top);
    return false;
  }
  // The old instance goes before the new one is taken; settop then drops root table, class and
  // instance, while instance_ keeps its own reference.
  ReleaseInstance();
  instance_ = zScriptObject::FromStack(vm, -1);
  sq_settop(vm, top);

  // Each parameter is written into an instance member by sq_set, which fails for a name the class
  // does not declare; that only logs a warning. settop rebalances in both cases: object left on
  // success, all three left on failure.
  for (zLinkedList::Iterator it(parameters_); it.Valid(); it.Advance()) {
    zScriptParameter* p = static_cast<zScriptParameter*>(it.Current());
    instance_.Push();
    sq_pushstring(vm, p->name.CStr(), -1);
    switch (p->kind) {
      case zScriptParameter::kInteger: sq_pushinteger(vm, p->integer); break;
      case zScriptParameter::kReal: sq_pushfloat(vm, p->real); break;
      case zScriptParameter::kString: sq_pushstring(vm, p->text.CStr(), -1); break;
      default:
        ZLOG_ERROR("zScriptUnit::OpenScriptUnit") << "Instance parameter '" << p->name << "' type is invalid.\n";
        sq_pushinteger(vm, -1);
        break;
    }
    if (SQ_FAILED(sq_set(vm, -3))) {
      sq_reseterror(vm);
      ZLOG_WARNING("zScriptUnit::OpenScriptUnit")
          << "Warning, instance parameter '" << p->name << "' does not exist.\n";
    }
    sq_settop(vm, top);
  }
  // closed_ is cleared so that a unit closed earlier can issue callbacks again after reopening.
  closed_ = 0;
  open_ = 1;
  return true;
}

void zScriptUnit::Close() {
  // closed_ is raised before the instance goes, so PrepareCallback refuses at once.
  closed_ = 1;
  ReleaseInstance();
  open_ = 0;
}

zScriptObject zScriptUnit::HoldMember(const char* name) const {
  // A missing member gives an empty handle, and a member holding null gives a handle that is also
  // IsNull, so callers test IsNull in both cases.
  if (instance_.IsNull() || !name) return zScriptObject();
  zScriptObject member;
  if (!instance_.GetObject(name, member)) return zScriptObject();
  return member;
}

// The member is looked up on every call; the overload taking a held object skips the lookup.
bool zScriptUnit::PrepareCallback(const char* name) {
  if (!master_ || !master_->IsRunning() || closed_ || instance_.IsNull() || !name) return false;
  zScriptObject member = HoldMember(name);
  if (member.IsNull()) return false;
  return PrepareCallback(member, name);
}

bool zScriptUnit::PrepareCallback(const zScriptObject& held, const char* name) {
  if (!master_ || !master_->IsRunning() || closed_ || held.IsNull() || instance_.IsNull()) return false;
  // A held member from another machine, such as one taken before the master reopened, or a
  // suspended machine refuses the call with nothing pushed.
  if (held.VM() != master_->VM() || master_->IsSuspended()) return false;
  HSQUIRRELVM vm = master_->VM();
  held.Push();
  instance_.Push();
  // Three values are pushed: function, instance as this, then the owner; the caller pushes any
  // extra arguments before ExecuteCallback.
  if (owner_pusher_ && owner_)
    owner_pusher_(vm, owner_, owner_type_);
  else
    zPushScriptHandle(vm, owner_type_, owner_);
  // The name stays recorded until a call succeeds.
  callback_name_ = name ? name : "";
  return true;
}

bool zScriptUnit::ExecuteCallback(int32_t extra_arguments) {
  if (!master_ || !master_->VM()) return false;
  HSQUIRRELVM vm = master_->VM();
  // The count grows on every attempt, failed calls included.
  master_->IncrementCallbackCount();
  // Parameters are instance, owner and extras: one extra argument gives 3. No result is kept, so
  // only the function is left to pop.
  bool ok = SQ_SUCCEEDED(sq_call(vm, 2 + extra_arguments, SQFalse, SQTrue));
  // A suspended machine keeps its stack, so the function is left in place.
  if (sq_getvmstate(vm) != SQ_VMSTATE_SUSPENDED) sq_pop(vm, 1);  // the function
  // After a failed call, callback_name_ still names the callback that failed.
  if (ok) callback_name_.Clear();
  return ok;
}

bool zScriptUnit::FromMetaTag(zMetaFile* document, zMetaTag* tag) {
  // Only <ScriptUnit> tags are accepted; file and class are cleared first so that a tag lacking
  // either leaves it empty.
  if (!tag || !tag->NameEquals("ScriptUnit")) return false;
  script_file_.Clear();
  class_name_.Clear();
  const zMetaTagList* root = document ? &document->Roots() : nullptr;
  for (zMetaTag* child : tag->Children()) {
    // Each child is resolved through the document's roots, or none without a document, and skipped
    // when nothing resolves. The child's own name picks the field and the resolved tag supplies
    // the value.
    zMetaTag* c = zMetaResolve(child, root);
    if (!c) continue;
    if (child->NameEquals("Script")) {
      // A non-string value leaves the field empty, which makes OpenScriptUnit open with no
      // instance.
      script_file_ = c->Is(TagType_String) ? zString(c->Text()) : zString();
    } else if (child->NameEquals("Class")) {
      class_name_ = c->Is(TagType_String) ? zString(c->Text()) : zString();
    } else if (child->NameEquals("ParmList")) {
      for (zMetaTag* parm : c->Children()) {
        zMetaTag* pr = zMetaResolve(parm, root);
        zMetaTag* id = pr ? zMetaResolve(pr->GetTag("Id;", root), root) : nullptr;
        zMetaTag* value = pr ? zMetaResolve(pr->GetTag("Value;", root), root) : nullptr;
        // A Parm needs both an Id and a Value; when either is missing it is skipped with a
        // warning.
        if (!id || !value) {
          ZLOG_WARNING("zScriptUnit::FromMetaTag") << "Incomplete script parameter declaration ignored.\n";
          continue;
        }
        // A non-string Id gives a parameter with an empty name.
        zString name = id->Is(TagType_String) ? zString(id->Text()) : zString();
        zScriptParameter* p = AddParameter(name);
        if (value->Is(TagType_Integer)) {
          SetParameter(p, value->Integer());
        } else if (value->Is(TagType_Real)) {
          SetParameter(p, value->Real());
        } else if (value->Is(TagType_String)) {
          SetParameter(p, zString(value->Text()));
        } else {
          // An unsupported value type still adds the parameter, as an empty string.
          SetParameter(p, zString(""));
          ZLOG_WARNING("zScriptUnit::FromMetaTag") << "parameter '" << name << "' type is invalid.\n";
        }
      }
    } else {
      ZLOG_WARNING("zScriptUnit::FromMetaTag") << "Unknown tag '" << child->NameString() << "' in <ScriptUnit>.\n";
    }
  }
  return true;
}

zMetaTag* zScriptUnit::AsMetaTag(zMetaFile*) {
  zMetaTag* unit = new (std::nothrow) zMetaTag("ScriptUnit");
  if (!unit) return nullptr;
  // File, class and parameter list are each written only when present.
  if (!script_file_.IsEmpty()) unit->AddChild(new zMetaTag("Script", script_file_.CStr()));
  if (!class_name_.IsEmpty()) unit->AddChild(new zMetaTag("Class", class_name_.CStr()));
  if (parameters_.Count() > 0) {
    zMetaTag* list = new (std::nothrow) zMetaTag("ParmList");
    if (!list) {
      ZLOG_ERROR("zScriptUnit::AsMetaTag") << "Failed to serialize instance parameter list.\n";
    } else {
      for (zLinkedList::Iterator it(parameters_); it.Valid(); it.Advance()) {
        zScriptParameter* p = static_cast<zScriptParameter*>(it.Current());
        zMetaTag* value = nullptr;
        switch (p->kind) {
          case zScriptParameter::kInteger: value = new (std::nothrow) zMetaTag("Value", p->integer); break;
          case zScriptParameter::kReal: value = new (std::nothrow) zMetaTag("Value", p->real); break;
          case zScriptParameter::kString: value = new (std::nothrow) zMetaTag("Value", p->text.CStr()); break;
          default: break;
        }
        // A parameter of no known kind is logged and left out; the list is still added even when
        // every entry was left out.
        if (!value) {
          ZLOG_ERROR("zScriptUnit::AsMetaTag") << "Failed to serialize instance parameter '" << p->name << "'.\n";
          continue;
        }
        zMetaTag* parm = new zMetaTag("Parm");
        parm->AddChild(new zMetaTag("Id", p->name.CStr()));
        parm->AddChild(value);
        list->AddChild(parm);
      }
      unit->AddChild(list);
    }
  }
  // A unit with nothing to write yields null rather than an empty tag.
  if (!unit->FirstChild()) {
    delete unit;
    return nullptr;
  }
  return unit;
}

bool zManagerScriptUnit::OpenScriptUnit() {
  if (!zScriptUnit::OpenScriptUnit()) return false;
  // The five event members are taken once after a successful open; any absent member stays an
  // empty handle.
  on_update = HoldMember("OnUpdate");
  on_logic_update = HoldMember("OnLogicUpdate");
  on_physic_step = HoldMember("OnPhysicStep");
  on_collision = HoldMember("OnCollision");
  on_collision_ex = HoldMember("OnCollisionEx");
  return true;
}

void zManagerScriptUnit::Close() {
  // Held members are dropped first, by the same machine check as the instance.
  ReleaseHeld();
  zScriptUnit::Close();
}

// As in ReleaseInstance, a handle of the master's current machine is released and any other is
// only forgotten.
void zManagerScriptUnit::ReleaseHeld() {
  zScriptObject* held[] = {&on_update, &on_logic_update, &on_physic_step, &on_collision, &on_collision_ex};
  for (zScriptObject* h : held) {
    if (Master() && Master()->VM() && h->VM() == Master()->VM())
      h->Reset();
    else
      h->Forget();
  }
}
