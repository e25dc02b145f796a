// sqstdstream.cpp - the stream base class shared by blob and file: readn,
// writen, readblob, writeblob, seek, tell, len, eos, flush.
#include <cstring>

#include "sqstdblob.h"
#include "sqstdinternal.h"

namespace sqstd {

void RegisterFunctions(HSQUIRRELVM v, SQInteger idx, const SQRegFunction* fns) {
  // The index is made absolute once because each push shifts relative indices. For example, top 5
  // and idx -1 become 5, which still names the table.
  if (idx < 0) idx = sq_gettop(v) + idx + 1;
  for (; fns->name; ++fns) {
    sq_pushstring(v, fns->name, -1);
    sq_newclosure(v, fns->f, 0);
    sq_setparamscheck(v, fns->nparamscheck, fns->typemask);
    sq_setnativeclosurename(v, -1, fns->name);
    sq_newslot(v, idx, SQFalse);
  }
}

bool HasTypeTag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
  SQUserPointer p = nullptr;
  // The user pointer is ignored, so an instance whose constructor has not yet installed data also
  // passes.
  return sq_gettype(v, idx) == OT_INSTANCE && SQ_SUCCEEDED(sq_getinstanceup(v, idx, &p, typetag));
}

SQRESULT PushRegistryClass(HSQUIRRELVM v, const SQChar* regname) {
  const SQInteger top = sq_gettop(v);
  sq_pushregistrytable(v);
  sq_pushstring(v, regname, -1);
  if (SQ_FAILED(sq_rawget(v, -2))) {
    sq_settop(v, top);
    return sq_throwerror(v, "class not registered");
  }
  // Drops the registry table, leaving only the class above the old top.
  sq_remove(v, -2);
  return SQ_OK;
}

// Asks for the base stream tag, so both blob and file instances pass. On failure it throws and
// returns null, and callers return SQ_ERROR.
SQStream* GetStream(HSQUIRRELVM v, SQInteger idx) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, idx, &p, (SQUserPointer)(uintptr_t)SQSTD_STREAM_TYPE_TAG))) {
    sq_throwerror(v, "invalid type tag");
    return nullptr;
  }
  SQStream* s = static_cast<SQStream*>(p);
  if (!s || !s->IsValid()) {
    sq_throwerror(v, "the stream is invalid");
    return nullptr;
  }
  return s;
}

