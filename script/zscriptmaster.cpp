/*
 * Owns one Squirrel machine and runs scripts on it. Open creates the machine or adopts one; for a
 * created machine it points the foreign pointers back at the master so native code can find it
 * through FromVM, registers the standard libraries, and installs the print, compiler-error and
 * runtime-error handlers. The running flag is set by Open and cleared by the runtime-error handler
 * or by Close, and it gates RunScriptFileOnce, while a suspended machine refuses compiling and
 * Prepare. A global call takes three steps: Prepare pushes the function and its this, the caller
 * pushes the arguments, and Execute calls and cleans up.
 */
#include "script/zscriptmaster.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zwholefile.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"

namespace {

// Serves both print and error. Text longer than the buffer is cut to kPrintBufferSize - 1
// characters, and a formatting failure logs an empty line.
void PrintToLog(HSQUIRRELVM, const SQChar* format, ...) {
  char buffer[zScriptMaster::kPrintBufferSize];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof(buffer), format ? format : "", args);
  va_end(args);
  if (n < 0) buffer[0] = 0;
  ZLOG_SCRIPT() << buffer << "\n";
}

// Logs "source(line): description" and ignores the column; the running flag is left set, so only
// runtime errors stop later scripts.
void CompilerError(HSQUIRRELVM, const SQChar* description, const SQChar* source, SQInteger line, SQInteger) {
  ZLOG_ERROR("SqCompilerError") << "Compilation error, " << (source ? source : "") << "(" << static_cast<int64_t>(line)
                                << "): " << (description ? description : "") << "\n";
}

// The flag is cleared first, so no later file or callback runs. Arguments from index 2 on (1 is
// this) are logged, with non-strings converted by sq_tostring and the converted copy popped again.
// Level 1 skips the handler's own frame.
SQInteger RuntimeError(HSQUIRRELVM vm) {
  if (zScriptMaster* master = zScriptMaster::FromVM(vm)) master->ClearRunning();
  SQInteger top = sq_gettop(vm);
  for (SQInteger i = 2; i <= top; ++i) {
    const SQChar* text = nullptr;
    if (sq_gettype(vm, i) == OT_STRING) {
      sq_getstring(vm, i, &text);
      ZLOG_PROGRESS() << "Error: " << (text ? text : "") << "\n";
    } else if (SQ_SUCCEEDED(sq_tostring(vm, i))) {
      sq_getstring(vm, -1, &text);
      ZLOG_PROGRESS() << "Error: " << (text ? text : "") << "\n";
      sq_pop(vm, 1);
    }
  }
  zScriptMaster::LogCallStack(vm, "CS", 1);
  return 0;
}

struct TextReader {
  const char* text;
  int64_t size;
  int64_t at;
};

}  // namespace

zScriptMaster::~zScriptMaster() { Close(); }

// Tries the thread's foreign pointer, then the shared one; for a machine where neither was set,
// the result is null.
zScriptMaster* zScriptMaster::FromVM(HSQUIRRELVM vm) {
  if (!vm) return nullptr;
  void* p = sq_getforeignptr(vm);
  if (!p) p = sq_getsharedforeignptr(vm);
  return static_cast<zScriptMaster*>(p);
}

// Fails while a machine is already held. An existing machine is taken as it is, with none of the
// setup below.
bool zScriptMaster::Open(HSQUIRRELVM existing) {
  if (vm_) return false;
  if (existing) {
    vm_ = existing;
  } else {
    vm_ = sq_open(kInitialStackSize);
    if (!vm_) {
      ZLOG_ERROR("zScriptMaster::Open") << "Failed to create the script virtual machine.\n";
      return false;
    }
    sq_setprintfunc(vm_, PrintToLog, PrintToLog);
    sq_setforeignptr(vm_, this);
    sq_setsharedforeignptr(vm_, this);
    // The library registration calls expect the root table on top of the stack; it is popped
    // afterwards.
    sq_pushroottable(vm_);
    sqstd_register_bloblib(vm_);
    sqstd_register_iolib(vm_);
    sqstd_register_systemlib(vm_);
    sqstd_register_mathlib(vm_);
    sqstd_register_stringlib(vm_);
    sq_pop(vm_, 1);
    sq_setcompilererrorhandler(vm_, CompilerError);
    // sq_seterrorhandler takes the closure from the top of the stack.
    sq_newclosure(vm_, RuntimeError, 0);
    sq_seterrorhandler(vm_);
  }
  running_ = 1;
  return true;
}

