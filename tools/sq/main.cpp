// sq: runs a script file (or an interactive prompt) on the script VM.
//
//   sq [--memory-limit BYTES] [--gc-stress] FILE.nut [args...]   run FILE with args in vargv
//   sq [--memory-limit BYTES] [--gc-stress]                      interactive prompt
//   sq --help | --version
//
// --memory-limit caps the VM's memory (suffixes k, m, g): past it the
// script fails with "out of memory" instead of taking the machine's.
// --gc-stress runs the collector at every new object (a test mode).
// print() goes to standard output, errors and call stacks to standard
// error. Exit status: 1 on an uncaught error or a compile error, else the
// integer the script returns (0 otherwise).
#include "squirrel.h"

#ifdef SQ_HAVE_STDBLOB
#include "sqstdblob.h"
#endif
#ifdef SQ_HAVE_STDIO
#include "sqstdio.h"
#endif
#ifdef SQ_HAVE_STDSYSTEM
#include "sqstdsystem.h"
#endif
#ifdef SQ_HAVE_STDMATH
#include "sqstdmath.h"
#endif
#ifdef SQ_HAVE_STDSTRING
#include "sqstdstring.h"
#endif
#ifdef SQ_HAVE_STDAUX
#include "sqstdaux.h"
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kv_version.h"

namespace {

void PrintFunc(HSQUIRRELVM, const SQChar *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stdout, fmt, ap);
    va_end(ap);
}

void ErrorFunc(HSQUIRRELVM, const SQChar *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}

#ifndef SQ_HAVE_STDAUX
// This fallback is used only when the auxiliary library is not built in, and it reports the
// compile error's source, line and column.
void CompilerError(HSQUIRRELVM, const SQChar *desc, const SQChar *source, SQInteger line, SQInteger column)
{
    fprintf(stderr, "%s line = (%lld) column = (%lld) : error %s\n", source, (long long)line, (long long)column, desc);
}

// The VM calls this on an uncaught error, with the error value at stack index 2. A non-string
// value is converted with sq_tostring, and msg stays "?" when neither works. Stack levels from 1
// upward are printed until sq_stackinfos fails.
SQInteger RuntimeError(HSQUIRRELVM v)
{
    const SQChar *msg = "?";
    if (sq_gettop(v) >= 2) {
        if (SQ_FAILED(sq_getstring(v, 2, &msg))) {
            if (SQ_SUCCEEDED(sq_tostring(v, 2))) sq_getstring(v, -1, &msg);
        }
    }
    fprintf(stderr, "\nAN ERROR HAS OCCURED [%s]\n\nCALLSTACK\n", msg);
    SQStackInfos si;
    for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level)
        fprintf(stderr, "*FUNCTION [%s()] %s line [%lld]\n", si.funcname, si.source, (long long)si.line);
    return 0;
}
#endif

void RegisterLibraries(HSQUIRRELVM v)
{
    // The libraries register into the table on top of the stack, so the root table is pushed first
    // and popped after them.
    sq_pushroottable(v);
#ifdef SQ_HAVE_STDBLOB
    sqstd_register_bloblib(v);
#endif
#ifdef SQ_HAVE_STDIO
    sqstd_register_iolib(v);
#endif
#ifdef SQ_HAVE_STDSYSTEM
    sqstd_register_systemlib(v);
#endif
#ifdef SQ_HAVE_STDMATH
    sqstd_register_mathlib(v);
#endif
#ifdef SQ_HAVE_STDSTRING
    sqstd_register_stringlib(v);
#endif
    sq_pop(v, 1);
#ifdef SQ_HAVE_STDAUX
    sqstd_seterrorhandlers(v);
#else
    sq_setcompilererrorhandler(v, CompilerError);
    sq_newclosure(v, RuntimeError, 0);
    sq_seterrorhandler(v);
#endif
}

bool ReadFile(const char *path, std::string &out)
{
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return true;
}

int RunFile(HSQUIRRELVM v, const char *path, int argc, char **argv)
{
    std::string src;
    if (!ReadFile(path, src)) {
        fprintf(stderr, "sq: cannot open the file %s\n", path);
        return 1;
    }
    // skip a UTF-8 byte order mark
    if (src.size() >= 3 && (unsigned char)src[0] == 0xEF && (unsigned char)src[1] == 0xBB && (unsigned char)src[2] == 0xBF)
        src.erase(0, 3);
    // With raise error set, a compile error goes through the compiler error handler before
    // returning 1. On success the compiled closure is left on the stack.
    if (SQ_FAILED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), path, SQTrue))) return 1;
    sq_pushroottable(v);
    // The root table is the call's this, followed by each extra argument as a string, so the
    // closure receives 1 + argc parameters.
    for (int i = 0; i < argc; ++i) sq_pushstring(v, argv[i], -1);
    // With raise error set, an uncaught runtime error is reported through the error handler before
    // this returns 1.
    if (SQ_FAILED(sq_call(v, 1 + argc, SQTrue, SQTrue))) return 1;
    SQInteger status = 0;
    // Only an integer return value becomes the exit status: return 3 exits with 3, and any other
    // value, or none, gives 0.
    if (sq_gettype(v, -1) == OT_INTEGER) sq_getinteger(v, -1, &status);
    return (int)status;
}

