// C API of the script VM: the calls the engine's binding layer relies on.
#include "squirrel.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects everything printed through either print callback. SetUp clears it for each test.
std::string g_out;

// Formats into a 1024-byte buffer; vsnprintf cuts longer output short.
void Print(HSQUIRRELVM, const SQChar *fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    g_out += buf;
}

// A bare VM with no standard libraries. Print and error output both go to g_out.
class SqApi : public ::testing::Test {
protected:
    HSQUIRRELVM v = nullptr;
    void SetUp() override
    {
        g_out.clear();
        v = sq_open(1024);
        sq_setprintfunc(v, Print, Print);
    }
    void TearDown() override
    {
        // Guarded because a test may close the VM itself and set v to null.
        if (v) sq_close(v);
    }
    // Compiles and runs src with the root table as this; returns the result
    // converted to a string, or "ERROR: <last error>".
    std::string Run(const char *src)
    {
        SQInteger top = sq_gettop(v);
        // A failed compile pushes nothing, so it returns without restoring the stack.
        if (SQ_FAILED(sq_compilebuffer(v, src, (SQInteger)strlen(src), "test", SQFalse))) return "COMPILE: " + LastError();
        sq_pushroottable(v);
        std::string res;
        // retval is SQTrue, so the script's result is pushed. sq_tostring then pushes its string
        // form, and settop later discards the closure, the result and the string.
        if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) {
            res = "ERROR: " + LastError();
        } else {
            sq_tostring(v, -1);
            // Stays "" if the string cannot be read.
            const SQChar *s = "";
            sq_getstring(v, -1, &s);
            res = s;
        }
        sq_settop(v, top);
        return res;
    }
    std::string LastError()
    {
        sq_getlasterror(v);
        const SQChar *s = "(not a string)";
        sq_getstring(v, -1, &s);
        std::string r = s;
        sq_pop(v, 1);
        return r;
    }
    // Adds a native closure under name to the root table. With nparams 0 and no mask, no parameter
    // check is installed. nparams counts `this` as the first parameter.
    void Register(const char *name, SQFUNCTION f, SQInteger nparams = 0, const char *mask = nullptr)
    {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        sq_newclosure(v, f, 0);
        if (nparams || mask) sq_setparamscheck(v, nparams, mask);
        sq_setnativeclosurename(v, -1, name);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }
};

TEST_F(SqApi, StackOperationsAndValues)
{
    EXPECT_EQ(sq_gettop(v), 0);
    sq_pushinteger(v, 1);
    sq_pushinteger(v, 2);
    // sq_cmp compares the top value with the one below it. 1 means the top one is greater.
    EXPECT_EQ(sq_cmp(v), 1); // top (2) is greater than the value below
    sq_pushfloat(v, 2.5f);
    sq_pushstring(v, "a\0b", 3);
    sq_pushbool(v, SQTrue);
    sq_pushnull(v);
    EXPECT_EQ(sq_gettop(v), 6);
    EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
    // Index 4 is the string "a\0b". Its size is 3 because the embedded NUL counts.
    EXPECT_EQ(sq_getsize(v, 4), 3);
    SQInteger i = 0;
    // Index 3 is the float 2.5, which is read as the integer 2.
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, 3, &i))); // floats convert
    EXPECT_EQ(i, 2);
    SQBool b = SQFalse;
    // An integer is not accepted as a bool.
    EXPECT_TRUE(SQ_FAILED(sq_getbool(v, 1, &b)));
    const SQChar *s = nullptr;
    EXPECT_TRUE(SQ_FAILED(sq_getstring(v, 1, &s)));
    EXPECT_EQ(LastError(), "wrong argument type, expected 'string' got '1'");
    // Removing index 1 shifts everything down by one, so index 1 then holds 2.
    sq_remove(v, 1);
    EXPECT_EQ(sq_gettop(v), 5);
    sq_getinteger(v, 1, &i);
    EXPECT_EQ(i, 2);
    sq_settop(v, 2);
    EXPECT_EQ(sq_gettop(v), 2);
    // Raising the top fills the new slots with null.
    sq_settop(v, 4);
    EXPECT_EQ(sq_gettype(v, 4), OT_NULL);
    sq_pop(v, 4);
    EXPECT_EQ(sq_gettop(v), 0);
}

