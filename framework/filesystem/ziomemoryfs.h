#pragma once
// zIOMemoryFS ("Memory"): whole files kept in memory, keyed by exact name.
//
// One instance is the global file cache (zMemoryCache(), see zfilesystem.h):
// files cached there are served before any other file system. Fresh instances
// serve as staging areas (compressed configuration documents are written into
// one and then packed).
//
// Open for reading needs an existing file. Open for writing is refused while
// any handle of that name is open; it creates the file (capacity 4096) or
// empties it, or with append continues at its end. A read handle starts at 0,
// a write handle at the file's size. Writes grow the buffer to
// position + size + 8192 bytes when they do not fit.

#include <memory>
#include <string>
#include <unordered_map>

#include "framework/filesystem/ziobasefs.h"

struct zMemoryFile {
  zString name;
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;      // bytes used
  size_t capacity = 0;  // bytes allocated
};

class zIOMemoryFS : public zIOBaseFS {
 public:
  zIOMemoryFS() = default;
  ~zIOMemoryFS() override;

  const char* Name() const override { return "Memory"; }
  int Capabilities() const override { return 15; }
  bool IsMemory() const override { return true; }

  zIOHandle* Open(const zString& name, bool read, bool write, bool append) override;
  size_t Read(zIOHandle* handle, void* buffer, size_t size) override;
  size_t Write(zIOHandle* handle, const void* data, size_t size) override;
  bool Exists(const zString& name) override;
  int64_t Size(zIOHandle* handle) override;
  // whence 0 sets, 1 adds; whence 2 counts back from the end: a positive
  // offset n moves to size - n (the engine's own convention), a negative one
  // to size + n (the C runtime's), so both kinds of caller land on the same
  // byte. A result outside 0 ... size is refused and the position kept.
  bool Seek(zIOHandle* handle, int64_t offset, int whence) override;
  int64_t Rewind(zIOHandle* handle) override;
  int64_t Tell(zIOHandle* handle) override;
  bool Close(zIOHandle* handle) override;

  // Stores a copy of the bytes under the name (replacing a file of that name
  // that no handle holds); false when the name is busy or memory runs out.
  bool AddFile(const zString& name, const void* data, size_t size);
  // Removes a file no handle holds.
  bool RemoveFile(const zString& name);
  void Clear();  // closes every handle and frees every file
  int FileCount() const;
  // Sum over files of capacity + 36 bytes.
  uint64_t MemoryConsumption() const;
  // Writes a cached file to a disk path ("wb").
  bool WriteToDisk(const zString& name, const zString& path) const;

 private:
  zMemoryFile* Find(const zString& name) const;

  mutable std::mutex files_mutex_;
  std::unordered_map<std::string, std::unique_ptr<zMemoryFile>> files_;
};
