/*
 * Ties one media file to a video driver and an audio driver. Open opens the file once per driver
 * and picks a demuxer for each input by trying the program stream, MPEG audio and Ogg Vorbis
 * demuxers in turn, giving each demuxer a single role. The demuxers then call DeliverVideo or
 * DeliverAudio, or write to the audio driver themselves. Fill and Advance pull data until a driver
 * has enough or its demuxer reports the end, and the stream ends once both sides are marked
 * finished. Decoders are chosen by the type each delivery carries.
 */
#include "audio/sonaris/savstream.h"

#include <new>

#include "audio/sonaris/savdemuxer.h"
#include "audio/sonaris/savmpademuxer.h"
#include "audio/sonaris/savovdemuxer.h"
#include "audio/sonaris/savpsdemuxer.h"
#include "framework/data_structure/zlog.h"

// OnRewind lets each demuxer reset its own state after the input is back at the start.
void sAV_Demuxer::Rewind() {
  if (input_) input_->Rewind();
  ended_ = false;
  OnRewind();
}

sAV_Stream::sAV_Stream(sAV_VideoDriver* video_driver, sAV_AudioDriver* audio_driver)
    : video_driver_(video_driver), audio_driver_(audio_driver) {}

sAV_Stream::~sAV_Stream() {
  Close();
  // Close keeps nothing, but a stream that never opened may still hold a
  // demuxer from a failed Open.
  delete video_demuxer_;
  delete audio_demuxer_;
  video_demuxer_ = audio_demuxer_ = nullptr;
}

void sAV_Stream::ResetFlags() {
  // A side without a driver counts as finished from the start, so one driver alone can still bring
  // the stream to kEnded.
  flags_ = (audio_driver_ ? 0 : kAudioFinished) | (video_driver_ ? 0 : kVideoFinished);
}

sAV_Demuxer* sAV_Stream::SelectDemuxer(zStream* input) {
  // Candidates are tried in a fixed order. A refused one is released and deleted, and the input is
  // rewound so the next test reads from the first byte; a failed allocation skips to the next
  // candidate.
  for (int kind = 0; kind < 3; ++kind) {
    sAV_Demuxer* demuxer = nullptr;
    switch (kind) {
      case 0: demuxer = new (std::nothrow) sAV_PSDemuxer(input); break;
      case 1: demuxer = new (std::nothrow) sAV_MPADemuxer(input); break;
      default: demuxer = new (std::nothrow) sAV_OVDemuxer(input); break;
    }
    if (!demuxer) continue;
    if (demuxer->TestDemux(*this)) return demuxer;
    demuxer->Release();
    delete demuxer;
    input->Rewind();
  }
  ZLOG_ERROR("sAV_Stream::SelectDemuxer") << "No suitable demuxer for stream.\n";
  return nullptr;
}

bool sAV_Stream::Open(const zString& name, bool scan) {
  Close();
  if (name.IsEmpty()) return false;
  ZLOG_HEADING() << "Opening stream '" << name << "'.\n";
  // Each side opens its own input on the same name, so the two demuxers read independently.
  if (video_driver_) {
    if (!video_input_.Open(name, true)) {
      ZLOG_ERROR("sAV_Stream::Open") << "Cannot open '" << name << "'.\n";
      return false;
    }
    video_demuxer_ = SelectDemuxer(&video_input_);
    if (!video_demuxer_) {
      video_input_.Close();
      return false;
    }
    video_demuxer_->SetRole(sAV_Demuxer::kRoleVideo);
    zLog << "SelectVideoDemuxer(): Using '" << video_demuxer_->Name() << "'.\n";
  }
  if (audio_driver_) {
    if (!audio_input_.Open(name, true)) {
      ZLOG_ERROR("sAV_Stream::Open") << "Cannot open '" << name << "'.\n";
      Close();
      return false;
    }
    audio_demuxer_ = SelectDemuxer(&audio_input_);
    if (!audio_demuxer_) {
      audio_input_.Close();
      Close();
      return false;
    }
    audio_demuxer_->SetRole(sAV_Demuxer::kRoleAudio);
    zLog << "SelectAudioDemuxer(): Using '" << audio_demuxer_->Name() << "'.\n";
  }
  // Until now the state is still closed; mark it running so that a failed
  // Init below is cleaned up by Close.
  state_ = kRunning;
  // Init gets the scan flag; the program stream demuxer uses it to read the whole file for the
  // duration.
  if ((video_demuxer_ && !video_demuxer_->Init(*this, scan)) || (audio_demuxer_ && !audio_demuxer_->Init(*this, scan))) {
    ZLOG_ERROR("sAV_Stream::Open") << "No demuxer found for this stream.\n";
    Close();
    return false;
  }
  audio_decoder_type_ = 0;
  video_decoder_type_ = 0;
  video_budget_ = 0;
  state_ = kRunning;
  ResetFlags();
  // Prefills both sides before the first Advance.
  Fill(true, true);
  return true;
}

