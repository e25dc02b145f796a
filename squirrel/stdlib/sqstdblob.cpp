// sqstdblob.cpp - the blob class (a byte buffer with the stream methods,
// indexing and iteration) and the byte-casting globals.
#include <cstdlib>
#include <cstring>

#include "sqstdblob.h"
#include "sqstdinternal.h"

namespace sqstd {

Blob::~Blob() { std::free(buf_); }

// Grows the capacity by doubling, starting from 16 or the current capacity, until it covers n,
// capped at kMaxBlobSize. For example, cap_ 16 and n 40 give 32 and then 64. If realloc fails, the
// old buffer and capacity are kept. A null buf_ makes realloc allocate a new buffer.
bool Blob::Reserve(SQInteger n) {
  if (n <= cap_) return true;
  if (n > kMaxBlobSize) return false;
  SQInteger cap = cap_ ? cap_ : 16;
  while (cap < n) cap = cap > kMaxBlobSize / 2 ? kMaxBlobSize : cap * 2;
  void* p = std::realloc(buf_, static_cast<size_t>(cap));
  if (!p) return false;
  // Only the new tail past the old capacity is zeroed, so bytes beyond size_ always read as zero
  // if a later write extends size_ over them.
  std::memset(static_cast<unsigned char*>(p) + cap_, 0, static_cast<size_t>(cap - cap_));
  buf_ = static_cast<unsigned char*>(p);
  cap_ = cap;
  return true;
}

bool Blob::Init(SQInteger size) {
  if (size < 0 || size > kMaxBlobSize) return false;
  // At least one byte, so that the buffer of an empty blob is not null.
  SQInteger cap = size > 0 ? size : 1;
  buf_ = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(cap), 1));
  if (!buf_) return false;
  cap_ = cap;
  size_ = size;
  pos_ = 0;
  return true;
}

// Copies at most size_ - pos_ bytes from the position and advances it, and returns 0 at the end or
// for size <= 0. For example, size_ 10, pos_ 7 and a request of 5 copy 3 bytes and leave pos_ at
// 10.
SQInteger Blob::Read(void* buffer, SQInteger size) {
  if (size <= 0 || pos_ >= size_) return 0;
  if (size > size_ - pos_) size = size_ - pos_;
  std::memcpy(buffer, buf_ + pos_, static_cast<size_t>(size));
  pos_ += size;
  return size;
}

// Overwrites from the position and extends size_ only when the write passes it. Returns either the
// whole size or 0, never a partial count.
SQInteger Blob::Write(void* buffer, SQInteger size) {
  if (size <= 0) return 0;
  // Written as a subtraction so that pos_ + size cannot overflow before the limit test.
  if (size > kMaxBlobSize - pos_) return 0;
  const unsigned char* src = static_cast<const unsigned char*>(buffer);
  unsigned char* copy = nullptr;
  // The test uses cap_ rather than size_, so any pointer into the allocation counts as aliasing.
  if (buf_ && src >= buf_ && src < buf_ + cap_) {
    // Writing part of this blob into itself: the buffer may move.
    copy = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (!copy) return 0;
    std::memcpy(copy, src, static_cast<size_t>(size));
    src = copy;
  }
  SQInteger written = 0;
  // Reserve may move buf_, which is why an aliasing source was copied first.
  if (Reserve(pos_ + size)) {
    std::memcpy(buf_ + pos_, src, static_cast<size_t>(size));
    pos_ += size;
    if (pos_ > size_) size_ = pos_;
    written = size;
  }
  std::free(copy);
  return written;
}

// Returns 0 on success. Returns -1 for an unknown origin or a target outside 0..size_, and leaves
// pos_ unchanged. For example, with size_ 10, SQ_SEEK_END with -3 gives 7, and with 1 gives 11 and
// fails.
SQInteger Blob::Seek(SQInteger offset, SQInteger origin) {
  SQInteger base;
  switch (origin) {
    case SQ_SEEK_SET: base = 0; break;
    case SQ_SEEK_CUR: base = pos_; break;
    case SQ_SEEK_END: base = size_; break;
    default: return -1;
  }
  if (offset < -size_ - 1 || offset > size_ + 1) return -1;  // keeps base + offset from overflowing
  SQInteger target = base + offset;
  if (target < 0 || target > size_) return -1;
  pos_ = target;
  return 0;
}

