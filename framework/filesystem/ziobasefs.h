#pragma once
// zIOBaseFS: the interface every file system implements (disk, memory,
// archive), and zIOHandle, the open-file record each of them extends.
//
// A file system owns the handles it opened: Close() frees a handle, and the
// destructor of every file system closes those still open. Operations given
// a null handle answer false or 0. Positions and sizes are in bytes.
//
// The handle list is guarded by a small lock so that two threads may open and
// close files on the same file system (the music decoder reads archive entries
// while the main thread loads); everything else about the layer is changed from
// the main thread only.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "framework/data_structure/zstring.h"
#include "framework/data_structure/ztlinkedlist.h"

struct zIOHandle {
  zString name;  // the name the file was opened with (after resolution)
  virtual ~zIOHandle() = default;
};

enum zSeekWhence { zSeekSet = 0, zSeekCurrent = 1, zSeekEnd = 2 };

class zIOBaseFS {
 public:
  zIOBaseFS() = default;
  zIOBaseFS(const zIOBaseFS&) = delete;
  zIOBaseFS& operator=(const zIOBaseFS&) = delete;
  virtual ~zIOBaseFS() = default;  // derived classes call CloseAll() first

  // "Disc", "Memory" or "Archive".
  virtual const char* Name() const = 0;
  // 15 for disk and memory, 75 for the archive (no caller reads the bits).
  virtual int Capabilities() const = 0;
  // Always empty: the engine keeps no per-file-system directory.
  virtual zString CurrentDirectory() const { return zString(); }
  virtual bool ChangeDirectory(const zString& path) { return false; }
  // Clears out and appends every entry name matching the wildcard pattern;
  // false when nothing matches.
  virtual bool List(const zString& pattern, ztLinkedList<zString>& out) { return false; }

  // Opens a file; null on failure. append implies writing at the end.
  virtual zIOHandle* Open(const zString& name, bool read, bool write, bool append) = 0;
  virtual size_t Read(zIOHandle* handle, void* buffer, size_t size) = 0;
  virtual size_t Write(zIOHandle* handle, const void* data, size_t size) = 0;
  virtual bool Exists(const zString& name) = 0;
  virtual int64_t Size(zIOHandle* handle) = 0;
  virtual bool Seek(zIOHandle* handle, int64_t offset, int whence) = 0;
  // Moves to position 0 and answers the new position (-1 on failure).
  virtual int64_t Rewind(zIOHandle* handle) = 0;
  virtual int64_t Tell(zIOHandle* handle) = 0;
  // Closes and frees the handle; true when the underlying close succeeded.
  virtual bool Close(zIOHandle* handle) = 0;

  // True for memory file systems (they keep "disc:" names, see the layer).
  virtual bool IsMemory() const { return false; }
  // False when Open refuses every write handle (an archive open for
  // reading): the layer's writes then go to the disk file system.
  virtual bool AcceptsWrites() const { return true; }

  // Closes every handle still open on this file system.
  void CloseAll();
  int OpenHandleCount() const;

 protected:
  bool Track(zIOHandle* handle);    // false when the list cannot grow
  bool Untrack(zIOHandle* handle);  // false when the handle is not ours
  bool IsOpenName(const zString& name) const;

 private:
  mutable std::mutex handles_mutex_;
  ztLinkedList<zIOHandle*> handles_;
};
