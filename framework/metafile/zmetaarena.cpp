#include "framework/metafile/zmetaarena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// Blocks given back by dead arenas are kept for the next load (up to
// kPoolLimit bytes), so that loading a level after another reuses warm memory
// instead of faulting in fresh pages. Loads may run on the loader thread.
constexpr size_t kChunkSize = 64 * 1024 - 64;  // a small chunk with its header, below the heap's mmap threshold
constexpr size_t kPoolLimit = 64u * 1024u * 1024u;
constexpr size_t kHugePage = 2u * 1024u * 1024u;
constexpr size_t kHeader = 32;  // sizeof(Chunk) rounded up to 16

struct FreeBlock {
  FreeBlock* next;
  size_t size;  // whole block, header included
};

struct BlockPool {
  std::mutex mutex;
  FreeBlock* small = nullptr;
  FreeBlock* big = nullptr;  // mapped blocks, any size
  size_t bytes = 0;
};

BlockPool& Pool() {
  static BlockPool* pool = new BlockPool();  // never destroyed: arenas may die late
  return *pool;
}

// Mapped memory on a huge-page boundary, with huge pages requested (the
// kernel falls back to small pages when it has none to give).
void* MapBlock(size_t size) {
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<uintptr_t>(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  size_t tail = start + size + kHugePage - (aligned + size);
  if (tail) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

// A block of size bytes (big blocks: at least size, and size is set to the
// block's real size).
void* TakeBlock(size_t& size, bool big) {
  {
    BlockPool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    FreeBlock** list = big ? &pool.big : &pool.small;
    for (FreeBlock** at = list; *at; at = &(*at)->next) {
      FreeBlock* block = *at;
      if (big ? block->size < size : block->size != size) continue;
      *at = block->next;
      pool.bytes -= block->size;
      size = block->size;
      return block;
    }
  }
  return big ? MapBlock(size) : std::malloc(size);
}

void GiveBlock(void* memory, size_t size, bool big) {
  {
    BlockPool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if ((big || size == kChunkSize) && pool.bytes + size <= kPoolLimit) {
      FreeBlock* block = static_cast<FreeBlock*>(memory);
      FreeBlock** list = big ? &pool.big : &pool.small;
      block->next = *list;
      block->size = size;
      *list = block;
      pool.bytes += size;
      return;
    }
  }
  if (big) munmap(memory, size);
  else std::free(memory);
}

}  // namespace

zMetaArena* zMetaArena::Create() { return new (std::nothrow) zMetaArena(); }

zMetaArena::~zMetaArena() {
  while (chunks_) {
    Chunk* next = chunks_->next;
    GiveBlock(chunks_, kHeader + chunks_->size, chunks_->mapped);
    chunks_ = next;
  }
}

zMetaArena::Chunk* zMetaArena::NewChunk(size_t usable, bool big) {
  size_t whole = kHeader + usable;
  if (big) whole = (whole + kHugePage - 1) & ~(kHugePage - 1);
  void* memory = TakeBlock(whole, big);
  if (!memory) return nullptr;
  Chunk* c = static_cast<Chunk*>(memory);
  c->size = whole - kHeader;  // a recycled big block may be larger than asked: all of it is usable
  c->used = 0;
  c->mapped = big;
  return c;
}

void* zMetaArena::Alloc(size_t size) {
  static_assert(sizeof(Chunk) <= kHeader, "chunk header");
  if (size > (static_cast<size_t>(1) << 40)) return nullptr;
  size = (size + 7u) & ~static_cast<size_t>(7u);
  if (chunks_ && chunks_->size - chunks_->used >= size) {
    void* p = reinterpret_cast<char*>(chunks_) + kHeader + chunks_->used;
    chunks_->used += size;
    return p;
  }
  bool growing_big = small_bytes_ >= kSmallLimit;
  if (size >= kBigRequest || (!growing_big && size > kChunkSize / 4)) {
    // Large requests get a block of their own, kept behind the current one.
    Chunk* c = NewChunk(size, size >= kBigRequest);
    if (!c) return nullptr;
    c->used = size;
    if (chunks_) {
      c->next = chunks_->next;
      chunks_->next = c;
    } else {
      c->next = nullptr;
      chunks_ = c;
    }
    return reinterpret_cast<char*>(c) + kHeader;
  }
  Chunk* c;
  if (growing_big) {
    c = NewChunk(next_big_ - kHeader, true);
    if (next_big_ < kBigBlockMax) next_big_ *= 2;
  } else {
    c = NewChunk(kChunkSize - kHeader, false);
    if (c) small_bytes_ += c->size;
  }
  if (!c) return nullptr;
  c->next = chunks_;
  c->used = size;
  chunks_ = c;
  return reinterpret_cast<char*>(c) + kHeader;
}

uint8_t* zMetaArena::Adopt(std::vector<uint8_t>&& bytes) {
  adopted_.push_back(std::move(bytes));
  return adopted_.back().data();
}