// Unlike Reserve, this sets the capacity to exactly n (1 for n = 0) and may shrink it. size_ and
// pos_ are only clamped: size_ 10, pos_ 8 and Resize(5) give size_ 5 and pos_ 5. Growing only adds
// zeroed room for later writes.
bool Blob::Resize(SQInteger n) {
  if (n < 0 || n > kMaxBlobSize) return false;
  SQInteger cap = n > 0 ? n : 1;
  void* p = std::realloc(buf_, static_cast<size_t>(cap));
  if (!p) return false;
  buf_ = static_cast<unsigned char*>(p);
  if (cap > cap_) std::memset(buf_ + cap_, 0, static_cast<size_t>(cap - cap_));
  cap_ = cap;
  if (size_ > n) size_ = n;
  if (pos_ > size_) pos_ = size_;
  return true;
}

namespace {

// Release hook of blob instances: deletes the Blob when the VM frees the instance.
SQInteger BlobRelease(SQUserPointer p, SQInteger /*size*/) {
  delete static_cast<Blob*>(p);
  return 1;
}

// Returns null for anything that is not a blob-tagged instance, and also for a blob instance that
// has no user pointer yet.
Blob* GetBlob(HSQUIRRELVM v, SQInteger idx) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, idx, &p, SQSTD_BLOB_TYPE_TAG)) || !p) return nullptr;
  return static_cast<Blob*>(p);
}

// Opening of each blob method: takes the Blob from `this` in stack slot 1, or throws.
#define SQSTD_BLOB_SELF                                                 \
  Blob* self = GetBlob(v, 1);                                           \
  if (!self) return sq_throwerror(v, "the blob is invalid")

// Installs `b` as the user data of the instance at `idx`.
SQRESULT Attach(HSQUIRRELVM v, SQInteger idx, Blob* b) {
  // On failure the Blob is deleted here, so callers must not touch it after an error.
  if (SQ_FAILED(sq_setinstanceup(v, idx, b))) {
    delete b;
    return SQ_ERROR;
  }
  // The hook is set only once the pointer is installed, so it frees only this instance's own Blob.
  sq_setreleasehook(v, idx, BlobRelease);
  return SQ_OK;
}

SQInteger BlobConstructor(HSQUIRRELVM v) {
  if (!HasTypeTag(v, 1, SQSTD_BLOB_TYPE_TAG)) return sq_throwerror(v, "invalid type tag");
  SQInteger size = 0;
  // With only `this` on the stack, the size stays 0.
  if (sq_gettop(v) > 1) sq_getinteger(v, 2, &size);
  if (size < 0) return sq_throwerror(v, "cannot create blob with negative size");
  if (size > kMaxBlobSize) return sq_throwerror(v, "blob too large");
  Blob* b = new Blob();
  if (!b->Init(size)) {
    delete b;
    return sq_throwerror(v, "out of memory");
  }
  // The constructor called again on a live blob replaces its buffer.
  Blob* old = GetBlob(v, 1);
  // The old Blob is deleted only after the new one is attached. A failed Attach therefore leaves
  // the instance with its old data intact.
  if (SQ_FAILED(Attach(v, 1, b))) return SQ_ERROR;
  delete old;
  return 0;
}

SQInteger BlobResize(HSQUIRRELVM v) {
  SQSTD_BLOB_SELF;
  SQInteger size = 0;
  sq_getinteger(v, 2, &size);
  if (size < 0) return sq_throwerror(v, "negative size");
  // Resize returns false both for a size above kMaxBlobSize and for a failed realloc, so both
  // report out of memory.
  if (!self->Resize(size)) return sq_throwerror(v, "out of memory");
  return 0;
}

// Reverses width bytes in place. Width 4 swaps bytes 0 and 3, then 1 and 2.
void SwapBytes(unsigned char* p, size_t width) {
  for (size_t i = 0; i < width / 2; ++i) {
    unsigned char t = p[i];
    p[i] = p[width - 1 - i];
    p[width - 1 - i] = t;
  }
}

