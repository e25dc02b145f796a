// The standard libraries through the VM: script-visible behaviour beyond the
// conformance corpus, and the sqstd_* C functions.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"
#include "squirrel.h"
#include "testsupport/testsupport.h"

namespace {

// Collects what the VM prints, with normal output and error output kept apart. The fixture
// installs one of these as the VM's shared foreign pointer, which is how both print callbacks find
// it.
struct Output {
  std::string out;
  std::string err;
};

// Formats into a fixed 4096-byte buffer and appends only what fit. vsnprintf returns the length it
// would have written, so a 5000-byte message gives n = 5000, and 4095 bytes are appended because
// the last buffer byte holds the terminator. If n is zero or negative, nothing is appended.
void Append(std::string* s, const SQChar* fmt, va_list args) {
  char buf[4096];
  int n = std::vsnprintf(buf, sizeof buf, fmt, args);
  if (n > 0) s->append(buf, static_cast<size_t>(n < static_cast<int>(sizeof buf) ? n : sizeof buf - 1));
}

// Print callback for normal output. It reaches the Output through sq_getsharedforeignptr without a
// check, so that pointer must be set before any script prints.
void PrintOut(HSQUIRRELVM v, const SQChar* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  Append(&static_cast<Output*>(sq_getsharedforeignptr(v))->out, fmt, a);
  va_end(a);
}

// Error-stream callback. This is where the reports from the handlers installed by
// sqstd_seterrorhandlers end up, so tests read them from io.err.
void PrintErr(HSQUIRRELVM v, const SQChar* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  Append(&static_cast<Output*>(sq_getsharedforeignptr(v))->err, fmt, a);
  va_end(a);
}

// Each test gets a fresh VM with the blob, io, system, math and string libraries registered into
// its root table, and with all printing captured in io.
class SqstdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    v = sq_open(1024);
    // This has to come before sq_setprintfunc and before any script runs, because both print
    // callbacks dereference the shared foreign pointer.
    sq_setsharedforeignptr(v, &io);
    sq_setprintfunc(v, PrintOut, PrintErr);
    // The sqstd_register_* calls install into the table at the top of the stack. The root table is
    // pushed for them and popped afterwards, so every test starts with an empty stack.
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_iolib(v);
    sqstd_register_systemlib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sq_pop(v, 1);
  }
  void TearDown() override { sq_close(v); }

  // Runs a script with the root table as `this`; answers what it printed,
  // or "error: <text>" for an uncaught error.
  std::string Run(const std::string& src) {
    // Only the normal output is cleared here. Error output piles up across runs, so tests that
    // check io.err clear it themselves first.
    io.out.clear();
    // The saved top is restored before returning, which drops the compiled closure and anything
    // left by a failed call, whichever branch was taken.
    const SQInteger top = sq_gettop(v);
    std::string result;
    // raiseerror is SQFalse, so no compiler error handler is invoked. The message is read from the
    // last error instead.
    if (SQ_FAILED(sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), "test", SQFalse))) {
      result = "compile error: " + LastError();
    } else {
      sq_pushroottable(v);
      // The root table pushed just before is the call's single argument, `this`. With retval
      // SQFalse no result is pushed, and with raiseerror SQFalse the error handler is not called.
      // The test's answer is therefore the printed text or the last error.
      if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) result = "error: " + LastError();
      else result = io.out;
    }
    sq_settop(v, top);
    return result;
  }

  // Pushes the last error, reads it, and pops it, so the stack ends as it began. If the error is
  // not a string, sq_getstring fails and the placeholder text is returned.
  std::string LastError() {
    sq_getlasterror(v);
    const SQChar* s = "(not a string)";
    sq_getstring(v, -1, &s);
    std::string r = s;
    sq_pop(v, 1);
    return r;
  }

  // Set in SetUp and closed in TearDown. io is a member so its address, held by the VM as the
  // shared foreign pointer, stays valid for the VM's whole life.
  HSQUIRRELVM v = nullptr;
  Output io;
};

