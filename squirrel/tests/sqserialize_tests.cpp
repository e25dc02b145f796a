// Compiled closures written with sq_writeclosure and read back with
// sq_readclosure: the loaded code behaves like the original, and damaged
// streams are refused with an error.
#include "squirrel.h"

#include "../src/sqopcodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Print callback that drops its output; it is installed for both normal and error printing, so
// scripts and failing calls write nothing.
void Quiet(HSQUIRRELVM, const SQChar *, ...) {}

struct Sink {
    std::vector<uint8_t> bytes;
};
// Write callback for sq_writeclosure that appends every byte it is handed to the Sink in `up` and
// reports the whole size as written.
SQInteger WriteTo(SQUserPointer up, SQUserPointer buf, SQInteger size)
{
    Sink *s = static_cast<Sink *>(up);
    const uint8_t *b = static_cast<const uint8_t *>(buf);
    s->bytes.insert(s->bytes.end(), b, b + size);
    return size;
}
// Write callback that always reports failure, so the writer stops at its first write.
SQInteger FailWrite(SQUserPointer, SQUserPointer, SQInteger) { return -1; }

// Reader state. `bytes` is borrowed, not owned, and must outlive the read; `pos` is how far the
// reader has consumed.
struct Source {
    const std::vector<uint8_t> *bytes;
    size_t pos = 0;
    // Capping this at 1 makes the reader get a single byte from each call.
    size_t chunk = 1 << 30; // largest answer per call
};
// Read callback for sq_readclosure. It returns the smaller of the requested size, the bytes left
// and `chunk`, e.g. a request for 8 with 3 left gives 3, or 1 when chunk is 1. When nothing is
// left it returns -1, which is how truncated streams surface as read errors.
SQInteger ReadFrom(SQUserPointer up, SQUserPointer buf, SQInteger size)
{
    Source *s = static_cast<Source *>(up);
    size_t left = s->bytes->size() - s->pos;
    size_t n = (size_t)size < left ? (size_t)size : left;
    if (n > s->chunk) n = s->chunk;
    if (n == 0) return -1;
    memcpy(buf, s->bytes->data() + s->pos, n);
    s->pos += n;
    return (SQInteger)n;
}

const char *kProgram = R"(
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
function def(a, b = 10, c = "x") { return a + b + c; }
function va(a, ...) { local s = a; foreach (x in vargv) s += x; return s + vargv.len(); }
class Base { x = 1; static K = "k"; constructor(v) { x = v; } function get() { return x; } }
class Der extends Base { function get() { return base.get() * 2; } }
function counter() { local n = 0; return function() { n++; return n; }; }
function gen(k) { for (local i = 0; i < k; i++) yield i * i; }
local out = [];
out.append(fib(12));
out.append(def(1));
out.append(def(1, 2, "y"));
out.append(va(1, 2, 3, 4));
out.append(Der(21).get() + Base.K);
local c = counter(); c(); out.append(c());
foreach (v in gen(4)) out.append(v);
try { throw "boom"; } catch (e) { out.append(e); }
local t = { a = 1.5, b = [1, 2, 3], ["q"] = null, big = 123456789012345 };
out.append(t.a + t.b[2]);
out.append(t.big);
out.append(typeof t.q);
local s = ""; foreach (v in out) s += v + ",";
return s;
)";
// The exact string that kProgram's closure returns, and the one every loaded copy must reproduce.
const char *kExpected = "144,11x,3y,13,42k,2,0,1,4,9,boom,4.5,123456789012345,null,";

class SqSerialize : public ::testing::Test {
protected:
    HSQUIRRELVM v = nullptr;
    void SetUp() override
    {
        // Each test gets a fresh VM, so nothing left on the stack leaks between tests.
        v = sq_open(1024);
        sq_setprintfunc(v, Quiet, Quiet);
    }
    void TearDown() override { sq_close(v); }

