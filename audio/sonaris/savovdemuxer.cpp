#include "audio/sonaris/savovdemuxer.h"

#include <cstring>
#include <new>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "audio/sonaris/savstream.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/ziobasefs.h"
#include "framework/filesystem/zstream.h"

namespace {

// Bisection steps of a seek; 40 halvings cover any file the stream can read.
constexpr int kMaxSeekProbes = 40;

inline int16_t ToPcm16(float v) {
  float s = v * 32768.0f;
  if (!(s > -32768.0f)) return -32768;  // also NaN
  if (s >= 32767.0f) return 32767;
  return static_cast<int16_t>(s);
}

}  // namespace

sAV_OVDemuxer::~sAV_OVDemuxer() { Release(); }

void sAV_OVDemuxer::Release() {
  if (decoder_) {
    stb_vorbis_close(decoder_);
    decoder_ = nullptr;
  }
  delete[] arena_;
  arena_ = nullptr;
  arena_size_ = 0;
  delete[] input_buffer_;
  input_buffer_ = nullptr;
  input_held_ = 0;
  delete[] output_buffer_;
  output_buffer_ = nullptr;
}

void sAV_OVDemuxer::RecordInfo() {
  if (!decoder_) return;
  stb_vorbis_info info = stb_vorbis_get_info(decoder_);
  frames_per_second_ = static_cast<int32_t>(info.sample_rate);
  channels_ = info.channels;
  setup_memory_ = static_cast<int32_t>(info.setup_memory_required);
  setup_temp_memory_ = static_cast<int32_t>(info.setup_temp_memory_required);
  temp_memory_ = static_cast<int32_t>(info.temp_memory_required);
  max_frame_size_ = info.max_frame_size;
}

int32_t sAV_OVDemuxer::TopUp() {
  if (!input_buffer_ || !input_) return 0;
  if (input_held_ < kInputSize) {
    size_t got = input_->Read(input_buffer_ + input_held_, static_cast<size_t>(kInputSize - input_held_));
    input_held_ += static_cast<int32_t>(got);
  }
  return input_held_;
}

// The decoder trusts the lengths in the comment header (vendor text, comment
// count and texts) and writes past its memory when one is near 2^32. The
// header is checked here first: it must lie whole within the first block,
// and every length must fit in the packet.
bool sAV_OVDemuxer::CommentHeaderIsSound(const uint8_t* data, int32_t size) {
  std::vector<uint8_t> packet;
  int32_t packet_index = 0;
  int32_t at = 0;
  while (at + 27 <= size) {
    const uint8_t* h = data + at;
    if (h[0] != 'O' || h[1] != 'g' || h[2] != 'g' || h[3] != 'S') return false;
    int32_t segments = h[26];
    if (at + 27 + segments > size) return false;
    int32_t body = at + 27 + segments;
    for (int32_t k = 0; k < segments; ++k) {
      int32_t length = h[27 + k];
      if (body + length > size) return false;
      if (packet_index == 1) packet.insert(packet.end(), data + body, data + body + length);
      body += length;
      if (length < 255) {
        if (packet_index == 1) {
          // 0x03 "vorbis", vendor length and text, comment count, comments.
          size_t n = packet.size();
          size_t pos = 7;
          auto read32 = [&](uint32_t& v) {
            if (pos + 4 > n) return false;
            v = uint32_t{packet[pos]} | (uint32_t{packet[pos + 1]} << 8) | (uint32_t{packet[pos + 2]} << 16) |
                (uint32_t{packet[pos + 3]} << 24);
            pos += 4;
            return true;
          };
          uint32_t length32 = 0;
          if (n < 7 || !read32(length32) || length32 > n - pos) return false;
          pos += length32;
          uint32_t count = 0;
          if (!read32(count) || count > (n - pos) / 4) return false;
          for (uint32_t c = 0; c < count; ++c) {
            if (!read32(length32) || length32 > n - pos) return false;
            pos += length32;
          }
          return true;
        }
        ++packet_index;
      }
    }
    at = body;
  }
  return false;
}

