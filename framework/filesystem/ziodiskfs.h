#pragma once
// zIODiskFS ("Disc"): files on the disk through the C runtime.
//
// Read opens use "rb", write opens "wb", append opens "a+". A read open of a
// directory fails (on this platform the C runtime would accept it), so that
// "exists" and the search-directory look-up only ever find files. Descriptors
// are opened close-on-exec so that commands started by scripts never inherit
// them.

#include "framework/filesystem/ziobasefs.h"

class zIODiskFS : public zIOBaseFS {
 public:
  zIODiskFS() = default;
  ~zIODiskFS() override;

  const char* Name() const override { return "Disc"; }
  int Capabilities() const override { return 15; }
  // Changes the process's current directory.
  bool ChangeDirectory(const zString& path) override;
  // The pattern may carry a directory part ("scripts/*.nut"); names are
  // listed without it, "." and ".." included when they match.
  bool List(const zString& pattern, ztLinkedList<zString>& out) override;

  zIOHandle* Open(const zString& name, bool read, bool write, bool append) override;
  size_t Read(zIOHandle* handle, void* buffer, size_t size) override;
  size_t Write(zIOHandle* handle, const void* data, size_t size) override;
  bool Exists(const zString& name) override;
  int64_t Size(zIOHandle* handle) override;
  // whence 1 and 2 are current and end, anything else is set.
  bool Seek(zIOHandle* handle, int64_t offset, int whence) override;
  int64_t Rewind(zIOHandle* handle) override;
  int64_t Tell(zIOHandle* handle) override;
  bool Close(zIOHandle* handle) override;

  // The descriptor behind a handle of this file system (-1 for null). Used
  // for positional reads (pread) that never touch the shared file position.
  static int Descriptor(zIOHandle* handle);
};