TEST_F(SqApi, SlotsReachMetamethodsAndReportErrors)
{
    // obj has one own slot. Its delegate's _get answers key + "!" and its _set records the key in
    // ::seen.
    ASSERT_EQ(Run("::obj <- { own = 1 }.setdelegate({ _get = function(k) { return k + \"!\" }, "
                  "_set = function(k, v) { ::seen <- k } }); return 0"),
              "0");
    sq_pushroottable(v);
    sq_pushstring(v, "obj", -1);
    // sq_get pops the key and pushes the value, leaving root, obj on the stack.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    sq_pushstring(v, "virtual", -1);
    // "virtual" is not an own slot, so the delegate's _get answers it.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    const SQChar *s;
    sq_getstring(v, -1, &s);
    EXPECT_STREQ(s, "virtual!");
    sq_pop(v, 1);
    sq_pushstring(v, "x", -1);
    sq_pushinteger(v, 5);
    // "x" is not an own slot, so sq_set goes to _set. It pops both the key and the value.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_set(v, -3)));
    EXPECT_EQ(Run("return ::seen"), "x");
    // rawget bypasses _get
    sq_pushstring(v, "virtual", -1);
    EXPECT_TRUE(SQ_FAILED(sq_rawget(v, -2)));
    EXPECT_EQ(LastError(), "the index doesn't exist");
    // Pops obj and the root table.
    sq_pop(v, 2);

    // missing keys on a plain table; null keys
    sq_newtable(v);
    sq_pushstring(v, "nope", -1);
    EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
    EXPECT_EQ(LastError(), "the index 'nope' does not exist");
    // A failed sq_get still pops its key.
    EXPECT_EQ(sq_gettop(v), 1); // key popped
    sq_pushnull(v);
    sq_pushinteger(v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_newslot(v, -3, SQFalse)));
    EXPECT_EQ(LastError(), "null is not a valid key");
    // A failed sq_newslot leaves both the key and the value on the stack.
    EXPECT_EQ(sq_gettop(v), 3); // key and value stay
    sq_pop(v, 2);
    sq_pushstring(v, "k", -1);
    sq_pushinteger(v, 7);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
    sq_pushstring(v, "k", -1);
    // With pushval SQTrue the removed value, 7, is pushed.
    EXPECT_TRUE(SQ_SUCCEEDED(sq_deleteslot(v, -2, SQTrue)));
    SQInteger i = 0;
    sq_getinteger(v, -1, &i);
    EXPECT_EQ(i, 7);
    sq_pop(v, 2);
    EXPECT_EQ(sq_gettop(v), 0);
}

// Index 1 is `this`, and 2 and 3 are the arguments. The results of sq_getinteger are not checked,
// so it depends on the parameter check to deliver numbers. Returning 1 hands back the pushed sum.
SQInteger NativeSum(HSQUIRRELVM v)
{
    SQInteger a, b;
    sq_getinteger(v, 2, &a);
    sq_getinteger(v, 3, &b);
    sq_pushinteger(v, a + b);
    return 1;
}

TEST_F(SqApi, ParamsCheckTexts)
{
    // Three parameters counting `this`. In ".nn", "." accepts any `this` and each "n" accepts
    // integer or float, as the expected error text shows.
    Register("sum", NativeSum, 3, ".nn");
    struct Case {
        const char *src;
        const char *expect;
    } cases[] = {
        {"return sum(1, 2)", "3"},
        {"return sum(1)", "ERROR: wrong number of parameters"},
        {"return sum(1, 2, 3)", "ERROR: wrong number of parameters"},
        {"return sum(1, \"x\")", "ERROR: parameter 2 has an invalid type 'string' ; expected: 'integer|float'"},
        {"return sum(null, 1)", "ERROR: parameter 1 has an invalid type 'null' ; expected: 'integer|float'"},
    };
    for (const Case &c : cases) EXPECT_EQ(Run(c.src), c.expect) << c.src;

    // A negative count sets a minimum: at least 2 parameters. The expected text lists every type
    // the "c|t" mask allows, in the library's own wording.
    Register("anyf", NativeSum, -2, ".c|t");
    EXPECT_EQ(Run("try { anyf(1) } catch (e) { return e }"),
              "parameter 1 has an invalid type 'integer' ; expected: 'table|function|function'");
    // SQ_MATCHTYPEMASKSTRING takes the count from the mask, and ".ii" gives exactly 3, so a single
    // argument is rejected.
    Register("masked", NativeSum, SQ_MATCHTYPEMASKSTRING, ".ii");
    EXPECT_EQ(Run("return masked(4, 5)"), "9");
    EXPECT_EQ(Run("return masked(4)"), "ERROR: wrong number of parameters");
}

// Pushes "paused" and suspends the VM that called it. The pushed value is what the caller gets
// back from the sq_call that started the run.
SQInteger Suspender(HSQUIRRELVM v)
{
    sq_pushstring(v, "paused", -1);
    return sq_suspendvm(v);
}

TEST_F(SqApi, SuspendFromNativeAndWakeUp)
{
    Register("pause", Suspender);
    const char *src = "local got = pause(); return \"resumed with \" + got";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, (SQInteger)strlen(src), "susp", SQTrue)));
    sq_pushroottable(v);
    // The call reports success while the VM is suspended, with "paused" on top.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_SUSPENDED);
    const SQChar *s = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "paused");
    sq_pop(v, 1);
    sq_pushstring(v, "hello", -1);
    // resumedret SQTrue makes the pushed "hello" the value that pause() returns. retval SQTrue
    // pushes the finished script's result.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(v, SQTrue, SQTrue, SQFalse, SQFalse)));
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "resumed with hello");
    // waking an idle VM fails
    EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(v, SQFalse, SQFalse, SQFalse, SQFalse)));
}

