#include "framework/filesystem/zwholefile.h"

#include <cstdio>

#include "framework/data_structure/zlog.h"
#include "framework/data_structure/zstring.h"

// Disk-only form, until the file-system layer routes these calls.

bool zReadWholeFile(const zString& name, std::vector<uint8_t>& bytes) {
  bytes.clear();
  FILE* f = std::fopen(name.CStr(), "rb");
  if (!f) {
    ZLOG_ERROR("zReadWholeFile") << "Could not open file '" << name << "'.\n";
    return false;
  }
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) ZLOG_ERROR("zReadWholeFile") << "Could not read file '" << name << "'.\n";
  return ok;
}

bool zWriteWholeFile(const zString& name, const void* data, size_t size) {
  FILE* f = std::fopen(name.CStr(), "wb");
  if (!f) {
    ZLOG_ERROR("zWriteWholeFile") << "Could not create file '" << name << "'.\n";
    return false;
  }
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) ZLOG_ERROR("zWriteWholeFile") << "Could not write file '" << name << "'.\n";
  return ok;
}

bool zFileExists(const zString& name) {
  FILE* f = std::fopen(name.CStr(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}
