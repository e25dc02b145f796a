/*
 * Drives one decoded music stream for a mixer channel. Open creates the sAV_Stream with this
 * object as its audio driver, so the decoded PCM comes back through Write and IsFull into the
 * ring. StartThread then pumps the stream every few milliseconds on the decoder thread. The
 * mixer's side drains the ring through ReadRing or LockRing, and checks or seeks the stream under
 * LockStream. stream_lock_ guards stream_ and ring_lock_ guards ring_, and the destructor stops
 * the thread before touching either.
 */
#include "audio/zaudiostream.h"

#include <chrono>
#include <new>

#include "core/zmixer.h"
#include "framework/data_structure/zlog.h"
#include "framework/system/zactivity.h"

AudioStreamInterface::AudioStreamInterface(zMixer* mixer, int32_t channel) : mixer_(mixer), channel_(channel) {
  ring_.Setup(kRingBlockSize, kRingBlockCount);
}

AudioStreamInterface::~AudioStreamInterface() {
  // The thread stops first, because its body still reads stream_.
  StopThread();
  zLog << "Stream interface decoder thread joined.\n";
  {
    zMutexLock guard(stream_lock_);
    if (stream_) {
      stream_->Close();
      delete stream_;
      stream_ = nullptr;
    }
  }
  zMutexLock guard(ring_lock_);
  ring_.Release();
}

void AudioStreamInterface::StopThread() {
  {
    // run_ changes under rest_mutex_ so the thread cannot check the predicate, miss the notify,
    // and then sleep for a full interval.
    std::lock_guard<std::mutex> guard(rest_mutex_);
    run_.store(false, std::memory_order_release);
  }
  rest_.notify_all();
  thread_.Wait();
}

bool AudioStreamInterface::Open(const zString& file_name) {
  zActivityScope activity(kActivityMixer);
  {
    zMutexLock guard(stream_lock_);
    // Open replaces any stream already open.
    if (stream_) {
      stream_->Close();
      delete stream_;
      stream_ = nullptr;
    }
    stream_ = new (std::nothrow) sAV_Stream(nullptr, this);
    if (!stream_) return false;
    if (!stream_->Open(file_name, false)) {
      delete stream_;
      stream_ = nullptr;
      return false;
    }
  }
  // Without a mixer there is no channel to prepare.
  if (!mixer_) return true;
  sAV_AudioFormat format = Format();
  zAudioFormat mixer_format;
  mixer_format.frames_per_second = format.frames_per_second;
  mixer_format.bits_per_sample = format.bits_per_sample;
  mixer_format.stereo = format.stereo;
  return mixer_->StreamOpen(channel_, mixer_format);
}

bool AudioStreamInterface::StartThread() {
  {
    zMutexLock guard(stream_lock_);
    if (!stream_) return false;
  }
  if (thread_.IsRunning()) return false;
  run_.store(true, std::memory_order_release);
  if (!thread_.Start()) return false;
  return thread_.Resume();
}

bool AudioStreamInterface::ThreadBody() {
  while (run_.load(std::memory_order_acquire)) {
    // Never wait for the stream lock: whoever holds it may be about to join us.
    if (stream_lock_.TryLock()) {
      if (stream_) stream_->Advance(1);
      stream_lock_.Unlock();
    }
    std::unique_lock<std::mutex> guard(rest_mutex_);
    // The wait ends early when StopThread clears run_, so joining takes at most one pump.
    rest_.wait_for(guard, std::chrono::milliseconds(kPumpIntervalMs),
                   [this] { return !run_.load(std::memory_order_acquire); });
  }
  return true;
}

sAV_Stream* AudioStreamInterface::LockStream() {
  stream_lock_.Lock();
  return stream_;
}

void AudioStreamInterface::UnlockStream() { stream_lock_.Unlock(); }

zRingBuffer* AudioStreamInterface::LockRing() {
  ring_lock_.Lock();
  return &ring_;
}

void AudioStreamInterface::UnlockRing() { ring_lock_.Unlock(); }

int32_t AudioStreamInterface::ReadRing(void* buffer, int32_t bytes) {
  zMutexLock guard(ring_lock_);
  return ring_.Read(buffer, bytes);
}

int32_t AudioStreamInterface::RingReadable() {
  zMutexLock guard(ring_lock_);
  return ring_.Readable();
}

bool AudioStreamInterface::StreamRunning() const {
  zMutexLock guard(stream_lock_);
  return stream_ && stream_->State() == sAV_Stream::kRunning;
}

void AudioStreamInterface::Seek(int32_t ms) {
  zMutexLock guard(stream_lock_);
  if (stream_) stream_->Seek(ms);
}

sAV_AudioFormat AudioStreamInterface::Format() const {
  zMutexLock guard(stream_lock_);
  return stream_ ? stream_->AudioFormat() : sAV_AudioFormat{};
}

// The third argument is ignored.
void AudioStreamInterface::Write(const void* data, int32_t bytes, int32_t) {
  if (!data || bytes <= 0) return;
  zMutexLock guard(ring_lock_);
  ring_.Write(data, bytes);
}

bool AudioStreamInterface::IsFull() {
  zMutexLock guard(ring_lock_);
  int32_t count = ring_.BlockCount();
  if (count <= 0) return true;
  // The ring is full when more than 50 percent of its blocks are in use. With 8 blocks and 3 free,
  // 100 - 37 = 63 counts as full; with 4 free, 50 does not.
  return 100 - (ring_.FreeBlocks() * 100) / count > 50;
}