    // Pushes the VM's last error, copies it as text (the placeholder stays if it is not a string),
    // then pops it so the stack is unchanged.
    std::string LastError()
    {
        sq_getlasterror(v);
        const SQChar *s = "(not a string)";
        sq_getstring(v, -1, &s);
        std::string r = s;
        sq_pop(v, 1);
        return r;
    }
    // Calls the closure on top with the root table as this; pops it.
    std::string CallTop()
    {
        sq_pushroottable(v);
        std::string res;
        if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) {
            res = "ERROR: " + LastError();
        } else {
            const SQChar *s = "(not a string)";
            sq_getstring(v, -1, &s);
            res = s;
            sq_pop(v, 1);
        }
        sq_pop(v, 1);
        return res;
    }
    // On success the compiled closure is left on the stack top; on failure nothing is pushed.
    bool Compile(const char *src)
    {
        return SQ_SUCCEEDED(sq_compilebuffer(v, src, (SQInteger)strlen(src), "prog", SQFalse));
    }
    // EXPECT rather than ASSERT is used here because gtest's ASSERT macros need a function
    // returning void. The compiled closure is popped after writing, so the stack is as before.
    std::vector<uint8_t> Serialize(const char *src)
    {
        Sink sink;
        EXPECT_TRUE(Compile(src));
        EXPECT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, WriteTo, &sink))) << LastError();
        sq_pop(v, 1);
        return sink.bytes;
    }
    // Reads `bytes`; on success runs the closure and returns its result.
    bool Load(const std::vector<uint8_t> &bytes, size_t chunk = 1 << 30)
    {
        Source src{&bytes, 0, chunk};
        SQInteger top = sq_gettop(v);
        bool ok = SQ_SUCCEEDED(sq_readclosure(v, ReadFrom, &src));
        // Invariant every test relies on: a successful read pushes exactly one closure and a
        // failed one pushes nothing.
        EXPECT_EQ(sq_gettop(v), top + (ok ? 1 : 0));
        return ok;
    }
};

TEST_F(SqSerialize, RoundTripRunsLikeTheOriginal)
{
    ASSERT_TRUE(Compile(kProgram));
    EXPECT_EQ(CallTop(), kExpected);
    std::vector<uint8_t> bytes = Serialize(kProgram);
    // The stream has to hold at least the two leading bytes checked next.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFA);
    EXPECT_EQ(bytes[1], 0xFA);
    // whole stream at once, and a reader that answers one byte per call
    for (size_t chunk : {(size_t)1 << 30, (size_t)1}) {
        ASSERT_TRUE(Load(bytes, chunk)) << LastError();
        EXPECT_EQ(CallTop(), kExpected);
    }
    // written again from the loaded closure: the same bytes
    ASSERT_TRUE(Load(bytes));
    Sink again;
    // Writing the closure that was just read back must give byte-for-byte the first stream, so no
    // information is lost in a read.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, WriteTo, &again)));
    sq_pop(v, 1);
    EXPECT_EQ(again.bytes, bytes);
}

TEST_F(SqSerialize, WriteRefusesWhatCannotBeStored)
{
    Sink sink;
    // a closure that captured a variable of its enclosing function
    ASSERT_TRUE(Compile("local q = 1; return function() { return q; };"));
    // Running the chunk leaves the chunk and its returned inner closure on the stack; the inner
    // closure, the top, is the one offered to the writer. Hence the pop of 2 after.
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
    EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, WriteTo, &sink)));
    EXPECT_EQ(LastError(), "a closure with free valiables bound it cannot be serialized");
    sq_pop(v, 2);
    // A non-closure value is refused with an argument type error.
    sq_pushinteger(v, 3);
    EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, WriteTo, &sink)));
    EXPECT_EQ(LastError(), "wrong argument type, expected 'function' got 'integer'");
    sq_pop(v, 1);
    ASSERT_TRUE(Compile("return 1;"));
    EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, FailWrite, nullptr)));
    sq_pop(v, 1);
    // None of the refused writes put any byte into the sink.
    EXPECT_TRUE(sink.bytes.empty());
}

TEST_F(SqSerialize, HeaderIsChecked)
{
    // The baseline stream must load, so each failure below comes from its single changed byte.
    std::vector<uint8_t> good = Serialize("return 5;");
    ASSERT_TRUE(Load(good));
    sq_pop(v, 1);
    struct Case {
        size_t at;
        uint8_t value;
    };
    // tag, magic, version, type sizes, end marker
    const Case cases[] = {{0, 0x00}, {1, 0xFB}, {2, 'X'}, {6, 2}, {9, 0xff}, {10, 2}, {11, 4}, {12, 8},
                          {good.size() - 1, 'X'}};
    // Each case changes one byte of a fresh copy; the last case spoils the end marker in the final
    // byte.
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(Load(bad)) << "byte " << c.at;
        EXPECT_NE(LastError(), "");
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0); // trailing bytes after the end marker are not read
    EXPECT_TRUE(Load(longer));
    sq_pop(v, 1);
}

TEST_F(SqSerialize, TruncationAtEveryByteIsAnError)
{
    std::vector<uint8_t> bytes = Serialize(kProgram);
    // Every strict prefix, from the empty stream up to one byte short, has to fail; for the empty
    // prefix the reader's first call already returns -1.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + (ptrdiff_t)n);
        ASSERT_FALSE(Load(part)) << "prefix of " << n << " bytes";
    }
}

