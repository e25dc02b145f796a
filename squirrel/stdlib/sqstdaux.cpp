// sqstdaux.cpp - error handlers that print compile errors and uncaught
// runtime errors with the call stack, through the VM's error function.
#include "sqstdaux.h"

namespace {

// Locals are listed for the innermost ten levels, counting from 0.
constexpr SQInteger kMaxLocalsLevels = 10;
constexpr SQInteger kMaxShownLevels = 40;   // frames listed in full below this depth
// Above kMaxShownLevels, levels 1 to 30 are listed, then the count of those skipped, then the
// outermost ones, so 39 frames show.
constexpr SQInteger kShownInnerLevels = 30; // innermost frames listed above it

// Prints the value on top of the stack under name; the caller pops it.
void PrintLocal(SQPRINTFUNCTION pf, HSQUIRRELVM v, const SQChar* name) {
  switch (sq_gettype(v, -1)) {
    case OT_NULL: pf(v, "[%s] NULL\n", name); break;
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(v, -1, &i);
      // The cast makes the argument match %lld whatever the width of SQInteger.
      pf(v, "[%s] %lld\n", name, static_cast<long long>(i));
      break;
    }
    case OT_FLOAT: {
      SQFloat f = 0;
      sq_getfloat(v, -1, &f);
      pf(v, "[%s] %.14g\n", name, static_cast<double>(f));
      break;
    }
    case OT_USERPOINTER: pf(v, "[%s] USERPOINTER\n", name); break;
    case OT_STRING: {
      const SQChar* s = nullptr;
      sq_getstring(v, -1, &s);
      pf(v, "[%s] \"%s\"\n", name, s);
      break;
    }
    case OT_TABLE: pf(v, "[%s] TABLE\n", name); break;
    case OT_ARRAY: pf(v, "[%s] ARRAY\n", name); break;
    case OT_CLOSURE: pf(v, "[%s] CLOSURE\n", name); break;
    case OT_NATIVECLOSURE: pf(v, "[%s] NATIVECLOSURE\n", name); break;
    case OT_GENERATOR: pf(v, "[%s] GENERATOR\n", name); break;
    case OT_USERDATA: pf(v, "[%s] USERDATA\n", name); break;
    case OT_THREAD: pf(v, "[%s] THREAD\n", name); break;
    case OT_CLASS: pf(v, "[%s] CLASS\n", name); break;
    case OT_INSTANCE: pf(v, "[%s] INSTANCE\n", name); break;
    case OT_WEAKREF: pf(v, "[%s] WEAKREF\n", name); break;
    case OT_BOOL: {
      SQBool b = SQFalse;
      sq_getbool(v, -1, &b);
      pf(v, "[%s] %s\n", name, b ? "true" : "false");
      break;
    }
    default: pf(v, "[%s] ?\n", name); break;
  }
}

// Runtime error handler: reads the error value from stack index 2 when present, prints it, and
// then prints the call stack.
SQInteger PrintError(HSQUIRRELVM v) {
  SQPRINTFUNCTION pf = sq_geterrorfunc(v);
  // Without an error function nothing is printed.
  if (!pf) return 0;
  const SQChar* msg = "unknown";
  if (sq_gettop(v) >= 2) sq_getstring(v, 2, &msg);
  pf(v, "\nAN ERROR HAS OCCURED [%s]\n", msg);
  sqstd_printcallstack(v);
  return 0;
}

void CompilerError(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line,
                   SQInteger column) {
  SQPRINTFUNCTION pf = sq_geterrorfunc(v);
  // A null source or desc prints as empty text.
  if (pf)
    pf(v, "%s line = (%lld) column = (%lld) : error %s\n", source ? source : "", static_cast<long long>(line),
       static_cast<long long>(column), desc ? desc : "");
}

}  // namespace

extern "C" {

void sqstd_printcallstack(HSQUIRRELVM v) {
  SQPRINTFUNCTION pf = sq_geterrorfunc(v);
  if (!pf) return;
  pf(v, "\nCALLSTACK\n");
  SQStackInfos si;
  // Level 0 is the function that asked for the dump. A deep stack (a stack
  // overflow) shows its innermost and outermost frames and the count of
  // those left out.
  SQInteger levels = 1;
  while (SQ_SUCCEEDED(sq_stackinfos(v, levels, &si))) ++levels;
  // levels is now one past the last level the VM reports, so this walks 1 to levels - 1. For
  // example, levels = 100 prints 1 to 30, then "60 more frames", then 91 to 99.
  for (SQInteger level = 1; level < levels; ++level) {
    if (levels > kMaxShownLevels && level == kShownInnerLevels + 1) {
      const SQInteger skip = levels - kMaxShownLevels;
      pf(v, "*... %lld more frames\n", static_cast<long long>(skip));
      // Together with the loop's ++level, this resumes at level 31 + skip.
      level += skip - 1;
      continue;
    }
    if (SQ_FAILED(sq_stackinfos(v, level, &si))) break;
    pf(v, "*FUNCTION [%s()] %s line [%lld]\n", si.funcname ? si.funcname : "unknown",
       si.source ? si.source : "unknown", static_cast<long long>(si.line));
  }
  pf(v, "\nLOCALS\n");
  // Level 0 is included here, unlike in the frame list.
  for (SQInteger level = 0; level < kMaxLocalsLevels; ++level) {
    for (SQUnsignedInteger seq = 0;; ++seq) {
      // sq_getlocal pushes the local's value and returns its name, and a null name ends that
      // level. The value is popped after printing so the stack is left as it was.
      const SQChar* name = sq_getlocal(v, static_cast<SQUnsignedInteger>(level), seq);
      if (!name) break;
      PrintLocal(pf, v, name);
      sq_pop(v, 1);
    }
  }
}

void sqstd_seterrorhandlers(HSQUIRRELVM v) {
  sq_setcompilererrorhandler(v, CompilerError);
  // sq_seterrorhandler takes the closure pushed here from the top of the stack.
  sq_newclosure(v, PrintError, 0);
  sq_seterrorhandler(v);
}

}  // extern "C"
