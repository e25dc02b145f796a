#pragma once
// Input function codes, key codes and the script constants of the io family.
//
// Every device offers numbered input functions; the codes below are shared by
// keyboard, mouse and joypads, and are the values scripts and the player
// bindings use. Declared once here: the enums, the display names and the
// constant table are all expanded from these lists.

#include <cstdint>

// Input functions (code, script constant).
#define ZINPUT_FUNCTION_LIST(X) \
  X(0, DeviceAxisX)             \
  X(1, DeviceAxisY)             \
  X(2, DeviceAxisZ)             \
  X(3, DeviceAxisU)             \
  X(4, DeviceAxisV)             \
  X(5, DeviceButton0)           \
  X(6, DeviceButton1)           \
  X(7, DeviceButton2)           \
  X(8, DeviceButton3)           \
  X(9, DeviceButton4)           \
  X(10, DeviceButton5)          \
  X(11, DeviceButton6)          \
  X(12, DeviceButton7)          \
  X(13, DeviceButton8)          \
  X(14, DeviceButton9)          \
  X(15, DeviceButton10)         \
  X(16, DeviceButton11)         \
  X(17, DeviceButton12)         \
  X(18, DeviceButton13)         \
  X(19, DeviceButton14)         \
  X(20, DeviceButton15)         \
  X(21, DeviceKeyPress)         \
  X(22, DeviceLeft)             \
  X(23, DeviceRight)            \
  X(24, DeviceUp)               \
  X(25, DeviceDown)             \
  X(26, DeviceAxisRX)           \
  X(27, DeviceAxisRY)           \
  X(28, DeviceAxisRZ)

// Key codes (code, constant suffix, display name shown by the launcher).
#define ZINPUT_KEY_LIST(X)              \
  X(0, LShift, "LShift")                \
  X(1, RShift, "RShift")                \
  X(2, LCtrl, "LCtrl")                  \
  X(3, RCtrl, "RCtrl")                  \
  X(4, LAlt, "LAlt")                    \
  X(5, RAlt, "RAlt")                    \
  X(6, LWin, "LWin")                    \
  X(7, RWin, "RWin")                    \
  X(8, LMenu, "LMenu")                  \
  X(9, RMenu, "RMenu")                  \
  X(10, Tab, "Tab")                     \
  X(11, Tilde, "Tilde")                 \
  X(12, CapsLock, "CapsLock")           \
  X(13, Space, "Space")                 \
  X(14, Backspace, "Backspace")         \
  X(15, Return, "Return")               \
  X(16, Insert, "Insert")               \
  X(17, Suppr, "Suppr")                 \
  X(18, Start, "Start")                 \
  X(19, End, "End")                     \
  X(20, PageUp, "PageUp")               \
  X(21, PageDown, "PageDown")           \
  X(22, UpArrow, "Up Arrow")            \
  X(23, DownArrow, "Down Arrow")        \
  X(24, LeftArrow, "Left Arrow")        \
  X(25, RightArrow, "Right Arrow")      \
  X(26, Escape, "Escape")               \
  X(27, F1, "F1")                       \
  X(28, F2, "F2")                       \
  X(29, F3, "F3")                       \
  X(30, F4, "F4")                       \
  X(31, F5, "F5")                       \
  X(32, F6, "F6")                       \
  X(33, F7, "F7")                       \
  X(34, F8, "F8")                       \
  X(35, F9, "F9")                       \
  X(36, F10, "F10")                     \
  X(37, F11, "F11")                     \
  X(38, F12, "F12")                     \
  X(39, PrintScreen, "PrintScreen")     \
  X(40, ScrollLock, "ScrollLock")       \
  X(41, Pause, "Pause")                 \
  X(42, NumLock, "NumLock")             \
  X(43, Enter, "Enter")                 \
  X(44, Numpad0, "Numpad0")             \
  X(45, Numpad1, "Numpad1")             \
  X(46, Numpad2, "Numpad2")             \
  X(47, Numpad3, "Numpad3")             \
  X(48, Numpad4, "Numpad4")             \
  X(49, Numpad5, "Numpad5")             \
  X(50, Numpad6, "Numpad6")             \
  X(51, Numpad7, "Numpad7")             \
  X(52, Numpad8, "Numpad8")             \
  X(53, Numpad9, "Numpad9")             \
  X(54, ASCII, "ASCII")

enum zInputFunction : int32_t {
#define ZINPUT_FUNCTION_ENUM(code, name) k##name = code,
  ZINPUT_FUNCTION_LIST(ZINPUT_FUNCTION_ENUM)
#undef ZINPUT_FUNCTION_ENUM
};

enum zKeyCode : int32_t {
#define ZINPUT_KEY_ENUM(code, name, text) kKey##name = code,
  ZINPUT_KEY_LIST(ZINPUT_KEY_ENUM)
#undef ZINPUT_KEY_ENUM
};

constexpr int32_t kInputFunctionCount = 29;  // functions 0 to 28
constexpr int32_t kKeyCodeCount = 55;        // key codes 0 to 54

// Further constants of the io family.
constexpr int32_t kDeviceTypeGame = 2;
constexpr int32_t kDeviceCapsNone = 0;
constexpr int32_t kDeviceCapsForceFeedback = 1;

// Sample values the devices produce.
constexpr int32_t kInputAxisMax = 65535;
constexpr int32_t kInputButtonDown = 0x80;

// Display name of a key code ("Up Arrow", "Numpad0", ...); null outside 0..54.
const char* zKeyCodeName(int32_t code);

// One script constant: name and value.
struct zInputConstant {
  const char* name;
  int32_t value;
};
// Every Device... and Key... constant in registration order: DeviceTypeGame,
// DeviceCapsNone, DeviceCapsForceFeedback, the function codes, then the keys.
const zInputConstant* zInputConstants(int32_t& count);

// Binding values: input code in the low 16 bits, detail in the high 16 bits.
inline int32_t zBindingValue(int32_t code, int32_t detail) {
  return int32_t(uint32_t(code & 0xFFFF) | (uint32_t(detail) << 16));
}
inline int32_t zBindingCode(int32_t binding) { return binding & 0xFFFF; }
inline int32_t zBindingDetail(int32_t binding) { return binding >> 16; }