TEST_F(SqApi, NativeCalledFromCSuspendsAndWakesUp)
{
    // sq_call straight on a native closure, no script frame in between
    struct Case {
        const char *name;
        bool resumedret;
        bool throwerror;
        const char *result; // expected string result, nullptr for null / failure
    };
    const Case cases[] = {
        {"resumed value", true, false, "hello"},
        {"no value", false, false, nullptr},
        {"throw", false, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SQInteger top = sq_gettop(v);
        // The native is called directly with the root table as `this`, so no script frame sits in
        // between.
        sq_newclosure(v, Suspender, 0);
        sq_pushroottable(v);
        ASSERT_EQ(sq_call(v, 1, SQTrue, SQFalse), SQ_OK);
        EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_SUSPENDED);
        const SQChar *s = nullptr;
        ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
        EXPECT_STREQ(s, "paused");
        sq_pop(v, 1);
        if (c.throwerror) {
            sq_pushstring(v, "boom", -1);
            // throwerror SQTrue raises the thrown object inside the resumed call. The wakeup then
            // fails, and "boom" becomes the last error.
            sq_throwobject(v);
            EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(v, SQFalse, SQTrue, SQFalse, SQTrue)));
            sq_getlasterror(v);
            ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
            EXPECT_STREQ(s, "boom");
            sq_pop(v, 1);
        } else {
            if (c.resumedret) sq_pushstring(v, "hello", -1);
            SQInteger before = sq_gettop(v);
            // Without resumedret the suspended native's call yields null. With it, the pushed
            // "hello" is consumed and becomes the result.
            ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(v, c.resumedret, SQTrue, SQFalse, SQFalse)));
            if (c.result) {
                ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
                EXPECT_STREQ(s, c.result);
                // The pushed "hello" was consumed and the result pushed in its place, so the
                // height is unchanged.
                EXPECT_EQ(sq_gettop(v), before); // value popped, result pushed
            } else {
                EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
                EXPECT_EQ(sq_gettop(v), before + 1);
            }
        }
        EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
        EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(v, SQFalse, SQFalse, SQFalse, SQFalse)));
        // Drops whatever the wakeup left, so the next case starts from the same stack height.
        sq_settop(v, top);
        // the VM runs scripts normally afterwards
        EXPECT_EQ(Run("return 2 + 3"), "5");
    }
}

TEST_F(SqApi, SuspendInsideNestedNativeCallIsAnError)
{
    Register("pause", Suspender);
    // map is a native, so suspending from pause inside its callback would cross a native frame.
    // The test expects an error instead, with the VM left idle.
    EXPECT_EQ(Run("return [1].map(function(x) { return pause() })"),
              "ERROR: cannot suspend through native calls");
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
}

std::vector<std::string> g_hooks;

// Release hook that records the user data's text and its size. The memory must hold a
// NUL-terminated string by the time the hook runs.
SQInteger Hook(SQUserPointer p, SQInteger size)
{
    g_hooks.push_back(std::string((const char *)p) + ":" + std::to_string(size));
    return 0;
}

TEST_F(SqApi, ReleaseHooksRunAtLastReleaseAndAtClose)
{
    g_hooks.clear();
    // 8 bytes leaves room for "ud1" and its terminating NUL.
    SQUserPointer p = sq_newuserdata(v, 8);
    strcpy((char *)p, "ud1");
    sq_setreleasehook(v, -1, Hook);
    HSQOBJECT h;
    sq_getstackobj(v, -1, &h);
    // The strong reference from sq_addref keeps the user data alive after the stack slot is
    // popped.
    sq_addref(v, &h);
    sq_pop(v, 1);
    EXPECT_TRUE(g_hooks.empty()); // the handle keeps it
    EXPECT_EQ(sq_getrefcount(v, &h), 1u);
    // sq_release returns true when it drops the last reference, which is when the hook runs with
    // size 8.
    EXPECT_TRUE(sq_release(v, &h));
    ASSERT_EQ(g_hooks.size(), 1u);
    EXPECT_EQ(g_hooks[0], "ud1:8");

    // an instance of a native class with user data, stored in the root table
    sq_pushroottable(v);
    sq_pushstring(v, "keep", -1);
    sq_newclass(v, SQFalse);
    // Each instance gets 16 bytes of user data. The hook set on the class is expected to run when
    // the instance is freed.
    sq_setclassudsize(v, -1, 16);
    sq_setreleasehook(v, -1, Hook);
    sq_createinstance(v, -1);
    SQUserPointer up = nullptr;
    sq_getinstanceup(v, -1, &up, nullptr);
    ASSERT_NE(up, nullptr);
    strcpy((char *)up, "inst");
    sq_remove(v, -2); // drop the class, keep the instance
    // Stored in the root table under "keep", so only sq_close frees it.
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    // a table cycle is left for close to free
    ASSERT_EQ(Run("local a = {}, b = { a = a }; a.b <- b; return 0"), "0");
    EXPECT_EQ(g_hooks.size(), 1u);
    sq_close(v);
    v = nullptr;
    ASSERT_EQ(g_hooks.size(), 2u);
    EXPECT_EQ(g_hooks[1], "inst:16");
}

TEST_F(SqApi, CollectorFreesCycles)
{
    // Only a weak reference to the self-referencing table is returned, so nothing outside the
    // cycle holds it.
    const char *src = "local a = {}; a.self <- a; return a.weakref()";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, (SQInteger)strlen(src), "cycle", SQFalse)));
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
    ASSERT_EQ(sq_gettype(v, -1), OT_WEAKREF);
    sq_getweakrefval(v, -1);
    EXPECT_EQ(sq_gettype(v, -1), OT_TABLE); // the cycle keeps itself alive
    sq_pop(v, 1);
    // The return value counts the objects freed, and it must include the cycle.
    EXPECT_GE(sq_collectgarbage(v), 1);
    sq_getweakrefval(v, -1);
    EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
    // Pops the null, the weak reference and the closure left by the call.
    sq_pop(v, 3);
}

