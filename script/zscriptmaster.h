#pragma once
// zScriptMaster: owner of the one script virtual machine of the program.
//
// Open creates the machine (initial stack of 1024 slots), routes script
// printing into the log as "[S] " lines, registers the standard blob, io,
// system, math and string libraries and installs the compiler and runtime
// error handlers. The binding layer then registers the engine's natives.
//
// The running flag is set by Open and cleared by the runtime error handler
// and by a failed "__Assert" (ClearRunning): from then on no script file is
// run and no callback is prepared, while the machine stays open for
// inspection. Script files run through RunScriptFileOnce are remembered by
// name (also when their run failed) and never run twice.
//
// A suspended machine (a native asked for it, see the binding layer) runs
// nothing more: files, calls and callbacks are refused until it is closed.
//
// Every call is made on the main thread.

#include <cstdint>

#include "framework/data_structure/zlinkedlist.h"
#include "framework/data_structure/zstring.h"
#include "framework/data_structure/ztlinkedlist.h"
#include "script/zscriptobject.h"
#include "squirrel.h"

// A named value handed to the machine's root table (SetGlobals) or read back
// from it (GetGlobal).
struct zScriptValue {
  enum Kind : int32_t { kNone = 0, kInteger = 1, kReal = 2, kString = 3 };
  zString name;
  Kind kind = kNone;
  int32_t integer = 0;
  float real = 0.0f;
  zString text;
};

// The viewer's script properties: named values it hands to the root table
// after the start scripts ran.
using zProperty = zScriptValue;

class zScriptMaster {
 public:
  static constexpr SQInteger kInitialStackSize = 1024;
  static constexpr int kPrintBufferSize = 1024;  // printed text is cut to fit

  zScriptMaster() = default;
  zScriptMaster(const zScriptMaster&) = delete;
  zScriptMaster& operator=(const zScriptMaster&) = delete;
  ~zScriptMaster();

  // Opens the master over a new machine (existing == null) or adopts the
  // given one unchanged (it is then closed by Close as well). false when
  // already open or the machine cannot be created.
  bool Open(HSQUIRRELVM existing = nullptr);
  // Closes the machine, forgets the files run, clears the running flag.
  void Close();

  // Runs a script file once: false unless open, running and name non-empty;
  // true at once when the name was run before; otherwise the name is listed
  // and the file compiled and run (false when it cannot be read, does not
  // compile, or its run raised an error).
  bool RunScriptFileOnce(const zString& name);
  // Loads the whole file through the file layer, compiles it (source name =
  // file name) and calls it with the root table as `this`. false when the
  // file cannot be read, does not compile ("Failed to compile buffer in
  // script '<name>'." from SqCompile) or its call fails.
  static bool CompileAndRun(HSQUIRRELVM vm, const zString& name);
  // Compiles and runs text held in memory (size < 0: up to the NUL), named
  // source in messages.
  static bool CompileAndRunText(HSQUIRRELVM vm, const char* text, int64_t size, const zString& source);

  // --- calls into the script -----------------------------------------------------
  // Pushes the root-table function of that name (or the held object) and
  // `this` (the given object, else the root table). false (stack unchanged)
  // when closed or the function is absent. The caller then pushes its
  // arguments and calls Execute.
  bool Prepare(const char* function, const zScriptObject* self = nullptr);
  bool Prepare(const zScriptObject& function, const zScriptObject* self = nullptr);
  // Calls with this + argument_count arguments, error reporting on. With
  // keep_result the result is left on the stack (above the function);
  // the caller pops it and the function (2 values), else the function is
  // popped here. false when the call failed.
  bool Execute(int32_t argument_count, bool keep_result);

  // Reads a root-table value: boolean/integer -> kInteger, float -> kReal,
  // string -> kString; false for other types or when absent.
  bool GetGlobal(const char* name, zScriptValue& value) const;
  // Creates (or overwrites) the root-table slot of each value.
  void SetGlobals(const ztLinkedList<zScriptValue>& values);
  void SetGlobal(const zScriptValue& value);

  // --- state ------------------------------------------------------------------------------
  HSQUIRRELVM VM() const { return vm_; }
  bool IsOpen() const { return vm_ != nullptr; }
  bool IsRunning() const { return running_ != 0; }
  void ClearRunning() { running_ = 0; }
  // SQ_VMSTATE_IDLE / RUNNING / SUSPENDED, idle while closed.
  SQInteger VMState() const;
  bool IsSuspended() const { return VMState() == SQ_VMSTATE_SUSPENDED; }
  uint32_t CallbackCount() const { return callback_count_; }
  void IncrementCallbackCount() { ++callback_count_; }
  void ResetCallbackCount() { callback_count_ = 0; }
  const zLinkedListId& FilesRun() const { return files_run_; }

  // The master owning a machine (stored as its foreign pointer), or null.
  static zScriptMaster* FromVM(HSQUIRRELVM vm);

  // Logs "[|] Call stack (<header>):\n\n" and one "[|]   -><function>
  // (<source>:<line>)" line per frame from first_level outwards.
  static void LogCallStack(HSQUIRRELVM vm, const char* header, SQInteger first_level = 1);

 private:
  HSQUIRRELVM vm_ = nullptr;
  uint8_t running_ = 0;
  zLinkedListId files_run_;
  uint32_t callback_count_ = 0;
};