TEST_F(SqstdTest, ScriptBehaviour) {
  // Each pair is a script and the exact text it must print. In the writeblob case the four bytes
  // come out as 04 03 02 01 and are then appended once more, so len is 8, b[4] is 4 and b[7] is 1,
  // which prints "8 41". In swap2(0x1234) the two bytes trade places, giving 0x3412 = 13330.
  // swap4(0xFF) gives 0xFF000000 = 4278190080.
  const std::pair<const char*, const char*> cases[] = {
      // Keys that are not byte indexes reach the instance's default methods.
      {"local b = blob(2); print(b.getclass() == blob)", "true"},
      {"try { blob(1).nosuch } catch (e) print(e)", "the index 'nosuch' does not exist"},
      // Writing a blob into itself copies what was there.
      {"local b = blob(); b.writen(0x01020304, 'i'); b.writeblob(b); print(b.len() + \" \" + b[4] + b[7])", "8 41"},
      {"try { blob(1).resize(-1) } catch (e) print(e)", "negative size"},
      {"local b = blob(3); b.seek(3); try { b.readblob(1) } catch (e) print(e)", "no data left to read"},
      {"try { blob(3).readblob(0) } catch (e) print(e)", "no data left to read"},
      {"local b = blob(2); b.constructor(5); print(b.len())", "5"},
      // A constructor never installs its data in an instance of another class.
      {"try { blob.constructor.call(regexp(\"a\"), 5) } catch (e) print(e)", "invalid type tag"},
      {"try { regexp.constructor.call(blob(1), \"a\") } catch (e) print(e)", "invalid type tag"},
      {"class B extends blob { constructor() { base.constructor(3) } } print(B().len() + typeof B())", "3blob"},
      // The byte casts give zero-extended results over 64-bit integers.
      {"print(castf2i(1.5) + \" \" + castf2i(-1.0))", "1069547520 3212836864"},
      {"print(swap2(0x1234) + \" \" + swap2(-1) + \" \" + swap4(0xFF))", "13330 65535 4278190080"},
      {"print(casti2f(castf2i(2.5)))", "2.5"},
      // abs covers the whole integer range.
      {"print(abs(-9223372036854775807))", "9223372036854775807"},
      {"print(regexp(\"\").match(\"\") + \" \" + regexp(\"a|\").match(\"\"))", "true true"},
      {"print(regexp(\"a\").search(\"aaa\", -1) == null)", "true"},
      {"local s = \"aaaaaaaaaa\"; for (local i = 0; i < 12; i++) s += s;"
       "try { regexp(\"((a+)+)+c\").search(s) } catch (e) print(e)",
       "regexp step limit exceeded"},
      {"print(format(\"%s|\", \"a\\x00b\"))", "a|"},
      {"print(format(\"%d%%\", 1.0e10))", "10000000000%"},
      {"try { date(9223372036854775807, 'u') } catch (e) print(e)", "date() failed"},
      {"print(split(\"a,b\", \",\").len())", "2"},
  };
  // SCOPED_TRACE puts the script source into any failure message, so a failing entry can be told
  // apart from the rest.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(Run(c.first), c.second);
  }
}

// format fails with the string cap's error instead of building past it or
// answering an empty string; at the default cap and at a lowered one.
TEST_F(SqstdTest, FormatStopsAtTheStringCap) {
  // s doubles up to 33554432 bytes. "%s%s" of it is exactly 67108864 bytes and is accepted, while
  // the extra "!" pushes the result one byte past and must fail. So a result the size of the cap
  // passes and one byte more does not.
  EXPECT_EQ(Run("local s = \"x\"; while (s.len() < 33554432) s += s;"
                "print(format(\"%s%s\", s, s).len());"
                "try { format(\"%s%s!\", s, s) } catch (e) print(\" \" + e)"),
            "67108864 string too long");
  // With the cap lowered to 1000, each loop below grows s until format's result would pass 1000
  // bytes. The "%50d" variant grows it by 50 bytes a step rather than doubling it.
  sq_setlimit(v, SQ_LIMIT_STRING, 1000);
  EXPECT_EQ(Run("local s = \"x\"; for (;;) s = format(\"%s%s\", s, s)"), "error: string too long");
  EXPECT_EQ(Run("local s = \"x\"; for (;;) s = format(\"%s%50d\", s, 1)"), "error: string too long");
  // Eight doublings make 256 bytes of 0x01. escape turns each byte into the four characters \x01,
  // which is 1024 bytes and more than 1000, so escape itself must hit the cap.
  EXPECT_EQ(Run("local s = \"\\x01\"; for (local i = 0; i < 8; ++i) s += s; print(escape(s).len())"),
            "error: string too long");
  // After the cap errors above, small formats still work, so a cap failure leaves the VM usable.
  EXPECT_EQ(Run("print(format(\"%s\", \"ok\"))"), "ok");
}

