/*
 * Reads elementary MPEG audio: an ID3v2 tag at the start is skipped, TestDemux checks for a frame
 * sync, Demux hands fixed kPacketSize blocks to the stream's MPEG audio decoder, and Seek restarts
 * the stream and reads blocks until the decoder passes the wanted time. Demux and Seek share one
 * buffer, allocated on first use and freed by Release or the destructor.
 */
#include "audio/sonaris/savmpademuxer.h"

#include <new>

#include "audio/sonaris/savstream.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/ziobasefs.h"
#include "framework/filesystem/zstream.h"

sAV_MPADemuxer::~sAV_MPADemuxer() { Release(); }

void sAV_MPADemuxer::Release() {
  delete[] buffer_;
  buffer_ = nullptr;
}

bool sAV_MPADemuxer::SkipID3(bool log) {
  if (!input_) return false;
  int64_t start = input_->Tell();
  uint8_t header[10];
  size_t got = input_->Read(header, sizeof(header));
  if (got < sizeof(header) || header[0] != 'I' || header[1] != 'D' || header[2] != '3') {
    // Anything but a full header starting with "ID3" puts the input back where it was.
    input_->Seek(start, zSeekSet);
    return false;
  }
  if (log) ZLOG_HEADING() << "Skipping ID3 tag v2." << int32_t{header[3]} << "." << int32_t{header[4]} << "\n";
  // Syncsafe size: 7 bits per byte, most significant first.
  int64_t size = (int64_t{header[6] & 0x7F} << 21) | (int64_t{header[7] & 0x7F} << 14) |
                 (int64_t{header[8] & 0x7F} << 7) | int64_t{header[9] & 0x7F};
  // Size bytes 00 00 02 01 give 2 << 7 | 1 = 257; a set footer flag adds 10 more, and the skip
  // counts from the end of the 10-byte header.
  if (header[5] & 0x10) size += 10;  // footer
  input_->Seek(size, zSeekCurrent);
  return true;
}

bool sAV_MPADemuxer::TestDemux(sAV_Stream& stream) {
  if (!input_) return false;
  SkipID3(true);
  uint8_t sync[2];
  size_t got = input_->Read(sync, sizeof(sync));
  // The sync bytes are put back so Demux starts at the frame.
  if (got > 0) input_->Seek(-static_cast<int64_t>(got), zSeekCurrent);
  if (got < sizeof(sync) || sync[0] != 0xFF || (sync[1] & 0xF0) != 0xF0) return false;
  ZLOG_HEADING() << "Stream appears to be elementary MPEG audio.\n";
  // The version and layer checks only log; the result stays true.
  if ((sync[1] & 0x08) == 0) {
    ZLOG_ERROR("sAV_MPADemuxer::TestDemux") << "Elementary MPEG-2 Audio stream unsupported.\n";
  }
  if ((sync[1] & 0x06) == 0) {
    ZLOG_ERROR("sAV_MPADemuxer::TestDemux") << "Invalid layer.\n";
  }
  return true;
}

bool sAV_MPADemuxer::Demux(sAV_Stream& stream) {
  if (!input_) return true;
  if (!buffer_) buffer_ = new (std::nothrow) uint8_t[kPacketSize];
  if (!buffer_) return true;
  size_t got = input_->Read(buffer_, kPacketSize);
  stream.DeliverAudio(sAV_Stream::kDecoderMpegAudio, buffer_, buffer_ + got, 0);
  // A short read, zero bytes included, ends the data after what was read is delivered.
  return got < static_cast<size_t>(kPacketSize);
}

bool sAV_MPADemuxer::Seek(sAV_Stream& stream, int32_t ms) {
  stream.Rewind();
  if (!input_) return false;
  SkipID3(false);
  sAV_Decoder* decoder = stream.AudioDecoder();
  if (!decoder) {
    // No decoder can tell a position: the search would read every block to
    // the end of the data and fail there. Go there at once.
    input_->Seek(0, zSeekEnd);
    return false;
  }
  if (!buffer_) buffer_ = new (std::nothrow) uint8_t[kPacketSize];
  if (!buffer_) return false;
  for (;;) {
    size_t got = input_->Read(buffer_, kPacketSize);
    // A short read before the decoder passes ms means the target was not reached.
    if (got < static_cast<size_t>(kPacketSize)) return false;
    // Succeeds once the decoder's reported position passes ms.
    if (decoder->SearchPosition(buffer_, buffer_ + got, ms) > ms) return true;
  }
}