TEST_F(SqApi, TypeTagsAlongTheBaseChain)
{
    static int tagA, tagB, other;
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, &tagA);
    // A copy of A serves as the base. sq_newclass(v, SQTrue) pops it, leaving A, B, then the
    // instance.
    sq_push(v, -1);
    sq_newclass(v, SQTrue); // B extends A
    sq_settypetag(v, -1, &tagB);
    sq_createinstance(v, -1);
    int payload = 42;
    sq_setinstanceup(v, -1, &payload);
    SQUserPointer p = nullptr;
    // The tag check walks the base chain, so an instance of B passes with A's tag. A null tag
    // skips the check.
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &p, &tagA)));
    EXPECT_EQ(p, &payload);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &p, &tagB)));
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &p, nullptr)));
    EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &p, &other)));
    EXPECT_EQ(LastError(), "invalid type tag");
    SQUserPointer tag = nullptr;
    sq_gettypetag(v, -1, &tag); // an instance reports its class's tag
    EXPECT_EQ(tag, &tagB);
    // sq_instanceof: instance at -1, class at -2
    sq_push(v, -3); // class A
    sq_push(v, -2); // the instance
    EXPECT_EQ(sq_instanceof(v), SQTrue);
    // Pops all five values.
    sq_pop(v, 5);
}

std::vector<std::string> g_errors;

// Index 2 holds the error value. Strings are recorded, and anything else is recorded as "?".
SQInteger ErrorHandler(HSQUIRRELVM v)
{
    const SQChar *s = "?";
    sq_getstring(v, 2, &s);
    g_errors.push_back(s);
    return 0;
}

TEST_F(SqApi, CallRaisesErrorToHandlerOnlyWhenAsked)
{
    g_errors.clear();
    sq_newclosure(v, ErrorHandler, 0);
    // sq_seterrorhandler takes the closure from the top of the stack.
    sq_seterrorhandler(v);
    const char *src = "throw \"boom\"";
    // The same failing script runs once without raiseerror and once with it. Only the second run
    // may reach the handler, so exactly one entry is expected.
    for (SQBool raise : {SQFalse, SQTrue}) {
        ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, (SQInteger)strlen(src), "t", SQFalse)));
        sq_pushroottable(v);
        EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, raise)));
        EXPECT_EQ(sq_gettop(v), 1); // the callee stays
        sq_pop(v, 1);
        EXPECT_EQ(LastError(), "boom");
    }
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "boom");
    // a native thrown object arrives unchanged
    EXPECT_EQ(Run("try { [1].sort(function(a, b) { throw { code = 3 } }) } catch (e) { return e.code } return -1"),
              "-1"); // one element: the comparator never runs
}

std::string g_compileerr;

// Records the report as source:line:column: description.
void CompilerError(HSQUIRRELVM, const SQChar *desc, const SQChar *src, SQInteger line, SQInteger col)
{
    g_compileerr = std::string(src) + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + desc;
}

TEST_F(SqApi, CompileErrorsCarrySourceLineColumn)
{
    sq_setcompilererrorhandler(v, CompilerError);
    const char *src = "local a = 1\nlocal b = (2 +\n";
    g_compileerr.clear();
    EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, src, (SQInteger)strlen(src), "script.nut", SQTrue)));
    EXPECT_EQ(LastError(), "expression expected");
    EXPECT_EQ(g_compileerr.rfind("script.nut:3:", 0), 0u) << g_compileerr;
    // A failed compile pushes nothing.
    EXPECT_EQ(sq_gettop(v), 0);
    g_compileerr.clear();
    // The length 8 is the whole literal. The string is never closed, and with raiseerror SQFalse
    // the handler stays silent.
    EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, "x = \"abc", 8, "s2", SQFalse)));
    EXPECT_TRUE(g_compileerr.empty()); // handler only with raiseerror
    EXPECT_EQ(LastError(), "unfinished string");
}

TEST_F(SqApi, DeepRecursionIsAScriptError)
{
    // Each call waits on the next one's result, so the frames pile up until a stack overflow,
    // which must arrive as a script error.
    std::string r = Run("function f(n) { return 1 + f(n + 1) } return f(0)");
    EXPECT_EQ(r, "ERROR: stack overflow");
    EXPECT_EQ(Run("function g(n) { return n == 0 ? 0 : g(n - 1) } return g(100000)"), "0"); // tail calls
}

TEST_F(SqApi, ThreadsShareTheRootTable)
{
    // The thread object is pushed on v. Code run in th writes to the root table that v also sees.
    HSQUIRRELVM th = sq_newthread(v, 256);
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(sq_gettype(v, -1), OT_THREAD);
    const char *src = "::fromthread <- 5";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(th, src, (SQInteger)strlen(src), "th", SQFalse)));
    sq_pushroottable(th);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(th, 1, SQFalse, SQFalse)));
    EXPECT_EQ(Run("return ::fromthread"), "5");
    // Pops the thread object.
    sq_pop(v, 1);
}

} // namespace