// Opens the decoder on the first block of the file (the headers).
bool sAV_OVDemuxer::OpenDecoder() {
  if (decoder_) {
    stb_vorbis_close(decoder_);
    decoder_ = nullptr;
  }
  input_held_ = 0;
  skip_samples_ = 0;
  buffer_origin_ = input_->Tell();
  ResetPages();
  if (TopUp() <= 0) return false;
  if (!CommentHeaderIsSound(input_buffer_, input_held_)) return false;
  int used = 0;
  // The decoder works in an arena of ours: its memory is bounded whatever
  // the file's headers ask for, and nothing outlives the arena even when a
  // damaged header stops the decoder half-way through its set-up.
  for (int32_t size : {kArenaSmall, kArenaLarge}) {
    if (arena_size_ < size) {
      delete[] arena_;
      arena_ = new (std::nothrow) char[static_cast<size_t>(size)];
      arena_size_ = arena_ ? size : 0;
      if (!arena_) return false;
    }
    stb_vorbis_alloc arena = {arena_, arena_size_};
    int error = 0;
    decoder_ = stb_vorbis_open_pushdata(input_buffer_, input_held_, &used, &error, &arena);
    if (decoder_ || error != VORBIS_outofmem) break;
  }
  if (!decoder_) return false;
  if (used < 0 || used > input_held_) used = input_held_;
  std::memmove(input_buffer_, input_buffer_ + used, static_cast<size_t>(input_held_ - used));
  input_held_ -= used;
  buffer_origin_ += used;
  return true;
}

bool sAV_OVDemuxer::TestDemux(sAV_Stream& stream) {
  if (!input_buffer_) input_buffer_ = new (std::nothrow) uint8_t[kInputSize];
  if (!input_buffer_) return false;
  if (!OpenDecoder()) return false;
  RecordInfo();
  // The rate goes to the mixer's output as it stands: keep it to rates an
  // audio device can play.
  if (frames_per_second_ <= 0 || frames_per_second_ > kMaxFramesPerSecond || channels_ <= 0 || max_frame_size_ <= 0) {
    return false;
  }
  sAV_AudioFormat& format = stream.AudioFormat();
  format.frames_per_second = frames_per_second_;
  format.bits_per_sample = 16;
  format.stereo = channels_ == 2 ? 1 : 0;
  skip_samples_ = 0;
  return true;
}

bool sAV_OVDemuxer::Init(sAV_Stream& stream, bool scan) {
  RecordInfo();
  ZLOG_HEADING() << "OGG Vorbis audio stream " << frames_per_second_ << "hz 16bit " << channels_ << " channel(s).\n";
  ZLOG_HEADING() << "    Max frame size = " << max_frame_size_ << "\n";
  delete[] output_buffer_;
  output_capacity_ = 0;
  int64_t shorts = static_cast<int64_t>(max_frame_size_) * channels_ * 2;
  output_buffer_ = shorts > 0 ? new (std::nothrow) int16_t[static_cast<size_t>(shorts)] : nullptr;
  if (!output_buffer_) {
    ZLOG_ERROR("sAV_OVDemuxer::Init") << "Failed to allocate output frame buffer.\n";
    return false;
  }
  output_capacity_ = static_cast<int32_t>(shorts / 2);
  return true;
}

int32_t sAV_OVDemuxer::DecodeFrame(float*** output, int32_t* channels) {
  if (!decoder_ || input_held_ <= 0) return -1;
  int ch = 0;
  int samples = 0;
  *output = nullptr;
  int used = stb_vorbis_decode_frame_pushdata(decoder_, input_buffer_, input_held_, &ch, output, &samples);
  int error = stb_vorbis_get_error(decoder_);
  if (used < 0) used = 0;
  if (used > input_held_) used = input_held_;
  std::memmove(input_buffer_, input_buffer_ + used, static_cast<size_t>(input_held_ - used));
  input_held_ -= used;
  buffer_origin_ += used;
  // No byte taken: no whole packet in a full buffer, or the file ended.
  if (error != VORBIS__no_error || used == 0) return -1;
  *channels = ch;
  if (samples < 0 || !*output || ch <= 0) return 0;
  return samples;
}

