/*
 * Splits an MPEG program stream into units at their 00 00 01 start codes and hands the payload
 * bytes of one PES stream to the owning sAV_Stream. Blocks of block_size_ bytes are read from the
 * input and passed to Parse, which puts the bytes carried over from the previous block in front of
 * them and runs a small state machine. ParseUnit reads one header and either consumes it or turns
 * what follows into a skip or a payload run, which Parse then passes over. The state and the last
 * time stamps persist across blocks, so Init, Seek and Demux share one parser, and it must be
 * reset whenever the input is rewound.
 */
#include "audio/sonaris/savpsdemuxer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "audio/sonaris/savstream.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zstream.h"

namespace {

constexpr uint8_t kCodeProgramEnd = 0xB9;
constexpr uint8_t kCodePack = 0xBA;

inline int32_t Be16(const uint8_t* p) { return (int32_t{p[0]} << 8) | p[1]; }

// A 33-bit, 90 kHz time stamp kept as its low 32 bits.
inline uint32_t TimeStamp(const uint8_t* p) {
  return (static_cast<uint32_t>((p[0] >> 1) & 7) << 30) | (static_cast<uint32_t>(p[1]) << 22) |
         (static_cast<uint32_t>(p[2] >> 1) << 15) | (static_cast<uint32_t>(p[3]) << 7) | (p[4] >> 1);
}

}  // namespace

sAV_PSDemuxer::~sAV_PSDemuxer() { Release(); }

void sAV_PSDemuxer::Release() {
  delete[] buffer_;
  buffer_ = nullptr;
  delete[] work_;
  work_ = nullptr;
}

// kSkip with nothing left makes the first Parse fall straight through to the start-code search.
void sAV_PSDemuxer::ResetParse() {
  state_ = kSkip;
  left_ = 0;
  header_length_ = 0;
  carry_held_ = 0;
}

// Consumes the first four bytes; SelectDemuxer rewinds on failure, and Init rewinds on success.
bool sAV_PSDemuxer::TestDemux(sAV_Stream& stream) {
  if (!input_) return false;
  uint8_t code[4];
  if (input_->Read(code, sizeof(code)) != sizeof(code)) return false;
  return code[0] == 0 && code[1] == 0 && code[2] == 1 && code[3] == kCodePack;
}

bool sAV_PSDemuxer::Init(sAV_Stream& stream, bool scan) {
  if (!buffer_) buffer_ = new (std::nothrow) uint8_t[static_cast<size_t>(block_size_)];
  if (!work_) work_ = new (std::nothrow) uint8_t[static_cast<size_t>(block_size_ + kMaxHeader)];
  if (!buffer_ || !work_) return false;
  ended_ = false;
  ResetParse();
  video_id_ = 0xE0;
  audio_id_ = 0xC0;
  last_video_pts_ = 0;
  last_audio_pts_ = 0;
  // A scan parses the whole file without delivering, only to learn the last video stamp; the
  // duration is in seconds, e.g. a stamp of 900000 gives 10.0.
  if (scan && input_) {
    for (;;) {
      int32_t got = static_cast<int32_t>(input_->Read(buffer_, static_cast<size_t>(block_size_)));
      if (Parse(stream, buffer_, got, false) || got < block_size_) break;
    }
    stream.SetDuration(last_video_pts_ / 90000.0);
  }
  // The parse state and the input both go back to the start, whether or not a scan ran.
  ResetParse();
  if (input_) input_->Rewind();
  return true;
}

bool sAV_PSDemuxer::Demux(sAV_Stream& stream) {
  if (ended_) return true;
  if (!input_ || !buffer_) return ended_ = true;
  int32_t got = static_cast<int32_t>(input_->Read(buffer_, static_cast<size_t>(block_size_)));
  bool end = Parse(stream, buffer_, got, true);
  ended_ = end || got < block_size_;
  return ended_;
}