void Interactive(HSQUIRRELVM v)
{
    std::string line;
    char buf[4096];
    printf("sq (Squirrel-compatible VM) - type quit() or end the input to leave\n");
    for (;;) {
        printf("sq> ");
        fflush(stdout);
        if (!fgets(buf, sizeof buf, stdin)) break;
        line = buf;
        if (line == "quit()\n") break;
        // Each line is first tried as an expression so that its value can be echoed. For example,
        // "1+2\n" becomes "return (1+2\n)" and prints 3. If that does not compile, the bare line
        // is compiled as statements, this time with errors reported.
        std::string src = "return (" + line + ")";
        // Restoring top after each line drops the closure, the root table and the result, so the
        // stack does not grow across lines.
        SQInteger top = sq_gettop(v);
        if (SQ_FAILED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), "interactive", SQFalse))) {
            if (SQ_FAILED(sq_compilebuffer(v, line.data(), (SQInteger)line.size(), "interactive", SQTrue))) {
                sq_settop(v, top);
                continue;
            }
        }
        sq_pushroottable(v);
        // A null result, as from a plain statement, prints nothing.
        if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue)) && sq_gettype(v, -1) != OT_NULL) {
            if (SQ_SUCCEEDED(sq_tostring(v, -1))) {
                const SQChar *s;
                sq_getstring(v, -1, &s);
                printf("%s\n", s);
            }
        }
        sq_settop(v, top);
    }
}

// Bytes with an optional k/m/g suffix; false for anything else.
bool ParseBytes(const char *text, SQInteger &out)
{
    char *end = nullptr;
    errno = 0;
    unsigned long long n = strtoull(text, &end, 10);
    // strtoull would turn a leading minus into a large unsigned value, so a '-' in first place is
    // rejected explicitly.
    if (end == text || errno != 0 || text[0] == '-') return false;
    unsigned shift = 0;
    switch (*end) {
    case 'k': case 'K': shift = 10; ++end; break;
    case 'm': case 'M': shift = 20; ++end; break;
    case 'g': case 'G': shift = 30; ++end; break;
    default: break;
    }
    // The bound keeps n << shift inside a signed 64-bit value. "8g" gives n = 8 and shift 30,
    // which is 8589934592. Anything after the suffix, as in "8kb", fails.
    if (*end != '\0' || n > (0x7fffffffffffffffULL >> shift)) return false;
    out = (SQInteger)(n << shift);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    SQInteger memlimit = 0;
    bool gcstress = false;
    int first = 1;
    // Only arguments starting with "--" are options, and parsing stops at the first other
    // argument, so the arguments after FILE reach the script untouched.
    while (first < argc && argv[first][0] == '-' && argv[first][1] == '-') {
        const char *opt = argv[first];
        if (strcmp(opt, "--help") == 0) {
            printf("usage: sq [--memory-limit BYTES] [FILE.nut [args...]]\n"
                   "       sq --help | --version\n"
                   "Runs FILE with the standard libraries registered; without FILE starts an\n"
                   "interactive prompt. Extra arguments reach the script in vargv.\n"
                   "  --memory-limit BYTES  the most memory the script may use (suffixes k, m, g);\n"
                   "                        past it the script fails with \"out of memory\"\n"
                   "  --gc-stress           run the collector at every new object (slow; tests)\n"
                   "Exit status: 1 on an uncaught error, 2 on a bad option, else the integer\n"
                   "the script returns.\n");
            return 0;
        }
        if (strcmp(opt, "--version") == 0) {
            printf("sq %s\n", KV_VERSION);
            return 0;
        }
        if (strcmp(opt, "--memory-limit") == 0) {
            // Requiring memlimit > 0 rejects "0", which leaves 0 to mean no limit.
            if (first + 1 >= argc || !ParseBytes(argv[first + 1], memlimit) || memlimit <= 0) {
                fprintf(stderr, "sq: --memory-limit needs a positive number of bytes\n");
                return 2;
            }
            first += 2;
            continue;
        }
        if (strcmp(opt, "--gc-stress") == 0) {
            gcstress = true;
            ++first;
            continue;
        }
        if (strcmp(opt, "--") == 0) {
            ++first;
            break;
        }
        fprintf(stderr, "sq: unknown option %s (see sq --help)\n", opt);
        return 2;
    }
    // "-h" is recognised only in the FILE position, because the option loop takes only "--"
    // prefixes.
    if (first < argc && strcmp(argv[first], "-h") == 0) {
        printf("usage: sq [--memory-limit BYTES] [FILE.nut [args...]]\n");
        return 0;
    }
    // The argument to sq_open is the initial stack size.
    HSQUIRRELVM v = sq_open(1024);
    if (gcstress) sq_setgcstress(v, SQTrue);
    sq_setprintfunc(v, PrintFunc, ErrorFunc);
    RegisterLibraries(v);
    // The limit is applied after library registration, so registration does not run under it.
    if (memlimit > 0) sq_setmemorylimit(v, memlimit);
    int status = 0;
    if (first < argc) status = RunFile(v, argv[first], argc - first - 1, argv + first + 1);
    else Interactive(v);
    // Output the script printed to stdout is flushed before the VM is torn down.
    fflush(stdout);
    sq_close(v);
    return status;
}