void sAV_OVDemuxer::WriteFrame(sAV_Stream& stream, float** output, int32_t channels, int32_t offset, int32_t count) {
  sAV_AudioDriver* driver = stream.AudioDriver();
  if (!driver || !output_buffer_ || count <= 0 || channels <= 0) return;
  if (count > output_capacity_) count = output_capacity_;
  const float* left = output[0] + offset;
  const float* right = (channels >= 2 ? output[1] : output[0]) + offset;
  int16_t* out = output_buffer_;
  for (int32_t i = 0; i < count; ++i) {
    *out++ = ToPcm16(left[i]);
    *out++ = ToPcm16(right[i]);
  }
  driver->Write(output_buffer_, count * 4, 0);
}

bool sAV_OVDemuxer::Demux(sAV_Stream& stream) {
  if (TopUp() <= 0) return true;
  float** output = nullptr;
  int32_t channels = 0;
  int32_t samples = DecodeFrame(&output, &channels);
  if (samples < 0) return true;
  if (samples == 0) return false;
  int32_t offset = 0;
  if (skip_samples_ > 0) {
    // A skip longer than this frame carries over to the next ones.
    offset = skip_samples_ < samples ? skip_samples_ : samples;
    skip_samples_ -= offset;
  }
  WriteFrame(stream, output, channels, offset, samples - offset);
  return false;
}

void sAV_OVDemuxer::OnRewind() {
  if (input_buffer_ && decoder_) OpenDecoder();
}

// Seeking needs exact sample positions. After a flush the decoder skips the
// page it resynchronises on and drops the first packet after it, and the
// positions it derives from there are off by part of a block. The pages
// themselves are exact: the granule position of a page is the position
// right after the last packet that ends on it. So the demuxer reads the page
// headers ahead of the decoder and, once the decoder has produced output
// since the flush, takes the granule whenever the decoder's input reaches
// the end of such a packet; between pages it adds the samples decoded.

uint32_t sAV_OVDemuxer::PageCrc(const uint8_t* page, int32_t length) {
  struct Table {
    uint32_t entry[256];
    Table() {
      for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        entry[i] = r;
      }
    }
  };
  static const Table table;
  uint32_t crc = 0;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
    crc = (crc << 8) ^ table.entry[((crc >> 24) & 0xFF) ^ byte];
  }
  return crc;
}

void sAV_OVDemuxer::ResetPages() {
  next_page_at_ = -1;
  mark_count_ = 0;
  outputs_since_flush_ = 0;
}

void sAV_OVDemuxer::ScanPages() {
  const int64_t end = buffer_origin_ + input_held_;
  if (next_page_at_ < 0 || next_page_at_ < buffer_origin_) {
    // Find a page whose checksum holds, whole within the buffer.
    next_page_at_ = -1;
    for (int32_t i = 0; i + 27 <= input_held_; ++i) {
      const uint8_t* h = input_buffer_ + i;
      if (h[0] != 'O' || h[1] != 'g' || h[2] != 'g' || h[3] != 'S' || h[4] != 0) continue;
      int32_t header = 27 + h[26];
      if (i + header > input_held_) break;
      int32_t length = header;
      for (int32_t k = 0; k < h[26]; ++k) length += h[27 + k];
      if (i + length > input_held_) continue;
      uint32_t stored = uint32_t{h[22]} | (uint32_t{h[23]} << 8) | (uint32_t{h[24]} << 16) | (uint32_t{h[25]} << 24);
      if (PageCrc(h, length) != stored) continue;
      next_page_at_ = buffer_origin_ + i;
      break;
    }
    if (next_page_at_ < 0) return;
  }
  while (mark_count_ < kMaxMarks && next_page_at_ + 27 <= end) {
    const uint8_t* h = input_buffer_ + (next_page_at_ - buffer_origin_);
    if (h[0] != 'O' || h[1] != 'g' || h[2] != 'g' || h[3] != 'S') {
      next_page_at_ = -1;  // lost: search again later
      return;
    }
    int32_t segments = h[26];
    if (next_page_at_ + 27 + segments > end) return;
    int64_t body = 0;
    int64_t last_end = -1;
    for (int32_t k = 0; k < segments; ++k) {
      body += h[27 + k];
      if (h[27 + k] < 255) last_end = body;
    }
    int64_t granule = 0;
    for (int k = 7; k >= 0; --k) granule = (granule << 8) | h[6 + k];
    int64_t header = 27 + segments;
    if (last_end >= 0 && granule >= 0) {
      marks_[mark_count_].end = next_page_at_ + header + last_end;
      marks_[mark_count_].granule = granule;
      ++mark_count_;
    }
    next_page_at_ += header + body;
  }
}

