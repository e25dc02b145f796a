/*
 * Implements force feedback over SDL haptics and selects the backend joypads use. SdlForceFeedback
 * owns one SDL_Haptic and at most one constant effect. CreateConstantEffect must run before
 * StartEffect or SetMagnitude, which return false while no effect exists. The SDL backend opens a
 * device only when the haptic subsystem is running and the joystick reports haptics. A backend
 * installed through zInputSetForceFeedbackBackend replaces it until null is set.
 */
#include "framework/system/device/zforcefeedback.h"

#include <SDL.h>

#include <cstring>

#include "framework/data_structure/zstring.h"

namespace {

class SdlForceFeedback : public zForceFeedback {
 public:
  explicit SdlForceFeedback(SDL_Haptic* haptic) : haptic_(haptic) {
    // Zeroes the whole effect union, so fields the constant effect never sets are 0 when the
    // effect is sent to SDL.
    std::memset(&effect_, 0, sizeof(effect_));
  }
  ~SdlForceFeedback() override {
    // The effect is destroyed before the haptic device it belongs to is closed.
    if (effect_id_ >= 0) SDL_HapticDestroyEffect(haptic_, effect_id_);
    SDL_HapticClose(haptic_);
  }

  bool DisableAutocenter() override {
    if (!(SDL_HapticQuery(haptic_) & SDL_HAPTIC_AUTOCENTER)) return false;
    return SDL_HapticSetAutocenter(haptic_, 0) == 0;
  }

  bool CreateConstantEffect() override {
    const unsigned int supported = SDL_HapticQuery(haptic_);
    if (!(supported & SDL_HAPTIC_CONSTANT)) return false;
    // 100 is SDL's full gain. Devices without gain support keep their own setting.
    if (supported & SDL_HAPTIC_GAIN) SDL_HapticSetGain(haptic_, 100);
    effect_.type = SDL_HAPTIC_CONSTANT;
    effect_.constant.direction.type = SDL_HAPTIC_CARTESIAN;
    effect_.constant.direction.dir[0] = 1;
    effect_.constant.length = SDL_HAPTIC_INFINITY;
    effect_.constant.level = 0;
    effect_id_ = SDL_HapticNewEffect(haptic_, &effect_);
    return effect_id_ >= 0;
  }

  bool StartEffect() override {
    return effect_id_ >= 0 && SDL_HapticRunEffect(haptic_, effect_id_, 1) == 0;
  }

  bool SetMagnitude(int32_t magnitude) override {
    if (effect_id_ < 0) return false;
    // Maps -10000..10000 onto SDL's level range: for example, 5000 becomes 5000 * 32767 / 10000 =
    // 16383.
    effect_.constant.level = Sint16(magnitude * 32767 / 10000);
    if (SDL_HapticUpdateEffect(haptic_, effect_id_, &effect_) != 0) return false;
    return SDL_HapticRunEffect(haptic_, effect_id_, 1) == 0;
  }

 private:
  SDL_Haptic* haptic_;
  SDL_HapticEffect effect_;
  int effect_id_ = -1;
};

class SdlForceFeedbackBackend : public zForceFeedbackBackend {
 public:
  bool Supports(void* joystick, const zString&) override {
    return joystick && SDL_WasInit(SDL_INIT_HAPTIC) &&
           SDL_JoystickIsHaptic(static_cast<SDL_Joystick*>(joystick)) == 1;
  }
  std::unique_ptr<zForceFeedback> Open(void* joystick, const zString& name) override {
    if (!Supports(joystick, name)) return nullptr;
    SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(static_cast<SDL_Joystick*>(joystick));
    if (!haptic) return nullptr;
    return std::unique_ptr<zForceFeedback>(new SdlForceFeedback(haptic));
  }
};

SdlForceFeedbackBackend g_sdl_backend;
zForceFeedbackBackend* g_backend = nullptr;

}  // namespace

void zInputSetForceFeedbackBackend(zForceFeedbackBackend* backend) { g_backend = backend; }

zForceFeedbackBackend& zInputForceFeedbackBackend() {
  return g_backend ? *g_backend : g_sdl_backend;
}
