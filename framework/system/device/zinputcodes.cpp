/*
 * Expands the key and function lists into the display-name array and the script constant table, so
 * names and values cannot drift from the enums.
 */
#include "framework/system/device/zinputcodes.h"

namespace {

// The list's codes run from 0 to 54 without gaps, so each name lands at the index equal to its
// code.
const char* const kKeyNames[kKeyCodeCount] = {
#define ZINPUT_KEY_NAME(code, name, text) text,
    ZINPUT_KEY_LIST(ZINPUT_KEY_NAME)
#undef ZINPUT_KEY_NAME
};

const zInputConstant kConstants[] = {
    {"DeviceTypeGame", kDeviceTypeGame},
    {"DeviceCapsNone", kDeviceCapsNone},
    {"DeviceCapsForceFeedback", kDeviceCapsForceFeedback},
#define ZINPUT_FUNCTION_CONSTANT(code, name) {#name, code},
    ZINPUT_FUNCTION_LIST(ZINPUT_FUNCTION_CONSTANT)
#undef ZINPUT_FUNCTION_CONSTANT
#define ZINPUT_KEY_CONSTANT(code, name, text) {"Key" #name, code},
    ZINPUT_KEY_LIST(ZINPUT_KEY_CONSTANT)
#undef ZINPUT_KEY_CONSTANT
};

}  // namespace

const char* zKeyCodeName(int32_t code) {
  if (code < 0 || code >= kKeyCodeCount) return nullptr;
  return kKeyNames[code];
}

const zInputConstant* zInputConstants(int32_t& count) {
  // 3 fixed entries + 29 functions + 55 keys gives a count of 87.
  count = int32_t(sizeof(kConstants) / sizeof(kConstants[0]));
  return kConstants;
}