TEST_F(SqstdTest, FileErrors) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("ro.bin", "abc"));
  const std::string path = dir.File("ro.bin");
  // A write that the file refuses is an error, not a silent success.
  EXPECT_EQ(Run("local f = file(\"" + path + "\", \"rb\"); try { f.writen(1, 'b') } catch (e) print(e)"),
            "io error");
  // writeblob on a file opened "rb" must also report "io error" rather than a short or silent
  // write.
  EXPECT_EQ(Run("local f = file(\"" + path + "\", \"rb\"); local b = blob(1);"
                "try { f.writeblob(b) } catch (e) print(e)"),
            "io error");
  // Reading after writing (and back) on an update stream.
  EXPECT_EQ(Run("local f = file(\"" + dir.File("rw.bin") + "\", \"wb+\"); f.writen(7, 'b'); f.seek(0);"
                "print(f.readn('b')); f.writen(8, 'b'); f.seek(0); print(f.len() + \" \" + f.readn('b'))"),
            "72 7");
  // The C++ text "\\x00x" reaches the script as the escape \x00, so the path holds a NUL followed
  // by "x" after the real file name. Opening it must fail; the file must not be opened by the part
  // before the NUL.
  EXPECT_EQ(Run("try { file(\"" + path + "\\x00x\", \"rb\") } catch (e) print(e)"), "cannot open file");
  // A second close is accepted without error. After closing, other methods report that the stream
  // is invalid.
  EXPECT_EQ(Run("local f = file(\"" + path + "\", \"rb\"); f.close(); f.close(); try { f.tell() } catch (e) print(e)"),
            "the stream is invalid");
}

TEST_F(SqstdTest, LoadRunAndSaveScripts) {
  kvtest::TempDir dir;
  // The script file begins with the UTF-8 byte-order mark, and the loader must accept it. The
  // script reads tag from its `this`, so with tag set to 41 in the root table, dofile prints 42.
  ASSERT_TRUE(dir.Write("lib.nut", "\xEF\xBB\xBFreturn this.tag + 1"));
  const std::string lib = dir.File("lib.nut");
  EXPECT_EQ(Run("tag <- 41; print(dofile(\"" + lib + "\"))"), "42");
  EXPECT_EQ(Run("print(typeof loadfile(\"" + lib + "\"))"), "function");
  // The message for a missing script ("cannot open the file") differs from the one file() gives
  // ("cannot open file").
  EXPECT_EQ(Run("try { loadfile(\"" + dir.File("missing.nut") + "\") } catch (e) print(e)"), "cannot open the file");
  ASSERT_TRUE(dir.Write("bad.nut", "local x = ;"));
  // A syntax error in a loaded file arrives as a catchable error carrying the compiler's message.
  EXPECT_EQ(Run("try { loadfile(\"" + dir.File("bad.nut") + "\") } catch (e) print(e)"), "expression expected");

  // A closure that cannot be written leaves no file behind; a damaged
  // compiled file is an error.
  const std::string bin = dir.File("native.cnut");
  // print is a native closure, so it cannot be written out. The next line checks that the failed
  // write left no file behind.
  EXPECT_EQ(Run("try { writeclosuretofile(\"" + bin + "\", print) } catch (e) print(\"failed\")"), "failed");
  EXPECT_FALSE(std::fopen(bin.c_str(), "rb"));
  // The length is given explicitly. These eight bytes do not form a valid compiled file, so
  // loadfile must fail with a catchable error.
  ASSERT_TRUE(dir.Write("junk.cnut", std::string("\xFA\xFA\x01\x02junk", 8)));
  EXPECT_EQ(Run("try { loadfile(\"" + dir.File("junk.cnut") + "\") } catch (e) print(\"failed\")"), "failed");
}

