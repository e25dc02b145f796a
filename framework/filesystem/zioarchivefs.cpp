/*
 * Serves reads and writes on one zArchive, and the archive's mode decides which handles may open:
 * a reading archive hands out read handles only, an archive being built hands out write handles
 * only, and append is always refused. Each handle records the archive entry it reads and its own
 * byte position. For method-1 entries it also holds the whole inflated contents, so reads of those
 * entries never go back to the archive. Handles are registered with the base class when opened and
 * removed in Close. Connect, Disconnect and the destructor close every handle before closing the
 * archive.
 */
#include "framework/filesystem/zioarchivefs.h"

#include <cstring>
#include <new>

#include "framework/data_structure/zlog.h"

namespace {

// Read handles carry the entry found at open. Write handles start without one and get it from Find
// after their single write, so Size then reports the added length.
struct zIOArchiveHandle : zIOHandle {
  const zArchiveEntry* entry = nullptr;
  uint64_t position = 0;
  std::unique_ptr<uint8_t[]> inflated;  // zlib entries, whole
  bool writer = false;
  bool written = false;
};

zIOArchiveHandle* AsArchive(zIOHandle* h) { return static_cast<zIOArchiveHandle*>(h); }

}  // namespace

zIOArchiveFS::~zIOArchiveFS() {
  CloseAll();
  archive_.Close();
}

bool zIOArchiveFS::Connect(const zString& data_file, const char* index_file, bool build, zStream* stream,
                           bool verbose) {
  ZLOG_HEADING() << "Filesystem connecting to archive '" << data_file << "'...\n";
  CloseAll();
  archive_.Close();
  archive_.SetVerbose(verbose);
  if (build) return stream ? archive_.Create(stream) : archive_.Create(data_file);
  return stream ? archive_.OpenRead(stream, index_file) : archive_.OpenRead(data_file, index_file);
}

bool zIOArchiveFS::Disconnect() {
  CloseAll();
  return archive_.Close();
}

zIOHandle* zIOArchiveFS::Open(const zString& name, bool read, bool write, bool append) {
  return OpenDirect(name, read, write, append);
}

zIOHandle* zIOArchiveFS::OpenDirect(const zString& name, bool read, bool write, bool append) {
  if (append) {
    ZLOG_ERROR("zIOArchiveFS::OpenDirect") << "Append mode is not supported.\n";
    return nullptr;
  }
  if (read && archive_.IsBuilding()) {
    ZLOG_ERROR("zIOArchiveFS::OpenDirect") << "Cannot create read handle (r/w mode error).\n";
    return nullptr;
  }
  if (write && !archive_.IsBuilding()) {
    ZLOG_ERROR("zIOArchiveFS::OpenDirect") << "Cannot create write handle (r/w mode error).\n";
    return nullptr;
  }
  // This test runs after the mode checks, so a request for both reading and writing is refused
  // with a mode error in either archive mode and never reaches it.
  if ((!read && !write) || name.IsEmpty()) return nullptr;
  const zArchiveEntry* entry = nullptr;
  if (read) {
    entry = archive_.Find(name);
    if (!entry) return nullptr;
  }
  zIOArchiveHandle* h = new (std::nothrow) zIOArchiveHandle;
  if (!h) {
    ZLOG_ERROR("zIOArchiveFS::OpenDirect") << "Failed to create new archive handle.\n";
    return nullptr;
  }
  h->name = name;
  h->entry = entry;
  h->writer = write;
  if (entry && entry->method == 1) {
    // A zero-length entry still gets a one-byte buffer, so a null result means only a failed
    // allocation. Read never copies from it, because position 0 is already at the length.
    h->inflated.reset(new (std::nothrow) uint8_t[entry->length ? entry->length : 1]);
    if (!h->inflated || !archive_.ReadEntry(*entry, h->inflated.get())) {
      if (!h->inflated)
        ZLOG_ERROR("zIOArchiveFS::OpenDirect") << "Failed to allocate " << entry->length << " bytes for '" << name
                                               << "'.\n";
      delete h;
      return nullptr;
    }
  }
  if (!Track(h)) {
    ZLOG_ERROR("zIOArchiveFS::OpenDirect") << "Failed to create new archive handle.\n";
    delete h;
    return nullptr;
  }
  return h;
}

size_t zIOArchiveFS::Read(zIOHandle* handle, void* buffer, size_t size) {
  if (!handle || !buffer || archive_.IsBuilding()) return 0;
  zIOArchiveHandle* h = AsArchive(handle);
  if (!h->entry || h->position >= h->entry->length) return 0;
  uint64_t left = h->entry->length - h->position;
  // The count is clamped to what is left of the entry: with length 100 and position 90, a request
  // for 32 bytes gives 10.
  size_t n = size < left ? size : static_cast<size_t>(left);
  if (h->inflated) {
    std::memcpy(buffer, h->inflated.get() + h->position, n);
  } else {
    // Raw entries may return fewer bytes than asked, and the position advances only by what was
    // actually read.
    n = archive_.ReadStored(*h->entry, h->position, buffer, n);
  }
  h->position += n;
  return n;
}

size_t zIOArchiveFS::Write(zIOHandle* handle, const void* data, size_t size) {
  if (!handle || !archive_.IsBuilding()) return 0;
  zIOArchiveHandle* h = AsArchive(handle);
  if (!h->writer || h->written) return 0;
  // The flag is set before Add, so a failed add also leaves the handle unable to write again.
  h->written = true;
  if (!archive_.Add(h->name, data, size, 6)) {
    ZLOG_ERROR("zIOArchiveFS::Write") << "Failed to compress data to archive.\n";
    return 0;
  }
  h->entry = archive_.Find(h->name);
  return size;
}

bool zIOArchiveFS::Exists(const zString& name) { return archive_.IsReading() && archive_.Find(name) != nullptr; }

int64_t zIOArchiveFS::Size(zIOHandle* handle) {
  if (!handle) return 0;
  zIOArchiveHandle* h = AsArchive(handle);
  return h->entry ? static_cast<int64_t>(h->entry->length) : 0;
}

bool zIOArchiveFS::Seek(zIOHandle* handle, int64_t offset, int whence) {
  if (!handle) return false;
  zIOArchiveHandle* h = AsArchive(handle);
  int64_t length = h->entry ? static_cast<int64_t>(h->entry->length) : 0;
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(h->position) + offset; break;
    case 2:
      // For whence 2 only offsets from -length to 0 pass: with length 100, an offset of -30 lands
      // at 70.
      if (offset > 0 || offset < -length) return false;
      target = length + offset;
      break;
    default: return true;
  }
  if (target < 0 || target > length) return false;
  h->position = static_cast<uint64_t>(target);
  return true;
}

int64_t zIOArchiveFS::Rewind(zIOHandle* handle) {
  if (!handle) return -1;
  AsArchive(handle)->position = 0;
  return 0;
}

int64_t zIOArchiveFS::Tell(zIOHandle* handle) {
  return handle ? static_cast<int64_t>(AsArchive(handle)->position) : -1;
}

bool zIOArchiveFS::Close(zIOHandle* handle) {
  if (!handle) return false;
  // The handle is untracked first, so one opened on another file system is reported and left
  // undeleted.
  if (!Untrack(handle)) {
    ZLOG_ERROR("zIOArchiveFS::Close") << "Trying to close a handle (" << handle->name
                                      << ") that was not opened on this file system.\n";
    return false;
  }
  delete AsArchive(handle);
  return true;
}
