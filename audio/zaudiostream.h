#pragma once
// AudioStreamInterface: the music stream a mixer channel owns.
//
// It opens a file with Sonaris (audio/sonaris/savstream.h) and decodes it on a
// thread of its own into a ring of PCM blocks (8 blocks of 4096 bytes,
// signed 16-bit stereo at Format().frames_per_second), from which the mixer
// feeds its output.
//
// Start sequence (the mixer's StartStream):
//   auto* s = new AudioStreamInterface(mixer, channel);
//   if (!s->Open(name)) { delete s; ... }   // answers mixer->StreamOpen(channel, format)
//   channel.stream = s; s->StartThread();
//
// Locks. The stream lock guards the sAV_Stream, the ring lock the ring. The
// decoder thread takes the stream lock for each pump and, inside it, the ring
// lock to write PCM. Everybody takes them in that order (stream, then ring);
// the main thread normally holds one at a time:
//   - moving PCM out (StreamUpdate): LockRing() / ReadRing() / UnlockRing(),
//     or ReadRing() alone, which takes the ring lock itself;
//   - end and loop checks (UpdateStreams):
//       sAV_Stream* st = s->LockStream();
//       if (s->IsFinished()) ...release later, outside the lock...
//       else if (!s->StreamRunning()) { loop ? s->Seek(ms) : s->SetFinished(true); }
//       s->UnlockStream();
// Destruction stops and joins the decoder thread; it is safe while the thread
// runs, and even when the destroying thread holds the stream lock (the decoder
// thread never waits for that lock: it skips a pump instead).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "audio/sonaris/savstream.h"
#include "framework/data_structure/zringbuffer.h"
#include "framework/data_structure/zstring.h"
#include "framework/system/zmutex.h"
#include "framework/system/zthread.h"

class zMixer;

class AudioStreamInterface : public sAV_AudioDriver {
 public:
  static constexpr int32_t kRingBlockSize = 4096;
  static constexpr int32_t kRingBlockCount = 8;
  // Milliseconds the decoder thread rests between two pumps.
  static constexpr int32_t kPumpIntervalMs = 5;

  // Creates both locks and the ring (logs the ring's allocation line).
  // mixer: not owned; may be null (then Open asks no mixer, see below).
  AudioStreamInterface(zMixer* mixer, int32_t channel);
  // Stops and joins the decoder thread ("Stream interface decoder thread
  // joined.\n"), closes and destroys the stream, releases the ring.
  ~AudioStreamInterface() override;
  AudioStreamInterface(const AudioStreamInterface&) = delete;
  AudioStreamInterface& operator=(const AudioStreamInterface&) = delete;

  // Opens the file (activity "mixer" meanwhile) and fills the ring a first
  // time on the calling thread; then answers the mixer's StreamOpen(channel,
  // format) with Format() as a zAudioFormat (true without a mixer). False
  // when the file cannot be opened or decoded; the stream is then gone.
  bool Open(const zString& file_name);
  // Starts the decoder thread (created suspended, then resumed). False when
  // the stream is not open or the thread already runs.
  bool StartThread();
  // True while the decoder thread runs its body.
  bool ThreadRunning() const { return thread_.IsRunning(); }

  // Takes the stream lock and answers the stream (null when not open).
  sAV_Stream* LockStream();
  void UnlockStream();
  // Takes the ring lock and answers the ring.
  zRingBuffer* LockRing();
  void UnlockRing();
  // Under the ring lock: up to bytes of complete blocks; answers the bytes read.
  int32_t ReadRing(void* buffer, int32_t bytes);
  // Under the ring lock: bytes that ReadRing can deliver now.
  int32_t RingReadable();

  // The following three need the stream lock held by the caller.
  // True while the stream is running (state 1): data still comes.
  bool StreamRunning() const;
  // Sends the stream to ms from the start of the file (loops); it runs again.
  void Seek(int32_t ms);
  // Finished: the stream ended and the channel does not loop (set by the mixer).
  bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
  void SetFinished(bool finished) { finished_.store(finished, std::memory_order_release); }

  // The format of the open stream (zeros before Open).
  sAV_AudioFormat Format() const;
  int32_t Channel() const { return channel_; }
  zMixer* Mixer() const { return mixer_; }

  // sAV_AudioDriver: the decoder side.
  // Under the ring lock; bytes that do not fit are dropped.
  void Write(const void* data, int32_t bytes, int32_t unused) override;
  // More than half of the ring's blocks hold data (a ring without blocks is full).
  bool IsFull() override;

 private:
  class DecoderThread : public zThread {
   public:
    explicit DecoderThread(AudioStreamInterface* owner) : owner_(owner) {}
    ~DecoderThread() override { Wait(); }
    bool Run() override { return owner_->ThreadBody(); }

   private:
    AudioStreamInterface* owner_;
  };

  bool ThreadBody();
  void StopThread();

  zMixer* mixer_ = nullptr;
  sAV_Stream* stream_ = nullptr;
  mutable zMutex stream_lock_;
  zRingBuffer ring_;
  zMutex ring_lock_;
  int32_t channel_ = 0;
  std::atomic<bool> finished_{false};
  // The thread's run flag and the rest between pumps (woken at destruction).
  std::atomic<bool> run_{true};
  std::mutex rest_mutex_;
  std::condition_variable rest_;
  DecoderThread thread_{this};
};
