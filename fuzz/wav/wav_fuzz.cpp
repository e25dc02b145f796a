// Fuzz target over the WAV sample reader.
//
// The input is served from the memory cache as "fuzz.wav". Whatever loads
// must describe its own data (size = bits x channels x frames / 8, a usable
// format); it is then played by the software mixer (output to a memory file)
// at a pitch and loop mode taken from the input, so the mixer's reads of the
// sample are checked against its bounds too.

#include <cstdint>
#include <cstring>

#include "audio/zsmixmixer.h"
#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/ziomemoryfs.h"

namespace {

struct World {
  World() { zSetCurrentFS(&output); }
  Korvane engine;
  zIOMemoryFS output;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  if (!zMemoryCache().AddFile("fuzz.wav", data, size)) return 0;
  zSound sound(&world->engine);
  const bool loaded = lowlevel_wav_load("fuzz.wav", sound.sample);
  zMemoryCache().RemoveFile("fuzz.wav");
  const zSample& s = sound.sample;
  if (!loaded) {
    if (s.data || s.frame_count != 0) __builtin_trap();
    return 0;
  }
  if (!s.data || s.frame_count < 0 || s.bits < 8 || s.channels < 1 || s.frames_per_second <= 0) __builtin_trap();
  if (s.DataSize() != uint64_t(s.bits) * uint64_t(s.channels) * uint64_t(s.frame_count) / 8u) __builtin_trap();

  zSMixMixer mixer(&world->engine, true);
  if (!mixer.SetOutputFile("mix.wav") || !mixer.OpenAudio()) __builtin_trap();
  const uint8_t knob = size > 8 ? data[8] : 0;
  mixer.SetChannelPitch(0, 0.25f + float(knob & 0x1F) * 0.25f);
  mixer.SetChannelLoopMode(0, (knob >> 5) % 3);
  mixer.SetChannelPanning(1, 0.0f);
  mixer.StartChannel(0, &sound);
  mixer.StartChannel(1, &sound);
  mixer.SetFixedStep(100);
  for (int i = 0; i < 4; ++i) mixer.Update();
  mixer.CloseAudio();
  return 0;
}
