// sqstdio.cpp - the file class over C stdio, the standard streams, and
// loading, running and saving scripts and compiled closures.
#include <cstdio>
#include <cstring>

#include "sqstdinternal.h"
#include "sqstdio.h"

namespace sqstd {

namespace {

// Any origin other than current or end maps to SEEK_SET.
int Whence(SQInteger origin) {
  switch (origin) {
    case SQ_SEEK_CUR: return SEEK_CUR;
    case SQ_SEEK_END: return SEEK_END;
    default: return SEEK_SET;
  }
}

// A C file as a stream. C streams need a seek between a write and a read
// (and back); the stream inserts one when the direction changes.
class File : public SQStream {
 public:
  // owns is false for the standard streams, so destroying their wrapper never closes them.
  File(FILE* f, bool owns) : f_(f), owns_(owns) {}
  ~File() override { Close(); }

  SQInteger Read(void* buffer, SQInteger size) override {
    if (!f_ || size <= 0) return 0;
    Turn(kReading);
    return static_cast<SQInteger>(std::fread(buffer, 1, static_cast<size_t>(size), f_));
  }
  SQInteger Write(void* buffer, SQInteger size) override {
    if (!f_ || size <= 0) return 0;
    Turn(kWriting);
    return static_cast<SQInteger>(std::fwrite(buffer, 1, static_cast<size_t>(size), f_));
  }
  SQInteger Flush() override { return f_ && std::fflush(f_) == 0 ? 0 : -1; }
  SQInteger Tell() override { return f_ ? static_cast<SQInteger>(ftello(f_)) : -1; }
  // Finds the length by seeking to the end and back to the saved offset. That seek already meets
  // the C direction rule, so last_ is cleared. Returns -1 when closed or not seekable.
  SQInteger Len() override {
    if (!f_) return -1;
    off_t prev = ftello(f_);
    if (prev < 0 || fseeko(f_, 0, SEEK_END) != 0) return -1;
    off_t len = ftello(f_);
    fseeko(f_, prev, SEEK_SET);
    last_ = kNone;
    return static_cast<SQInteger>(len);
  }
  SQInteger Seek(SQInteger offset, SQInteger origin) override {
    if (!f_) return -1;
    // An explicit seek also meets the C rule, so the next access needs no extra seek.
    last_ = kNone;
    return fseeko(f_, static_cast<off_t>(offset), Whence(origin)) == 0 ? 0 : -1;
  }
  bool IsValid() override { return f_ != nullptr; }
  bool EOS() override {
    if (!f_) return true;
    SQInteger len = Len();
    // Otherwise the position is compared with the length. Calling Len also clears last_.
    if (len < 0) return std::feof(f_) != 0;  // not seekable (pipe, terminal)
    return Tell() >= len;
  }
  // An owned file is closed and its pointer dropped. A borrowed one keeps f_ and stays usable.
  // Clearing owns_ makes every later Close do nothing.
  void Close() {
    if (f_ && owns_) std::fclose(f_);
    if (owns_) f_ = nullptr;
    owns_ = false;
  }
  FILE* Handle() { return f_; }