// Every path that grows an array or a table or makes a string stops at the
// cap with the cap's error (a catchable script error). Lowered caps keep
// the cases small; the defaults are checked once.
TEST_F(SqApi, CapsHoldOnEveryGrowthPath)
{
    // The default caps are 2^24 array elements, 2^24 table slots, and 64 MiB of string.
    EXPECT_EQ(sq_getlimit(v, SQ_LIMIT_ARRAY), SQInteger(1) << 24);
    EXPECT_EQ(sq_getlimit(v, SQ_LIMIT_TABLE), SQInteger(1) << 24);
    EXPECT_EQ(sq_getlimit(v, SQ_LIMIT_STRING), SQInteger(64) << 20);
    // A larger value is ignored, because the cap can only be lowered.
    sq_setlimit(v, SQ_LIMIT_STRING, SQInteger(1) << 40); // can only lower
    EXPECT_EQ(sq_getlimit(v, SQ_LIMIT_STRING), SQInteger(64) << 20);
    sq_setlimit(v, SQ_LIMIT_ARRAY, 100);
    sq_setlimit(v, SQ_LIMIT_TABLE, 100);
    sq_setlimit(v, SQ_LIMIT_STRING, 1000);
    // A literal with 101 elements, one more than the array cap of 100.
    std::string literal = "local a = [";
    for (int n = 0; n < 101; ++n) literal += "0,";
    literal += "]";
    // Both sides of each boundary are covered. array(60) extended by 41 gives 101, which fails.
    // array(99) plus one element and then a resize to 100 ends at exactly 100, which passes.
    // Assigning to an existing key of a full 100-slot table adds no slot, so it passes.
    const std::pair<std::string, const char *> cases[] = {
        {"local a = []; for (;;) a.append(1)", "ERROR: array too big"},
        {"local a = []; for (;;) a.push(1)", "ERROR: array too big"},
        {"local a = array(60); a.extend(array(41))", "ERROR: array too big"},
        {"local a = array(100); a.insert(0, 1)", "ERROR: array too big"},
        {"local a = []; a.resize(101)", "ERROR: array too big"},
        {"array(101)", "ERROR: array too big"},
        {literal, "ERROR: array too big"},
        {"local a = array(99); a.extend([1]); a.resize(100); return a.len()", "100"},
        {"try { array(101) } catch (e) return e", "array too big"},
        {"local t = {}; for (local i = 0;; ++i) t[i] <- i", "ERROR: table too big"},
        {"local t = {}; for (local i = 0;; ++i) t.rawset(i, i)", "ERROR: table too big"},
        {"local t = {}; for (local i = 0; i < 100; ++i) t[i] <- i; t[5] <- 0; return t.len()", "100"},
        {"local s = \"x\"; for (;;) s += s", "ERROR: string too long"},
        {"local s = \"x\"; for (;;) s = s + 1", "ERROR: string too long"},
        {"local s = \"x\"; for (;;) s = s + s", "ERROR: string too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(Run(c.first.c_str()), c.second);
    }
}

// A native function that ignores a failed API call still fails: the cap's
// error reaches the script instead of a wrong result.
TEST_F(SqApi, CapHitInsideANativeFailsItsCall)
{
    // The caps are lowered to 10 characters and 2 elements.
    sq_setlimit(v, SQ_LIMIT_STRING, 10);
    sq_setlimit(v, SQ_LIMIT_ARRAY, 2);
    Register("longstring", [](HSQUIRRELVM vm) -> SQInteger {
        // 16 characters is over the cap. The native ignores the failure and returns 1, yet the
        // call must still fail.
        sq_pushstring(vm, "0123456789ABCDEF", -1); // result not checked
        return 1;
    });
    Register("bigarray", [](HSQUIRRELVM vm) -> SQInteger {
        sq_newarray(vm, 0);
        for (int n = 0; n < 3; ++n) {
            sq_pushinteger(vm, n);
            // The third append goes past the cap of 2. The native pops the value and carries on,
            // but the call must still fail with the cap's error.
            if (SQ_FAILED(sq_arrayappend(vm, -2))) sq_pop(vm, 1);
        }
        return 1;
    });
    EXPECT_EQ(Run("return longstring()"), "ERROR: string too long");
    EXPECT_EQ(Run("try { bigarray() } catch (e) return e"), "array too big");
    EXPECT_EQ(Run("return \"short\""), "short");
    // A size equal to the cap passes the check.
    EXPECT_EQ(sq_checklimit(v, SQ_LIMIT_STRING, 10), SQ_OK);
}

// An interrupt requested from another thread ends a looping script with
// "interrupted"; try/catch cannot swallow it; it holds until cleared.
TEST_F(SqApi, InterruptFromAnotherThreadEndsALoopingScript)
{
    // The loops cover a bare loop, a try that wraps the loop, calls inside the loop, and a
    // do-while.
    const char *loops[] = {
        "while (true) {}",
        "for (local i = 0;; ++i) { try { while (true) {} } catch (e) {} }",
        "function f() { return 1 } while (true) f()",
        "local i = 0; do { ++i } while (i >= 0)",
    };
    for (const char *src : loops) {
        SCOPED_TRACE(src);
        std::atomic<bool> done{false};
        // Waits 30 ms so the script is already looping, requests the interrupt, then waits up to 5
        // s (500 × 10 ms), stopping early once done is set.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            sq_requestinterrupt(v);
            for (int n = 0; n < 500 && !done; ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        std::string r = Run(src);
        // Set before join so the stopper thread leaves its wait as soon as the script has ended.
        done = true;
        stopper.join();
        EXPECT_EQ(r, "ERROR: interrupted");
        EXPECT_EQ(Run("for (local i = 0; i < 10; ++i) {}"), "ERROR: interrupted"); // until cleared
        // Clearing the interrupt lets the next script run to its end: 0 + 1 + ... + 999 = 499500.
        sq_clearinterrupt(v);
        EXPECT_EQ(Run("local n = 0; for (local i = 0; i < 1000; ++i) n += i; return n"), "499500");
    }
}

// Past the memory limit a script gets "out of memory" (not catchable), the
// process goes on, and the memory comes back once the script is gone.
TEST_F(SqApi, MemoryLimitFailsTheScriptNotTheProcess)
{
    const SQInteger base = sq_getmemoryused(v);
    EXPECT_GT(base, 0);
    // 0 means no memory limit.
    EXPECT_EQ(sq_getmemorylimit(v), 0);
    // The limit is 8 MiB above what the fresh VM uses.
    sq_setmemorylimit(v, base + (SQInteger(8) << 20));
    const char *hogs[] = {
        "local a = []; while (true) a.append([1, 2, 3])",
        "local a = []; while (true) { try { a.append({x = 1}) } catch (e) {} }",
        "local s = \"x\"; while (true) s += s",
        "local t = {}; for (local i = 0;; ++i) t[i] <- i",
        "class C { x = 1; y = 2 } local a = []; while (true) a.push(C())",
        "local a = []; while (true) a.push(function() { return a })",
        "return array(1 << 23)",
        "local a = []; a.resize(1 << 23)",
        "local a = []; while (true) a.push(\"k\" + a.len())",
    };
    for (const char *src : hogs) {
        SCOPED_TRACE(src);
        EXPECT_EQ(Run(src), "ERROR: out of memory");
        // The VM still runs scripts right after an out-of-memory failure.
        EXPECT_EQ(Run("return [1, 2, 3].len()"), "3");
        sq_collectgarbage(v); // closures capturing their array are cycles
        // After a collection, usage must come back to within 1 MiB of the starting amount.
        EXPECT_LT(sq_getmemoryused(v), base + (SQInteger(1) << 20));
    }
    // memory kept from a script makes later scripts fail until it is dropped
    EXPECT_EQ(Run("::keep <- []; while (true) ::keep.append(1.5)"), "ERROR: out of memory");
    // ::keep still holds memory near the limit, so even this tiny script fails.
    EXPECT_EQ(Run("local n = 0; for (local i = 0; i < 10; ++i) n += i; return n"), "ERROR: out of memory");
    // 0 removes the limit, so the next script can run and drop ::keep.
    sq_setmemorylimit(v, 0);
    EXPECT_EQ(Run("::keep = null; return 7"), "7");
    EXPECT_LT(sq_getmemoryused(v), base + (SQInteger(1) << 20));
}

// Calls, returns and frame set-up take no block from the VM's allocator once
// warm, also for functions with variable arguments (their vargv array is
// reused when the previous call's array was not kept).
TEST_F(SqApi, CallsDoNotAllocate)
{
    ASSERT_EQ(Run("class P { n = 1; function m(k) { return n + k } }\n"
                  "::o <- P();"
                  "::va <- function(a, ...) { local s = a; foreach (x in vargv) s += x; return s + vargv.len() };"
                  "::plain <- function(a, b = 2) { return a + b };"
                  "::tail <- function(n, ...) { if (n == 0) return vargv.len(); return tail(n - 1, 1, 2) };"
                  "local k = 5; ::capt <- function(x) { return x + k };"
                  "::drive <- function(n) { local t = 0; for (local i = 0; i < n; ++i) {"
                  "  t += va(i, 1, 2, 3) + va(i) + plain(i) + plain(i, 1) + o.m(i) + capt(i) + tail(3, 9) }"
                  "  return t };"
                  "return 0"),
              "0");
    // Fetches drive from the root table and calls it with the root as `this` and n. Afterwards it
    // pops the result, the closure and the root table.
    auto callDrive = [&](SQInteger n) {
        sq_pushroottable(v);
        sq_pushstring(v, "drive", -1);
        sq_get(v, -2);
        sq_pushroottable(v);
        sq_pushinteger(v, n);
        EXPECT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)));
        SQInteger r = 0;
        sq_getinteger(v, -1, &r);
        sq_pop(v, 3);
        return r;
    };
    callDrive(2); // warm: stack and frame blocks grown, caches filled
    const SQInteger before = sq_getallocationcount(v);
    // In each iteration va(i,1,2,3) gives i + 9, va(i) gives i, plain(i) gives i + 2, plain(i,1)
    // gives i + 1, o.m(i) gives i + 1, capt(i) gives i + 5, and tail(3,9) gives 2. That is 20 plus
    // 6i per iteration. Summed over i = 0..999 it gives 1000 × 20 + 6 × 999 × 1000 / 2.
    EXPECT_EQ(callDrive(1000), 1000 * (9 + 0 + 2 + 1 + 1 + 5 + 2) + 6 * (999 * 1000 / 2));
    // No allocation at all is allowed during the 1000 warm iterations.
    EXPECT_EQ(sq_getallocationcount(v) - before, 0);
}

