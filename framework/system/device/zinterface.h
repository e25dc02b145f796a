#pragma once
// Device model: one instance per keyboard, mouse or joypad, each offering
// numbered input functions (zinputcodes.h) that keep their recent samples.

#include <cstdint>

#include "framework/data_structure/zstring.h"

// One attached game controller, as listed by EnumerateJoypads.
struct zInterfaceDesc {
  zString name;              // the controller's product name
  uint32_t capabilities = 0;  // bit 0: force feedback present
  uint8_t guid[16] = {};      // the controller's product identifier
  int32_t instance_id = -1;   // identifies the attached controller to open
};

class zInterfaceInstance {
 public:
  explicit zInterfaceInstance(const zString& name) : name_(name) {}
  virtual ~zInterfaceInstance() = default;
  zInterfaceInstance(const zInterfaceInstance&) = delete;
  zInterfaceInstance& operator=(const zInterfaceInstance&) = delete;

  const zString& Name() const { return name_; }

  // Turns the bounce filter of a function on or off (what each device accepts
  // is its own; others are ignored or logged).
  virtual void SetBounceFilter(int32_t function, bool on) = 0;
  virtual bool HasFunction(int32_t function) const = 0;
  // Fills the rings from the device's current state.
  virtual void Update() = 0;
  // Newest sample of a function (removed when pop is set); false when the
  // function is unknown or holds no sample.
  virtual bool ReadFunction(int32_t function, int32_t& value, int32_t& detail, bool pop) = 0;
  // True when value is among the function's recent samples.
  virtual bool SeekFunction(int32_t function, int32_t value) const = 0;
  virtual bool IsAvailable() const = 0;
  // Constant-force magnitude (-10000 to 10000); devices without force
  // feedback ignore it.
  virtual void SetEffect(float magnitude) {}

 private:
  zString name_;
};
