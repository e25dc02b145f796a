/*
 * Wraps C stdio streams as engine file handles. Open picks an fopen mode from the flags, rejects
 * directories opened for reading, and registers the handle with the base class. After that, Read,
 * Write, Seek, Size and Tell work straight on the handle's FILE. Close untracks the handle before
 * closing and freeing it, and the destructor closes whatever is still open.
 */
#include "framework/filesystem/ziodiskfs.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "framework/data_structure/zlog.h"

namespace {

struct zIODiskHandle : zIOHandle {
  FILE* file = nullptr;
};

zIODiskHandle* AsDisk(zIOHandle* h) { return static_cast<zIODiskHandle*>(h); }

// fstat on the stream's descriptor tells a directory apart from a file after fopen has already
// succeeded on it.
bool IsDirectory(FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

zIODiskFS::~zIODiskFS() { CloseAll(); }

bool zIODiskFS::ChangeDirectory(const zString& path) {
  return !path.IsEmpty() && chdir(path.CStr()) == 0;
}

bool zIODiskFS::List(const zString& pattern, ztLinkedList<zString>& out) {
  out.Clear();
  zString dir = ".";
  zString mask = pattern;
  const char* text = pattern.CStr();
  for (int i = pattern.Length() - 1; i >= 0; --i) {
    if (text[i] == '/' || text[i] == '\\') {
      dir.Assign(text, text + i);
      if (dir.IsEmpty()) dir = "/";
      mask.Assign(text + i + 1);
      break;
    }
  }
  if (mask.IsEmpty()) mask = "*";
  DIR* d = opendir(dir.CStr());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    if (fnmatch(mask.CStr(), e->d_name, 0) == 0) out.Add(zString(e->d_name));
  }
  closedir(d);
  return out.Count() > 0;
}

zIOHandle* zIODiskFS::Open(const zString& name, bool read, bool write, bool append) {
  if (name.IsEmpty()) return nullptr;
  // Append wins over write, and write wins over read. The trailing 'e' is the glibc close-on-exec
  // flag, and "a+" also allows reading.
  const char* mode = append ? "a+e" : write ? "wbe" : read ? "rbe" : nullptr;
  if (!mode) return nullptr;
  FILE* f = std::fopen(name.CStr(), mode);
  if (!f) return nullptr;
  if (!write && !append && IsDirectory(f)) {
    std::fclose(f);
    return nullptr;
  }
  zIODiskHandle* h = new (std::nothrow) zIODiskHandle;
  if (!h || !Track(h)) {
    ZLOG_ERROR("zIODiskFS::Open") << "Failed to create new disk handle.\n";
    delete h;
    std::fclose(f);
    return nullptr;
  }
  h->name = name;
  h->file = f;
  return h;
}

size_t zIODiskFS::Read(zIOHandle* handle, void* buffer, size_t size) {
  if (!handle || !buffer || size == 0) return 0;
  return std::fread(buffer, 1, size, AsDisk(handle)->file);
}

size_t zIODiskFS::Write(zIOHandle* handle, const void* data, size_t size) {
  if (!handle || !data || size == 0) return 0;
  return std::fwrite(data, 1, size, AsDisk(handle)->file);
}

bool zIODiskFS::Exists(const zString& name) {
  if (name.IsEmpty()) return false;
  FILE* f = std::fopen(name.CStr(), "rbe");
  if (!f) return false;
  bool file = !IsDirectory(f);
  std::fclose(f);
  return file;
}

int64_t zIODiskFS::Size(zIOHandle* handle) {
  if (!handle) return 0;
  FILE* f = AsDisk(handle)->file;
  off_t here = ftello(f);
  // Size is measured by seeking to the end, and the previous position is restored afterwards, so a
  // read in progress is unaffected. Any failure to read or move the position answers 0.
  if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return 0;
  off_t end = ftello(f);
  fseeko(f, here, SEEK_SET);
  return end < 0 ? 0 : static_cast<int64_t>(end);
}

bool zIODiskFS::Seek(zIOHandle* handle, int64_t offset, int whence) {
  if (!handle) return false;
  int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
  return fseeko(AsDisk(handle)->file, static_cast<off_t>(offset), w) == 0;
}

int64_t zIODiskFS::Rewind(zIOHandle* handle) {
  if (!handle) return -1;
  FILE* f = AsDisk(handle)->file;
  if (fseeko(f, 0, SEEK_SET) != 0) return -1;
  return static_cast<int64_t>(ftello(f));
}

int64_t zIODiskFS::Tell(zIOHandle* handle) {
  if (!handle) return -1;
  return static_cast<int64_t>(ftello(AsDisk(handle)->file));
}

bool zIODiskFS::Close(zIOHandle* handle) {
  if (!handle) return false;
  if (!Untrack(handle)) {
    ZLOG_ERROR("zIODiskFS::Close") << "Trying to close a disk handle (" << handle->name
                                   << ") that was not opened on this file system.\n";
    return false;
  }
  zIODiskHandle* h = AsDisk(handle);
  // The handle is freed even when fclose fails; only the result reports the failure.
  bool ok = std::fclose(h->file) == 0;
  delete h;
  return ok;
}

int zIODiskFS::Descriptor(zIOHandle* handle) {
  return handle ? fileno(AsDisk(handle)->file) : -1;
}
