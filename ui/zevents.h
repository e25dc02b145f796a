#pragma once
// zEventTable: script handlers by event id, one table per window and per
// widget. Setting a handler for an id that exists replaces it.

#include <cstdint>
#include <vector>

#include "script/zscriptobject.h"

// Event ids (script constants Event...).
enum : int32_t {
  kEventLeftMouseClick = 1,
  kEventRightMouseClick = 2,
  kEventMiddleMouseClick = 3,
  kEventLeftMouseDown = 4,
  kEventRightMouseDown = 5,
  kEventMiddleMouseDown = 6,
  kEventLeftMouseUp = 7,
  kEventRightMouseUp = 8,
  kEventMiddleMouseUp = 9,
  kEventMouseEnter = 10,
  kEventMouseLeave = 11,
  kEventMouseMove = 12,
  kEventMove = 13,
  kEventShade = 14,
  kEventUnshade = 15,
};

// Handle type codes of the objects handed to handlers (the binding layer's
// Window and Widget codes).
inline constexpr int32_t kUIHandleWindowSystem = 11;
inline constexpr int32_t kUIHandleWindow = 12;
inline constexpr int32_t kUIHandleWidget = 13;

struct zEventHandler {
  int32_t id = 0;
  zScriptObject closure;
  zScriptObject context;  // the handler's `this`; null: the root table
};

class zEventTable {
 public:
  void Set(int32_t id, const zScriptObject& closure, const zScriptObject& context);
  const zEventHandler* Find(int32_t id) const;
  bool Has(int32_t id) const { return Find(id) != nullptr; }
  void Clear() { handlers_.clear(); }
  // Drops every handler: references of the live machine are released,
  // those of a machine already closed (or another one) are forgotten.
  void Release(HSQUIRRELVM live);

 private:
  std::vector<zEventHandler> handlers_;
};
