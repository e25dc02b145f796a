// zScriptMaster: opening, printing, run-once files, errors and the running
// flag, global calls and globals.
#include <gtest/gtest.h>

#include <string>

#include "framework/data_structure/zlog.h"
#include "script/zscriptmaster.h"
#include "testsupport/testsupport.h"

namespace {

// Fixture: every test gets a freshly opened master, a temporary directory for script files and a
// log capture. Members are destroyed in reverse order, so the master closes before the capture and
// the directory go.
class MasterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(master.Open()); }
  // Size -1 makes CompileAndRunText measure the text with strlen; "inline" is the source name that
  // compile errors report.
  bool Run(const char* text) { return zScriptMaster::CompileAndRunText(master.VM(), text, -1, "inline"); }
  // Path of a script file written into the temporary directory.
  zString Script(const std::string& name, const std::string& text) {
    // EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; a failed write
    // is recorded but the path is still returned.
    EXPECT_TRUE(dir.Write(name, text));
    return zString(dir.File(name).c_str());
  }
  // Compares whole captured lines, trailing newline included, so a line logged twice counts 2 and
  // a line that only contains the text counts 0.
  int Count(const std::string& text) {
    int n = 0;
    for (const std::string& line : capture.Lines()) n += line == text ? 1 : 0;
    return n;
  }

  kvtest::TempDir dir;
  zLogCapture capture;
  zScriptMaster master;
};

// Open fails while a machine exists. Close drops the machine, the running flag and the list of
// files run, so after reopening the same file runs again.
TEST_F(MasterTest, OpenTwiceFailsAndCloseResets) {
  EXPECT_FALSE(master.Open());
  EXPECT_TRUE(master.IsRunning());
  EXPECT_EQ(zScriptMaster::FromVM(master.VM()), &master);
  zString file = Script("a.nut", "x <- 1;");
  EXPECT_TRUE(master.RunScriptFileOnce(file));
  EXPECT_EQ(master.FilesRun().Count(), 1);
  master.Close();
  EXPECT_FALSE(master.IsOpen());
  EXPECT_FALSE(master.IsRunning());
  EXPECT_EQ(master.FilesRun().Count(), 0);
  EXPECT_EQ(master.VMState(), SQ_VMSTATE_IDLE);
  // With no machine, RunScriptFileOnce refuses even a file it has run before.
  EXPECT_FALSE(master.RunScriptFileOnce(file));
  EXPECT_TRUE(master.Open());
  EXPECT_TRUE(master.RunScriptFileOnce(file));
}

// print and error share one print handler, so both reach the log as script lines.
TEST_F(MasterTest, PrintGoesToTheLogAndIsCut) {
  EXPECT_TRUE(Run("print(\"hello\"); error(\"oops\"); print(format(\"%d\", 12));"));
  EXPECT_EQ(Count("[S] hello\n"), 1);
  EXPECT_EQ(Count("[S] oops\n"), 1);
  EXPECT_EQ(Count("[S] 12\n"), 1);
  capture.Clear();
  EXPECT_TRUE(Run("local s = \"\"; for (local i = 0; i < 2000; ++i) s += \"a\"; print(s);"));
  // vsnprintf keeps kPrintBufferSize - 1 characters plus the terminator, so the 2000-character
  // string comes out cut to that length, provided the buffer is shorter than the string.
  std::string cut = "[S] " + std::string(zScriptMaster::kPrintBufferSize - 1, 'a') + "\n";
  EXPECT_EQ(Count(cut), 1);
}

TEST_F(MasterTest, StandardLibrariesAreRegistered) {
  // blob and file are classes and clock, sqrt and format are functions, one name from each
  // registered library.
  EXPECT_TRUE(Run("print(typeof blob + typeof file + typeof clock + typeof sqrt + typeof format);"));
  EXPECT_EQ(Count("[S] classclassfunctionfunctionfunction\n"), 1);
}

TEST_F(MasterTest, RunOnceRunsAFileOnceWhileIncludeRunsItAgain) {
  // The script counts its own runs in a root-table slot and creates the slot on its first run.
  zString file = Script("count.nut", "if (!(\"runs\" in getroottable())) runs <- 0; runs++;");
  EXPECT_TRUE(master.RunScriptFileOnce(file));
  // The second call finds the name in the list and returns true without running the file.
  EXPECT_TRUE(master.RunScriptFileOnce(file));
  zScriptValue runs;
  ASSERT_TRUE(master.GetGlobal("runs", runs));
  EXPECT_EQ(runs.integer, 1);
  // CompileAndRun bypasses the list, so each of these two calls runs the file: 1 + 2 = 3.
  EXPECT_TRUE(zScriptMaster::CompileAndRun(master.VM(), file));
  EXPECT_TRUE(zScriptMaster::CompileAndRun(master.VM(), file));
  ASSERT_TRUE(master.GetGlobal("runs", runs));
  EXPECT_EQ(runs.integer, 3);
  EXPECT_FALSE(master.RunScriptFileOnce(""));
}

