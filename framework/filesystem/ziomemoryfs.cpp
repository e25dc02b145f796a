/*
 * Keeps named files as heap buffers in a map keyed by the full name, guarded by its own lock
 * besides the base class's handle lock. Handles point at a map entry and carry their own position,
 * so a file must not be removed or replaced while it is open. Writing opens, AddFile and
 * RemoveFile all refuse a name that has an open handle, and Clear closes every handle before
 * emptying the map. Write handles start at the file's end and grow the buffer in steps; read
 * handles start at 0.
 */
#include "framework/filesystem/ziomemoryfs.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/data_structure/zlog.h"

namespace {

constexpr size_t kInitialCapacity = 4096;
constexpr size_t kGrowth = 8192;

struct zIOMemoryHandle : zIOHandle {
  zMemoryFile* file = nullptr;
  size_t position = 0;
  bool writable = false;
};

zIOMemoryHandle* AsMemory(zIOHandle* h) { return static_cast<zIOMemoryHandle*>(h); }

// The key is built from the length rather than read as a C string, so two names are the same key
// exactly when their bytes match.
std::string Key(const zString& name) { return std::string(name.CStr(), static_cast<size_t>(name.Length())); }

}  // namespace

zIOMemoryFS::~zIOMemoryFS() { CloseAll(); }

zMemoryFile* zIOMemoryFS::Find(const zString& name) const {
  std::lock_guard<std::mutex> lock(files_mutex_);
  auto it = files_.find(Key(name));
  return it == files_.end() ? nullptr : it->second.get();
}

zIOHandle* zIOMemoryFS::Open(const zString& name, bool read, bool write, bool append) {
  if (name.IsEmpty() || (!read && !write && !append)) return nullptr;
  zMemoryFile* file = Find(name);
  bool writing = write || append;
  if (!writing) {
    if (!file) return nullptr;
  } else {
    // Any open handle on the name, whether reading or writing, blocks a writing open.
    if (IsOpenName(name)) return nullptr;
    std::unique_ptr<uint8_t[]> fresh;
    // A plain write truncates, so a new 4096-byte buffer replaces any existing data. An append to
    // an existing file keeps its buffer and size.
    if (!file || !append) {
      fresh.reset(new (std::nothrow) uint8_t[kInitialCapacity]);
      if (!fresh) {
        ZLOG_ERROR("zIOMemoryFS::Open") << "Failed to allocate memory file '" << name << "'.\n";
        return nullptr;
      }
    }
    if (!file) {
      std::unique_ptr<zMemoryFile> made(new (std::nothrow) zMemoryFile);
      if (!made) return nullptr;
      made->name = name;
      file = made.get();
      std::lock_guard<std::mutex> lock(files_mutex_);
      files_[Key(name)] = std::move(made);
    }
    if (fresh) {
      file->data = std::move(fresh);
      file->capacity = kInitialCapacity;
      file->size = 0;
    }
  }
  zIOMemoryHandle* h = new (std::nothrow) zIOMemoryHandle;
  if (!h || !Track(h)) {
    ZLOG_ERROR("zIOMemoryFS::Open") << "Failed to create new memory handle.\n";
    delete h;
    return nullptr;
  }
  h->name = name;
  h->file = file;
  h->writable = writing;
  // A truncating write has just set the size to 0, so its handle starts at 0. An append starts
  // after the existing bytes.
  h->position = writing ? file->size : 0;
  return h;
}

size_t zIOMemoryFS::Read(zIOHandle* handle, void* buffer, size_t size) {
  if (!handle || !buffer) return 0;
  zIOMemoryHandle* h = AsMemory(handle);
  size_t left = h->file->size > h->position ? h->file->size - h->position : 0;
  size_t n = size < left ? size : left;
  if (n) std::memcpy(buffer, h->file->data.get() + h->position, n);
  h->position += n;
  return n;
}

size_t zIOMemoryFS::Write(zIOHandle* handle, const void* data, size_t size) {
  if (!handle || !data || size == 0) return 0;
  zIOMemoryHandle* h = AsMemory(handle);
  if (!h->writable) return 0;
  zMemoryFile* f = h->file;
  // Refuses a write whose end plus the growth step would overflow size_t, since the new capacity
  // adds kGrowth to the end.
  if (size > SIZE_MAX - kGrowth - h->position) return 0;
  size_t end = h->position + size;
  if (end > f->capacity) {
    // The buffer grows to the needed end plus 8192. With capacity 4096 and a 200-byte write at
    // position 4000, the end is 4200 and the capacity becomes 12392, with the old bytes copied
    // over.
    size_t capacity = end + kGrowth;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
    if (!grown) {
      ZLOG_ERROR("zIOMemoryFS::Write") << "Failed to grow memory file '" << f->name << "'.\n";
      return 0;
    }
    if (f->size) std::memcpy(grown.get(), f->data.get(), f->size);
    f->data = std::move(grown);
    f->capacity = capacity;
  }
  if (h->position > f->size) std::memset(f->data.get() + f->size, 0, h->position - f->size);
  std::memcpy(f->data.get() + h->position, data, size);
  h->position = end;
  if (end > f->size) f->size = end;
  return size;
}