// One frame of a seek: decodes, follows the position, answers the sample
// count (-1 when the data ends).
int32_t sAV_OVDemuxer::SeekFrame(int64_t& position, bool use_pages) {
  if (use_pages) ScanPages();
  float** output = nullptr;
  int32_t channels = 0;
  int32_t samples = DecodeFrame(&output, &channels);
  if (samples < 0) return -1;
  if (samples > 0) {
    ++outputs_since_flush_;
    if (position >= 0) position += samples;
  }
  if (use_pages) {
    int32_t keep = 0;
    for (int32_t i = 0; i < mark_count_; ++i) {
      if (marks_[i].end > buffer_origin_) {
        marks_[keep++] = marks_[i];
      } else if (marks_[i].end == buffer_origin_ && outputs_since_flush_ > 0) {
        position = marks_[i].granule;
      }
    }
    mark_count_ = keep;
  }
  return samples;
}

// Moves the input to pos and decodes from the bytes buffered there until the
// position is known. Answers it (the next sample the decoder will return),
// or -1 when the buffered bytes do not tell it.
int64_t sAV_OVDemuxer::Probe(int64_t pos) {
  if (!input_->Seek(pos, zSeekSet)) return -1;
  input_held_ = 0;
  buffer_origin_ = pos;
  TopUp();
  stb_vorbis_flush_pushdata(decoder_);
  skip_samples_ = 0;
  ResetPages();
  int64_t position = -1;
  while (position < 0) {
    int32_t samples = SeekFrame(position, true);
    if (samples < 0) return -1;
    if (samples > 0) probe_samples_ = samples;
  }
  return position;
}

bool sAV_OVDemuxer::Seek(sAV_Stream& stream, int32_t ms) {
  if (!decoder_ || !input_buffer_ || !input_) return false;
  ended_ = false;
  skip_samples_ = 0;
  int64_t target = ms < 0 ? 0 : static_cast<int64_t>(ms) * frames_per_second_ / 1000;
  if (target < 1024) {
    input_->Rewind();
    return OpenDecoder();
  }
  int64_t low = 0;
  // Within the first window, decoding from the start costs no more than a
  // probe.
  int64_t high = target <= kSeekWindow ? 0 : input_->Size();
  bool close = false;
  int64_t position = -1;
  for (int probe = 0; probe < kMaxSeekProbes && high - low > 1; ++probe) {
    int64_t middle = (low + high) / 2;
    position = Probe(middle);
    if (position < 0 || position > target) {
      high = middle;
    } else if (position <= target - kSeekWindow) {
      low = middle;
    } else {
      close = true;
      break;
    }
  }
  bool use_pages = true;
  if (!close) {
    // Nothing landed in the window: go on from the last place known to lie
    // before the target, or from the start, where the position is simply
    // the count of samples decoded.
    position = low > 0 ? Probe(low) : -1;
    if (position < 0) {
      input_->Rewind();
      if (!OpenDecoder()) return false;
      position = 0;
      use_pages = false;
    }
  }
  // Decode forward to the frame that holds the target; the skip count then
  // starts the output on the exact sample.
  int32_t last = 0;
  for (;;) {
    if (position > target) return true;  // the data went past it: no skip
    if (last > 0 && target - position < last) break;
    TopUp();
    int32_t samples = SeekFrame(position, use_pages);
    if (samples < 0) return true;
    if (samples > 0) last = samples;
  }
  skip_samples_ = static_cast<int32_t>(target - position);
  return true;
}
