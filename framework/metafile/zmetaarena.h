#pragma once
// zMetaArena: bump storage for the tags, names and values a parse produces.
//
// A loaded document's tags, their names and their string and binary values
// live in one arena together with the document's own bytes (string and
// binary values point into them). The arena is reference counted: the
// document holds one reference and every tag placed in it holds one, so a tag
// moved into another document (an include, a script adding a root) keeps its
// storage alive. Memory of a destroyed tag is only returned with the arena.
// Not synchronised, like the rest of the tag tree.
//
// Growth: a document starts in small chunks (64 KiB, recycled between loads,
// so settings-sized documents cost no fresh memory). Past kSmallLimit the
// arena takes big blocks mapped on 2 MiB boundaries with transparent huge
// pages requested, each twice the size of the previous one (up to
// kBigBlockMax), so a large document faults its memory in 2 MiB steps
// instead of 4 KiB pages. Single requests of kBigRequest or more (a big
// document's text) get a mapped block of their own. Big blocks are recycled
// too, within the same pool limit.

#include <cstddef>
#include <cstdint>
#include <vector>

class zMetaArena {
 public:
  // A fresh arena with one reference; null when allocation fails.
  static zMetaArena* Create();

  // 8-byte aligned storage (not cleared), or null when allocation fails.
  void* Alloc(size_t size);
  // Keeps a byte buffer alive for the arena's lifetime; returns its address
  // (the buffer is moved, not copied).
  uint8_t* Adopt(std::vector<uint8_t>&& bytes);

  void Retain() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }

  static constexpr size_t kSmallLimit = 1u << 20;    // bytes in small chunks before big blocks
  static constexpr size_t kBigBlockMin = 2u << 20;   // first big block
  static constexpr size_t kBigBlockMax = 32u << 20;  // growth stops doubling here
  static constexpr size_t kBigRequest = 1u << 20;    // a request this large gets its own block

 private:
  struct Chunk {
    Chunk* next;
    size_t size;  // usable bytes after the header
    size_t used;
    bool mapped;  // a big block (else a small chunk from the heap)
  };
  zMetaArena() = default;
  ~zMetaArena();
  Chunk* NewChunk(size_t usable, bool big);

  int64_t refs_ = 1;
  Chunk* chunks_ = nullptr;  // newest first; chunks_ is the one being filled
  size_t small_bytes_ = 0;   // usable bytes taken in small chunks
  size_t next_big_ = kBigBlockMin;
  std::vector<std::vector<uint8_t>> adopted_;
};