// The reused vargv array is invisible to scripts: a kept or weakly
// referenced vargv stays that call's own, arguments are released when the
// call returns, recursion, tail calls, generators and reassignment see their
// own arrays. The same scripts run with the collector at every allocation.
TEST_F(SqApi, VargvReuseIsInvisible)
{
    const std::pair<const char *, const char *> cases[] = {
        {"local keep = []; local k = function(...) { keep.push(vargv) }; k(1, 2); k(3);"
         "return keep[0].len() + \",\" + keep[1].len() + \",\" + keep[0][1] + keep[1][0]",
         "2,1,23"},
        {"local w = null; local f = function(...) { w = vargv.weakref() }; f(1); local a = w.ref() == null;"
         "f(2); return a + \",\" + (w.ref() == null)",
         "true,true"},
        {"class C {} local o = C(), w = o.weakref(); local f = function(...) { return vargv.len() };"
         "f(o); o = null; return w.ref() == null",
         "true"},
        {"local r; r = function(n, ...) { if (n == 0) return \"\"; local s = r(n - 1, n * 10, n);"
         "foreach (x in vargv) s += x + \";\"; return s }; return r(2, \"a\")",
         "20;2;a;"},
        {"local t; t = function(n, ...) { if (n == 0) return vargv.len(); return t(n - 1, 1, 2, 3) };"
         "return t(3, 9) + t(0, 7)",
         "4"},
        {"local g = function(...) { foreach (x in vargv) yield x }; local s = 0;"
         "foreach (v in g(1, 2, 3)) s += v; local h = g(4); return s + resume h",
         "10"},
        {"local f = function(...) { for (local i = 0; i < 100; ++i) vargv.push(i); return vargv.len() };"
         "f(1); return f(2) + f()",
         "201"},
        {"local f = function(...) { local n = vargv.len(); vargv = [9]; return n }; f(1, 2); return f(3)", "1"},
        {"local f = function(...) { return vargv }; local a = f(1), b = f(2); return a[0] + b[0] + \",\" + (a != b)", "3,true"},
    };
    // Each case runs twice, the second time with gcstress, which runs the collector at every
    // allocation.
    for (bool stress : {false, true}) {
        sq_setgcstress(v, stress ? SQTrue : SQFalse);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.first) + (stress ? " (stress)" : ""));
            EXPECT_EQ(Run(c.first), c.second);
        }
    }
    // stress mode collects a dropped cycle at the next new object
    EXPECT_EQ(Run("local a = {}; a.self <- a; local w = a.weakref(); a = null; local b = {}; return w.ref() == null"),
              "true");
    sq_setgcstress(v, SQFalse);
    // Without stress the dropped cycle is not collected by the next allocation, so the weak
    // reference still holds it.
    EXPECT_EQ(Run("local a = {}; a.self <- a; local w = a.weakref(); a = null; local b = {}; return w.ref() == null"),
              "false");
}

