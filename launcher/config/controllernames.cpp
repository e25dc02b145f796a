/*
 * Holds one function-local static list; Reset restores its single Keyboard entry.
 */
#include "launcher/config/controllernames.h"

void ControllerNameList::Reset() {
  for (zString& entry : entries) entry.Clear();
  entries[0] = "Keyboard";
  count = 1;
}

ControllerNameList& ControllerNames() {
  static ControllerNameList list;
  return list;
}