namespace {

#define SQSTD_SELF                     \
  SQStream* self = GetStream(v, 1);    \
  if (!self) return SQ_ERROR

// Reads into a new blob that is returned to the script. A request of 100 with 40 bytes left
// creates a 40-byte blob. A failing Len makes left negative and throws. A short read shrinks the
// blob to the bytes actually read.
SQInteger StreamReadBlob(HSQUIRRELVM v) {
  SQSTD_SELF;
  SQInteger size = 0;
  sq_getinteger(v, 2, &size);
  SQInteger left = self->Len() - self->Tell();
  if (size > left) size = left;
  if (size > kMaxBlobSize) size = kMaxBlobSize;
  if (size <= 0) return sq_throwerror(v, "no data left to read");
  SQUserPointer data = sqstd_createblob(v, size);
  if (!data) return SQ_ERROR;
  SQInteger got = self->Read(data, size);
  if (got <= 0) return sq_throwerror(v, "no data left to read");
  if (got < size) {
    SQUserPointer p = nullptr;
    // The new blob is at -1 after sqstd_createblob.
    sq_getinstanceup(v, -1, &p, SQSTD_BLOB_TYPE_TAG);
    static_cast<Blob*>(p)->Resize(got);
  }
  return 1;
}

template <typename T>
bool ReadValue(SQStream* s, T* out) {
  // True only when the full width was read; a short read at the end becomes an io error.
  return s->Read(out, sizeof(T)) == static_cast<SQInteger>(sizeof(T));
}

// 'w' and 'b' are zero-extended and the other integer formats are sign-extended. A byte 0xFF reads
// as -1 with 'c' and as 255 with 'b'.
SQInteger StreamReadN(HSQUIRRELVM v) {
  SQSTD_SELF;
  SQInteger format = 0;
  sq_getinteger(v, 2, &format);
  switch (format) {
    case 'l': {
      int64_t x;
      if (!ReadValue(self, &x)) return sq_throwerror(v, "io error");
      sq_pushinteger(v, x);
      break;
    }
    case 'i': {
      int32_t x;
      if (!ReadValue(self, &x)) return sq_throwerror(v, "io error");
      sq_pushinteger(v, x);
      break;
    }
    case 's': {
      int16_t x;
      if (!ReadValue(self, &x)) return sq_throwerror(v, "io error");
      sq_pushinteger(v, x);
      break;
    }
    case 'w': {
      uint16_t x;
      if (!ReadValue(self, &x)) return sq_throwerror(v, "io error");
      sq_pushinteger(v, x);
      break;
    }
    case 'c': {
      int8_t x;
      if (!ReadValue(self, &x)) return sq_throwerror(v, "io error");
      sq_pushinteger(v, x);
      break;
    }
    case 'b': {
      uint8_t x;
      if (!ReadValue(self, &x)) return sq_throwerror(v, "io error");
      sq_pushinteger(v, x);
      break;
    }
    case 'f': {
      float x;
      if (!ReadValue(self, &x)) return sq_throwerror(v, "io error");
      sq_pushfloat(v, static_cast<SQFloat>(x));
      break;
    }
    case 'd': {
      double x;
      if (!ReadValue(self, &x)) return sq_throwerror(v, "io error");
      sq_pushfloat(v, static_cast<SQFloat>(x));
      break;
    }
    default:
      return sq_throwerror(v, "invalid format");
  }
  return 1;
}

template <typename T>
bool WriteValue(SQStream* s, T x) {
  return s->Write(&x, sizeof(T)) == static_cast<SQInteger>(sizeof(T));
}

// Numbers are stored little-endian, as the machine holds them; integer
// formats truncate to their width, float formats convert.
SQInteger StreamWriteN(HSQUIRRELVM v) {
  SQSTD_SELF;
  SQInteger format = 0;
  // The format is argument 3 and the value is argument 2.
  sq_getinteger(v, 3, &format);
  SQInteger i = 0;
  SQFloat f = 0;
  bool ok = true;
  switch (format) {
    case 'l':
      sq_getinteger(v, 2, &i);
      ok = WriteValue(self, static_cast<int64_t>(i));
      break;
    case 'i':
      sq_getinteger(v, 2, &i);
      ok = WriteValue(self, static_cast<int32_t>(i));
      break;
    case 's':
      sq_getinteger(v, 2, &i);
      ok = WriteValue(self, static_cast<int16_t>(i));
      break;
    case 'w':
      sq_getinteger(v, 2, &i);
      ok = WriteValue(self, static_cast<uint16_t>(i));
      break;
    case 'c':
      sq_getinteger(v, 2, &i);
      ok = WriteValue(self, static_cast<int8_t>(i));
      break;
    case 'b':
      sq_getinteger(v, 2, &i);
      // For example, 300 written as 'b' stores 44.
      ok = WriteValue(self, static_cast<uint8_t>(i));
      break;
    case 'f':
      sq_getfloat(v, 2, &f);
      ok = WriteValue(self, static_cast<float>(f));
      break;
    case 'd':
      sq_getfloat(v, 2, &f);
      ok = WriteValue(self, static_cast<double>(f));
      break;
    default:
      return sq_throwerror(v, "invalid format");
  }
  if (!ok) return sq_throwerror(v, "io error");
  return 0;
}

// Writes the whole blob at the stream's position, whatever the blob's own position, and returns
// the byte count. An empty blob writes nothing and returns 0.
SQInteger StreamWriteBlob(HSQUIRRELVM v) {
  SQSTD_SELF;
  SQUserPointer data = nullptr;
  if (SQ_FAILED(sqstd_getblob(v, 2, &data))) return sq_throwerror(v, "invalid parameter");
  SQInteger size = sqstd_getblobsize(v, 2);
  if (size > 0 && self->Write(data, size) != size) return sq_throwerror(v, "io error");
  sq_pushinteger(v, size);
  return 1;
}

SQInteger StreamSeek(HSQUIRRELVM v) {
  SQSTD_SELF;
  // Without a third argument the offset counts from the start.
  SQInteger offset = 0, origin = SQ_SEEK_SET;
  sq_getinteger(v, 2, &offset);
  if (sq_gettop(v) > 2) {
    SQInteger t = 0;
    sq_getinteger(v, 3, &t);
    switch (t) {
      case 'b': origin = SQ_SEEK_SET; break;
      case 'c': origin = SQ_SEEK_CUR; break;
      case 'e': origin = SQ_SEEK_END; break;
      default: return sq_throwerror(v, "invalid origin");
    }
  }
  // Seek's 0 or -1 is returned as a value rather than thrown.
  sq_pushinteger(v, self->Seek(offset, origin));
  return 1;
}

SQInteger StreamTell(HSQUIRRELVM v) {
  SQSTD_SELF;
  sq_pushinteger(v, self->Tell());
  return 1;
}

SQInteger StreamLen(HSQUIRRELVM v) {
  SQSTD_SELF;
  sq_pushinteger(v, self->Len());
  return 1;
}

SQInteger StreamFlush(HSQUIRRELVM v) {
  SQSTD_SELF;
  // Returns null on failure and 1 on success.
  if (self->Flush() != 0) return 0;
  sq_pushinteger(v, 1);
  return 1;
}

SQInteger StreamEos(HSQUIRRELVM v) {
  SQSTD_SELF;
  // Returns null when not at the end.
  if (!self->EOS()) return 0;
  sq_pushinteger(v, 1);
  return 1;
}

const SQRegFunction kStreamMethods[] = {
    {"readblob", StreamReadBlob, 2, "xn"},
    {"readn", StreamReadN, 2, "xn"},
    {"writeblob", StreamWriteBlob, -2, "xx"},
    {"writen", StreamWriteN, 3, "xnn"},
    {"seek", StreamSeek, -2, "xnn"},
    {"tell", StreamTell, 1, "x"},
    {"len", StreamLen, 1, "x"},
    {"eos", StreamEos, 1, "x"},
    {"flush", StreamFlush, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Stack layout while running: the target table at top, the registry at top+1, the base class at
// top+2, then the new class.
SQRESULT DeclareStream(HSQUIRRELVM v, const SQChar* name, SQUserPointer typetag,
                       const SQChar* regname, const SQRegFunction* methods,
                       const SQRegFunction* globals) {
  const SQInteger top = sq_gettop(v);
  if (top < 1 || sq_gettype(v, -1) != OT_TABLE) return sq_throwerror(v, "table expected");
  sq_pushregistrytable(v);
  sq_pushstring(v, "std_stream", -1);
  if (SQ_FAILED(sq_rawget(v, -2))) {
    // Drops whatever the failed rawget left, so only the registry remains above the table.
    sq_settop(v, top + 1);
    sq_pushstring(v, "std_stream", -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, (SQUserPointer)(uintptr_t)SQSTD_STREAM_TYPE_TAG);
    RegisterFunctions(v, -1, kStreamMethods);
    sq_newslot(v, top + 1, SQFalse);
    sq_pushstring(v, "std_stream", -1);
    // Re-fetches the stored base class, so both paths continue with it at top+2.
    if (SQ_FAILED(sq_rawget(v, top + 1))) {
      sq_settop(v, top);
      return SQ_ERROR;
    }
  }
  // registry, std_stream
  if (SQ_FAILED(sq_newclass(v, SQTrue))) {
    sq_settop(v, top);
    return SQ_ERROR;
  }
  sq_settypetag(v, -1, typetag);
  RegisterFunctions(v, -1, methods);
  // registry[regname] = class
  sq_pushstring(v, regname, -1);
  sq_push(v, -2);
  sq_newslot(v, top + 1, SQFalse);
  // target[name] = class
  sq_pushstring(v, name, -1);
  sq_push(v, -2);
  sq_newslot(v, top, SQFalse);
  // Drops the registry and class before the globals are added, so the target table is at top.
  sq_settop(v, top);
  if (globals) RegisterFunctions(v, top, globals);
  return SQ_OK;
}

}  // namespace sqstd
