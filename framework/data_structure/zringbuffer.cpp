/*
 * Implements a ring of equal blocks. Setup sizes the ring and attaches or allocates storage. Write
 * fills the block at write_block_ from write_offset_. Read drains from read_block_ and
 * read_offset_. free_blocks_ is the one count both sides share: Write lowers it only when a block
 * is full, and Read raises it only when a block is read to its end. Setup must come first: before
 * it, or after Release, both counts are 0, so Write returns n untouched and Read returns 0.
 */
#include "framework/data_structure/zringbuffer.h"

#include <cstring>
#include <new>

#include "framework/data_structure/zlog.h"

bool zRingBuffer::Setup(int32_t block_size, int32_t block_count, void* storage) {
  // Releasing first means a refused or failed Setup leaves the ring with no storage and zero
  // sizes, not the old ring.
  Release();
  // The product is taken in 64 bits, so 65536 * 65536 cannot wrap before it meets the limit.
  if (block_size <= 0 || block_count <= 0 ||
      static_cast<int64_t>(block_size) * block_count > (int64_t{1} << 30)) {
    ZLOG_ERROR("zRingBuffer::Setup") << "invalid ring size (" << block_count << "*" << block_size << " bytes).\n";
    return false;
  }
  int64_t total = static_cast<int64_t>(block_size) * block_count;
  if (storage) {
    storage_ = static_cast<uint8_t*>(storage);
    external_ = true;
  } else {
    storage_ = new (std::nothrow) uint8_t[static_cast<size_t>(total)];
    if (!storage_) return false;
    external_ = false;
  }
  block_size_ = block_size;
  block_count_ = block_count;
  write_block_ = read_block_ = 0;
  write_offset_ = read_offset_ = 0;
  free_blocks_ = block_count;
  // Kilobytes are rounded down: 3 blocks of 1000 bytes log "2kb".
  zLog << "Allocate " << static_cast<int32_t>(total / 1024) << "kb ring buffer (" << block_count << "*" << block_size
       << " bytes)\n";
  return true;
}

int32_t zRingBuffer::Write(const void* data, int32_t n) {
  const uint8_t* src = static_cast<const uint8_t*>(data);
  if (n < 0) n = 0;
  // Example with block 4 and count 2: Write of 10 bytes fills block 0 (1 free) and block 1 (0
  // free), stops, and returns 2.
  while (n > 0 && free_blocks_ > 0) {
    int32_t room = block_size_ - write_offset_;
    int32_t take = n < room ? n : room;
    if (src) {
      std::memcpy(storage_ + static_cast<int64_t>(write_block_) * block_size_ + write_offset_, src, static_cast<size_t>(take));
      src += take;
    }
    n -= take;
    write_offset_ += take;
    if (write_offset_ == block_size_) {
      --free_blocks_;
      write_offset_ = 0;
      write_block_ = (write_block_ + 1) % block_count_;
    }
  }
  return n;
}

int32_t zRingBuffer::Read(void* buffer, int32_t n) {
  uint8_t* dst = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  if (n < 0) n = 0;
  // Reading 3 bytes of a full 4-byte block leaves read_offset_ at 3, and the block stays unfree
  // until its last byte is read.
  while (n > 0 && free_blocks_ < block_count_) {
    int32_t left = block_size_ - read_offset_;
    int32_t take = n < left ? n : left;
    if (dst) {
      std::memcpy(dst, storage_ + static_cast<int64_t>(read_block_) * block_size_ + read_offset_, static_cast<size_t>(take));
      dst += take;
    }
    n -= take;
    done += take;
    read_offset_ += take;
    if (read_offset_ == block_size_) {
      ++free_blocks_;
      read_offset_ = 0;
      read_block_ = (read_block_ + 1) % block_count_;
    }
  }
  return done;
}

int32_t zRingBuffer::Readable() const {
  // Two full 4-byte blocks with read_offset_ 3 give (2 - 0) * 4 - 3 = 5.
  return (block_count_ - free_blocks_) * block_size_ - read_offset_;
}

void zRingBuffer::Release() {
  // Caller-supplied storage is only detached.
  if (!external_) delete[] storage_;
  storage_ = nullptr;
  external_ = false;
  block_size_ = block_count_ = 0;
  free_blocks_ = 0;
  write_block_ = read_block_ = write_offset_ = read_offset_ = 0;
}
