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
  // The most bytes of a header the parser must see at once (an MPEG-1 PES
  // header: 23 bytes of stuffing, 2 of buffer size, 10 of time stamps).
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
  // Reads the unit whose start code is at data and sets the parse state for
  // what follows it. Answers the bytes consumed, kNeedMore when the header
  // goes past avail, or kProgramEnd.
  static constexpr int32_t kNeedMore = -2;
  static constexpr int32_t kProgramEnd = -1;
  int32_t ParseUnit(const uint8_t* data, int32_t avail);
  void SkipBytes(int64_t count);
  void ResetParse();
  void OnRewind() override { ResetParse(); }

  uint8_t* buffer_ = nullptr;
  int32_t state_ = kSkip;
  int64_t left_ = 0;
  int32_t video_id_ = 0xE0;
  int32_t audio_id_ = 0xC0;
  uint32_t last_video_pts_ = 0;
  uint32_t last_audio_pts_ = 0;
  int32_t decoder_type_ = 0;
  // Header bytes of the current PES packet still to pass before its payload.
  int64_t header_length_ = 0;
  uint32_t payload_pts_ = 0;
  // Bytes of a header cut by the end of a block, completed from the next one.
  uint8_t carry_[kMaxHeader] = {};
  int32_t carry_held_ = 0;
  // carry_ followed by the block being parsed.
  uint8_t* work_ = nullptr;
};
