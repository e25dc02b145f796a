// Input devices and files family: Include, FileExists and the io natives.
// Device handles carry the HID type code.
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zfilescript.h"
#include "framework/system/device/zinputscript.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"

namespace {

// Every handle pushed or bound in this file uses this one tag.
constexpr int32_t kDevice = kHandleHID;

// Unlike PushNewDevice, a null device is still wrapped as a handle; returning 1 lets callers
// return its result directly.
SQInteger PushDevice(HSQUIRRELVM v, zInterfaceInstance* device) {
  zBindPushHandle(v, kDevice, device);
  return 1;
}

SQInteger Include(HSQUIRRELVM v) {
  const char* name = zBindString(v, 2);
  // The script is compiled and run in the calling VM v; a missing name skips compilation, and
  // either failure logs and answers false.
  bool ok = name && zScriptMaster::CompileAndRun(v, name);
  if (!ok) ZLOG_ERROR("Include") << "failed to include '" << (name ? name : "") << "' in VM.\n";
  return zBindReturnBool(v, ok);
}

SQInteger FileExists(HSQUIRRELVM v) {
  const char* name = zBindString(v, 2);
  return zBindReturnBool(v, name && zScriptFileExists(name));
}

// The shared mouse and keyboard instances come from zInputScript and are pushed as they are, null
// included.
SQInteger GetMouseDevice(HSQUIRRELVM v) { return PushDevice(v, zInputScript::GetMouseDevice()); }
SQInteger GetKeyboardDevice(HSQUIRRELVM v) { return PushDevice(v, zInputScript::GetKeyboardDevice()); }

// Registered with an integer argument that is not read. Each device becomes a table {id: name,
// caps: capabilities} appended to the answered array.
SQInteger GetDeviceList(HSQUIRRELVM v) {
  std::vector<zInterfaceDesc> list;
  zInputScript::GetDeviceList(list);
  sq_newarray(v, 0);
  for (const zInterfaceDesc& desc : list) {
    sq_newtable(v);
    sq_pushstring(v, "id", -1);
    sq_pushstring(v, desc.name.CStr(), -1);
    // The stack holds array, table, key, value here, so the table is at -3; newslot pops key and
    // value, and SQFalse makes a plain, non-static slot.
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "caps", -1);
    sq_pushinteger(v, static_cast<SQInteger>(desc.capabilities));
    sq_newslot(v, -3, SQFalse);
    // The table on top is appended to the array at -2 and popped, leaving the array on top for the
    // next device and for the return.
    sq_arrayappend(v, -2);
  }
  return 1;
}

// The creating natives answer null (not a handle) when nothing was found.
SQInteger PushNewDevice(HSQUIRRELVM v, zInterfaceInstance* device) {
  if (!device) {
    return zBindReturnNull(v);
  }
  return PushDevice(v, device);
}

SQInteger DeviceNew(HSQUIRRELVM v) { return PushNewDevice(v, zInputScript::DeviceNew(zBindString(v, 2))); }
SQInteger DeviceNewFromIndex(HSQUIRRELVM v) { return PushNewDevice(v, zInputScript::DeviceNewFromIndex(zBindInt32(v, 2))); }
SQInteger DeviceAny(HSQUIRRELVM v) { return PushNewDevice(v, zInputScript::DeviceAny()); }

SQInteger DeviceGetName(HSQUIRRELVM v) {
  KV_BIND_HANDLE(device, zInterfaceInstance, 2, kDevice);
  const char* name = zInputScript::DeviceGetName(device);
  // A null name answers the text None rather than an empty string.
  sq_pushstring(v, name ? name : "None", -1);
  return 1;
}

SQInteger DeviceSetEffect(HSQUIRRELVM v) {
  KV_BIND_HANDLE(device, zInterfaceInstance, 2, kDevice);
  zInputScript::DeviceSetEffect(device, zBindFloat(v, 3));
  return 0;
}

SQInteger DeviceSetFunctionBounceFilter(HSQUIRRELVM v) {
  KV_BIND_HANDLE(device, zInterfaceInstance, 2, kDevice);
  // Argument 3 is a function code (the Device constants below) and argument 4 the bool passed with
  // it.
  zInputScript::DeviceSetFunctionBounceFilter(device, zBindInt32(v, 3), zBindBool(v, 4));
  return 0;
}

SQInteger DeviceGetFunction(HSQUIRRELVM v) {
  KV_BIND_HANDLE(device, zInterfaceInstance, 2, kDevice);
  return zBindReturnInteger(v, zInputScript::DeviceGetFunction(device, zBindInt32(v, 3)));
}