TEST_F(SqSerialize, CorruptedStreamsNeverCrash)
{
    std::vector<uint8_t> bytes = Serialize(kProgram);
    // The budget is set once, before any corrupted closure is run in the rounds below.
    sq_setexecutionbudget(v, 20000);
    // A fixed seed makes the 3000 rounds the same on every run.
    uint32_t seed = 12345;
    auto next = [&]() {
        // Linear congruential step; the low 8 bits, which repeat with short periods, are dropped.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int loaded = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bad = bytes;
        int flips = 1 + (int)(next() % 4);
        for (int k = 0; k < flips; ++k) {
            // Offsets start at 13 so only bytes after the header are changed, and the corruption
            // reaches the code instead of being caught by the header check.
            size_t at = 13 + next() % (bad.size() - 13); // past the header
            bad[at] = (uint8_t)next();
        }
        if (Load(bad)) {
            ++loaded;
            // A corrupted stream that still loads is run too. The run only has to finish without a
            // crash, whatever it returns.
            CallTop(); // a value or a script error; either is fine
        } else {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    (void)loaded;
}

TEST_F(SqSerialize, OperandsOutOfRangeAreRefused)
{
    // The outermost function's code ends just before the end marker; its
    // last instruction is the final return. Rewrite it in various bad ways.
    std::vector<uint8_t> good = Serialize("local x = 7; return x + \"\";");
    ASSERT_TRUE(Load(good));
    EXPECT_EQ(CallTop(), "7");
    // The last 4 bytes are the end marker and each instruction takes 8 bytes, so the final
    // instruction starts 12 bytes from the end.
    const size_t at = good.size() - 4 - 8;
    ASSERT_EQ(good[at], OP_RETURN);
    struct Case {
        const char *what;
        uint8_t op;
        uint16_t a, b, c;
    };
    // The function has no nested functions and no outers, so index 0 is already out of range for
    // CLOSURE and GETOUTER. Fields b and c together form bytes 4 to 7, so b=0xFF00, c=0xFFFF gives
    // the 32-bit value 0xFFFFFF00, i.e. -256.
    const Case cases[] = {
        {"unknown opcode", 0xEE, 0, 0, 0},
        {"returned register past the stack", OP_RETURN, 0xFFFF, 1, 0},
        {"jump past the end", OP_JMP, 0, 5, 0},
        {"jump before the start", OP_JMP, 0, 0xFF00, 0xFFFF},
        {"falls off the end", OP_LOADNULLS, 0, 1, 0},
        {"constant out of range", OP_LOADK, 0, 200, 0},
        {"nested function out of range", OP_CLOSURE, 0, 0, 0},
        {"outer out of range", OP_GETOUTER, 0, 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = good;
        bad[at] = c.op;
        bad[at + 2] = (uint8_t)c.a;
        bad[at + 3] = (uint8_t)(c.a >> 8);
        bad[at + 4] = (uint8_t)c.b;
        bad[at + 5] = (uint8_t)(c.b >> 8);
        bad[at + 6] = (uint8_t)c.c;
        bad[at + 7] = (uint8_t)(c.c >> 8);
        EXPECT_FALSE(Load(bad)) << c.what;
        LastError();
    }
}

// The reserved instruction is refused; the compare-and-jump instructions
// are loaded only with registers in range and forward jumps.
TEST_F(SqSerialize, ReservedAndCompareJumpInstructionsAreChecked)
{
    // code: ..., RETURN x + "" (second to last), RETURN (last)
    std::vector<uint8_t> good = Serialize("local x = 7; return x + \"\";");
    // The stream ends with two RETURNs, so one extra 8-byte step back reaches the second-to-last
    // instruction.
    const size_t at = good.size() - 4 - 16;
    ASSERT_EQ(good[at], OP_RETURN);
    struct Case {
        const char *what;
        uint8_t op, d;
        uint16_t a;
        int32_t sbx;
        bool loads;
    };
    const Case cases[] = {
        {"reserved INCL", OP_INCL, 1, 1, 0, false},
        {"compare jumping back", OP_JLT, 1, 1, -1, false},
        {"compare with the right register out of range", OP_JLT, 200, 1, 0, false},
        {"compare with the left register out of range", OP_JGEI, 1, 0xFFFF, 0, false},
        {"immediate compare jumping past the end", OP_JLEI, 1, 1, 2, false},
        {"immediate compare, forward", OP_JLTI, 5, 1, 0, true},
        {"register compare, forward", OP_JGE, 1, 1, 0, true},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = good;
        bad[at] = c.op;
        bad[at + 1] = c.d;
        bad[at + 2] = (uint8_t)c.a;
        bad[at + 3] = (uint8_t)(c.a >> 8);
        // The signed offset is stored little-endian in bytes 4 to 7; -1 becomes FF FF FF FF.
        for (int n = 0; n < 4; ++n) bad[at + 4 + n] = (uint8_t)((uint32_t)c.sbx >> (8 * n));
        EXPECT_EQ(Load(bad), c.loads) << c.what;
        // Closures that load are popped so the next Load's stack check starts from the same depth.
        if (c.loads) sq_pop(v, 1);
        else LastError();
    }
}

} // namespace
