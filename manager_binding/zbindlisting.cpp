#include "manager_binding/zbindlisting.h"

#include "framework/data_structure/zlog.h"
#include "manager_binding/zbindregistry.h"

namespace {

// The root-table slot of name, pushed; false (nothing pushed) when absent.
bool GetRootSlot(HSQUIRRELVM vm, const char* name) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  if (SQ_FAILED(sq_rawget(vm, -2))) {
    sq_pop(vm, 1);
    return false;
  }
  sq_remove(vm, -2);
  return true;
}

bool FunctionRegistered(HSQUIRRELVM vm, const zBindFunction& row) {
  if (!row.name || !row.function || !GetRootSlot(vm, row.name)) return false;
  bool native = sq_gettype(vm, -1) == OT_NATIVECLOSURE;
  sq_pop(vm, 1);
  return native;
}

bool ConstantRegistered(HSQUIRRELVM vm, const char* name) {
  if (!name || !GetRootSlot(vm, name)) return false;
  bool integer = sq_gettype(vm, -1) == OT_INTEGER;
  sq_pop(vm, 1);
  return integer;
}

bool NullHandleRegistered(HSQUIRRELVM vm, const char* name) {
  if (!name || !GetRootSlot(vm, name)) return false;
  sq_pop(vm, 1);
  return true;
}

const char* TypeWord(char letter) {
  switch (letter) {
    case 'u': return "handle";
    case 'i': return "integer";
    case 'f': return "float";
    case 'n': return "number";
    case 's': return "string";
    case 'b': return "boolean";
    case 'x': return "instance";
    case 'a': return "array";
    case 't': return "table";
    case 'c': return "closure";
    case 'o': return "null";
    case 'y': return "class";
    case 'g': return "generator";
    case 'p': return "userpointer";
    case 'v': return "thread";
    case 'r': return "weak reference";
    case '.': return "any";
  }
  return "?";
}

}  // namespace

zString zBindMaskArguments(const char* mask) {
  zString words;
  if (!mask) return words;
  int32_t position = 0;
  bool joined = false;
  for (const char* c = mask; *c; ++c) {
    if (*c == ' ') continue;
    if (*c == '|') {
      joined = true;
      continue;
    }
    if (!joined) ++position;
    if (position >= 2) {
      if (joined) words += " or ";
      else if (position > 2) words += ", ";
      words += TypeWord(*c);
    }
    joined = false;
  }
  return words;
}

bool zBindListNatives(HSQUIRRELVM vm, zString& out, zBindListCounts* counts) {
  if (!vm) {
    ZLOG_ERROR("zBindListNatives") << "No script machine.\n";
    return false;
  }
  zBindListCounts n;
  size_t family_count = 0;
  const zBindFamilySlot* families = zBindFamilyOrder(family_count);
  for (size_t f = 0; f < family_count; ++f) {
    const zBindFamily* family = families[f].family;
    if (!family) continue;
    for (size_t i = 0; i < family->function_count; ++i) {
      const zBindFunction& row = family->functions[i];
      if (!FunctionRegistered(vm, row)) continue;
      out += zString::Format("function\t%s\t%s\t%s\n", families[f].name, row.name, row.mask ? row.mask : "");
      ++n.functions;
    }
    for (size_t i = 0; i < family->constant_count; ++i) {
      const zBindConstant& row = family->constants[i];
      if (!ConstantRegistered(vm, row.name)) continue;
      out += zString::Format("constant\t%s\t%s\t%lld\n", families[f].name, row.name, static_cast<long long>(row.value));
      ++n.constants;
    }
    for (size_t i = 0; i < family->null_handle_count; ++i) {
      const zBindNullHandle& row = family->null_handles[i];
      if (!NullHandleRegistered(vm, row.name)) continue;
      out += zString::Format("null\t%s\t%s\t%d\n", families[f].name, row.name, static_cast<int>(row.type));
      ++n.null_handles;
    }
  }
  if (counts) *counts = n;
  return true;
}

bool zBindScriptReference(HSQUIRRELVM vm, zString& out) {
  if (!vm) {
    ZLOG_ERROR("zBindScriptReference") << "No script machine.\n";
    return false;
  }
  out += "# Script API\n\n";
  out += "Generated from the engine's registration tables by `redoziz --script-reference`;\n";
  out += "refresh it with `cmake --build build --target script-api-doc`. Do not edit by hand.\n\n";
  out += "Every function is a slot of the root table. The argument types are checked by the\n";
  out += "script machine before the native runs: a call with another number of arguments, or\n";
  out += "an argument of another type, fails there. \"handle\" is an engine object handle,\n";
  out += "\"instance\" a class instance such as a `Vector`, `Matrix3` or `Matrix4`, \"number\" an\n";
  out += "integer or a float, \"any\" every value. A name listed twice in a family keeps the\n";
  out += "later row.\n";
  size_t family_count = 0;
  const zBindFamilySlot* families = zBindFamilyOrder(family_count);
  for (size_t f = 0; f < family_count; ++f) {
    const zBindFamily* family = families[f].family;
    if (!family) continue;
    zString functions, constants, nulls;
    for (size_t i = 0; i < family->function_count; ++i) {
      const zBindFunction& row = family->functions[i];
      if (!FunctionRegistered(vm, row)) continue;
      zString arguments = zBindMaskArguments(row.mask);
      zString mask;  // '|' would end the table cell
      for (const char* c = row.mask ? row.mask : ""; *c; ++c) mask += *c == '|' ? "\\|" : zString::Format("%c", *c).CStr();
      functions += zString::Format("| `%s` | %s | `%s` |\n", row.name, arguments.Length() ? arguments.CStr() : "(none)",
                                   mask.CStr());
    }
    for (size_t i = 0; i < family->constant_count; ++i) {
      const zBindConstant& row = family->constants[i];
      if (!ConstantRegistered(vm, row.name)) continue;
      constants += zString::Format("| `%s` | %lld |\n", row.name, static_cast<long long>(row.value));
    }
    for (size_t i = 0; i < family->null_handle_count; ++i) {
      const zBindNullHandle& row = family->null_handles[i];
      if (!NullHandleRegistered(vm, row.name)) continue;
      nulls += zString::Format("| `%s` | %d |\n", row.name, static_cast<int>(row.type));
    }
    out += zString::Format("\n## %s\n", families[f].name);
    if (functions.Length()) {
      out += "\n| Function | Arguments | Mask |\n|---|---|---|\n";
      out += functions;
    }
    if (constants.Length()) {
      out += "\n| Constant | Value |\n|---|---|\n";
      out += constants;
    }
    if (nulls.Length()) {
      out += "\n| Null handle | Handle type |\n|---|---|\n";
      out += nulls;
    }
  }
  return true;
}