SQInteger DevicePoolFunction(HSQUIRRELVM v) {
  KV_BIND_HANDLE(device, zInterfaceInstance, 2, kDevice);
  return zBindReturnInteger(v, zInputScript::DevicePoolFunction(device, zBindInt32(v, 3)));
}

SQInteger DeviceSeekFunction(HSQUIRRELVM v) {
  KV_BIND_HANDLE(device, zInterfaceInstance, 2, kDevice);
  return zBindReturnBool(v, zInputScript::DeviceSeekFunction(device, zBindInt32(v, 3), zBindInt32(v, 4)));
}

SQInteger DeviceDelete(HSQUIRRELVM v) {
  KV_BIND_HANDLE(device, zInterfaceInstance, 2, kDevice);
  zInputScript::DeviceDelete(device);
  // The instance may be gone: the handle must not point at it any more.
  if (device == zInputScript::GetMouseDevice() || device == zInputScript::GetKeyboardDevice()) return 0;
  // Clearing the pointer of the handle in argument 2 makes later natives on this handle see a null
  // device.
  if (zScriptHandle* h = zGetScriptHandle(v, 2)) h->pointer = nullptr;
  return 0;
}

SQInteger DeviceUpdate(HSQUIRRELVM v) {
  KV_BIND_HANDLE(device, zInterfaceInstance, 2, kDevice);
  return zBindReturnBool(v, zInputScript::DeviceUpdate(device));
}

SQInteger DeviceIsAvailable(HSQUIRRELVM v) {
  KV_BIND_HANDLE(device, zInterfaceInstance, 2, kDevice);
  return zBindReturnBool(v, zInputScript::DeviceIsAvailable(device));
}

SQInteger MouseUpdate(HSQUIRRELVM v) {
  zInputScript::MouseUpdate();
  return 0;
}
// The mouse and keyboard natives act on the shared instances, so they take no handle and their
// arguments start at 2.
SQInteger MousePoolFunction(HSQUIRRELVM v) { return zBindReturnInteger(v, zInputScript::MousePoolFunction(zBindInt32(v, 2))); }
SQInteger KeyboardUpdate(HSQUIRRELVM v) {
  zInputScript::KeyboardUpdate();
  return 0;
}
SQInteger KeyboardPoolFunction(HSQUIRRELVM v) { return zBindReturnInteger(v, zInputScript::KeyboardPoolFunction(zBindInt32(v, 2))); }
SQInteger KeyboardSeekFunction(HSQUIRRELVM v) {
  return zBindReturnBool(v, zInputScript::KeyboardSeekFunction(zBindInt32(v, 2), zBindInt32(v, 3)));
}
SQInteger KeyboardSetKeyBounceFilter(HSQUIRRELVM v) {
  zInputScript::KeyboardSetKeyBounceFilter(zBindInt32(v, 2), zBindBool(v, 3));
  return 0;
}
SQInteger KeyboardTestCode(HSQUIRRELVM v) { return zBindReturnBool(v, zInputScript::KeyboardTestCode(zBindInt32(v, 2))); }
SQInteger PadTestCode(HSQUIRRELVM v) { return zBindReturnBool(v, zInputScript::PadTestCode(zBindInt32(v, 2), zBindInt32(v, 3))); }

const zBindFunction kFunctions[] = {
    {"Include", ".s", Include},
    {"FileExists", ".s", FileExists},
    {"GetMouseDevice", ".", GetMouseDevice},
    {"GetKeyboardDevice", ".", GetKeyboardDevice},
    {"GetDeviceList", ".i", GetDeviceList},
    {"DeviceNew", ".s", DeviceNew},
    {"DeviceNewFromIndex", ".i", DeviceNewFromIndex},
    {"DeviceAny", ".", DeviceAny},
    {"DeviceGetName", ".u", DeviceGetName},
    {"DeviceSetEffect", ".uf", DeviceSetEffect},
    {"DeviceSetFunctionBounceFilter", ".uib", DeviceSetFunctionBounceFilter},
    {"DeviceGetFunction", ".ui", DeviceGetFunction},
    {"DevicePoolFunction", ".ui", DevicePoolFunction},
    {"DeviceSeekFunction", ".uii", DeviceSeekFunction},
    {"DeviceDelete", ".u", DeviceDelete},
    {"DeviceUpdate", ".u", DeviceUpdate},
    {"DeviceIsAvailable", ".u", DeviceIsAvailable},
    {"MouseUpdate", ".", MouseUpdate},
    {"MousePoolFunction", ".i", MousePoolFunction},
    {"KeyboardUpdate", ".", KeyboardUpdate},
    {"KeyboardPoolFunction", ".i", KeyboardPoolFunction},
    {"KeyboardSeekFunction", ".ii", KeyboardSeekFunction},
    {"KeyboardSetKeyBounceFilter", ".ib", KeyboardSetKeyBounceFilter},
    {"KeyboardTestCode", ".i", KeyboardTestCode},
    {"PadTestCode", ".ii", PadTestCode},
};

