// Raw memory entry points of the VM.
#include "squirrel.h"

#include <cstdlib>

void *sq_malloc(SQUnsignedInteger size) { return std::malloc(size ? size : 1); }

void *sq_realloc(void *p, SQUnsignedInteger oldsize, SQUnsignedInteger newsize)
{
    (void)oldsize;
    return std::realloc(p, newsize ? newsize : 1);
}

void sq_free(void *p, SQUnsignedInteger size)
{
    (void)size;
    std::free(p);
}
