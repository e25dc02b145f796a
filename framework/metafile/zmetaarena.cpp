#include "framework/metafile/zmetaarena.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// Standard chunks given back by dead arenas are kept for the next load (up to
// kPoolLimit bytes), so that loading a level after another reuses warm memory
// instead of faulting in fresh pages. Loads may run on the loader thread.
constexpr size_t kChunkSize = 64 * 1024 - 64;
constexpr size_t kPoolLimit = 64u * 1024u * 1024u;

struct ChunkPool {
  std::mutex mutex;
  void* first = nullptr;  // each free chunk starts with the next pointer
  size_t bytes = 0;
};

ChunkPool& Pool() {
  static ChunkPool* pool = new ChunkPool();  // never destroyed: arenas may die late
  return *pool;
}

void* TakeChunk(size_t size) {
  if (size == kChunkSize) {
    ChunkPool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.first) {
      void* chunk = pool.first;
      pool.first = *static_cast<void**>(chunk);
      pool.bytes -= size;
      return chunk;
    }
  }
  return std::malloc(size);
}

void GiveChunk(void* chunk, size_t size) {
  if (size == kChunkSize) {
    ChunkPool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.bytes + size <= kPoolLimit) {
      *static_cast<void**>(chunk) = pool.first;
      pool.first = chunk;
      pool.bytes += size;
      return;
    }
  }
  std::free(chunk);
}

}  // namespace

zMetaArena* zMetaArena::Create() { return new (std::nothrow) zMetaArena(); }

zMetaArena::~zMetaArena() {
  constexpr size_t header = (sizeof(Chunk) + 15u) & ~static_cast<size_t>(15u);
  while (chunks_) {
    Chunk* next = chunks_->next;
    GiveChunk(chunks_, header + chunks_->size);
    chunks_ = next;
  }
}

void* zMetaArena::Alloc(size_t size) {
  size = (size + 7u) & ~static_cast<size_t>(7u);
  constexpr size_t header = (sizeof(Chunk) + 15u) & ~static_cast<size_t>(15u);
  if (chunks_ && chunks_->size - chunks_->used >= size) {
    void* p = reinterpret_cast<char*>(chunks_) + header + chunks_->used;
    chunks_->used += size;
    return p;
  }
  if (size > next_size_ / 4) {
    // Large blocks get a chunk of their own, kept behind the current one.
    Chunk* c = static_cast<Chunk*>(TakeChunk(header + size));
    if (!c) return nullptr;
    c->size = size;
    c->used = size;
    if (chunks_) {
      c->next = chunks_->next;
      chunks_->next = c;
    } else {
      c->next = nullptr;
      chunks_ = c;
    }
    return reinterpret_cast<char*>(c) + header;
  }
  Chunk* c = static_cast<Chunk*>(TakeChunk(header + next_size_));
  if (!c) return nullptr;
  c->next = chunks_;
  c->size = next_size_;
  c->used = size;
  chunks_ = c;
  // Chunks stay below the allocator's mmap threshold so that a reload
  // reuses warm heap memory instead of faulting in fresh pages.
  return reinterpret_cast<char*>(c) + header;
}

uint8_t* zMetaArena::Adopt(std::vector<uint8_t>&& bytes) {
  adopted_.push_back(std::move(bytes));
  return adopted_.back().data();
}
