/*
 * Turns the key-state provider's answers into one channel of key-press samples that is rebuilt at
 * every Update. Special keys go through PushKey, which applies each key's own bounce flag using
 * was_down_. Digits and letters are then encoded as kKeyASCII with the character in the second
 * byte, and ReadFunction splits them back.
 */
#include "framework/system/device/zkeyboard.h"

#include "framework/system/device/zkeystate.h"

namespace {

// Pairs the code pushed to the channel with the provider key it is read from.
struct ScanEntry {
  int32_t code;
  zKeySource source;
};

// The special keys in the order they are scanned. Both Alt codes follow the
// one Alt state.
constexpr ScanEntry kScan[] = {
    {kKeyUpArrow, kSourceUp},       {kKeyDownArrow, kSourceDown},   {kKeyLeftArrow, kSourceLeft},
    {kKeyRightArrow, kSourceRight}, {kKeyLShift, kSourceLShift},    {kKeyRShift, kSourceRShift},
    {kKeyLCtrl, kSourceLCtrl},      {kKeyRCtrl, kSourceRCtrl},      {kKeyLAlt, kSourceAlt},
    {kKeyRAlt, kSourceAlt},         {kKeyLWin, kSourceLWin},        {kKeyRWin, kSourceRWin},
    {kKeyF1, zKeySource(kSourceF1 + 0)},   {kKeyF2, zKeySource(kSourceF1 + 1)},
    {kKeyF3, zKeySource(kSourceF1 + 2)},   {kKeyF4, zKeySource(kSourceF1 + 3)},
    {kKeyF5, zKeySource(kSourceF1 + 4)},   {kKeyF6, zKeySource(kSourceF1 + 5)},
    {kKeyF7, zKeySource(kSourceF1 + 6)},   {kKeyF8, zKeySource(kSourceF1 + 7)},
    {kKeyF9, zKeySource(kSourceF1 + 8)},   {kKeyF10, zKeySource(kSourceF1 + 9)},
    {kKeyF11, zKeySource(kSourceF1 + 10)}, {kKeyF12, zKeySource(kSourceF1 + 11)},
    {kKeyPause, kSourcePause},      {kKeyScrollLock, kSourceScrollLock}, {kKeyNumLock, kSourceNumLock},
    {kKeyNumpad0, zKeySource(kSourceNumpad0 + 0)}, {kKeyNumpad1, zKeySource(kSourceNumpad0 + 1)},
    {kKeyNumpad2, zKeySource(kSourceNumpad0 + 2)}, {kKeyNumpad3, zKeySource(kSourceNumpad0 + 3)},
    {kKeyNumpad4, zKeySource(kSourceNumpad0 + 4)}, {kKeyNumpad5, zKeySource(kSourceNumpad0 + 5)},
    {kKeyNumpad6, zKeySource(kSourceNumpad0 + 6)}, {kKeyNumpad7, zKeySource(kSourceNumpad0 + 7)},
    {kKeyNumpad8, zKeySource(kSourceNumpad0 + 8)}, {kKeyNumpad9, zKeySource(kSourceNumpad0 + 9)},
    {kKeyEscape, kSourceEscape},    {kKeySpace, kSourceSpace},      {kKeyTab, kSourceTab},
    {kKeyBackspace, kSourceBackspace}, {kKeyPageUp, kSourcePageUp}, {kKeyPageDown, kSourcePageDown},
    {kKeyReturn, kSourceReturn},
};

}  // namespace

zKeyboardInstance::zKeyboardInstance() : zInterfaceInstance("Keyboard") {}

void zKeyboardInstance::SetBounceFilter(int32_t function, bool on) {
  if (function == kDeviceKeyPress) channel_.SetBounceFilter(on);
}

bool zKeyboardInstance::SetKeyBounceFilter(int32_t code, bool on) {
  if (code < 0 || code >= kKeyCodeCount) return false;
  bounce_[code] = on ? 1 : 0;
  return true;
}

// Pushes a special key's code when due; false when the channel refused it.
bool zKeyboardInstance::PushKey(int32_t code, bool down) {
  // A release clears the held mark, so the next press is pushed again.
  if (!down) {
    was_down_[code] = 0;
    return true;
  }
  // With the key's flag on, a key already held at the last update is skipped but stays marked
  // held. A refused channel push leaves was_down_ unchanged.
  if (!(bounce_[code] && was_down_[code])) {
    if (!channel_.Push(code)) return false;
  }
  was_down_[code] = 1;
  return true;
}

void zKeyboardInstance::Update() {
  // Emptying also forgets the last pushed value, so the channel's own filter cannot refuse the
  // first push of an update.
  channel_.Empty();
  zKeyStateProvider* keys = zInputKeyStateProvider();
  if (!keys) {
    // Without a provider every scanned key counts as released, so a key still held when a provider
    // returns is pushed afresh.
    for (const ScanEntry& entry : kScan) was_down_[entry.code] = 0;
    return;
  }
  for (const ScanEntry& entry : kScan)
    if (!PushKey(entry.code, keys->KeyDown(entry.source))) return;

  for (int32_t digit = 0; digit < 10; ++digit)
    if (keys->KeyDown(zKeySource(kSourceDigit0 + digit)))
      channel_.Push(kKeyASCII | (('0' + digit) << 8));

  // Capitals need both Shift keys held; a single Shift still gives lower case.
  const bool upper = keys->KeyDown(kSourceLShift) && keys->KeyDown(kSourceRShift);
  const int32_t first = upper ? 'A' : 'a';
  for (int32_t letter = 0; letter < 26; ++letter)
    if (keys->KeyDown(zKeySource(kSourceLetterA + letter)))
      channel_.Push(kKeyASCII | ((first + letter) << 8));
}

bool zKeyboardInstance::ReadFunction(int32_t function, int32_t& value, int32_t& detail, bool pop) {
  if (function != kDeviceKeyPress) return false;
  int32_t sample = 0;
  if (!channel_.Read(sample, pop)) return false;
  // For example, a held 'c' was pushed as kKeyASCII | 'c' << 8, and reading it gives kKeyASCII as
  // value and 'c' as detail.
  value = sample & 0xFF;
  detail = value == kKeyASCII ? (sample >> 8) & 0xFF : 0;
  return true;
}

bool zKeyboardInstance::SeekFunction(int32_t function, int32_t value) const {
  return function == kDeviceKeyPress && channel_.Seek(value);
}