// The name is listed before the file is read, so a file that fails is not retried: the second call
// returns true.
TEST_F(MasterTest, MissingAndBrokenFilesFailButStayListed) {
  zString missing(dir.File("missing.nut").c_str());
  EXPECT_FALSE(master.RunScriptFileOnce(missing));
  EXPECT_TRUE(master.RunScriptFileOnce(missing));  // listed even though it failed
  zString broken = Script("broken.nut", "local = ;");
  EXPECT_FALSE(master.RunScriptFileOnce(broken));  // a compile failure is a failure
  EXPECT_TRUE(capture.Contains("Failed to compile buffer in script '" + std::string(broken.CStr()) + "'."));
  EXPECT_TRUE(capture.Contains("Compilation error, " + std::string(broken.CStr()) + "(1): "));
  // Compile errors only go through the compiler-error handler, which leaves the running flag
  // alone.
  EXPECT_TRUE(master.IsRunning());  // compile errors do not stop the host
  EXPECT_EQ(master.FilesRun().Count(), 2);
}

// The runtime-error handler clears the running flag, logs the thrown value and then the call
// stack, starting above the handler itself.
TEST_F(MasterTest, RuntimeErrorClearsTheRunningFlagAndLogsTheStack) {
  zString file = Script("fail.nut", "function F() {\n  throw \"bad thing\";\n}\nF();\n");
  EXPECT_FALSE(master.RunScriptFileOnce(file));
  EXPECT_FALSE(master.IsRunning());
  EXPECT_TRUE(capture.Contains("[|] Error: bad thing\n"));
  EXPECT_TRUE(capture.Contains("[|] Call stack (CS):\n"));
  std::string source = file.CStr();
  EXPECT_TRUE(capture.Contains("[|]   ->F (" + source + ":2)\n"));
  EXPECT_TRUE(capture.Contains("[|]   ->main (" + source + ":4)\n"));
  // No further file runs.
  zString other = Script("other.nut", "ran <- 1;");
  // With the flag cleared, RunScriptFileOnce returns false before listing or running the file, so
  // the global it would set never appears.
  EXPECT_FALSE(master.RunScriptFileOnce(other));
  zScriptValue ran;
  EXPECT_FALSE(master.GetGlobal("ran", ran));
  // A caught error is not reported.
  EXPECT_TRUE(master.IsOpen());
}

// A throw that the script catches never reaches the error handler: the flag stays set and no call
// stack is logged.
TEST_F(MasterTest, CaughtErrorsKeepRunning) {
  EXPECT_TRUE(Run("try { throw \"x\"; } catch (e) {}"));
  EXPECT_TRUE(master.IsRunning());
  EXPECT_FALSE(capture.Contains("Call stack"));
}

// Prepare pushes the function and its this (the root table when no self is given), the test pushes
// the arguments, and Execute calls with 1 + 2 parameters.
TEST_F(MasterTest, GlobalFunctionCalls) {
  ASSERT_TRUE(Run("function Add(a, b) { return a + b; } function Who() { return this.name; }"));
  HSQUIRRELVM v = master.VM();
  SQInteger top = sq_gettop(v);
  ASSERT_TRUE(master.Prepare("Add"));
  sq_pushinteger(v, 2);
  sq_pushinteger(v, 40);
  ASSERT_TRUE(master.Execute(2, true));
  SQInteger sum = 0;
  sq_getinteger(v, -1, &sum);
  EXPECT_EQ(sum, 42);
  // With keep_result, a successful Execute leaves the function and the result on the stack, so the
  // caller pops 2.
  sq_pop(v, 2);
  EXPECT_EQ(sq_gettop(v), top);
  // A failed lookup restores the stack to where it was.
  EXPECT_FALSE(master.Prepare("Nothing"));
  EXPECT_EQ(sq_gettop(v), top);
  // A held function with a `this` object.
  ASSERT_TRUE(Run("who_self <- { name = \"me\" };"));
  zScriptObject self, fn;
  sq_pushroottable(v);
  zScriptObject root = zScriptObject::FromStack(v, -1);
  sq_pop(v, 1);
  ASSERT_TRUE(root.GetObject("who_self", self));
  ASSERT_TRUE(root.GetObject("Who", fn));
  // The held self is pushed as this, so this.name inside Who reads "me".
  ASSERT_TRUE(master.Prepare(fn, &self));
  ASSERT_TRUE(master.Execute(0, true));
  const SQChar* s = nullptr;
  sq_getstring(v, -1, &s);
  EXPECT_STREQ(s, "me");
  sq_pop(v, 2);
  EXPECT_EQ(sq_gettop(v), top);
  root.Reset();
}

