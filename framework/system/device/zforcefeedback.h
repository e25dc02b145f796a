#pragma once
// Force feedback of one joypad: the auto-centre spring and one constant-force
// effect along the X axis. The SDL haptic backend drives real devices; tests
// install a backend of their own.

#include <cstdint>
#include <memory>

class zString;

class zForceFeedback {
 public:
  virtual ~zForceFeedback() = default;
  // Switches the auto-centre spring off.
  virtual bool DisableAutocenter() = 0;
  // Creates the constant-force effect: X axis, infinite duration, full gain,
  // magnitude 0.
  virtual bool CreateConstantEffect() = 0;
  virtual bool StartEffect() = 0;
  // Sets the magnitude (-10000 to 10000) and restarts the effect.
  virtual bool SetMagnitude(int32_t magnitude) = 0;
};

class zForceFeedbackBackend {
 public:
  virtual ~zForceFeedbackBackend() = default;
  // True when the joystick (an SDL_Joystick*) has a force-feedback driver.
  virtual bool Supports(void* joystick, const zString& name) = 0;
  // Opens the joystick's force feedback; null when it has none.
  virtual std::unique_ptr<zForceFeedback> Open(void* joystick, const zString& name) = 0;
};

// Installs the backend joypads use (not owned); null restores SDL haptics.
void zInputSetForceFeedbackBackend(zForceFeedbackBackend* backend);
zForceFeedbackBackend& zInputForceFeedbackBackend();
