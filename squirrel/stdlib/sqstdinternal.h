// sqstdinternal.h - shared pieces of the standard library bindings: function
// tables, the stream base class, the blob stream and the type tags.
#ifndef SQSTD_INTERNAL_H
#define SQSTD_INTERNAL_H

#include "sqstdio.h"
#include "squirrel.h"

#include <cstddef>

namespace sqstd {

// Type tags of the library classes (the stream base carries
// SQSTD_STREAM_TYPE_TAG).
#define SQSTD_BLOB_TYPE_TAG ((SQUserPointer)(uintptr_t)(SQSTD_STREAM_TYPE_TAG | 0x00000002))
#define SQSTD_FILE_TYPE_TAG ((SQUserPointer)(uintptr_t)(SQSTD_STREAM_TYPE_TAG | 0x00000001))
#define SQSTD_REX_TYPE_TAG ((SQUserPointer)(uintptr_t)0x52455801)

// Largest blob (and largest single read into one): 1 GiB.
constexpr SQInteger kMaxBlobSize = SQInteger(1) << 30;

// Registers each {name, f, nparamscheck, typemask} of `fns` (ended by a
// null name) as a native closure into the table or class at `idx`.
void RegisterFunctions(HSQUIRRELVM v, SQInteger idx, const SQRegFunction* fns);

// Creates (once, in the registry) the stream base class with the methods
// every stream shares, derives class `name` from it with `typetag`, adds
// `methods`, keeps it in the registry as `regname`, stores it as `name` in
// the table on top of the stack and registers `globals` there. The stack
// is left as it was.
SQRESULT DeclareStream(HSQUIRRELVM v, const SQChar* name, SQUserPointer typetag,
                       const SQChar* regname, const SQRegFunction* methods,
                       const SQRegFunction* globals);

// True if the instance at `idx` belongs to a class carrying `typetag` (or
// derived from one). Constructors check it before installing their data,
// so that no instance of another class is given a foreign pointer.
bool HasTypeTag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag);

// Pushes registry[regname] (a class). Fails with nothing pushed.
SQRESULT PushRegistryClass(HSQUIRRELVM v, const SQChar* regname);

// The byte buffer behind a blob instance.
class Blob : public SQStream {
 public:
  Blob() = default;
  ~Blob() override;
  // Sizes the blob to `size` zero bytes; false when out of memory.
  bool Init(SQInteger size);
  SQInteger Read(void* buffer, SQInteger size) override;
  SQInteger Write(void* buffer, SQInteger size) override;
  SQInteger Flush() override { return 0; }
  SQInteger Tell() override { return pos_; }
  SQInteger Len() override { return size_; }
  SQInteger Seek(SQInteger offset, SQInteger origin) override;
  bool IsValid() override { return true; }
  bool EOS() override { return pos_ == size_; }
  // Reallocates to `n` bytes of room; the length can only shrink.
  bool Resize(SQInteger n);
  unsigned char* Buffer() { return buf_; }

 private:
  bool Reserve(SQInteger n);
  unsigned char* buf_ = nullptr;
  SQInteger size_ = 0;
  SQInteger cap_ = 0;
  SQInteger pos_ = 0;
};

// The stream behind the instance at `idx` (any stream class), or null with
// the error thrown ("the stream is invalid" for a closed one).
SQStream* GetStream(HSQUIRRELVM v, SQInteger idx);

}  // namespace sqstd

#endif  // SQSTD_INTERNAL_H