void zScriptMaster::Close() {
  // Objects released while the machine shuts down (script-owned scenes and
  // their units) must find it already gone, never a half-closed one.
  HSQUIRRELVM vm = vm_;
  vm_ = nullptr;
  running_ = 0;
  // The list of files run is cleared, so a reopened master runs them again.
  if (vm) sq_close(vm);
  files_run_.Clear();
}

// A closed master reports idle, so it never reads as suspended.
SQInteger zScriptMaster::VMState() const { return vm_ ? sq_getvmstate(vm_) : SQ_VMSTATE_IDLE; }

// The name is listed before the file runs, so a file that fails is never retried, and a file that
// asks for itself while running gets true without running again.
bool zScriptMaster::RunScriptFileOnce(const zString& name) {
  if (!vm_ || !running_ || name.IsEmpty()) return false;
  if (files_run_.Find(name)) return true;
  zLinkedListEntryId* entry = new zLinkedListEntryId(name);
  files_run_.Add(entry);
  return CompileAndRun(vm_, name);
}

// A file that cannot be read fails without a log line of its own.
bool zScriptMaster::CompileAndRun(HSQUIRRELVM vm, const zString& name) {
  if (!vm || name.IsEmpty()) return false;
  std::vector<uint8_t> bytes;
  if (!zReadWholeFile(name, bytes)) return false;
  return CompileAndRunText(vm, reinterpret_cast<const char*>(bytes.data()), static_cast<int64_t>(bytes.size()), name);
}

bool zScriptMaster::CompileAndRunText(HSQUIRRELVM vm, const char* text, int64_t size, const zString& source) {
  // A suspended machine still holds the stopped call: nothing more runs on it.
  if (!vm || sq_getvmstate(vm) == SQ_VMSTATE_SUSPENDED) return false;
  // A negative size means the text ends at its terminator. A null text compiles as an empty
  // buffer.
  if (text && size < 0) size = static_cast<int64_t>(std::strlen(text));
  SQInteger top = sq_gettop(vm);
  if (SQ_FAILED(sq_compilebuffer(vm, text ? text : "", text ? size : 0, source.CStr(), SQTrue))) {
    ZLOG_ERROR("SqCompile") << "Failed to compile buffer in script '" << source << "'.\n";
    sq_settop(vm, top);
    return false;
  }
  sq_pushroottable(vm);
  // The compiled closure is called with the root table as its only parameter, no return value, and
  // errors raised to the handler.
  bool ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
  // A suspended call leaves its frame on the stack: keep it for inspection.
  if (sq_getvmstate(vm) != SQ_VMSTATE_SUSPENDED) sq_settop(vm, top);
  return ok;
}

// Looks the name up in the root table. On failure it clears the error and restores the top; on
// success it leaves the function and then the this below the caller's arguments.
bool zScriptMaster::Prepare(const char* function, const zScriptObject* self) {
  if (!vm_ || !function || IsSuspended()) return false;
  SQInteger top = sq_gettop(vm_);
  sq_pushroottable(vm_);
  sq_pushstring(vm_, function, -1);
  if (SQ_FAILED(sq_get(vm_, -2))) {
    sq_reseterror(vm_);
    sq_settop(vm_, top);
    return false;
  }
  // Leaves the function directly under this, which is the layout Execute expects.
  sq_remove(vm_, -2);  // root table
  if (self && !self->IsNull())
    self->Push();
  else
    sq_pushroottable(vm_);
  return true;
}

// A held function from another machine is refused.
bool zScriptMaster::Prepare(const zScriptObject& function, const zScriptObject* self) {
  if (!vm_ || function.IsNull() || function.VM() != vm_ || IsSuspended()) return false;
  function.Push();
  if (self && !self->IsNull())
    self->Push();
  else
    sq_pushroottable(vm_);
  return true;
}

