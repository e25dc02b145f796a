/*
 * Script-facing wrappers over the input globals. The Device functions accept a null instance and
 * then return 0, false or nothing. The Mouse and Keyboard functions act on the global instances
 * from zInputMouse and zInputKeyboard, which are created on first use. New joypads are built from
 * a fresh EnumerateJoypads list on each call and handed to the script. DeviceDelete refuses any
 * instance that zInputIsSharedInstance reports as shared.
 */
#include "framework/system/device/zinputscript.h"

#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/system/device/zinput.h"
#include "framework/system/device/zjoypad.h"
#include "framework/system/device/zkeyboard.h"
#include "framework/system/device/zmouse.h"

namespace zInputScript {

namespace {

zInterfaceInstance* NewJoypad(const zInterfaceDesc& desc) {
  // Returns null instead of throwing when allocation fails, and each caller passes that null on to
  // the script.
  return new (std::nothrow) zJoypadInstance(desc);
}

}  // namespace

void OnRegister() { zInputMouse().SetAbsolute(true); }

zInterfaceInstance* GetMouseDevice() { return &zInputMouse(); }
zInterfaceInstance* GetKeyboardDevice() { return &zInputKeyboard(); }

void GetDeviceList(std::vector<zInterfaceDesc>& list) { EnumerateJoypads(list); }

zInterfaceInstance* DeviceNew(const char* name) {
  if (!name) return nullptr;
  std::vector<zInterfaceDesc> list;
  EnumerateJoypads(list);
  const zInterfaceDesc* found = nullptr;
  // There is no break, so when names repeat, the last match in the list wins.
  for (const zInterfaceDesc& desc : list)
    if (desc.name == name) found = &desc;
  return found ? NewJoypad(*found) : nullptr;
}

zInterfaceInstance* DeviceNewFromIndex(int32_t index) {
  std::vector<zInterfaceDesc> list;
  EnumerateJoypads(list);
  if (index < 0 || index >= int32_t(list.size())) return nullptr;
  zInterfaceInstance* device = NewJoypad(list[size_t(index)]);
  // Unlike in DeviceNew and DeviceAny, the new device is updated once before the script receives
  // it.
  if (device) device->Update();
  return device;
}

zInterfaceInstance* DeviceAny() {
  std::vector<zInterfaceDesc> list;
  EnumerateJoypads(list);
  return list.empty() ? nullptr : NewJoypad(list.front());
}

const char* DeviceGetName(zInterfaceInstance* device) {
  return device ? device->Name().CStr() : "None";
}

void DeviceSetEffect(zInterfaceInstance* device, float magnitude) {
  if (device) device->SetEffect(magnitude);
}

void DeviceSetFunctionBounceFilter(zInterfaceInstance* device, int32_t function, bool on) {
  if (device) device->SetBounceFilter(function, on);
}

int32_t DeviceGetFunction(zInterfaceInstance* device, int32_t function) {
  int32_t value = 0, detail = 0;
  // Reads the newest sample without popping it. An empty ring and a real 0 sample both come back
  // as 0.
  if (!device || !device->ReadFunction(function, value, detail, false)) return 0;
  return value;
}

int32_t DevicePoolFunction(zInterfaceInstance* device, int32_t function) {
  int32_t value = 0, detail = 0;
  if (!device || !device->ReadFunction(function, value, detail, true)) return 0;
  return value;
}

bool DeviceSeekFunction(zInterfaceInstance* device, int32_t function, int32_t value) {
  // Negative function numbers are refused before they reach the device.
  if (!device || function < 0) return false;
  return device->SeekFunction(function, value);
}

void DeviceDelete(zInterfaceInstance* device) {
  if (!device) return;
  // Deleting a shared instance would leave a global pointer or a joypad slot dangling, so the call
  // is only logged.
  if (zInputIsSharedInstance(device)) {
    ZLOG_WARNING("DeviceDelete") << "device '" << device->Name() << "' is shared and is not deleted.\n";
    return;
  }
  delete device;
}

bool DeviceUpdate(zInterfaceInstance* device) {
  if (!device) return false;
  device->Update();
  return true;
}

bool DeviceIsAvailable(zInterfaceInstance* device) { return device && device->IsAvailable(); }

void MouseUpdate() { zInputMouse().Update(); }

int32_t MousePoolFunction(int32_t function) {
  zMouseInstance& mouse = zInputMouse();
  int32_t value = 0, detail = 0;
  // HasFunction is checked first, so numbers such as 3 or 4000 return 0 without touching a ring.
  if (!mouse.HasFunction(function) || !mouse.ReadFunction(function, value, detail, true)) return 0;
  return value;
}

void KeyboardUpdate() { zInputKeyboard().Update(); }

int32_t KeyboardPoolFunction(int32_t function) {
  int32_t value = 0, detail = 0;
  // Only kDeviceKeyPress can be pooled from the keyboard; any other function returns 0.
  if (function != kDeviceKeyPress || !zInputKeyboard().ReadFunction(function, value, detail, true)) return 0;
  return value;
}

bool KeyboardSeekFunction(int32_t function, int32_t value) {
  // Seeking also fails while the game window is inactive, matching the binding tests.
  return zInputWindowActive() && function == kDeviceKeyPress &&
         zInputKeyboard().SeekFunction(function, value);
}

void KeyboardSetKeyBounceFilter(int32_t code, bool on) {
  if (!zInputKeyboard().SetKeyBounceFilter(code, on))
    ZLOG_WARNING("KeyboardSetKeyBounceFilter") << "key code " << code << " out of range.\n";
}

// The :: qualifier reaches the global versions; without it these names would call themselves.
bool KeyboardTestCode(int32_t binding) { return ::KeyboardTestCode(binding); }
bool PadTestCode(int32_t slot, int32_t binding) { return ::PadTestCode(slot, binding); }

}  // namespace zInputScript