 private:
  enum Direction { kNone, kReading, kWriting };
  void Turn(Direction d) {
    // Seeks only when the direction actually changes, so the first access and repeated reads or
    // writes skip it.
    if (last_ != kNone && last_ != d) fseeko(f_, 0, SEEK_CUR);
    last_ = d;
  }
  FILE* f_;
  bool owns_;
  Direction last_ = kNone;
};

SQInteger FileRelease(SQUserPointer p, SQInteger /*size*/) {
  delete static_cast<File*>(p);
  return 1;
}

File* GetFile(HSQUIRRELVM v, SQInteger idx) {
  SQUserPointer p = nullptr;
  // The pointer may be null for an instance whose constructor has not run, so callers check it.
  if (SQ_FAILED(sq_getinstanceup(v, idx, &p, SQSTD_FILE_TYPE_TAG))) return nullptr;
  return static_cast<File*>(p);
}

// file(path, mode) opens a file; file(userpointer, own) wraps a FILE*
// (own: anything but null).
SQInteger FileConstructor(HSQUIRRELVM v) {
  if (!HasTypeTag(v, 1, SQSTD_FILE_TYPE_TAG)) return sq_throwerror(v, "invalid type tag");
  FILE* f = nullptr;
  bool owns = true;
  if (sq_gettype(v, 2) == OT_STRING && sq_gettype(v, 3) == OT_STRING) {
    const SQChar* path = nullptr;
    const SQChar* mode = nullptr;
    sq_getstring(v, 2, &path);
    sq_getstring(v, 3, &mode);
    // A NUL inside the name would open another file than the one named.
    if (std::strlen(path) == static_cast<size_t>(sq_getsize(v, 2)) &&
        std::strlen(mode) == static_cast<size_t>(sq_getsize(v, 3)))
      f = std::fopen(path, mode);
    if (!f) return sq_throwerror(v, "cannot open file");
  } else if (sq_gettype(v, 2) == OT_USERPOINTER) {
    SQUserPointer p = nullptr;
    sq_getuserpointer(v, 2, &p);
    f = static_cast<FILE*>(p);
    // Any non-null third argument, even false or 0, makes the file owned.
    owns = sq_gettype(v, 3) != OT_NULL;
    if (!f) return sq_throwerror(v, "cannot open file");
  } else {
    return sq_throwerror(v, "wrong parameter");
  }
  File* fs = new File(f, owns);
  // The previous File, if any, is deleted only after the new one is installed, and that closes its
  // owned handle.
  File* old = GetFile(v, 1);
  if (SQ_FAILED(sq_setinstanceup(v, 1, fs))) {
    delete fs;
    return SQ_ERROR;
  }
  sq_setreleasehook(v, 1, FileRelease);
  delete old;
  return 0;
}

// Closing twice, or closing a standard stream, does nothing.
SQInteger FileClose(HSQUIRRELVM v) {
  File* self = GetFile(v, 1);
  if (self) self->Close();
  return 0;
}

SQInteger FileTypeof(HSQUIRRELVM v) {
  sq_pushstring(v, "file", -1);
  return 1;
}

const SQRegFunction kFileMethods[] = {
    {"constructor", FileConstructor, 3, "x"},
    {"close", FileClose, 1, "x"},
    {"_typeof", FileTypeof, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// Bytes of a file for the compiler and the closure reader, after the few
// bytes already taken to recognise the kind of file.
struct FileSource {
  FILE* f;
  // Header bytes already read from the file, replayed before any further reads.
  unsigned char pending[4];
  int npending;
  int next;
};

// Replays the pending bytes, then reads the file. It returns 0 at end of file, which ends the
// compiler's input.
SQInteger LexRead(SQUserPointer up) {
  FileSource* s = static_cast<FileSource*>(up);
  if (s->next < s->npending) return s->pending[s->next++];
  int c = std::getc(s->f);
  return c == EOF ? 0 : c;
}

// Fills from the pending bytes first and freads the rest. Returns the count, or -1 when nothing
// could be read.
SQInteger ClosureRead(SQUserPointer up, SQUserPointer buf, SQInteger size) {
  FileSource* s = static_cast<FileSource*>(up);
  unsigned char* out = static_cast<unsigned char*>(buf);
  SQInteger n = 0;
  while (n < size && s->next < s->npending) out[n++] = s->pending[s->next++];
  if (n < size) n += static_cast<SQInteger>(std::fread(out + n, 1, static_cast<size_t>(size - n), s->f));
  return n > 0 ? n : -1;
}

SQInteger ClosureWrite(SQUserPointer up, SQUserPointer buf, SQInteger size) {
  return static_cast<SQInteger>(std::fwrite(buf, 1, static_cast<size_t>(size), static_cast<FILE*>(up)));
}

// The loaded closure is left on the stack as the result. printerror defaults to false.
SQInteger IoLoadFile(HSQUIRRELVM v) {
  const SQChar* path = nullptr;
  SQBool printerror = SQFalse;
  sq_getstring(v, 2, &path);
  if (sq_gettop(v) >= 3) sq_getbool(v, 3, &printerror);
  return SQ_SUCCEEDED(sqstd_loadfile(v, path, printerror)) ? 1 : SQ_ERROR;
}

SQInteger IoDoFile(HSQUIRRELVM v) {
  const SQChar* path = nullptr;
  SQBool printerror = SQFalse;
  sq_getstring(v, 2, &path);
  if (sq_gettop(v) >= 3) sq_getbool(v, 3, &printerror);
  // sqstd_dofile expects `this` on top of the stack.
  sq_push(v, 1);  // `this` of the caller
  return SQ_SUCCEEDED(sqstd_dofile(v, path, SQTrue, printerror)) ? 1 : SQ_ERROR;
}

// The closure to save is argument 3, which is on top of the stack when sq_writeclosure runs.
SQInteger IoWriteClosureToFile(HSQUIRRELVM v) {
  const SQChar* path = nullptr;
  sq_getstring(v, 2, &path);
  return SQ_SUCCEEDED(sqstd_writeclosuretofile(v, path)) ? 0 : SQ_ERROR;
}

const SQRegFunction kIoGlobals[] = {
    {"loadfile", IoLoadFile, -2, ".sb"},
    {"dofile", IoDoFile, -2, ".sb"},
    {"writeclosuretofile", IoWriteClosureToFile, 3, ".sc"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

}  // namespace sqstd

using namespace sqstd;

extern "C" {

SQFILE sqstd_fopen(const SQChar* filename, const SQChar* mode) { return std::fopen(filename, mode); }

SQInteger sqstd_fread(SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file) {
  // A zero or negative size or count reads nothing, instead of turning into a huge size_t.
  if (size <= 0 || count <= 0) return 0;
  return static_cast<SQInteger>(
      std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), static_cast<FILE*>(file)));
}

SQInteger sqstd_fwrite(const SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file) {
  if (size <= 0 || count <= 0) return 0;
  return static_cast<SQInteger>(
      std::fwrite(buffer, static_cast<size_t>(size), static_cast<size_t>(count), static_cast<FILE*>(file)));
}

SQInteger sqstd_fseek(SQFILE file, SQInteger offset, SQInteger origin) {
  return fseeko(static_cast<FILE*>(file), static_cast<off_t>(offset), Whence(origin));
}

SQInteger sqstd_ftell(SQFILE file) { return static_cast<SQInteger>(ftello(static_cast<FILE*>(file))); }
SQInteger sqstd_fflush(SQFILE file) { return std::fflush(static_cast<FILE*>(file)); }
SQInteger sqstd_fclose(SQFILE file) { return std::fclose(static_cast<FILE*>(file)); }
SQInteger sqstd_feof(SQFILE file) { return std::feof(static_cast<FILE*>(file)); }

// Calls the file class in its userpointer form. own becomes 1 or null to match the constructor's
// rule that the file is owned unless the argument is null. On success the instance stays on the
// stack; on failure the stack is restored.
SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own) {
  const SQInteger top = sq_gettop(v);
  if (SQ_FAILED(PushRegistryClass(v, "std_file"))) return SQ_ERROR;
  sq_pushroottable(v);
  sq_pushuserpointer(v, file);
  if (own) sq_pushinteger(v, 1);
  else sq_pushnull(v);
  if (SQ_FAILED(sq_call(v, 3, SQTrue, SQFalse))) {
    sq_settop(v, top);
    return SQ_ERROR;
  }
  sq_remove(v, -2);  // the class
  return SQ_OK;
}

SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE* file) {
  File* f = GetFile(v, idx);
  // A closed owned file has a null handle and is reported like a non-file.
  if (!f || !f->Handle()) return sq_throwerror(v, "not a file");
  *file = f->Handle();
  return SQ_OK;
}

// Reads two bytes to choose a path. The 0xFA 0xFA mark goes to sq_readclosure, and UTF-16 marks
// are refused. Anything else is compiled as text, with the two bytes replayed through pending.
// Files shorter than two bytes go to the compiler.
SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar* filename, SQBool printerror) {
  FILE* f = filename ? std::fopen(filename, "rb") : nullptr;
  if (!f) return sq_throwerror(v, "cannot open the file");
  FileSource src{f, {}, 0, 0};
  src.npending = static_cast<int>(std::fread(src.pending, 1, 2, f));
  SQRESULT r;
  if (src.npending == 2 && src.pending[0] == 0xFA && src.pending[1] == 0xFA) {
    r = sq_readclosure(v, ClosureRead, &src);
  } else if (src.npending == 2 && ((src.pending[0] == 0xFF && src.pending[1] == 0xFE) ||
                                   (src.pending[0] == 0xFE && src.pending[1] == 0xFF))) {
    r = sq_throwerror(v, "unsupported file encoding (UTF-16)");
  } else {
    if (src.npending == 2 && src.pending[0] == 0xEF && src.pending[1] == 0xBB) {
      // UTF-8 byte-order mark: the text itself is bytes already.
      int c = std::getc(f);
      // EF BB is accepted only when BF follows; otherwise the file is refused rather than
      // compiled.
      if (c != 0xBF) {
        std::fclose(f);
        return sq_throwerror(v, "unrecognized file encoding");
      }
      // Clearing the pending bytes makes the compiler start after the three mark bytes.
      src.npending = 0;
    }
    r = sq_compile(v, LexRead, &src, filename, printerror);
  }
  std::fclose(f);
  return r;
}

// Stack trace: [this] becomes [this, closure] after loading, then [this, closure, this]. The call
// with retval leaves [this, closure, result], and removing -2 gives [this, result]. Without
// retval, removing -1 gives [this]. On failure only the closure is popped.
SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar* filename, SQBool retval, SQBool printerror) {
  if (SQ_FAILED(sqstd_loadfile(v, filename, printerror))) return SQ_ERROR;
  sq_push(v, -2);  // `this`
  if (SQ_SUCCEEDED(sq_call(v, 1, retval, SQTrue))) {
    sq_remove(v, retval ? -2 : -1);  // the closure
    return SQ_OK;
  }
  sq_pop(v, 1);  // the closure
  return SQ_ERROR;
}

SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar* filename) {
  FILE* f = filename ? std::fopen(filename, "wb+") : nullptr;
  if (!f) return sq_throwerror(v, "cannot open the file");
  SQRESULT r = sq_writeclosure(v, ClosureWrite, f);
  // Checking fclose also catches write errors that appear only when buffered data is flushed.
  bool closed = std::fclose(f) == 0;
  if (SQ_SUCCEEDED(r) && !closed) r = sq_throwerror(v, "io error");
  // Leave no half-written closure behind.
  if (SQ_FAILED(r)) std::remove(filename);
  return r;
}

SQRESULT sqstd_register_iolib(HSQUIRRELVM v) {
  // Expects the target table on top. The standard streams are wrapped unowned, so close() on them
  // does nothing.
  const SQInteger top = sq_gettop(v);
  if (SQ_FAILED(DeclareStream(v, "file", SQSTD_FILE_TYPE_TAG, "std_file", kFileMethods, kIoGlobals)))
    return SQ_ERROR;
  const struct {
    const char* name;
    FILE* f;
  } streams[] = {{"stdout", stdout}, {"stdin", stdin}, {"stderr", stderr}};
  for (const auto& s : streams) {
    sq_pushstring(v, s.name, -1);
    if (SQ_FAILED(sqstd_createfile(v, s.f, SQFalse))) {
      sq_settop(v, top);
      return SQ_ERROR;
    }
    // The stack is the table at top, then name and instance; newslot consumes both.
    sq_newslot(v, top, SQFalse);
  }
  sq_settop(v, top);
  return SQ_OK;
}

}  // extern "C"