// Device function codes are axes 0-4, buttons 5-20, key press 21, directions 22-25 and rotation
// axes 26-28. Key codes run 0-54 and overlap them, so one number means different things to Device*
// and Keyboard* natives.
const zBindConstant kConstants[] = {
    {"DeviceTypeGame", 2}, {"DeviceCapsNone", 0}, {"DeviceCapsForceFeedback", 1},
    {"DeviceAxisX", 0}, {"DeviceAxisY", 1}, {"DeviceAxisZ", 2}, {"DeviceAxisU", 3}, {"DeviceAxisV", 4},
    {"DeviceAxisRX", 26}, {"DeviceAxisRY", 27}, {"DeviceAxisRZ", 28},
    {"DeviceLeft", 22}, {"DeviceRight", 23}, {"DeviceUp", 24}, {"DeviceDown", 25},
    {"DeviceButton0", 5}, {"DeviceButton1", 6}, {"DeviceButton2", 7}, {"DeviceButton3", 8},
    {"DeviceButton4", 9}, {"DeviceButton5", 10}, {"DeviceButton6", 11}, {"DeviceButton7", 12},
    {"DeviceButton8", 13}, {"DeviceButton9", 14}, {"DeviceButton10", 15}, {"DeviceButton11", 16},
    {"DeviceButton12", 17}, {"DeviceButton13", 18}, {"DeviceButton14", 19}, {"DeviceButton15", 20},
    {"DeviceKeyPress", 21},
    {"KeyLShift", 0}, {"KeyRShift", 1}, {"KeyLCtrl", 2}, {"KeyRCtrl", 3}, {"KeyLAlt", 4}, {"KeyRAlt", 5},
    {"KeyLWin", 6}, {"KeyRWin", 7}, {"KeyLMenu", 8}, {"KeyRMenu", 9}, {"KeyTab", 10}, {"KeyTilde", 11},
    {"KeyCapsLock", 12}, {"KeySpace", 13}, {"KeyBackspace", 14}, {"KeyReturn", 15}, {"KeyInsert", 16},
    {"KeySuppr", 17}, {"KeyStart", 18}, {"KeyEnd", 19}, {"KeyPageUp", 20}, {"KeyPageDown", 21},
    {"KeyUpArrow", 22}, {"KeyDownArrow", 23}, {"KeyLeftArrow", 24}, {"KeyRightArrow", 25}, {"KeyEscape", 26},
    {"KeyF1", 27}, {"KeyF2", 28}, {"KeyF3", 29}, {"KeyF4", 30}, {"KeyF5", 31}, {"KeyF6", 32}, {"KeyF7", 33},
    {"KeyF8", 34}, {"KeyF9", 35}, {"KeyF10", 36}, {"KeyF11", 37}, {"KeyF12", 38}, {"KeyPrintScreen", 39},
    {"KeyScrollLock", 40}, {"KeyPause", 41}, {"KeyNumLock", 42}, {"KeyEnter", 43}, {"KeyNumpad0", 44},
    {"KeyNumpad1", 45}, {"KeyNumpad2", 46}, {"KeyNumpad3", 47}, {"KeyNumpad4", 48}, {"KeyNumpad5", 49},
    {"KeyNumpad6", 50}, {"KeyNumpad7", 51}, {"KeyNumpad8", 52}, {"KeyNumpad9", 53}, {"KeyASCII", 54},
};

// Runs when the family is registered, through the hook field of the family record below.
void OnRegister(HSQUIRRELVM) { zInputScript::OnRegister(); }

}  // namespace

// The family record lists, in order: its name, the function table and its count, the constant
// table and its count, a null handle table (none here) with count 0, and the register hook.
const zBindFamily kBindInputFamily = {"InputAndFiles", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
                                      kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0,
                                      OnRegister};