// Works on whole W-byte groups from offset 0, whatever the position. A shorter tail is left alone:
// with length 7, swap4 changes only bytes 0..3.
template <size_t W>
SQInteger BlobSwap(HSQUIRRELVM v) {
  SQSTD_BLOB_SELF;
  size_t units = static_cast<size_t>(self->Len()) / W;
  for (size_t i = 0; i < units; ++i) SwapBytes(self->Buffer() + i * W, W);
  return 0;
}

SQInteger BlobSet(HSQUIRRELVM v) {
  SQSTD_BLOB_SELF;
  SQInteger idx = 0, val = 0;
  sq_getinteger(v, 2, &idx);
  sq_getinteger(v, 3, &val);
  if (idx < 0 || idx >= self->Len()) return sq_throwerror(v, "index out of range");
  // Keeps only the low 8 bits of the value, so 300 is stored as 44.
  self->Buffer()[idx] = static_cast<unsigned char>(val);
  // Pushes the value as given, which is the result of the assignment.
  sq_push(v, 3);
  return 1;
}

SQInteger BlobGet(HSQUIRRELVM v) {
  SQSTD_BLOB_SELF;
  SQObjectType t = sq_gettype(v, 2);
  if (t != OT_INTEGER && t != OT_FLOAT) {
    // Not a byte index: let the lookup go on to the default methods.
    sq_pushnull(v);
    return sq_throwobject(v);
  }
  SQInteger idx = 0;
  // A float index is read through sq_getinteger, the same way as an integer one.
  sq_getinteger(v, 2, &idx);
  if (idx < 0 || idx >= self->Len()) return sq_throwerror(v, "index out of range");
  sq_pushinteger(v, self->Buffer()[idx]);
  return 1;
}

// foreach: the first key is always 0, so an empty blob reports a key whose
// value cannot be read, which the VM turns into its iteration error.
SQInteger BlobNexti(HSQUIRRELVM v) {
  SQSTD_BLOB_SELF;
  if (sq_gettype(v, 2) == OT_NULL) {
    sq_pushinteger(v, 0);
    return 1;
  }
  SQInteger idx = 0;
  if (SQ_SUCCEEDED(sq_getinteger(v, 2, &idx))) {
    // With length 3 the keys are 0, 1 and 2, then null ends the loop.
    if (idx + 1 < self->Len()) {
      sq_pushinteger(v, idx + 1);
      return 1;
    }
    sq_pushnull(v);
    return 1;
  }
  return sq_throwerror(v, "internal error (_nexti) wrong argument type");
}

SQInteger BlobTypeof(HSQUIRRELVM v) {
  sq_pushstring(v, "blob", -1);
  return 1;
}

// Runs on the fresh copy in slot 1, with the original in slot 2. Only the bytes are copied, so the
// copy starts at position 0 with capacity equal to the length.
SQInteger BlobCloned(HSQUIRRELVM v) {
  if (!HasTypeTag(v, 1, SQSTD_BLOB_TYPE_TAG)) return sq_throwerror(v, "invalid type tag");
  Blob* other = GetBlob(v, 2);
  if (!other) return sq_throwerror(v, "the blob is invalid");
  Blob* b = new Blob();
  if (!b->Init(other->Len())) {
    delete b;
    return sq_throwerror(v, "out of memory");
  }
  if (other->Len() > 0) std::memcpy(b->Buffer(), other->Buffer(), static_cast<size_t>(other->Len()));
  return SQ_SUCCEEDED(Attach(v, 1, b)) ? 0 : SQ_ERROR;
}

// The -1 check lets the constructor's size be omitted. The "." mask lets _get receive keys of any
// type.
const SQRegFunction kBlobMethods[] = {
    {"constructor", BlobConstructor, -1, "xn"},
    {"resize", BlobResize, 2, "xn"},
    {"swap2", BlobSwap<2>, 1, "x"},
    {"swap4", BlobSwap<4>, 1, "x"},
    {"_set", BlobSet, 3, "xnn"},
    {"_get", BlobGet, 2, "x."},
    {"_typeof", BlobTypeof, 1, "x"},
    {"_nexti", BlobNexti, 2, "x"},
    {"_cloned", BlobCloned, 2, "xx"},
    {nullptr, nullptr, 0, nullptr},
};

