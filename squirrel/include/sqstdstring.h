/* sqstdstring.h - the string standard library: format, strip, lstrip,
 * rstrip, split, escape, startswith, endswith and the `regexp` class, plus
 * the regular-expression engine for C callers. */
#ifndef SQSTDSTRING_H
#define SQSTDSTRING_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int SQRexBool;
typedef struct SQRex SQRex;

/* A capture: `len` bytes from `begin`. Groups that did not take part in the
 * match have begin NULL and len 0. */
typedef struct {
    const SQChar *begin;
    SQInteger len;
} SQRexMatch;

/* Compiles a NUL-terminated pattern; on failure answers NULL and sets
 * *error (if given) to a static message. Matching runs under a step budget:
 * a match or search that exceeds it answers SQFalse. */
SQRex *sqstd_rex_compile(const SQChar *pattern, const SQChar **error);
void sqstd_rex_free(SQRex *exp);
/* True if the whole NUL-terminated text matches. */
SQBool sqstd_rex_match(SQRex *exp, const SQChar *text);
/* First match in the NUL-terminated text: its bounds in *out_begin and
 * *out_end (either may be NULL). */
SQBool sqstd_rex_search(SQRex *exp, const SQChar *text, const SQChar **out_begin,
                        const SQChar **out_end);
/* The same over [text_begin, text_end). */
SQBool sqstd_rex_searchrange(SQRex *exp, const SQChar *text_begin, const SQChar *text_end,
                             const SQChar **out_begin, const SQChar **out_end);
/* Number of capturing groups + 1. */
SQInteger sqstd_rex_getsubexpcount(SQRex *exp);
/* Capture `n` of the last successful match/search (0 = the whole match). */
SQBool sqstd_rex_getsubexp(SQRex *exp, SQInteger n, SQRexMatch *subexp);

/* Formats like the script `format`, with the format string at stack index
 * `nformatstringidx` and the arguments after it. The text (not
 * NUL-terminated, *outlen bytes) lives in the VM's scratch pad until the
 * next call that uses it. */
SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger *outlen,
                      SQChar **output);

/* Registers the functions and the `regexp` class into the table on top of
 * the stack (which stays there). */
SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SQSTDSTRING_H */
