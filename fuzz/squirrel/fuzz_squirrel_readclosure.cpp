// Feeds arbitrary bytes to the compiled-closure reader; whatever loads runs
// with a bounded execution budget. Loading must refuse damaged input with an
// error, and accepted code must never crash the VM.
#include "squirrel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
void Quiet(HSQUIRRELVM, const SQChar *, ...) {}

struct Input {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

SQInteger Read(SQUserPointer up, SQUserPointer buf, SQInteger size)
{
    Input *in = static_cast<Input *>(up);
    size_t left = in->size - in->pos;
    size_t n = (size_t)size < left ? (size_t)size : left;
    if (n == 0) return -1;
    memcpy(buf, in->data + in->pos, n);
    in->pos += n;
    return (SQInteger)n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16) return 0;
    HSQUIRRELVM v = sq_open(256);
    sq_setprintfunc(v, Quiet, Quiet);
    sq_setexecutionbudget(v, 20000);
    Input in{data, size, 0};
    if (SQ_SUCCEEDED(sq_readclosure(v, Read, &in))) {
        sq_pushroottable(v);
        sq_call(v, 1, SQFalse, SQFalse);
    }
    sq_collectgarbage(v);
    sq_close(v);
    return 0;
}
