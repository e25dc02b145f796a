#pragma once
// zRingBuffer: a ring of equal-sized blocks between one producer and one
// consumer (audio stream channels). Only whole written blocks are readable:
// a block becomes readable when the writer fills it, and free again when the
// reader has read it to its end. Not synchronised: callers hold their own lock.

#include <cstdint>

class zRingBuffer {
 public:
  zRingBuffer() = default;
  zRingBuffer(const zRingBuffer&) = delete;
  zRingBuffer& operator=(const zRingBuffer&) = delete;
  ~zRingBuffer() { Release(); }

  // Frees owned storage, then uses storage (never freed by the ring) or
  // allocates block_size * block_count bytes. Sizes of 0 or below, or a total
  // above 1 GiB, are refused (false). Logs "Allocate <kb>kb ring buffer (...)".
  bool Setup(int32_t block_size, int32_t block_count, void* storage = nullptr);
  // Copies up to n bytes (null data: advances without copying); returns the
  // bytes NOT written because no block was free.
  int32_t Write(const void* data, int32_t n);
  // Copies up to n bytes of full blocks (null buffer: skips); returns the bytes read.
  int32_t Read(void* buffer, int32_t n);
  // Frees owned storage; block size and count become 0.
  void Release();

  int32_t BlockSize() const { return block_size_; }
  int32_t BlockCount() const { return block_count_; }
  int32_t FreeBlocks() const { return free_blocks_; }
  // Bytes that Read can deliver now (whole written blocks less what was read).
  int32_t Readable() const;

 private:
  bool external_ = false;
  int32_t write_block_ = 0;
  int32_t read_block_ = 0;
  int32_t free_blocks_ = 0;
  uint8_t* storage_ = nullptr;
  int32_t block_size_ = 0;
  int32_t block_count_ = 0;
  int32_t write_offset_ = 0;
  int32_t read_offset_ = 0;
};
