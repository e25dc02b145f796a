#pragma once
// Native side of the io script family (devices and keys). The binding layer
// registers these under the names given, with the masks shown; "device" is a
// script handle of a zInterfaceInstance, null when the handle is null. Every
// function and key index arriving here is bounds-checked.
//
// Instances made by DeviceNew, DeviceNewFromIndex and DeviceAny belong to the
// script handle and are released by DeviceDelete; the global keyboard and
// mouse and the joypad table's instances are only lent.

#include <cstdint>
#include <vector>

#include "framework/system/device/zinterface.h"

namespace zInputScript {

// Called when the io family is registered: switches the global mouse to
// absolute mode.
void OnRegister();

zInterfaceInstance* GetMouseDevice();     // GetMouseDevice (.)
zInterfaceInstance* GetKeyboardDevice();  // GetKeyboardDevice (.)
// GetDeviceList (.i): the script builds one table {id = name, caps = bits}
// per entry; the integer argument is ignored.
void GetDeviceList(std::vector<zInterfaceDesc>& list);
zInterfaceInstance* DeviceNew(const char* name);  // DeviceNew (.s); null when none
zInterfaceInstance* DeviceNewFromIndex(int32_t index);  // DeviceNewFromIndex (.i)
zInterfaceInstance* DeviceAny();  // DeviceAny (.)
const char* DeviceGetName(zInterfaceInstance* device);  // DeviceGetName (.u): "None" for null
void DeviceSetEffect(zInterfaceInstance* device, float magnitude);  // DeviceSetEffect (.uf)
void DeviceSetFunctionBounceFilter(zInterfaceInstance* device, int32_t function, bool on);  // (.uib)
int32_t DeviceGetFunction(zInterfaceInstance* device, int32_t function);   // (.ui) 0 when empty
int32_t DevicePoolFunction(zInterfaceInstance* device, int32_t function);  // (.ui) 0 when empty
bool DeviceSeekFunction(zInterfaceInstance* device, int32_t function, int32_t value);  // (.uii)
// DeviceDelete (.u): destroys an instance the script owns; shared instances
// are left alone (logged). The caller clears the handle.
void DeviceDelete(zInterfaceInstance* device);
bool DeviceUpdate(zInterfaceInstance* device);       // (.u) false for null
bool DeviceIsAvailable(zInterfaceInstance* device);  // (.u) false for null
void MouseUpdate();                                  // (.)
int32_t MousePoolFunction(int32_t function);         // (.i)
void KeyboardUpdate();                               // (.)
int32_t KeyboardPoolFunction(int32_t function);      // (.i) the key code, 0 otherwise
bool KeyboardSeekFunction(int32_t function, int32_t value);  // (.ii)
void KeyboardSetKeyBounceFilter(int32_t code, bool on);       // (.ib)
bool KeyboardTestCode(int32_t binding);                       // (.i)
bool PadTestCode(int32_t slot, int32_t binding);              // (.ii)

}  // namespace zInputScript
