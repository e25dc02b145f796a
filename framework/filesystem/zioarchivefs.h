#pragma once
// zIOArchiveFS ("Archive"): the file system over a zArchive.
//
// Read mode: handles are looked up by exact name in the archive's index; a
// zlib entry is inflated whole when opened and served from memory, a raw entry
// is read straight from the data file at offset + position (positional reads,
// so handles may be used from different threads). Build mode: a handle opened
// for writing adds its first write as one entry named after the handle,
// compressed at level 6.

#include <memory>

#include "framework/filesystem/zarchive.h"
#include "framework/filesystem/ziobasefs.h"

class zStream;

class zIOArchiveFS : public zIOBaseFS {
 public:
  zIOArchiveFS() = default;
  ~zIOArchiveFS() override;

  // Logs "Filesystem connecting to archive '<data_file>'...". Build mode
  // creates a new archive (into stream when given, else data_file); otherwise
  // opens it for reading (from stream when given), loading index_file when
  // not null, else scanning. Closes every handle and any archive held before.
  bool Connect(const zString& data_file, const char* index_file = nullptr, bool build = false,
               zStream* stream = nullptr, bool verbose = false);
  // Closes every handle and the archive (build mode: completes it).
  bool Disconnect();
  bool IsConnected() const { return archive_.IsReading() || archive_.IsBuilding(); }
  zArchive& Archive() { return archive_; }

  const char* Name() const override { return "Archive"; }
  int Capabilities() const override { return 75; }
  // Only an archive being built takes new entries.
  bool AcceptsWrites() const override { return archive_.IsBuilding(); }

  zIOHandle* Open(const zString& name, bool read, bool write, bool append) override;
  size_t Read(zIOHandle* handle, void* buffer, size_t size) override;
  // Build mode: the first write adds the entry and answers size; later writes
  // on the same handle add nothing (0).
  size_t Write(zIOHandle* handle, const void* data, size_t size) override;
  bool Exists(const zString& name) override;
  int64_t Size(zIOHandle* handle) override;
  // whence 0: 0 ... length; 1: the resulting position up to the length;
  // 2: offsets from -length to 0. Other whence values succeed without moving.
  bool Seek(zIOHandle* handle, int64_t offset, int whence) override;
  int64_t Rewind(zIOHandle* handle) override;
  int64_t Tell(zIOHandle* handle) override;
  bool Close(zIOHandle* handle) override;

 private:
  zIOHandle* OpenDirect(const zString& name, bool read, bool write, bool append);

  zArchive archive_;
};
