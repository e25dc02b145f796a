/*
 * Wraps one file-system handle so callers can read and write raw bytes, fixed-width integers,
 * floats and NUL-terminated strings. Open resolves a name through zOpenFile and hands the result
 * to Attach, which stores the file system and handle and marks the stream open only when both are
 * non-null; Close releases the handle and resets the fields. Every other call forwards to the file
 * system while open and otherwise answers 0, false or -1. Multi-byte values go through
 * little-endian byte helpers and are swapped when the byte order is not 1.
 */
#include "framework/filesystem/zstream.h"

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zbyteorder.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/ziobasefs.h"

zStream::~zStream() {
  if (open_) Close();
}

bool zStream::Open(const zString& name, bool read, bool write, bool append) {
  if (open_) Close();
  zIOBaseFS* fs = nullptr;
  // zOpenFile reports the file system that accepted the name through fs; the handle can only be
  // closed through that same file system.
  zIOHandle* h = zOpenFile(name, read, write, append, &fs);
  if (!h) return false;
  Attach(fs, h);
  return true;
}

void zStream::Attach(zIOBaseFS* fs, zIOHandle* handle) {
  // A handle already held is closed first, so attaching again does not leak it.
  if (open_) Close();
  fs_ = fs;
  handle_ = handle;
  open_ = fs && handle;
}

bool zStream::Close() {
  bool ok = true;
  if (open_ && fs_ && handle_) {
    if (!fs_->Close(handle_)) {
      ZLOG_ERROR("zStream::Close") << "File system failed to close handle.\n";
      ok = false;
    }
  }
  // The fields are reset even when the file system's close failed, so a later Close or the
  // destructor never closes the same handle twice.
  open_ = false;
  fs_ = nullptr;
  handle_ = nullptr;
  return ok;
}

size_t zStream::Read(void* buffer, size_t size) { return open_ ? fs_->Read(handle_, buffer, size) : 0; }
size_t zStream::Write(const void* data, size_t size) { return open_ ? fs_->Write(handle_, data, size) : 0; }

bool zStream::ReadByte(uint8_t& value) { return Read(&value, 1) == 1; }
bool zStream::WriteByte(uint8_t value) { return Write(&value, 1) == 1; }

bool zStream::ReadU16(uint16_t& value) {
  uint8_t b[2];
  if (Read(b, 2) != 2) return false;
  // The two bytes are taken as little-endian and swapped unless the order is 1: bytes 01 02 give
  // 0x0201 under order 1 and 0x0102 otherwise.
  value = zGetLE16(b);
  if (byte_order_ != 1) value = zSwap16(value);
  return true;
}

bool zStream::WriteU16(uint16_t value) {
  uint8_t b[2];
  zPutLE16(b, byte_order_ != 1 ? zSwap16(value) : value);
  return Write(b, 2) == 2;
}

bool zStream::ReadU32(uint32_t& value) {
  uint8_t b[4];
  if (Read(b, 4) != 4) return false;
  value = zGetLE32(b);
  if (byte_order_ != 1) value = zSwap32(value);
  return true;
}

bool zStream::WriteU32(uint32_t value) {
  uint8_t b[4];
  zPutLE32(b, byte_order_ != 1 ? zSwap32(value) : value);
  return Write(b, 4) == 4;
}

bool zStream::ReadS32(int32_t& value) {
  uint32_t u;
  if (!ReadU32(u)) return false;
  value = static_cast<int32_t>(u);
  return true;
}
bool zStream::WriteS32(int32_t value) { return WriteU32(static_cast<uint32_t>(value)); }

bool zStream::ReadFloat(float& value) {
  uint32_t u;
  if (!ReadU32(u)) return false;
  value = zFloatFromBits(u);
  return true;
}
bool zStream::WriteFloat(float value) { return WriteU32(zBitsFromFloat(value)); }

bool zStream::ReadCString(zString& text) {
  constexpr int kLimit = 1023;
  char buffer[kLimit + 1];
  int n = 0;
  bool any = false;
  for (;;) {
    // The limit is checked before each read, so at most 1023 bytes are consumed; at the limit the
    // rest of the string, including its NUL, stays in the file.
    if (n == kLimit) {
      ZLOG_WARNING("zStream::ReadCString") << "String truncated.\n";
      break;
    }
    char c;
    if (Read(&c, 1) != 1) break;
    any = true;
    // The NUL is consumed but not stored; a lone NUL yields empty text and still answers true,
    // because a byte was read.
    if (c == 0) break;
    buffer[n++] = c;
  }
  text.Assign(buffer, buffer + n);
  return any;
}

bool zStream::WriteCString(const zString& text) {
  // Length + 1 takes in the terminating NUL of CStr, so ReadCString finds the end marker.
  size_t n = static_cast<size_t>(text.Length()) + 1;
  return Write(text.CStr(), n) == n;
}

int64_t zStream::Size() { return open_ ? fs_->Size(handle_) : 0; }
bool zStream::Seek(int64_t offset, int whence) { return open_ && fs_->Seek(handle_, offset, whence); }
// Rewind and Tell answer -1 on a closed stream, while Size answers 0.
int64_t zStream::Rewind() { return open_ ? fs_->Rewind(handle_) : -1; }
int64_t zStream::Tell() { return open_ ? fs_->Tell(handle_) : -1; }
