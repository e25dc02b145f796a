/* sqstdio.h - the io standard library: the stream interface shared by blob
 * and file, the `file` class over C stdio, the standard streams (stdin,
 * stdout, stderr), and loading, running and saving scripts and compiled
 * closures (loadfile, dofile, writeclosuretofile). */
#ifndef SQSTDIO_H
#define SQSTDIO_H

#include "squirrel.h"

#ifdef __cplusplus

/* Type tag of every stream class instance (blob, file); each class adds its
 * own tag on top. */
#define SQSTD_STREAM_TYPE_TAG 0x80000000

/* A byte stream with a read/write position. Sizes and positions in bytes. */
struct SQStream {
    virtual ~SQStream() {}
    /* Reads up to `size` bytes; answers the count read (0 at the end). */
    virtual SQInteger Read(void *buffer, SQInteger size) = 0;
    /* Writes `size` bytes; answers the count written. */
    virtual SQInteger Write(void *buffer, SQInteger size) = 0;
    /* 0 on success. */
    virtual SQInteger Flush() = 0;
    virtual SQInteger Tell() = 0;
    virtual SQInteger Len() = 0;
    /* `origin` is SQ_SEEK_SET, SQ_SEEK_CUR or SQ_SEEK_END; 0 on success,
     * -1 (position unchanged) when the target is not reachable. */
    virtual SQInteger Seek(SQInteger offset, SQInteger origin) = 0;
    virtual bool IsValid() = 0;
    /* True when the position is at the end. */
    virtual bool EOS() = 0;
};

extern "C" {
#endif

#define SQ_SEEK_CUR 0
#define SQ_SEEK_END 1
#define SQ_SEEK_SET 2

typedef void *SQFILE;

/* Thin wrappers over C stdio. */
SQFILE sqstd_fopen(const SQChar *filename, const SQChar *mode);
SQInteger sqstd_fread(SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file);
SQInteger sqstd_fwrite(const SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file);
SQInteger sqstd_fseek(SQFILE file, SQInteger offset, SQInteger origin);
SQInteger sqstd_ftell(SQFILE file);
SQInteger sqstd_fflush(SQFILE file);
SQInteger sqstd_fclose(SQFILE file);
SQInteger sqstd_feof(SQFILE file);

/* Pushes a `file` instance over `file` (a FILE*); with `own` the instance
 * closes it when closed or released. */
SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own);
/* The FILE* of the file instance at `idx`. */
SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE *file);

/* Compiles a script file, or loads a compiled closure (files starting with
 * the bytes FA FA), and pushes the closure. A missing file fails with
 * "cannot open the file"; a syntax error fails with the compiler's message
 * and, with `printerror`, calls the compiler error handler. */
SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar *filename, SQBool printerror);
/* Loads `filename` and calls it with the value on top of the stack as
 * `this`, which stays; pushes the result if `retval`. */
SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar *filename, SQBool retval, SQBool printerror);
/* Writes the closure on top of the stack to `filename` as bytecode. */
SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar *filename);

/* Registers the `file` class, the standard streams and the load/run
 * functions into the table on top of the stack (which stays there). */
SQRESULT sqstd_register_iolib(HSQUIRRELVM v);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SQSTDIO_H */
