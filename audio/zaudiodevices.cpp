/*
 * Builds a mixer from its id, and passes the WAV output file and fixed step to the software mixer
 * only.
 */
#include "audio/zaudiodevices.h"

#include <new>

#include "audio/zalmixer.h"
#include "audio/zsmixmixer.h"

zMixer* zCreateMixer(Korvane* engine, const zString& id) {
  if (id == "al") return new (std::nothrow) zALMixer(engine, true);
  if (id == "soft" || id == "file") return new (std::nothrow) zSMixMixer(engine, true);
  return nullptr;
}

bool zSetMixerOutputFile(zMixer* mixer, const zString& file) {
  // dynamic_cast answers null for a null mixer or an OpenAL mixer, so those get false or nothing.
  auto* soft = dynamic_cast<zSMixMixer*>(mixer);
  return soft && soft->SetOutputFile(file);
}

void zSetMixerFixedStep(zMixer* mixer, int64_t ticks) {
  if (auto* soft = dynamic_cast<zSMixMixer*>(mixer)) soft->SetFixedStep(ticks);
}
