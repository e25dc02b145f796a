/*
 * Keeps the process-wide file system layer in function-local statics: the current file system
 * (null meaning the disk), the mounted fallbacks, the search directories and a memory cache. A
 * read-only open first tries the cache. It then tries the resolved file system with the name, its
 * normalized form and each search directory. Last, it tries every other mounted file system in the
 * same way. Writes and "disc:" names skip the fallbacks, and a write goes to the disk when the
 * resolved file system takes no writes.
 */
#include "framework/filesystem/zfilesystem.h"

#include <cstring>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/ziodiskfs.h"
#include "framework/filesystem/ziomemoryfs.h"

namespace {

// zLoadWholeFile refuses anything above 1 GiB.
constexpr int64_t kWholeFileLimit = int64_t(1) << 30;

struct LayerState {
  zIOBaseFS* current = nullptr;
  ztLinkedList<zIOBaseFS*> mounted;
  ztLinkedList<zString> search;
};

LayerState& State() {
  static LayerState state;
  return state;
}

bool HasDiscPrefix(const zString& name) {
  return name.Length() >= 5 && std::memcmp(name.CStr(), "disc:", 5) == 0;
}

// Only a pure read may use the cache, the search directories and the mounted fallbacks.
bool ReadOnly(bool read, bool write, bool append) { return read && !write && !append; }

// Where a write resolved to fs goes: fs, or the disk when fs takes none.
zIOBaseFS* WriteTarget(zIOBaseFS* fs) { return fs->AcceptsWrites() ? fs : static_cast<zIOBaseFS*>(&zDiskFS()); }

}  // namespace

zIODiskFS& zDiskFS() {
  static zIODiskFS disk;
  return disk;
}

zIOMemoryFS& zMemoryCache() {
  static zIOMemoryFS cache;
  return cache;
}

void zSetCurrentFS(zIOBaseFS* fs) { State().current = fs; }

zIOBaseFS* zGetCurrentFS() {
  zIOBaseFS* fs = State().current;
  return fs ? fs : &zDiskFS();
}

bool zMountFS(zIOBaseFS* fs) {
  // A file system that is already mounted is refused, so repeating a set-up adds nothing twice.
  if (!fs || State().mounted.Find(fs)) return false;
  return State().mounted.Add(fs) != nullptr;
}

bool zUnmountFS(zIOBaseFS* fs) { return State().mounted.RemoveValue(fs); }

const ztLinkedList<zIOBaseFS*>& zMountedFS() { return State().mounted; }

// Goes through zAddSearchDirectory, so empty and repeated directories in the list are dropped.
void zSetSearchDirectories(const ztLinkedList<zString>& directories) {
  State().search.Clear();
  for (const zString& d : directories) zAddSearchDirectory(d);
}

bool zAddSearchDirectory(const zString& directory) {
  if (directory.IsEmpty() || State().search.Find(directory)) return false;
  return State().search.Add(directory) != nullptr;
}

bool zRemoveSearchDirectory(const zString& directory) { return State().search.RemoveValue(directory); }

const ztLinkedList<zString>& zSearchDirectories() { return State().search; }

void zResetFileSystems() {
  State().current = nullptr;
  State().mounted.Clear();
  State().search.Clear();
  zMemoryCache().Clear();
}

// With "disc:maps/a", name_out becomes "maps/a" and the disk answers, unless the current file
// system is a memory one, which is kept.
zIOBaseFS* zResolveFS(const zString& name, zString& name_out, bool& explicit_disc) {
  zIOBaseFS* current = zGetCurrentFS();
  if (HasDiscPrefix(name)) {
    explicit_disc = true;
    name_out.Assign(name.CStr() + 5);
    return current->IsMemory() ? current : static_cast<zIOBaseFS*>(&zDiskFS());
  }
  explicit_disc = false;
  name_out = name;
  return current;
}

// The plain open comes first. Only read-only opens go on to try the normalized name, then dir +
// "/" + name for each search directory in order; the first that exists wins.
zIOHandle* zOpenWithSearchDirectories(zIOBaseFS* fs, const zString& name, bool read, bool write, bool append) {
  if (!fs || name.IsEmpty()) return nullptr;
  if (zIOHandle* h = fs->Open(name, read, write, append)) return h;
  if (!ReadOnly(read, write, append)) return nullptr;
  zString normal = name;
  normal.NormalizePath();
  if (normal != name && fs->Exists(normal)) return fs->Open(normal, read, write, append);
  for (const zString& dir : State().search) {
    zString candidate = dir;
    candidate += "/";
    candidate += name;
    candidate.NormalizePath();
    if (fs->Exists(candidate)) return fs->Open(candidate, read, write, append);
  }
  return nullptr;
}

zIOHandle* zOpenFile(const zString& name, bool read, bool write, bool append, zIOBaseFS** fs_out) {
  if (fs_out) *fs_out = nullptr;
  if (name.IsEmpty()) return nullptr;
  bool read_only = ReadOnly(read, write, append);
  zIOMemoryFS& cache = zMemoryCache();
  // The FileCount test skips the lookup when nothing is cached. The cache is keyed by the name as
  // given, with any "disc:" prefix included.
  if (read_only && cache.FileCount() > 0 && cache.Exists(name)) {
    if (zIOHandle* h = cache.Open(name, true, false, false)) {
      if (fs_out) *fs_out = &cache;
      return h;
    }
  }
  zString resolved;
  bool explicit_disc = false;
  zIOBaseFS* fs = zResolveFS(name, resolved, explicit_disc);
  if (!read_only) fs = WriteTarget(fs);
  if (zIOHandle* h = zOpenWithSearchDirectories(fs, resolved, read, write, append)) {
    if (fs_out) *fs_out = fs;
    return h;
  }
  if (!read_only || explicit_disc) return nullptr;
  for (zIOBaseFS* mounted : State().mounted) {
    // The resolved file system was already tried above.
    if (mounted == fs) continue;
    if (zIOHandle* h = zOpenWithSearchDirectories(mounted, resolved, read, write, append)) {
      if (fs_out) *fs_out = mounted;
      return h;
    }
  }
  return nullptr;
}

