#pragma once
// sAV_MPADemuxer: MPEG audio elementary streams (MP1/MP2/MP3, with or without
// an ID3v2 tag in front). Cuts the input into 1024-byte packets for the audio
// decoder selection; nothing in the engine decodes them.

#include <cstdint>

#include "audio/sonaris/savdemuxer.h"

class sAV_MPADemuxer : public sAV_Demuxer {
 public:
  static constexpr int32_t kPacketSize = 1024;

  explicit sAV_MPADemuxer(zStream* input) : sAV_Demuxer(input) {}
  ~sAV_MPADemuxer() override;

  bool Seek(sAV_Stream& stream, int32_t ms) override;
  const char* Name() const override { return "MPEG-Audio elementary stream demuxer"; }
  bool TestDemux(sAV_Stream& stream) override;
  bool Demux(sAV_Stream& stream) override;
  bool Init(sAV_Stream& stream, bool scan) override { return true; }
  void Release() override;

  // Skips an ID3v2 tag at the input's position; false (position kept) when
  // there is none.
  bool SkipID3(bool log);

 private:
  uint8_t* buffer_ = nullptr;
};