void sAV_Stream::Close() {
  if (state_ == kClosed) {
    // A half-open stream (failed selection) may hold an input or a demuxer.
    if (video_demuxer_ || audio_demuxer_ || video_input_.IsOpen() || audio_input_.IsOpen()) {
      state_ = kRunning;
    } else {
      return;
    }
  }
  zLog << "StreamClose().\n\n";
  // Decoders go first, then demuxers, then inputs; the drivers are stopped and cleared last.
  delete video_decoder_;
  video_decoder_ = nullptr;
  delete audio_decoder_;
  audio_decoder_ = nullptr;
  if (video_demuxer_) {
    video_demuxer_->Release();
    delete video_demuxer_;
    video_demuxer_ = nullptr;
  }
  if (audio_demuxer_) {
    audio_demuxer_->Release();
    delete audio_demuxer_;
    audio_demuxer_ = nullptr;
  }
  audio_decoder_type_ = 0;
  video_decoder_type_ = 0;
  video_input_.Close();
  audio_input_.Close();
  state_ = kClosed;
  if (audio_driver_) audio_driver_->Stop();
  if (video_driver_) video_driver_->ClearFrame();
}

void sAV_Stream::FillVideo() {
  if (!video_driver_ || !video_demuxer_) return;
  // Demuxes until the driver holds a ready frame or the demuxer reports the end of its data.
  while (!(flags_ & kVideoFinished)) {
    if (video_driver_->IsFrameReady()) break;
    if (video_demuxer_->Demux(*this)) flags_ |= kVideoFinished;
  }
  if ((flags_ & (kAudioFinished | kVideoFinished)) == (kAudioFinished | kVideoFinished)) state_ = kEnded;
}

void sAV_Stream::FillAudio() {
  if (!audio_driver_ || !audio_demuxer_) return;
  while (!(flags_ & kAudioFinished)) {
    if (audio_driver_->IsFull()) break;
    if (audio_demuxer_->Demux(*this)) flags_ |= kAudioFinished;
  }
  if ((flags_ & (kAudioFinished | kVideoFinished)) == (kAudioFinished | kVideoFinished)) state_ = kEnded;
}

void sAV_Stream::Fill(bool audio, bool video) {
  if (state_ == kClosed) return;
  if (video) FillVideo();
  if (audio) FillAudio();
  if ((flags_ & (kAudioFinished | kVideoFinished)) == (kAudioFinished | kVideoFinished)) state_ = kEnded;
}

bool sAV_Stream::Advance(int64_t elapsed) {
  if (elapsed <= 0) return false;
  if (state_ == kClosed) return false;
  if (audio_driver_ && audio_demuxer_) {
    FillAudio();
    audio_driver_->Commit();
  }
  if (!video_driver_ || !video_demuxer_) return true;
  // At most 1000 of elapsed counts per call. When the budget goes negative, frames are shown, each
  // adding one frame period, until it is back at zero or above: a budget of 0 with elapsed 40 and
  // a period of 33 shows two frames and leaves 26.
  video_budget_ -= elapsed < 1000 ? elapsed : 1000;
  if (video_budget_ >= 0) return true;
  do {
    FillVideo();
    video_driver_->ShowFrame();
    video_budget_ += video_frame_period_;
  } while (video_budget_ < 0);
  return true;
}

void sAV_Stream::Seek(int32_t ms) {
  if (state_ == kClosed) return;
  // Seek results are not checked: the flags are reset and the stream runs again either way.
  if (video_demuxer_) video_demuxer_->Seek(*this, ms);
  if (audio_demuxer_) audio_demuxer_->Seek(*this, ms);
  ResetFlags();
  state_ = kRunning;
}

void sAV_Stream::Rewind() {
  if (state_ == kClosed) return;
  state_ = kRunning;
  if (video_demuxer_) video_demuxer_->Rewind();
  if (audio_demuxer_) audio_demuxer_->Rewind();
  // The audio decoder is reset but kept; the video decoder is left as it is.
  if (audio_decoder_) audio_decoder_->Reset();
  ResetFlags();
}

bool sAV_Stream::SelectVideoDecoder(int32_t type) {
  // A repeated type returns at once. The MPEG video types are accepted but leave no decoder, so
  // DeliverVideo then drops the data; any other type is refused.
  if (type == video_decoder_type_) return true;
  delete video_decoder_;
  video_decoder_ = nullptr;
  video_decoder_type_ = type;
  if (type == kDecoderMpeg1Video || type == kDecoderMpeg2Video) {
    zLog << "[*] (SelectVideoDecoder) Sonaris built with no MPEG I/II video support.\n";
    return true;
  }
  return false;
}

bool sAV_Stream::SelectAudioDecoder(int32_t type) {
  if (!audio_driver_) return false;
  if (type == audio_decoder_type_) return true;
  delete audio_decoder_;
  audio_decoder_ = nullptr;
  audio_decoder_type_ = type;
  // Types 2 to 4 are accepted without a decoder; the program stream demuxer delivers types 2 and
  // 3.
  if (type >= 2 && type <= 4) {
    zLog << "[*] (SelectAudioDecoder) Sonaris built with no MPEG I/II/III audio support.\n";
    return true;
  }
  return false;
}

void sAV_Stream::DeliverVideo(int32_t type, const uint8_t* data, const uint8_t* end, int64_t time) {
  if (!SelectVideoDecoder(type)) return;
  // Data reaches a decoder only when one exists and the range is non-empty.
  if (video_decoder_ && data && end > data) video_decoder_->Decode(*this, data, end, time);
}

void sAV_Stream::DeliverAudio(int32_t type, const uint8_t* data, const uint8_t* end, int64_t time) {
  if (!SelectAudioDecoder(type)) return;
  if (audio_decoder_ && data && end > data) audio_decoder_->Decode(*this, data, end, time);
}