// Globals: reinterpret and byte-swap numbers. Results are zero-extended
// from their width.
SQInteger CastI2F(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  // Only the low 32 bits of the integer are used as the float's bit pattern.
  uint32_t bits = static_cast<uint32_t>(i);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  sq_pushfloat(v, f);
  return 1;
}

SQInteger CastF2I(HSQUIRRELVM v) {
  SQFloat f = 0;
  sq_getfloat(v, 2, &f);
  // The value is narrowed to a 32-bit float first. Its bits are pushed as an unsigned value, so
  // the result is never negative.
  float ff = f;
  uint32_t bits;
  std::memcpy(&bits, &ff, sizeof bits);
  sq_pushinteger(v, static_cast<SQInteger>(bits));
  return 1;
}

SQInteger Swap2(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  uint16_t s = static_cast<uint16_t>(i);
  // Works on the low 16 bits: 0x11234 becomes 0x1234 and then 0x3412.
  sq_pushinteger(v, static_cast<uint16_t>((s << 8) | (s >> 8)));
  return 1;
}

SQInteger Swap4(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  uint32_t u = static_cast<uint32_t>(i);
  // Reverses the bytes of the low 32 bits: 0x11223344 becomes 0x44332211.
  u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
  sq_pushinteger(v, static_cast<SQInteger>(u));
  return 1;
}

SQInteger SwapFloat(HSQUIRRELVM v) {
  SQFloat f = 0;
  sq_getfloat(v, 2, &f);
  float ff = f;
  unsigned char b[sizeof ff];
  std::memcpy(b, &ff, sizeof ff);
  SwapBytes(b, sizeof ff);
  std::memcpy(&ff, b, sizeof ff);
  sq_pushfloat(v, ff);
  return 1;
}

const SQRegFunction kBlobGlobals[] = {
    {"casti2f", CastI2F, 2, ".n"},
    {"castf2i", CastF2I, 2, ".n"},
    {"swap2", Swap2, 2, ".n"},
    {"swap4", Swap4, 2, ".n"},
    {"swapfloat", SwapFloat, 2, ".n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

}  // namespace sqstd

using namespace sqstd;

extern "C" {

// Fails without throwing. The pointer stays valid only while the instance lives and no write or
// resize reallocates the buffer.
SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr) {
  Blob* b = GetBlob(v, idx);
  if (!b) return SQ_ERROR;
  *ptr = b->Buffer();
  return SQ_OK;
}

SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx) {
  Blob* b = GetBlob(v, idx);
  // -1 tells "not a blob" apart from an empty blob, which gives 0.
  return b ? b->Len() : -1;
}

// Creates the blob by calling the registered class as a script would, so the constructor's checks
// and release hook apply. On success the instance is left on top of the stack and its buffer is
// returned. On failure the stack is restored and null is returned.
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size) {
  const SQInteger top = sq_gettop(v);
  if (size < 0 || size > kMaxBlobSize) {
    sq_throwerror(v, size < 0 ? "cannot create blob with negative size" : "blob too large");
    return nullptr;
  }
  if (SQ_FAILED(PushRegistryClass(v, "std_blob"))) return nullptr;
  sq_pushroottable(v);
  sq_pushinteger(v, size);
  if (SQ_FAILED(sq_call(v, 2, SQTrue, SQFalse))) {
    sq_settop(v, top);
    return nullptr;
  }
  // The call leaves the class and then the instance, so removing the class keeps only the
  // instance.
  sq_remove(v, -2);  // the class
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sqstd_getblob(v, -1, &p))) {
    sq_settop(v, top);
    return nullptr;
  }
  return p;
}

SQRESULT sqstd_register_bloblib(HSQUIRRELVM v) {
  return DeclareStream(v, "blob", SQSTD_BLOB_TYPE_TAG, "std_blob", kBlobMethods, kBlobGlobals);
}

}  // extern "C"
