#pragma once
// zMixer: the abstract mixer interface.
//
// The base keeps the owning engine and the open flag; the device operations
// are pure virtual (the software and OpenAL mixers live in audio/). A mixer
// constructed with make_current becomes the engine's active mixer; destroying
// the active mixer reverts the engine to its null mixer.

#include <cstdint>

class Korvane;
class zSound;

class zMixer {
 public:
  static constexpr int32_t kChannelCount = 64;

  zMixer(Korvane* engine, bool make_current);
  zMixer(const zMixer&) = delete;
  zMixer& operator=(const zMixer&) = delete;
  virtual ~zMixer();

  virtual bool OpenAudio() = 0;
  virtual void CloseAudio() = 0;
  // Prepares a sound's samples for playing; false when the mixer cannot.
  virtual bool SetupSound(zSound* sound) = 0;
  // Forgets a sound: stops every channel playing it and frees the mixer's data.
  virtual void ReleaseSound(zSound* sound) = 0;
  // Once per frame, from the engine's EndDraw.
  virtual void Update() = 0;

  Korvane* Engine() const { return engine_; }
  bool IsOpen() const { return open_; }

 protected:
  void SetOpen(bool open) { open_ = open; }

 private:
  friend class Korvane;
  Korvane* engine_;
  bool open_ = false;
};

// The engine's stand-in: 64 channels that play nothing.
class zNullMixer : public zMixer {
 public:
  using zMixer::zMixer;
  bool OpenAudio() override {
    SetOpen(true);
    return true;
  }
  void CloseAudio() override { SetOpen(false); }
  bool SetupSound(zSound*) override { return true; }
  void ReleaseSound(zSound*) override {}
  void Update() override {}
};
