#pragma once
// Sonaris: the engine's small audio/video stream library.
//
// An sAV_Stream reads one file through the engine's file streams (so it plays
// from the packed archive as well as from disk), picks a demuxer for it by
// probing (MPEG program stream, MPEG audio, Ogg Vorbis, in that order) and
// hands what the demuxer produces to the drivers given at construction.
// Only Ogg Vorbis produces sound: the library carries no MPEG decoder, so MPEG
// content is recognised and cut into packets, which are dropped.
//
// PCM written to an audio driver is always signed 16-bit, 2 channels
// interleaved (left first), at the audio format's frames per second.
// Time is counted in clock units of 1/10000 s.

#include <cstdint>

#include "framework/data_structure/zstring.h"
#include "framework/filesystem/zstream.h"

class sAV_Stream;
class sAV_Demuxer;

// The audio format a demuxer writes at probing; what a mixer's StreamOpen
// receives. All 0 until an audio demuxer probed the file.
struct sAV_AudioFormat {
  int32_t frames_per_second = 0;
  int32_t bits_per_sample = 0;
  int32_t stereo = 0;  // 1 when the source has 2 channels
};

// What an audio consumer implements.
class sAV_AudioDriver {
 public:
  virtual ~sAV_AudioDriver() = default;
  // Three set-up hooks without effect in the engine.
  virtual bool DriverOpen() { return true; }
  virtual void DriverReserved() {}
  virtual bool DriverPrepare() { return true; }
  // Takes decoded PCM (16-bit stereo); the third argument is ignored.
  virtual void Write(const void* data, int32_t bytes, int32_t unused) = 0;
  // True when the consumer wants no more data for now.
  virtual bool IsFull() = 0;
  bool NeedsData() { return !IsFull(); }
  // Called when the stream closes.
  virtual void Stop() {}
  // Called after each audio fill.
  virtual bool Commit() { return true; }
  virtual bool SupportsGapless() { return false; }
};

// Picture layout of decoded video frames (only used by video decoders).
struct sAV_VideoFormat {
  int32_t layout = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// What a video consumer implements (texture streams).
class sAV_VideoDriver {
 public:
  virtual ~sAV_VideoDriver() = default;
  virtual void SetFormat(const sAV_VideoFormat& format) {}
  // A decoder hands a decoded frame over.
  virtual void ReceiveFrame(const void* frame) {}
  // A decoded frame waits to be shown.
  virtual bool IsFrameReady() = 0;
  bool NeedsFrame() { return !IsFrameReady(); }
  // Forget the waiting frame.
  virtual void ClearFrame() = 0;
  virtual bool SupportsGapless() { return false; }
  // Hand the waiting frame on.
  virtual void ShowFrame() = 0;
};

// A packet decoder (none is built in; the type exists for the selection).
class sAV_Decoder {
 public:
  virtual ~sAV_Decoder() = default;
  // Decodes data..end stamped with time (0.1 ms units).
  virtual bool Decode(sAV_Stream& stream, const uint8_t* data, const uint8_t* end, int64_t time) = 0;
  virtual void Reset() {}
  // Audio decoders: position search over data..end toward target_ms; answers
  // the time reached in ms.
  virtual int64_t SearchPosition(const uint8_t* data, const uint8_t* end, int64_t target_ms) { return 0; }
};

class sAV_Stream {
 public:
  enum State : int32_t { kClosed = 0, kRunning = 1, kEnded = 2 };
  enum Flag : int32_t { kAudioFinished = 1, kVideoFinished = 2 };
  // Decoder types of delivered packets.
  static constexpr int32_t kDecoderMpeg1Video = 2;
  static constexpr int32_t kDecoderMpeg2Video = 3;
  static constexpr int32_t kDecoderMpegAudio = 2;  // 2 to 4
  static constexpr int32_t kVideoFramePeriod = 400;  // clock units (25 frames per second)

