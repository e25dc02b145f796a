/*
 * Starts, pumps and ends the music streams of any zMixer's channels. zMixerStartStream attaches a
 * new AudioStreamInterface to a channel. zMixerUpdateStreams moves PCM into the mixer through
 * StreamUpdate and decides loops and ends. A mixer's StreamUpdate can read the ring through
 * zMixerReadStream, and zMixerReleaseChannelStream destroys the stream.
 */
#include "audio/zmixerstreams.h"

#include <new>

#include "audio/zaudiostream.h"
#include "core/zmixer.h"
#include "framework/data_structure/zlog.h"
#include "framework/system/zactivity.h"

bool zMixerStartStream(zMixer& mixer, int32_t channel, const zString& file) {
  zMixerChannel* c = mixer.Channel(channel);
  if (!c) return false;
  zActivityScope activity(kActivityMixer);
  // The mixer's queue for the channel closes before the old stream is destroyed.
  mixer.StreamClose(channel);
  // The channel's previous stream goes before the new one opens: a channel
  // owns one decoder at a time.
  zMixerReleaseChannelStream(mixer, channel);
  auto* stream = new (std::nothrow) AudioStreamInterface(&mixer, channel);
  if (!stream) return false;
  if (!stream->Open(file)) {
    delete stream;
    return false;
  }
  c->stream = stream;
  stream->StartThread();
  return true;
}

void zMixerUpdateStreams(zMixer& mixer) {
  for (int32_t i = 0; i < zMixer::kChannelCount; ++i) {
    zMixerChannel* c = mixer.Channel(i);
    AudioStreamInterface* stream = c->stream;
    if (!stream) continue;
    mixer.StreamUpdate(i);
    bool release = false;
    stream->LockStream();
    if (stream->IsFinished()) {
      const int32_t state = mixer.GetChannelState(i);
      // A finished stream is kept while the channel still plays or pauses its last queued audio.
      if (state != kChannelStatePlaying && state != kChannelStatePaused) {
        ZLOG_PROGRESS() << "Release stream interface.\n";
        release = true;
      }
    } else if (!stream->StreamRunning()) {
      // loop_position goes to Seek, which takes milliseconds from the start of the file.
      if (c->loop_mode == kLoopRepeat) stream->Seek(c->loop_position);
      else stream->SetFinished(true);
    }
    stream->UnlockStream();
    // Outside the stream lock: releasing joins the decoder thread. The channel
    // is free again afterwards.
    if (release) {
      mixer.StreamClose(i);
      zMixerReleaseChannelStream(mixer, i);
    }
  }
}

void zMixerReleaseChannelStream(zMixer& mixer, int32_t channel) {
  zMixerChannel* c = mixer.Channel(channel);
  if (!c || !c->stream) return;
  AudioStreamInterface* stream = c->stream;
  // The channel forgets the stream before the delete joins its thread.
  c->stream = nullptr;
  delete stream;
}

int32_t zMixerReadStream(zMixer& mixer, int32_t channel, void* out, int32_t bytes) {
  zMixerChannel* c = mixer.Channel(channel);
  if (!c || !c->stream || bytes <= 0) return 0;
  zRingBuffer* ring = c->stream->LockRing();
  int32_t moved = 0;
  // The read is all or nothing: asked for 2048 bytes with 1024 readable, nothing moves and 0 comes
  // back.
  if (ring && ring->Readable() >= bytes) moved = ring->Read(out, bytes);
  c->stream->UnlockRing();
  return moved == bytes ? moved : 0;
}
