#pragma once
// zStream: reads and writes one file through the file-system layer.
//
// Fields: byte order (1 = the files' little-endian order, values are taken as
// they are; any other value swaps 16- and 32-bit values byte by byte), the
// open flag, the file system and its handle. A stream starts with byte order 1
// and closes itself when destroyed.

#include <cstddef>
#include <cstdint>

#include "framework/data_structure/zstring.h"

class zIOBaseFS;
struct zIOHandle;

class zStream {
 public:
  zStream() = default;
  zStream(const zStream&) = delete;
  zStream& operator=(const zStream&) = delete;
  ~zStream();

  // Closes any handle held, then opens the name through the layer (memory
  // cache, "disc:", current file system, search directories, mounts).
  bool Open(const zString& name, bool read, bool write = false, bool append = false);
  // Takes over a handle opened directly on a file system.
  void Attach(zIOBaseFS* fs, zIOHandle* handle);
  // Closes through the file system; the stream is closed in any case.
  bool Close();
  bool IsOpen() const { return open_; }

  size_t Read(void* buffer, size_t size);
  size_t Write(const void* data, size_t size);
  bool ReadByte(uint8_t& value);
  bool WriteByte(uint8_t value);
  bool ReadU16(uint16_t& value);
  bool WriteU16(uint16_t value);
  bool ReadU32(uint32_t& value);
  bool WriteU32(uint32_t value);
  bool ReadS32(int32_t& value);
  bool WriteS32(int32_t value);
  bool ReadFloat(float& value);
  bool WriteFloat(float value);
  // Reads bytes up to and including a NUL; keeps at most 1023 bytes of text.
  // At the limit without a NUL it logs "String truncated." and leaves the
  // rest unread. False when nothing could be read.
  bool ReadCString(zString& text);
  // Writes the text and its NUL.
  bool WriteCString(const zString& text);

  int64_t Size();
  bool Seek(int64_t offset, int whence);
  int64_t Rewind();
  int64_t Tell();

  void SetByteOrder(int order) { byte_order_ = order; }
  int ByteOrder() const { return byte_order_; }
  zIOBaseFS* FileSystem() const { return fs_; }
  zIOHandle* Handle() const { return handle_; }

 private:
  int byte_order_ = 1;
  bool open_ = false;
  zIOBaseFS* fs_ = nullptr;
  zIOHandle* handle_ = nullptr;
};
