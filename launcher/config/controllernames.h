#pragma once
// The process-wide controller-name list shown by the controls page: 16 owned
// names and the number in use. Entry 0 is always "Keyboard".

#include <cstdint>

#include "framework/data_structure/zstring.h"

struct ControllerNameList {
  static constexpr int32_t kCapacity = 16;
  zString entries[kCapacity];
  int32_t count = 1;

  // 16 empty entries, entry 0 "Keyboard", count 1.
  void Reset();
};

ControllerNameList& ControllerNames();