bool zIOMemoryFS::Exists(const zString& name) { return !name.IsEmpty() && Find(name) != nullptr; }

int64_t zIOMemoryFS::Size(zIOHandle* handle) {
  return handle ? static_cast<int64_t>(AsMemory(handle)->file->size) : 0;
}

bool zIOMemoryFS::Seek(zIOHandle* handle, int64_t offset, int whence) {
  if (!handle) return false;
  zIOMemoryHandle* h = AsMemory(handle);
  int64_t size = static_cast<int64_t>(h->file->size);
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(h->position) + offset; break;
    case 2: target = offset >= 0 ? size - offset : size + offset; break;
    default: return false;
  }
  if (target < 0 || target > size) return false;
  h->position = static_cast<size_t>(target);
  return true;
}

int64_t zIOMemoryFS::Rewind(zIOHandle* handle) {
  if (!handle) return -1;
  AsMemory(handle)->position = 0;
  return 0;
}

int64_t zIOMemoryFS::Tell(zIOHandle* handle) {
  return handle ? static_cast<int64_t>(AsMemory(handle)->position) : -1;
}

bool zIOMemoryFS::Close(zIOHandle* handle) {
  if (!handle) return false;
  if (!Untrack(handle)) {
    ZLOG_ERROR("zIOMemoryFS::Close") << "Trying to close a memory handle (" << handle->name
                                     << ") that was not opened on this file system.\n";
    return false;
  }
  delete AsMemory(handle);
  return true;
}

bool zIOMemoryFS::AddFile(const zString& name, const void* data, size_t size) {
  // A file of the same name already in the map is replaced. A zero-size file still gets a one-byte
  // buffer.
  if (name.IsEmpty() || (size && !data) || IsOpenName(name)) return false;
  std::unique_ptr<zMemoryFile> file(new (std::nothrow) zMemoryFile);
  size_t capacity = size ? size : 1;
  if (file) file->data.reset(new (std::nothrow) uint8_t[capacity]);
  if (!file || !file->data) {
    ZLOG_ERROR("zIOMemoryFS::AddFile") << "Failed to allocate memory file '" << name << "'.\n";
    return false;
  }
  if (size) std::memcpy(file->data.get(), data, size);
  file->name = name;
  file->size = size;
  file->capacity = capacity;
  std::lock_guard<std::mutex> lock(files_mutex_);
  files_[Key(name)] = std::move(file);
  return true;
}

bool zIOMemoryFS::RemoveFile(const zString& name) {
  if (IsOpenName(name)) return false;
  std::lock_guard<std::mutex> lock(files_mutex_);
  // Erasing frees the file's buffer, which is why open names are refused above.
  return files_.erase(Key(name)) > 0;
}

void zIOMemoryFS::Clear() {
  CloseAll();
  std::lock_guard<std::mutex> lock(files_mutex_);
  files_.clear();
}

int zIOMemoryFS::FileCount() const {
  std::lock_guard<std::mutex> lock(files_mutex_);
  return static_cast<int>(files_.size());
}

uint64_t zIOMemoryFS::MemoryConsumption() const {
  std::lock_guard<std::mutex> lock(files_mutex_);
  uint64_t total = 0;
  // Counts each file's allocated capacity rather than its size, plus 36 per file.
  for (const auto& kv : files_) total += kv.second->capacity + 36;
  return total;
}

bool zIOMemoryFS::WriteToDisk(const zString& name, const zString& path) const {
  zMemoryFile* f = Find(name);
  if (!f || path.IsEmpty()) return false;
  FILE* out = std::fopen(path.CStr(), "wbe");
  if (!out) {
    ZLOG_ERROR("zIOMemoryFS::WriteToDisk") << "Could not create file '" << path << "'.\n";
    return false;
  }
  // An empty file still produces an empty file on disk. fclose is checked as well, since buffered
  // bytes are flushed there.
  bool ok = f->size == 0 || std::fwrite(f->data.get(), 1, f->size, out) == f->size;
  ok = std::fclose(out) == 0 && ok;
  return ok;
}