bool sAV_PSDemuxer::Seek(sAV_Stream& stream, int32_t ms) {
  if (!input_ || !buffer_) return false;
  // The target is in 90 kHz ticks, so 2000 ms gives 180000. Parsing runs without delivery from
  // wherever the input stands, so it only moves forward. It stops once the stamp of this demuxer's
  // role passes the target, and answers false when the data ends first.
  uint32_t target = static_cast<uint32_t>(ms < 0 ? 0 : ms) * 90u;
  for (;;) {
    int32_t got = static_cast<int32_t>(input_->Read(buffer_, static_cast<size_t>(block_size_)));
    bool end = Parse(stream, buffer_, got, false);
    if ((role_ & kRoleAudio) && last_audio_pts_ > target) return true;
    if ((role_ & kRoleVideo) && last_video_pts_ > target) return true;
    if (end || got < block_size_) return false;
  }
}

void sAV_PSDemuxer::SkipBytes(int64_t count) {
  state_ = kSkip;
  left_ = count;
  header_length_ = 0;
}

int32_t sAV_PSDemuxer::ParseUnit(const uint8_t* data, int32_t avail) {
  if (avail < 4) return kNeedMore;
  uint8_t code = data[3];
  if (code == kCodeProgramEnd) return kProgramEnd;
  if (code == kCodePack) {
    if (avail < 5) return kNeedMore;
    // MPEG-2 pack header: 14 bytes are consumed here, and the low 3 bits of byte 13 give the
    // stuffing bytes skipped after it.
    if ((data[4] & 0xC0) == 0x40) {
      if (avail < 14) return kNeedMore;
      SkipBytes(data[13] & 7);
      return 14;
    }
    // MPEG-1 pack header: 12 bytes, skipped from the start code because 0 is answered.
    if ((data[4] & 0xF0) == 0x20) {
      SkipBytes(12);
      return 0;
    }
    std::fputs("PS demuxer: Weird packet header.\n", stderr);
    SkipBytes(5);
    return 0;
  }
  if (code != video_id_ && code != audio_id_) {
    // Codes below the program end carry no length field: only the 4-byte code is skipped and the
    // search resumes after it. Others are skipped as 6 + length bytes, counted from the start
    // code.
    if (code < kCodeProgramEnd) {
      SkipBytes(4);
      return 0;
    }
    if (avail < 6) return kNeedMore;
    SkipBytes(6 + int64_t{Be16(data + 4)});
    return 0;
  }
  // A PES packet of the selected video or audio stream.
  if (avail < 7) return kNeedMore;
  int64_t total = 6 + int64_t{Be16(data + 4)};
  int64_t header = 0;
  bool has_stamp = false;
  uint32_t stamp = 0;
  // MPEG-2 PES header: 9 fixed bytes plus the header data length in byte 8; decoder type 3.
  if ((data[6] & 0xC0) == 0x80) {
    if (avail < 9) return kNeedMore;
    header = 9 + int64_t{data[8]};
    if (data[7] & 0x80) {
      int32_t at = (data[7] & 0x40) ? 14 : 9;
      if (avail < at + 5) return kNeedMore;
      stamp = TimeStamp(data + at);
      has_stamp = true;
    }
    decoder_type_ = 3;
  } else {
    // MPEG-1 PES header: up to 17 stuffing bytes of 0xFF, an optional 2-byte buffer field, then a
    // flags byte whose high nibble 2 or 3 adds 4 or 9 more bytes of stamps. E.g. flags 0x21 at
    // byte 6 gives a header of 11 bytes, with the stamp read from bytes 6 to 10.
    int32_t j = 6;
    while (j < 23 && j < avail && data[j] == 0xFF) ++j;
    if (j >= avail) return kNeedMore;
    if ((data[j] & 0xC0) == 0x40) j += 2;
    if (j >= avail) return kNeedMore;
    int32_t flags_at = j;
    uint8_t flags = data[j];
    j += 1;
    int32_t nibble = flags >> 4;
    j += nibble == 2 ? 4 : nibble == 3 ? 9 : 0;
    if ((flags & 0xE0) == 0x20) {
      int32_t at = nibble == 3 ? flags_at + 5 : flags_at;
      if (avail < at + 5) return kNeedMore;
      stamp = TimeStamp(data + at);
      has_stamp = true;
    }
    header = j;
    decoder_type_ = 2;
  }
  // A packet without a stamp reuses the last one seen for its stream, through payload_pts_.
  if (has_stamp) {
    if (data[3] == video_id_) {
      last_video_pts_ = stamp;
    } else {
      last_audio_pts_ = stamp;
    }
  }
  if (header > total) {
    // The header claims more than the packet holds: drop the packet.
    SkipBytes(total);
    return 0;
  }
  payload_pts_ = data[3] == video_id_ ? last_video_pts_ : last_audio_pts_;
  // Parse passes header_length_ bytes, counted from the start code, then delivers left_ bytes as
  // payload.
  state_ = data[3] == video_id_ ? kVideoPayload : kAudioPayload;
  header_length_ = header;
  left_ = total - header;
  return 0;
}