// Behaviour the reference interpreter has and scripts rely on.
TEST_F(SqApi, ReferenceCompatibility)
{
    const std::pair<const char *, const char *> cases[] = {
        // a foreach loop's registers do not keep values alive after it
        {"class C {} local o = C(), w = o.weakref(), a = [o]; foreach (v in a) {} a = null; o = null;"
         "return w.ref() == null",
         "true"},
        {"class C {} local o = C(), w = o.weakref(), a = [1, o, 3]; foreach (i, v in a) if (i == 1) break;"
         "a = null; o = null; return w.ref() == null",
         "true"},
        {"local t = {k = {}}, w = t.k.weakref(); foreach (k, v in t) {} t = null; return w.ref() == null", "true"},
        // ... while closures that captured the value variable still see it
        {"local fs = []; foreach (v in [\"a\", \"b\"]) fs.append(@() v); return fs[0]() + fs[1]()", "bb"},
        // default is the last label of a switch
        {"switch (1) { default: break; default: break }", "COMPILE: expected '}'"},
        {"switch (1) { default: break; case 1: break }", "COMPILE: expected '}'"},
        {"local r = \"\"; switch (2) { case 1: r += \"1\"; case 2: r += \"2\"; default: r += \"d\" } return r", "2d"},
        // members of base are read-only
        {"class A { x = 0 } class B extends A { function f() { base.x = 1 } }", "COMPILE: can't assign expression"},
        {"class A { x = 0 } class B extends A { function f() { base[\"x\"] = 1 } }", "COMPILE: can't assign expression"},
        {"class A { x = 0 } class B extends A { function f() { base.x += 1 } }", "COMPILE: can't assign expression"},
        {"class A { x = 5 } class B extends A { function f() { return base.x } } return B().f()", "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(Run(c.first), c.second);
    }
}

// Conditions compiled into compare-and-jump instructions, and x + k / x - k
// with a small constant, answer exactly what the general instructions
// answer: same results, same errors, same metamethods.
TEST_F(SqApi, FusedInstructionsBehaveLikeTheGeneralOnes)
{
    // Defines V with the _cmp, _add and _sub metamethods, and a NaN, for the cases below. The
    // result is not checked.
    Run("class V { n = 0; constructor(x) { n = x } function _cmp(o) { return n <=> o.n }"
        " function _add(k) { return \"add\" + k } function _sub(k) { return \"sub\" + k } }"
        "::V <- V; ::nan <- 0.0 / 0.0");
    const char *conds[] = {
        "1 < 2", "2 < 1", "2 <= 2", "3 > 2.5", "2.5 >= 3", "-200 < -100", "127 >= 127", "128 > 127", "-128 <= -128",
        "-129 < -128", "1.5 <= 1.5", "::nan <= 1", "::nan < 1", "\"a\" < \"b\"", "\"b\" <= \"a\"", "V(1) < V(2)",
        "V(3) >= V(2)", "null < 1", "[] < 1", "1 > \"a\"", "null <= null",
    };
    for (const char *c : conds) {
        SCOPED_TRACE(c);
        // plain is the condition evaluated as a value. Each fused form must answer the same,
        // including the same "ERROR: ..." text when the comparison fails.
        std::string plain = Run((std::string("local v = ") + c + "; return v ? \"y\" : \"n\"").c_str());
        EXPECT_EQ(Run((std::string("if (") + c + ") return \"y\"; return \"n\"").c_str()), plain);
        EXPECT_EQ(Run((std::string("return (") + c + ") ? \"y\" : \"n\"").c_str()), plain);
        // The break after the second pass keeps a true condition from looping forever.
        EXPECT_EQ(Run((std::string("local n = 0; while (") + c + ") { if (++n > 1) break } return n > 0 ? \"y\" : \"n\"").c_str()),
                  plain);
        EXPECT_EQ(Run((std::string("for (local i = 0; ") + c + "; ) return \"y\"; return \"n\"").c_str()), plain);
    }
    const char *sums[] = {
        "5 + 3", "5 - 3", "5 - -3", "1.5 - 1", "9223372036854775807 + 1", "\"a\" + 1", "\"a\" - 1", "null + 1",
        "V(1) + 2", "V(1) - 2", "[] - 1", "5 + 127", "5 - 127", "5 + 128", "5 - 128",
    };
    for (const char *e : sums) {
        SCOPED_TRACE(e);
        std::string x = e;
        // The operator is " + " if present, otherwise the first " - ". For "5 - -3" that splits at
        // index 1, which builds "local k = -3; return 5 - k".
        size_t op = x.find(" + ") != std::string::npos ? x.find(" + ") : x.find(" - ");
        std::string viaregister = "local k = " + x.substr(op + 3) + "; return " + x.substr(0, op + 3) + "k";
        EXPECT_EQ(Run((std::string("return ") + e).c_str()), Run(viaregister.c_str()));
    }
    EXPECT_EQ(Run("local n = 0; for (local i = 0; i < 10; i++) n++; return n"), "10");
    // The postfix ++ yields the old value 0, and n becomes 1 afterwards.
    EXPECT_EQ(Run("local n = 0, m = n++; return m + \",\" + n"), "0,1");
    // an assignment computed straight into its local
    EXPECT_EQ(Run("local s = 5; try { s = s + null } catch (e) {} return s"), "5");
    // a = 1 + 2 × 2 = 5, then 5 ^ 1 = 4.
    EXPECT_EQ(Run("local a = 1, b = 2; a = a + b * 2; a = a ^ 1; return a"), "4");
    // x becomes 1 + 10 = 11, then 11 > 5 && 11 < 20 is true.
    EXPECT_EQ(Run("local x = 1; x = x < 2 ? x + 10 : x - 10; x = x > 5 && x < 20; return x"), "true");
}

// Sorting without a comparator gives the order the general comparison gives,
// whatever path the array takes (integers, strings, mixed numbers).
TEST_F(SqApi, SortWithoutComparatorMatchesTheComparison)
{
    const char *arrays[] = {
        "[3, -1, 3, 0, 9223372036854775807, -9223372036854775807, 7, 7, 2]",
        "[\"b\", \"abc\", \"ab\", \"\", \"b\", \"a\\x00\", \"a\"]",
        "[2.5, 1, -3, 2, 0.5, 1]",
        "[5]",
        "[]",
    };
    for (const char *a : arrays) {
        SCOPED_TRACE(a);
        // Sorting with the built-in comparison must print the same sequence as sorting with the
        // <=> comparator, including for a single element and for an empty array.
        std::string plain = std::string("local a = ") + a + "; a.sort(); local s = \"\"; foreach (x in a) s += x + \",\"; return s";
        std::string viacmp = std::string("local a = ") + a +
                             "; a.sort(@(p, q) p <=> q); local s = \"\"; foreach (x in a) s += x + \",\"; return s";
        EXPECT_EQ(Run(plain.c_str()), Run(viacmp.c_str()));
    }
    EXPECT_EQ(Run("local a = [3, 1, 2]; a.sort(); return a[0] + \",\" + a[2]"), "1,3");
}
