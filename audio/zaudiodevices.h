#pragma once
// The mixers the viewer creates by id, in the form of zViewerDevices'
// factories: "al" (zALMixer), "soft" (zSMixMixer on the audio device) and
// "file" (zSMixMixer writing a WAV file).

#include <cstdint>

#include "framework/data_structure/zstring.h"

class Korvane;
class zMixer;

// Constructs the mixer for the id with (engine, make current = true); null
// for any other id or when allocation fails.
zMixer* zCreateMixer(Korvane* engine, const zString& id);
// The software mixer's WAV output; false for other mixers or when the file
// cannot be opened.
bool zSetMixerOutputFile(zMixer* mixer, const zString& file);
// The software mixer's fixed step from a frame duration in ticks (1/10000 s).
void zSetMixerFixedStep(zMixer* mixer, int64_t ticks);
