#pragma once
// The script interface as the machine holds it: every registered function
// with its family and type mask, every constant with its value, every null
// handle with its type code. Read from the family tables in registration
// order, keeping only the rows whose name resolves in the machine's root
// table (a row without a native in this build is not there).
//
// List form, one tab-separated line per entry:
//   function <Family> <Name> <mask>
//   constant <Family> <Name> <value>
//   null     <Family> <Name> <type>
// A name registered by two rows is listed twice; the later row is the one
// the machine keeps.

#include <cstdint>

#include "framework/data_structure/zstring.h"
#include "squirrel.h"

struct zBindListCounts {
  int32_t functions = 0;
  int32_t constants = 0;
  int32_t null_handles = 0;
};

// Writes the list of a machine whose families are registered; false (one
// log line) without a machine.
bool zBindListNatives(HSQUIRRELVM vm, zString& out, zBindListCounts* counts = nullptr);
// The scripter's reference in Markdown: one section per family, each
// function with its argument types spelled out, each constant with its
// value, each null handle with its type code.
bool zBindScriptReference(HSQUIRRELVM vm, zString& out);
// The argument types of a type mask, in words ("handle, float or integer");
// the first position (`this`) is not an argument. "" for no arguments.
zString zBindMaskArguments(const char* mask);
