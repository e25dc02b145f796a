/* sqstdblob.h - the blob standard library: a growable byte buffer with the
 * stream methods (class `blob`) and the byte-casting globals casti2f,
 * castf2i, swap2, swap4 and swapfloat. */
#ifndef SQSTDBLOB_H
#define SQSTDBLOB_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pushes a new blob of `size` zero bytes and answers its buffer (valid
 * until the blob grows or dies), or NULL on failure (nothing pushed). */
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size);
/* The buffer of the blob at `idx`; fails for anything that is not a blob. */
SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer *ptr);
/* The length of the blob at `idx`, or -1 if it is not a blob. */
SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx);

/* Registers the `blob` class and the globals into the table on top of the
 * stack (which stays there). */
SQRESULT sqstd_register_bloblib(HSQUIRRELVM v);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SQSTDBLOB_H */