// Each block goes into work_ behind the carried bytes, so a header cut at a block's end is read
// whole in the next call; work_ holds block_size_ + kMaxHeader bytes for this.
bool sAV_PSDemuxer::Parse(sAV_Stream& stream, const uint8_t* block, int32_t size, bool deliver) {
  if (!work_ || size < 0) return false;
  if (size > block_size_) size = block_size_;
  std::memcpy(work_, carry_, static_cast<size_t>(carry_held_));
  if (size > 0) std::memcpy(work_ + carry_held_, block, static_cast<size_t>(size));
  const int32_t n = carry_held_ + size;
  carry_held_ = 0;
  int32_t i = 0;
  for (;;) {
    if (state_ != kSearch) {
      // Header bytes of a PES packet, then its payload, or a plain skip.
      if (header_length_ > 0) {
        int64_t take = header_length_ < n - i ? header_length_ : n - i;
        i += static_cast<int32_t>(take);
        header_length_ -= take;
        // The block ended inside the header; the rest is passed in the next call, with nothing
        // carried.
        if (header_length_ > 0) return false;
      }
      int64_t take = left_ < n - i ? left_ : n - i;
      if (take > 0 && deliver) {
        // Stamps are 90 kHz ticks; dividing by 9 gives tenths of a millisecond, e.g. 90000 becomes
        // 10000. Payloads of the other role are passed over without delivery.
        int64_t time = payload_pts_ / 9;
        if (state_ == kAudioPayload && (role_ & kRoleAudio)) {
          stream.DeliverAudio(decoder_type_, work_ + i, work_ + i + take, time);
        } else if (state_ == kVideoPayload && (role_ & kRoleVideo)) {
          stream.DeliverVideo(decoder_type_, work_ + i, work_ + i + take, time);
        }
      }
      i += static_cast<int32_t>(take);
      left_ -= take;
      // A payload longer than the block is delivered in pieces, one per call.
      if (left_ > 0) return false;
      state_ = kSearch;
    }
    while (i + 3 <= n && !(work_[i] == 0 && work_[i + 1] == 0 && work_[i + 2] == 1)) ++i;
    if (i + 3 > n) {
      // Keep a possible start of the next prefix.
      int32_t keep = n - i;
      std::memcpy(carry_, work_ + i, static_cast<size_t>(keep));
      carry_held_ = keep;
      return false;
    }
    int32_t used = ParseUnit(work_ + i, n - i);
    if (used == kProgramEnd) return true;
    // The header runs past the data, so the unit is kept from its start code and parsed again once
    // the next block is appended.
    if (used == kNeedMore) {
      int32_t keep = n - i;
      if (keep > kMaxHeader) keep = kMaxHeader;  // cannot happen: every header fits
      std::memcpy(carry_, work_ + i, static_cast<size_t>(keep));
      carry_held_ = keep;
      return false;
    }
    // A unit answering 0 has left a skip or payload state, which the top of the loop consumes from
    // this same position.
    i += used;
  }
}
