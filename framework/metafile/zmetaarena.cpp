#include "framework/metafile/zmetaarena.h"

#include <cstdlib>
#include <new>

zMetaArena* zMetaArena::Create() { return new (std::nothrow) zMetaArena(); }

zMetaArena::~zMetaArena() {
  while (chunks_) {
    Chunk* next = chunks_->next;
    std::free(chunks_);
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
    Chunk* c = static_cast<Chunk*>(std::malloc(header + size));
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
  Chunk* c = static_cast<Chunk*>(std::malloc(header + next_size_));
  if (!c) return nullptr;
  c->next = chunks_;
  c->size = next_size_;
  c->used = size;
  chunks_ = c;
  if (next_size_ < 4u * 1024u * 1024u) next_size_ *= 2;
  return reinterpret_cast<char*>(c) + header;
}

uint8_t* zMetaArena::Adopt(std::vector<uint8_t>&& bytes) {
  adopted_.push_back(std::move(bytes));
  return adopted_.back().data();
}