// SetGlobals creates one root slot per value. GetGlobal reads back only booleans (as integer 0 or
// 1), integers, reals and strings; a table has no kind and fails, like an absent slot.
TEST_F(MasterTest, GlobalsInAndOut) {
  ztLinkedList<zScriptValue> values;
  zScriptValue a;
  a.name = "g_int", a.kind = zScriptValue::kInteger, a.integer = 7;
  zScriptValue b;
  b.name = "g_real", b.kind = zScriptValue::kReal, b.real = 2.5f;
  zScriptValue c;
  c.name = "g_text", c.kind = zScriptValue::kString, c.text = "hi";
  values.Add(a);
  values.Add(b);
  values.Add(c);
  master.SetGlobals(values);
  ASSERT_TRUE(Run("g_bool <- true; g_table <- {}; print(g_int + \" \" + g_real + \" \" + g_text);"));
  EXPECT_EQ(Count("[S] 7 2.5 hi\n"), 1);
  zScriptValue out;
  ASSERT_TRUE(master.GetGlobal("g_bool", out));
  EXPECT_EQ(out.kind, zScriptValue::kInteger);
  EXPECT_EQ(out.integer, 1);
  ASSERT_TRUE(master.GetGlobal("g_real", out));
  EXPECT_EQ(out.kind, zScriptValue::kReal);
  EXPECT_FLOAT_EQ(out.real, 2.5f);
  ASSERT_TRUE(master.GetGlobal("g_text", out));
  EXPECT_STREQ(out.text.CStr(), "hi");
  EXPECT_FALSE(master.GetGlobal("g_table", out));
  EXPECT_FALSE(master.GetGlobal("g_absent", out));
}

// Holders read table slots by name and array items by index; a read fails when the slot is missing
// or holds another type.
TEST_F(MasterTest, ObjectHolderReadsAndWritesSlots) {
  ASSERT_TRUE(Run("holder_t <- { i = 1, f = 2.5, s = \"x\", b = true, o = [1] }; holder_a <- [4, 5.5, \"y\", false];"));
  HSQUIRRELVM v = master.VM();
  sq_pushroottable(v);
  zScriptObject root = zScriptObject::FromStack(v, -1);
  sq_pop(v, 1);
  zScriptObject t, a, o;
  ASSERT_TRUE(root.GetObject("holder_t", t));
  ASSERT_TRUE(root.GetObject("holder_a", a));
  int32_t i = 0;
  float f = 0;
  zString s;
  bool b = false;
  EXPECT_TRUE(t.GetInteger("i", i) && i == 1);
  EXPECT_TRUE(t.GetReal("f", f) && f == 2.5f);
  EXPECT_TRUE(t.GetString("s", s) && s == "x");
  EXPECT_TRUE(t.GetBool("b", b) && b);
  EXPECT_TRUE(t.GetObject("o", o) && !o.IsNull());
  EXPECT_FALSE(t.GetInteger("s", i));   // wrong type
  EXPECT_FALSE(t.GetInteger("none", i));  // missing slot
  EXPECT_TRUE(a.GetInteger(0, i) && i == 4);
  EXPECT_TRUE(a.GetReal(1, f) && f == 5.5f);
  EXPECT_TRUE(a.GetString(2, s) && s == "y");
  EXPECT_TRUE(a.GetBool(3, b) && !b);
  EXPECT_FALSE(a.GetInteger(9, i));
  EXPECT_TRUE(a.SetInteger(0, 40) && a.GetInteger(0, i) && i == 40);
  EXPECT_FALSE(a.SetInteger(9, 1));  // arrays do not grow
  EXPECT_TRUE(t.SetString("s", "z") && t.GetString("s", s) && s == "z");
  EXPECT_TRUE(t.SetReal("f", 1.5f) && t.SetBool("b", false) && t.SetObject("o", a));
  EXPECT_FALSE(t.SetInteger("new_slot", 1));  // writes existing slots only
  // Copies share the object and keep it alive.
  SQInteger top = sq_gettop(v);
  zScriptObject copy = a;
  // The copy still reads 40, the value written through a before it was reset.
  a.Reset();
  ASSERT_TRUE(copy.GetInteger(0, i));
  EXPECT_EQ(i, 40);
  EXPECT_EQ(sq_gettop(v), top);
}

// An adopted machine gets no print function, libraries, handlers or foreign pointers, but the
// running flag is set; Close calls sq_close on it too, so the test does not close it itself.
TEST_F(MasterTest, AdoptedMachineIsKeptAsItIs) {
  zScriptMaster other;
  HSQUIRRELVM vm = sq_open(64);
  ASSERT_TRUE(other.Open(vm));
  EXPECT_EQ(other.VM(), vm);
  EXPECT_TRUE(other.IsRunning());
  other.Close();
}

}  // namespace