TEST_F(SqstdTest, LoadAndDoFileFromC) {
  kvtest::TempDir dir;
  const SQInteger top = sq_gettop(v);
  // The last argument is printerror, SQFalse here. A failed load must leave the stack height
  // unchanged, and the reason must be readable as the last error.
  EXPECT_TRUE(SQ_FAILED(sqstd_loadfile(v, dir.File("none.nut").c_str(), SQFalse)));
  EXPECT_EQ(sq_gettop(v), top);
  EXPECT_EQ(LastError(), "cannot open the file");

  ASSERT_TRUE(dir.Write("two.nut", "return 2"));
  // This root table becomes `this` for the script that dofile runs.
  sq_pushroottable(v);
  // retval is SQTrue, so the script's return value 2 is pushed above `this`. printerror is
  // SQFalse.
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_dofile(v, dir.File("two.nut").c_str(), SQTrue, SQFalse)));
  ASSERT_EQ(sq_gettop(v), top + 2);  // `this` stays, the result is pushed
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(sq_gettype(v, -2), OT_TABLE);
  // Drops both `this` and the result.
  sq_settop(v, top);

  // With printerror the compiler error handler reports the failure.
  sqstd_seterrorhandlers(v);
  ASSERT_TRUE(dir.Write("bad.nut", "\n  local = 1"));
  io.err.clear();
  EXPECT_TRUE(SQ_FAILED(sqstd_loadfile(v, dir.File("bad.nut").c_str(), SQTrue)));
  // rfind(..., 0) == 0 is a starts-with test: the report must begin with the path and the line.
  EXPECT_EQ(io.err.rfind(dir.File("bad.nut") + " line = (2) column = (", 0), 0u) << io.err;
  EXPECT_NE(io.err.find(" : error "), std::string::npos);
  EXPECT_EQ(sq_gettop(v), top);
}

// A native that dumps the call stack of the frames that called it to the error output. Returning 0
// means it pushes no return value.
SQInteger DumpStack(HSQUIRRELVM v) {
  sqstd_printcallstack(v);
  return 0;
}

TEST_F(SqstdTest, ErrorHandlerPrintsTheCallStack) {
  sqstd_seterrorhandlers(v);
  io.err.clear();
  const char* src = "function inner(x) { local y = x * 2; throw \"boom\" }\ninner(21)";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, static_cast<SQInteger>(std::strlen(src)), "cs.nut", SQTrue)));
  sq_pushroottable(v);
  // raiseerror is SQTrue, so the handler installed by sqstd_seterrorhandlers runs and writes the
  // error, the call stack and the locals to io.err.
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)));
  // A failed call leaves the callee closure on the stack, so it is popped here.
  sq_pop(v, 1);
  EXPECT_NE(io.err.find("\nAN ERROR HAS OCCURED [boom]\n"), std::string::npos) << io.err;
  EXPECT_NE(io.err.find("CALLSTACK\n*FUNCTION [inner()] cs.nut line [1]"), std::string::npos) << io.err;
  EXPECT_NE(io.err.find("*FUNCTION [main()] cs.nut line [2]"), std::string::npos) << io.err;
  EXPECT_NE(io.err.find("\nLOCALS\n"), std::string::npos) << io.err;

  // The dump from a native shows the callers and their locals.
  sq_pushroottable(v);
  // Puts dump into the root table for the script below. The closure and the key go into the table
  // at -3, and the root table is then popped.
  sq_pushstring(v, "dump", -1);
  sq_newclosure(v, DumpStack, 0);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  io.err.clear();
  // dump writes only to the error output, so Run, which returns the printed output, returns an
  // empty string.
  EXPECT_EQ(Run("function f(x) { local y = x * 2; local s = \"t\"; dump() }\nf(21)"), "");
  EXPECT_NE(io.err.find("*FUNCTION [f()] test line [1]\n*FUNCTION [main()] test line [2]"), std::string::npos)
      << io.err;
  // The local y in f is 21 * 2 = 42, and the dump must list it by name with its value.
  EXPECT_NE(io.err.find("[y] 42\n"), std::string::npos) << io.err;
  EXPECT_NE(io.err.find("[s] \"t\"\n"), std::string::npos) << io.err;
}

