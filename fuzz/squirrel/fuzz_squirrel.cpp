// Feeds arbitrary bytes to the script compiler; whatever compiles runs with
// a bounded execution budget. The VM must answer every input with a value or
// a script error, never a crash.
#include "squirrel.h"

#include <cstddef>
#include <cstdint>

namespace {
void Quiet(HSQUIRRELVM, const SQChar *, ...) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16) return 0;
    HSQUIRRELVM v = sq_open(256);
    sq_setprintfunc(v, Quiet, Quiet);
    sq_setexecutionbudget(v, 20000);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, (const SQChar *)data, (SQInteger)size, "fuzz", SQFalse))) {
        sq_pushroottable(v);
        sq_call(v, 1, SQFalse, SQFalse);
        // suspended scripts are abandoned; close frees everything
    }
    sq_collectgarbage(v);
    sq_close(v);
    return 0;
}
