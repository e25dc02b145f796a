#pragma once
// sAV_Demuxer: reads one role (audio or video) of a stream from its own input
// and turns the file's bytes into what the stream's drivers need.
//
// Life: created on an input, probed with TestDemux, then (when chosen) given
// its role bits and Init; Demux whenever the driver wants data, Seek on loops
// and jumps, Rewind when the whole stream rewinds, Release and delete on close.
// Every size read from the input is bounded: damaged files end the data of
// their role with a log line.

#include <cstdint>

class sAV_Stream;
class zStream;

class sAV_Demuxer {
 public:
  static constexpr int32_t kRoleAudio = 1;
  static constexpr int32_t kRoleVideo = 2;
  static constexpr int32_t kBlockSize = 4096;

  explicit sAV_Demuxer(zStream* input) : input_(input) {}
  sAV_Demuxer(const sAV_Demuxer&) = delete;
  sAV_Demuxer& operator=(const sAV_Demuxer&) = delete;
  virtual ~sAV_Demuxer() = default;

  // Moves to ms from the start of the file.
  virtual bool Seek(sAV_Stream& stream, int32_t ms) = 0;
  // The name used in the selection log lines.
  virtual const char* Name() const = 0;
  // Probes the input: true when this demuxer reads the file.
  virtual bool TestDemux(sAV_Stream& stream) { return true; }
  // Reads and processes one block of input; true when the data has ended.
  virtual bool Demux(sAV_Stream& stream) = 0;
  // Set-up after selection.
  virtual bool Init(sAV_Stream& stream, bool scan) { return true; }
  // Frees the demuxer's buffers.
  virtual void Release() {}

  // Back to the start of the input (and of the demuxer's own state).
  void Rewind();

  int32_t BlockSize() const { return block_size_; }
  bool Ended() const { return ended_; }
  zStream* Input() const { return input_; }
  int32_t Role() const { return role_; }
  void SetRole(int32_t role) { role_ = role; }

 protected:
  // Demuxers that keep decoder state drop it here when the input rewinds.
  virtual void OnRewind() {}

  int32_t block_size_ = kBlockSize;
  bool ended_ = false;
  zStream* input_ = nullptr;
  int32_t role_ = 0;
};
