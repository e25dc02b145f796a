#pragma once
// sAV_OVDemuxer: Ogg Vorbis, decoded with stb_vorbis in push mode, written as
// 16-bit stereo PCM straight to the stream's audio driver (a mono source
// feeds both sides; past two channels, the first two play).
//
// Input comes in 16384-byte pieces; the headers must lie within the first
// piece. Seek bisects over the file's bytes, takes positions from the Ogg
// pages' granule positions and lands on the exact sample through a skip
// count (which carries over frames). The decoder's memory is an arena of at
// most kArenaLarge bytes; the comment header's lengths and the sample rate
// are checked before anything trusts them.

#include <cstdint>

#include "audio/sonaris/savdemuxer.h"

struct stb_vorbis;

class sAV_OVDemuxer : public sAV_Demuxer {
 public:
  static constexpr int32_t kInputSize = 16384;
  // Seeking stops this many samples before the target, then decodes forward.
  static constexpr int32_t kSeekWindow = 24000;
  static constexpr int32_t kMaxFramesPerSecond = 384000;
  // Decoder memory: a first arena, and the most any file may have.
  static constexpr int32_t kArenaSmall = 512 * 1024;
  static constexpr int32_t kArenaLarge = 8 * 1024 * 1024;

  explicit sAV_OVDemuxer(zStream* input) : sAV_Demuxer(input) {}
  ~sAV_OVDemuxer() override;

  bool Seek(sAV_Stream& stream, int32_t ms) override;
  const char* Name() const override { return "OGG Vorbis stream demuxer"; }
  bool TestDemux(sAV_Stream& stream) override;
  bool Demux(sAV_Stream& stream) override;
  bool Init(sAV_Stream& stream, bool scan) override;
  void Release() override;

  int32_t FramesPerSecond() const { return frames_per_second_; }
  int32_t ChannelCount() const { return channels_; }
  int32_t MaxFrameSize() const { return max_frame_size_; }

  // True when the Vorbis comment header (the stream's second packet) lies
  // whole within data and all its lengths fit in it.
  static bool CommentHeaderIsSound(const uint8_t* data, int32_t size);

 private:
  void RecordInfo();
  // (Re)opens the decoder on the first block of the input's current position.
  bool OpenDecoder();
  int64_t Probe(int64_t pos);
  int32_t SeekFrame(int64_t& position, bool use_pages);
  void ScanPages();
  void ResetPages();
  static uint32_t PageCrc(const uint8_t* page, int32_t length);
  void OnRewind() override;
  // Tops the input buffer up from the input; answers the bytes held.
  int32_t TopUp();
  // Decodes one frame from the buffer. Answers -1 on a decoder error (or no
  // whole packet left), else the sample count (0 for a frame without output).
  int32_t DecodeFrame(float*** output, int32_t* channels);
  void WriteFrame(sAV_Stream& stream, float** output, int32_t channels, int32_t offset, int32_t count);

  uint8_t* input_buffer_ = nullptr;
  int32_t input_held_ = 0;
  int16_t* output_buffer_ = nullptr;
  int32_t output_capacity_ = 0;  // 4-byte frames
  int32_t probe_samples_ = 0;
  // Seeking: file offset of input_buffer_[0], the next page header to read,
  // and the ends of packets whose position a page gives.
  static constexpr int32_t kMaxMarks = 64;
  struct PageMark {
    int64_t end;
    int64_t granule;
  };
  int64_t buffer_origin_ = 0;
  int64_t next_page_at_ = -1;
  PageMark marks_[kMaxMarks] = {};
  int32_t mark_count_ = 0;
  int32_t outputs_since_flush_ = 0;
  int32_t skip_samples_ = 0;
  int32_t frames_per_second_ = 0;
  int32_t channels_ = 0;
  int32_t setup_memory_ = 0;
  int32_t setup_temp_memory_ = 0;
  int32_t temp_memory_ = 0;
  int32_t max_frame_size_ = 0;
  stb_vorbis* decoder_ = nullptr;
  char* arena_ = nullptr;
  int32_t arena_size_ = 0;
};
