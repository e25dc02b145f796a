#pragma once
// The stream side of the channel model, shared by the software and OpenAL
// mixers: a channel's music stream is an AudioStreamInterface that decodes a
// file on its own thread into the channel's PCM ring.

#include <cstdint>

#include "framework/data_structure/zstring.h"

class zMixer;
class zRingBuffer;

// StartStream: closes the channel's stream, opens the file as a new stream
// (the interface calls the mixer's StreamOpen with the stream's format),
// attaches it to the channel and starts its decoder thread. false when the
// file cannot be streamed; the channel then holds no stream.
bool zMixerStartStream(zMixer& mixer, int32_t channel, const zString& file);
// UpdateStreams: StreamUpdate on every streaming channel; a stream that has
// ended is looped (loop mode 1: sent to the loop position) or marked
// finished; a finished stream whose channel no longer plays is closed.
void zMixerUpdateStreams(zMixer& mixer);
// Destroys the channel's stream, if any (joins its decoder thread). Never
// called under the stream's lock.
void zMixerReleaseChannelStream(zMixer& mixer, int32_t channel);
// Moves up to bytes of decoded PCM out of the channel's ring (under the ring
// lock): only when at least bytes are readable in whole blocks. Answers the
// bytes moved (0 or bytes).
int32_t zMixerReadStream(zMixer& mixer, int32_t channel, void* out, int32_t bytes);
