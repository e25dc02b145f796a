#pragma once
// sAV_PSDemuxer: MPEG-1 and MPEG-2 program streams. Parses pack headers,
// system and PES packets in 4096-byte blocks (one state machine carried from
// block to block) and delivers the payload of the selected video (0xE0) or
// audio (0xC0) stream with its time stamp. Nothing in the engine decodes it.

#include <cstdint>

#include "audio/sonaris/savdemuxer.h"

class sAV_PSDemuxer : public sAV_Demuxer {
 public:
  enum ParseState : int32_t { kSearch = 0, kAudioPayload = 1, kVideoPayload = 2, kSkip = 3 };
  // The longest header the parser must see whole (MPEG-2 pack header with
  // 7 stuffing bytes; an MPEG-1 PES header stops at 23 + 9 bytes).
  static constexpr int32_t kMaxHeader = 64;

  explicit sAV_PSDemuxer(zStream* input) : sAV_Demuxer(input) {}
  ~sAV_PSDemuxer() override;

  bool Seek(sAV_Stream& stream, int32_t ms) override;
  const char* Name() const override { return "MPEG-PS demuxer"; }
  bool TestDemux(sAV_Stream& stream) override;
  bool Demux(sAV_Stream& stream) override;
  bool Init(sAV_Stream& stream, bool scan) override;
  void Release() override;

  // Parses one block; delivers payloads when deliver is set. True when the
  // program end code was met.
  bool Parse(sAV_Stream& stream, const uint8_t* block, int32_t size, bool deliver);

  uint32_t LastVideoTimeStamp() const { return last_video_pts_; }
  uint32_t LastAudioTimeStamp() const { return last_audio_pts_; }
  int32_t State() const { return state_; }

 private:
  // Handles one complete unit at data (start code prefix included). Answers
  // the bytes to consume (0 when more bytes are needed than avail), or -1 at
  // the program end code. Payload bytes past the header are left to the caller.
  int32_t ParseUnit(sAV_Stream& stream, const uint8_t* data, int32_t avail, bool final_block, bool deliver);
  void ResetParse();

  uint8_t* buffer_ = nullptr;
  int32_t state_ = kSkip;
  int64_t left_ = 0;
  int32_t video_id_ = 0xE0;
  int32_t audio_id_ = 0xC0;
  uint32_t last_video_pts_ = 0;
  uint32_t last_audio_pts_ = 0;
  int32_t decoder_type_ = 0;
  int32_t header_length_ = 0;
  uint32_t payload_pts_ = 0;
  // Bytes of a header cut by the end of a block, completed from the next one.
  uint8_t carry_[kMaxHeader] = {};
  int32_t carry_held_ = 0;
};
