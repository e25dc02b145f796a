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

#include <cstddef>
#include <cstdint>
#include <vector>

class zMetaArena {
 public:
  // A fresh arena with one reference; null when allocation fails.
  static zMetaArena* Create();

  // 8-byte aligned storage, or null when allocation fails.
  void* Alloc(size_t size);
  // Keeps a byte buffer alive for the arena's lifetime; returns its address
  // (the buffer is moved, not copied).
  uint8_t* Adopt(std::vector<uint8_t>&& bytes);

  void Retain() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }

 private:
  struct Chunk {
    Chunk* next;
    size_t size;
    size_t used;
  };
  zMetaArena() = default;
  ~zMetaArena();

  int64_t refs_ = 1;
  Chunk* chunks_ = nullptr;  // newest first; chunks_ is the one being filled
  size_t next_size_ = 64 * 1024 - 64 - 32;  // a pooled chunk with its header
  std::vector<std::vector<uint8_t>> adopted_;
};