  // Either driver may be null. Drivers are not owned.
  sAV_Stream(sAV_VideoDriver* video_driver, sAV_AudioDriver* audio_driver);
  sAV_Stream(const sAV_Stream&) = delete;
  sAV_Stream& operator=(const sAV_Stream&) = delete;
  virtual ~sAV_Stream();

  // Answers true when the packets of that type can go to a decoder.
  virtual bool SelectVideoDecoder(int32_t type);
  virtual bool SelectAudioDecoder(int32_t type);

  // Closes, then opens the file for each driver present and selects its
  // demuxer. scan: program streams are parsed whole to find the duration.
  // Runs a first Fill on the calling thread. False (with a log line) when the
  // file cannot be opened or no demuxer takes it.
  bool Open(const zString& name, bool scan);
  // Closes inputs, demuxers and decoders; the drivers stay.
  void Close();
  // The periodic pump: fills the audio driver, then shows video frames as
  // their period comes up. False when elapsed <= 0.
  bool Advance(int64_t elapsed);
  // Both demuxers seek to ms from the start of the file; the stream runs again.
  void Seek(int32_t ms);
  // Back to the start of the file; the stream runs again.
  void Rewind();
  // Demuxes until the drivers are full (or their data ended).
  void Fill(bool audio, bool video);

  // Used by demuxers: packets of a decoder type, time in 0.1 ms units.
  void DeliverVideo(int32_t type, const uint8_t* data, const uint8_t* end, int64_t time);
  void DeliverAudio(int32_t type, const uint8_t* data, const uint8_t* end, int64_t time);

  // Probes PS, MPA, OV on the input; the first that accepts, or null (logged).
  sAV_Demuxer* SelectDemuxer(zStream* input);

  int32_t State() const { return state_; }
  int32_t Flags() const { return flags_; }
  sAV_AudioFormat& AudioFormat() { return audio_format_; }
  const sAV_AudioFormat& AudioFormat() const { return audio_format_; }
  double Duration() const { return duration_; }
  void SetDuration(double seconds) { duration_ = seconds; }
  sAV_AudioDriver* AudioDriver() const { return audio_driver_; }
  sAV_VideoDriver* VideoDriver() const { return video_driver_; }
  sAV_Demuxer* AudioDemuxer() const { return audio_demuxer_; }
  sAV_Demuxer* VideoDemuxer() const { return video_demuxer_; }
  sAV_Decoder* AudioDecoder() const { return audio_decoder_; }
  int32_t AudioDecoderType() const { return audio_decoder_type_; }
  int32_t VideoDecoderType() const { return video_decoder_type_; }

 protected:
  // For streams that bring decoders: a SelectXDecoder override attaches the
  // decoder of the type it accepts (owned by the stream from then on).
  void AttachVideoDecoder(sAV_Decoder* decoder) {
    delete video_decoder_;
    video_decoder_ = decoder;
  }
  void AttachAudioDecoder(sAV_Decoder* decoder) {
    delete audio_decoder_;
    audio_decoder_ = decoder;
  }

 private:
  void FillAudio();
  void FillVideo();
  void ResetFlags();

  int32_t flags_ = 0;
  zStream video_input_;
  zStream audio_input_;
  int32_t state_ = kClosed;
  bool reserved_a_ = false;
  bool reserved_b_ = false;
  int64_t video_budget_ = 0;
  sAV_Demuxer* video_demuxer_ = nullptr;
  sAV_Demuxer* audio_demuxer_ = nullptr;
  sAV_Decoder* video_decoder_ = nullptr;
  sAV_VideoDriver* video_driver_ = nullptr;
  sAV_Decoder* audio_decoder_ = nullptr;
  sAV_AudioDriver* audio_driver_ = nullptr;
  int32_t audio_decoder_type_ = 0;
  int32_t video_decoder_type_ = 0;
  sAV_AudioFormat audio_format_;
  int32_t video_frame_period_ = kVideoFramePeriod;
  double duration_ = 0.0;
};