bool zExists(const zString& name) {
  if (name.IsEmpty()) return false;
  zString resolved;
  bool explicit_disc = false;
  // Unlike zOpenFile, this ignores the cache and the search directories.
  zIOBaseFS* fs = zResolveFS(name, resolved, explicit_disc);
  if (fs->Exists(resolved)) return true;
  if (explicit_disc) return false;
  for (zIOBaseFS* mounted : State().mounted)
    if (mounted != fs && mounted->Exists(resolved)) return true;
  return false;
}

int64_t zGetFileSize(const zString& name) {
  zIOBaseFS* fs = nullptr;
  zIOHandle* h = zOpenFile(name, true, false, false, &fs);
  // Also 0 for a file that cannot be opened.
  if (!h) return 0;
  int64_t size = fs->Size(h);
  fs->Close(h);
  return size;
}

bool zLoadWholeFile(const zString& name, std::vector<uint8_t>& bytes) {
  bytes.clear();
  zIOBaseFS* fs = nullptr;
  zIOHandle* h = zOpenFile(name, true, false, false, &fs);
  if (!h) return false;
  int64_t size = fs->Size(h);
  bool ok = size >= 0 && size <= kWholeFileLimit;
  if (!ok) {
    ZLOG_ERROR("zLoadWholeFile") << "File '" << name << "' is too large (" << size << " bytes).\n";
  } else {
    // resize() would abort on failure in this build; reserve through nothrow.
    uint8_t* probe = new (std::nothrow) uint8_t[size ? static_cast<size_t>(size) : 1];
    // The probe is freed at once; it only shows that the allocation can succeed before resize
    // commits.
    ok = probe != nullptr;
    delete[] probe;
    if (ok) {
      bytes.resize(static_cast<size_t>(size));
      ok = size == 0 || fs->Read(h, bytes.data(), bytes.size()) == bytes.size();
    }
    if (!ok) ZLOG_ERROR("zLoadWholeFile") << "Failed to read file '" << name << "'.\n";
  }
  fs->Close(h);
  // Every failure leaves bytes empty, including a short read.
  if (!ok) bytes.clear();
  return ok;
}

bool zSaveWholeFile(const zString& name, const void* data, size_t size) {
  if (name.IsEmpty() || (size && !data)) return false;
  zString resolved;
  bool explicit_disc = false;
  // Saving uses neither search directories nor mounted fallbacks; a "disc:" prefix still selects
  // the disk.
  zIOBaseFS* fs = WriteTarget(zResolveFS(name, resolved, explicit_disc));
  zIOHandle* h = fs->Open(resolved, false, true, false);
  if (!h) return false;
  bool ok = size == 0 || fs->Write(h, data, size) == size;
  // Close is evaluated first, so the handle is closed even after a short write.
  ok = fs->Close(h) && ok;
  return ok;
}

bool zCopyFile(const zString& source, const zString& destination) {
  std::vector<uint8_t> bytes;
  if (!zLoadWholeFile(source, bytes)) return false;
  return zSaveWholeFile(destination, bytes.data(), bytes.size());
}

// Removes the first matching search directory from the normalized name. With "data", "data/maps/a"
// becomes "maps/a", while "database/x" stays because the character after the prefix is not '/'.
// The n < name.Length() test keeps name[n] in range. A name that would be left empty stays
// unchanged.
bool zStripSearchDirectory(zString& name) {
  if (name.IsEmpty()) return false;
  name.NormalizePath();
  for (const zString& entry : State().search) {
    zString dir = entry;
    dir.NormalizePath();
    int n = dir.Length();
    if (n == 0 || n >= name.Length() || std::memcmp(name.CStr(), dir.CStr(), static_cast<size_t>(n)) != 0) continue;
    int cut;
    if (dir.CStr()[n - 1] == '/') cut = n;
    else if (name.CStr()[n] == '/') cut = n + 1;
    else continue;  // "data" against "database/..."
    if (cut >= name.Length()) continue;
    name.Assign(name.CStr() + cut);
    return true;
  }
  return false;
}

// Keyed by the name as given. A name already cached answers true without a new read, and an empty
// or unreadable file is not cached.
bool zCacheFile(const zString& name) {
  zIOMemoryFS& cache = zMemoryCache();
  if (name.IsEmpty()) return false;
  if (cache.Exists(name)) return true;
  std::vector<uint8_t> bytes;
  if (!zLoadWholeFile(name, bytes) || bytes.empty()) return false;
  if (!cache.AddFile(name, bytes.data(), bytes.size())) return false;
  ZLOG_PROGRESS() << "Caching file " << name << ", memory consumption = "
                  << static_cast<uint64_t>(cache.MemoryConsumption()) << "...\n";
  return true;
}