TEST_F(SqstdTest, BlobAndFileFromC) {
  const SQInteger top = sq_gettop(v);
  // Pushes a new 4-byte blob and returns a pointer to its bytes. Writing through p changes the
  // blob that scripts see.
  unsigned char* p = static_cast<unsigned char*>(sqstd_createblob(v, 4));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(sqstd_getblobsize(v, -1), 4);
  p[0] = 0x2A;
  SQUserPointer q = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_getblob(v, -1, &q)));
  // sqstd_getblob gives back the same buffer pointer that sqstd_createblob returned.
  EXPECT_EQ(q, p);
  // The script sees the same bytes.
  sq_pushroottable(v);
  sq_pushstring(v, "fromc", -1);
  // Copies the blob to the top so it becomes the slot value. The stack is then blob, root,
  // "fromc", blob, and sq_newslot at -3 stores it in the root table.
  sq_push(v, -3);
  sq_newslot(v, -3, SQFalse);
  // Dropping the blob and the root table from the stack is allowed, because the root table's slot
  // now holds the blob.
  sq_settop(v, top);
  // p[0] was set to 0x2A, which is 42.
  EXPECT_EQ(Run("print(fromc[0] + \" \" + typeof fromc)"), "42 blob");

  sq_pushinteger(v, 5);
  // An integer is not a blob. sqstd_getblob fails and sqstd_getblobsize answers -1, and a negative
  // size makes sqstd_createblob return null.
  EXPECT_TRUE(SQ_FAILED(sqstd_getblob(v, -1, &q)));
  EXPECT_EQ(sqstd_getblobsize(v, -1), -1);
  EXPECT_EQ(sqstd_createblob(v, -1), nullptr);
  sq_settop(v, top);

  FILE* tmp = std::tmpfile();
  ASSERT_NE(tmp, nullptr);
  // With SQTrue the new file instance owns tmp. Removing the instance from the stack at the end
  // closes the handle, so the test must not fclose it.
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_createfile(v, tmp, SQTrue)));
  SQFILE got = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_getfile(v, -1, &got)));
  EXPECT_EQ(got, tmp);
  sq_settop(v, top);  // the owning file instance closes it
}

TEST_F(SqstdTest, FormatFromC) {
  const SQInteger top = sq_gettop(v);
  sq_pushstring(v, "%s=%04d", -1);
  sq_pushstring(v, "n", -1);
  sq_pushinteger(v, 7);
  SQInteger len = 0;
  SQChar* out = nullptr;
  // The format string sits at top + 1 and its arguments follow it on the stack. "%04d" pads 7 to
  // 0007. The result is read as exactly len characters.
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_format(v, top + 1, &len, &out)));
  EXPECT_EQ(std::string(out, static_cast<size_t>(len)), "n=0007");
  sq_settop(v, top);
  sq_pushstring(v, "%d", -1);
  // "%d" with no value after it on the stack fails and sets the last error. The expected text is
  // the library's own message, spelled as it is.
  EXPECT_TRUE(SQ_FAILED(sqstd_format(v, -1, &len, &out)));
  EXPECT_EQ(LastError(), "not enough paramters for the given format string");
  sq_settop(v, top);
}

TEST(SqstdRex, CFunctions) {
  const SQChar* err = nullptr;
  // An empty class does not compile. The call returns null and err holds the reason.
  EXPECT_EQ(sqstd_rex_compile("[]", &err), nullptr);
  EXPECT_STREQ(err, "empty class");

  SQRex* rex = sqstd_rex_compile("(\\d+)-(\\d+)(x)?", &err);
  ASSERT_NE(rex, nullptr);
  // The count is 4: the whole match counts as subexpression 0, plus the three groups.
  EXPECT_EQ(sqstd_rex_getsubexpcount(rex), 4);
  const char* text = "ab 12-345 y";
  const SQChar* b = nullptr;
  const SQChar* e = nullptr;
  // Search finds the first match anywhere in the text and returns its bounds as [b, e).
  ASSERT_TRUE(sqstd_rex_search(rex, text, &b, &e));
  EXPECT_EQ(std::string(b, e), "12-345");
  SQRexMatch m;
  // Index 2 is the second group, the digits after the dash.
  ASSERT_TRUE(sqstd_rex_getsubexp(rex, 2, &m));
  EXPECT_EQ(std::string(m.begin, static_cast<size_t>(m.len)), "345");
  // The optional group (x)? did not take part in the match, so it reports a null begin and zero
  // length. It is still a valid index.
  ASSERT_TRUE(sqstd_rex_getsubexp(rex, 3, &m));
  EXPECT_EQ(m.begin, nullptr);
  EXPECT_EQ(m.len, 0);
  // Index 4 is past the last subexpression, so the call fails.
  EXPECT_FALSE(sqstd_rex_getsubexp(rex, 4, &m));
  // Match has to cover the whole string: "1-2x" does, while in "1-2y" the trailing y is left over.
  EXPECT_TRUE(sqstd_rex_match(rex, "1-2x"));
  EXPECT_FALSE(sqstd_rex_match(rex, "1-2y"));
  // The range covers only the first five bytes, "ab 12", which hold no dash and so no match.
  EXPECT_FALSE(sqstd_rex_searchrange(rex, text, text + 5, &b, &e));
  sqstd_rex_free(rex);
}

}  // namespace