// sq_call consumes this and the arguments but leaves the function. The function is popped unless a
// kept result sits above it, in which case the caller pops both. A suspended call leaves
// everything in place.
bool zScriptMaster::Execute(int32_t argument_count, bool keep_result) {
  if (!vm_) return false;
  bool ok = SQ_SUCCEEDED(sq_call(vm_, 1 + argument_count, keep_result ? SQTrue : SQFalse, SQTrue));
  if (sq_getvmstate(vm_) == SQ_VMSTATE_SUSPENDED) return ok;
  if (!(ok && keep_result)) sq_pop(vm_, 1);  // the function
  return ok;
}

// The name is written before the type check, so an unsupported type still renames value while
// returning false. Integers are narrowed to 32 bits, and the stack top is always restored.
bool zScriptMaster::GetGlobal(const char* name, zScriptValue& value) const {
  if (!vm_ || !name) return false;
  SQInteger top = sq_gettop(vm_);
  sq_pushroottable(vm_);
  sq_pushstring(vm_, name, -1);
  bool ok = false;
  if (SQ_SUCCEEDED(sq_get(vm_, -2))) {
    value.name = name;
    switch (sq_gettype(vm_, -1)) {
      case OT_BOOL: {
        SQBool b = 0;
        sq_getbool(vm_, -1, &b);
        value.kind = zScriptValue::kInteger;
        value.integer = b ? 1 : 0;
        ok = true;
        break;
      }
      case OT_INTEGER: {
        SQInteger i = 0;
        sq_getinteger(vm_, -1, &i);
        value.kind = zScriptValue::kInteger;
        value.integer = static_cast<int32_t>(i);
        ok = true;
        break;
      }
      case OT_FLOAT: {
        SQFloat f = 0;
        sq_getfloat(vm_, -1, &f);
        value.kind = zScriptValue::kReal;
        value.real = f;
        ok = true;
        break;
      }
      case OT_STRING: {
        const SQChar* s = nullptr;
        sq_getstring(vm_, -1, &s);
        value.kind = zScriptValue::kString;
        value.text = s;
        ok = true;
        break;
      }
      default:
        break;
    }
  } else {
    sq_reseterror(vm_);
  }
  sq_settop(vm_, top);
  return ok;
}

// newslot creates the slot or overwrites it; an unknown kind stores null.
void zScriptMaster::SetGlobal(const zScriptValue& value) {
  if (!vm_ || value.name.IsEmpty()) return;
  sq_pushroottable(vm_);
  sq_pushstring(vm_, value.name.CStr(), -1);
  switch (value.kind) {
    case zScriptValue::kInteger: sq_pushinteger(vm_, value.integer); break;
    case zScriptValue::kReal: sq_pushfloat(vm_, value.real); break;
    case zScriptValue::kString: sq_pushstring(vm_, value.text.CStr(), -1); break;
    default: sq_pushnull(vm_); break;
  }
  sq_newslot(vm_, -3, SQFalse);
  sq_pop(vm_, 1);
}

void zScriptMaster::SetGlobals(const ztLinkedList<zScriptValue>& values) {
  for (const zScriptValue& value : values) SetGlobal(value);
}

// Logs a header and then one line per frame from first_level upwards until sq_stackinfos runs out
// of frames, with at most 4096 levels.
void zScriptMaster::LogCallStack(HSQUIRRELVM vm, const char* header, SQInteger first_level) {
  ZLOG_PROGRESS() << zString::Format("Call stack (%s):\n", header ? header : "") << "\n";
  if (!vm) return;
  SQStackInfos si;
  for (SQInteger level = first_level; level < 4096 && SQ_SUCCEEDED(sq_stackinfos(vm, level, &si)); ++level) {
    ZLOG_PROGRESS() << "  ->" << (si.funcname ? si.funcname : "unknown") << " ("
                    << (si.source ? si.source : "unknown") << ":" << static_cast<int64_t>(si.line) << ")"
                    << "\n";
  }
}
