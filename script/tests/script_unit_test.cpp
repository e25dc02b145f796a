// zScriptUnit: opening, parameters, callbacks, the running flag and ZML.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "script/zscripthandle.h"
#include "script/zscriptmaster.h"
#include "script/zscriptunit.h"
#include "testsupport/testsupport.h"

namespace {

// Door's fields are the targets of the unit's parameters. OnSetup counts its runs in opened,
// OnBroken throws, and OnAssert calls the native __Assert and then prints.
const char* kClassText =
    "class Door {\n"
    "  speed = 0; label = \"\"; count = 0; opened = 0;\n"
    "  function OnSetup(owner) { opened++; print(\"setup \" + speed + \" \" + label + \" \" + count); }\n"
    "  function OnUpdate(owner, dt) { print(\"update \" + dt + \" \" + typeof owner); }\n"
    "  function OnBroken(owner) { throw \"broken\"; }\n"
    "  function OnAssert(owner) { __Assert(false, \"no\"); print(\"went on\"); }\n"
    "}\n";

// Argument 1 is this, so the checked value is at 2. A false value clears the running flag, but
// returning 0 lets the script go on, so "went on" is still printed.
SQInteger AssertNative(HSQUIRRELVM v) {
  SQBool b = 0;
  sq_getbool(v, 2, &b);
  if (!b) zScriptMaster::FromVM(v)->ClearRunning();
  return 0;
}

class UnitTest : public ::testing::Test {
 protected:
  // __Assert is added to the root table with newslot: table at -3, name at -2, closure at -1; the
  // pop then removes the root table.
  void SetUp() override {
    ASSERT_TRUE(master.Open());
    sq_pushroottable(master.VM());
    sq_pushstring(master.VM(), "__Assert", -1);
    sq_newclosure(master.VM(), AssertNative, 0);
    sq_newslot(master.VM(), -3, SQFalse);
    sq_pop(master.VM(), 1);
    ASSERT_TRUE(dir.Write("door.nut", kClassText));
    file = dir.File("door.nut").c_str();
  }
  // Script print lines are logged with the "[S] " prefix and a newline.
  bool Printed(const std::string& text) { return capture.Contains("[S] " + text + "\n"); }

  kvtest::TempDir dir;
  zString file;
  zLogCapture capture;
  zScriptMaster master;
};

// With no class set, opening succeeds without running the file (the master lists no file), so
// there is no instance and no callback to prepare.
TEST_F(UnitTest, EmptyClassOrFileOpensWithoutInstance) {
  zScriptUnit unit(&master);
  unit.SetScriptFile(file);
  EXPECT_TRUE(unit.OpenScriptUnit());
  EXPECT_TRUE(unit.Instance().IsNull());
  EXPECT_EQ(master.FilesRun().Count(), 0);
  EXPECT_FALSE(unit.PrepareCallback("OnSetup"));
}

// The parameters apply in list order: count is set twice and ends at 4, colour has no field and
// only warns, and opened has no value and is reported as invalid.
TEST_F(UnitTest, OpensWithParametersAndCallsCallbacks) {
  int owner_object = 0;
  zScriptUnit unit(&master);
  unit.SetOwner(&owner_object, 23);
  unit.SetScriptFile(file);
  unit.SetClass("Door");
  zScriptUnit::SetParameter(unit.AddParameter("speed"), 2.5f);
  zScriptUnit::SetParameter(unit.AddParameter("label"), zString("front"));
  zScriptUnit::SetParameter(unit.AddParameter("count"), 3);
  zScriptUnit::SetParameter(unit.AddParameter("count"), 4);  // names may repeat: list order
  zScriptUnit::SetParameter(unit.AddParameter("colour"), 1);
  unit.AddParameter("opened");                                // a parameter without a value
  ASSERT_TRUE(unit.OpenScriptUnit());
  EXPECT_TRUE(capture.Contains("Script unit instantiating class 'Door'.\n"));
  EXPECT_TRUE(capture.Contains("Warning, instance parameter 'colour' does not exist.\n"));
  EXPECT_TRUE(capture.Contains("Instance parameter 'opened' type is invalid.\n"));
  EXPECT_TRUE(unit.IsOpen());
  EXPECT_FALSE(unit.IsClosed());

  // PrepareCallback records the callback name. A successful ExecuteCallback clears it, while a
  // failed one keeps it, as the broken-callback test shows.
  ASSERT_TRUE(unit.PrepareCallback("OnSetup"));
  EXPECT_STREQ(unit.CallbackName().CStr(), "OnSetup");
  ASSERT_TRUE(unit.ExecuteCallback(0));
  EXPECT_TRUE(unit.CallbackName().IsEmpty());
  EXPECT_TRUE(Printed("setup 2.5 front 4"));
  int32_t opened = 0;
  ASSERT_TRUE(unit.Instance().GetInteger("opened", opened));
  EXPECT_EQ(opened, 0);  // -1 set by the invalid parameter, then ++ by OnSetup

  // A held member is looked up once and then prepared with PrepareCallback(held, name); the pushed
  // float is the one argument after owner.
  zScriptObject held = unit.HoldMember("OnUpdate");
  ASSERT_FALSE(held.IsNull());
  ASSERT_TRUE(unit.PrepareCallback(held, "OnUpdate"));
  sq_pushfloat(master.VM(), 0.5f);
  ASSERT_TRUE(unit.ExecuteCallback(1));
  // The owner reaches the script as user data.
  EXPECT_TRUE(Printed("update 0.5 userdata"));
  // The master counts the two callbacks executed so far.
  EXPECT_EQ(master.CallbackCount(), 2u);

  // A callback the class does not define is skipped without error.
  zScriptObject missing = unit.HoldMember("OnDelete");
  EXPECT_TRUE(missing.IsNull());
  EXPECT_FALSE(unit.PrepareCallback(missing));
  EXPECT_FALSE(unit.PrepareCallback("OnDelete"));
  EXPECT_TRUE(master.IsRunning());
  held.Reset();

  // A closed unit has no instance, so nothing can be prepared on it.
  unit.Close();
  EXPECT_TRUE(unit.IsClosed());
  EXPECT_FALSE(unit.PrepareCallback("OnSetup"));
}

// A class missing from the script makes opening fail and leaves the unit closed.
TEST_F(UnitTest, MissingClassFailsAndStaysClosed) {
  zScriptUnit unit(&master);
  unit.SetScriptFile(file);
  unit.SetClass("Window");
  EXPECT_FALSE(unit.OpenScriptUnit());
  EXPECT_TRUE(unit.IsClosed());
  EXPECT_FALSE(unit.IsOpen());
}

// On opening, a manager unit holds the callbacks the class defines: OnUpdate is found and the
// logic-update member stays null. After the thrown error, neither held nor named callbacks
// prepare.
TEST_F(UnitTest, RuntimeErrorStopsEveryLaterCallback) {
  zManagerScriptUnit unit(&master);
  unit.SetScriptFile(file);
  unit.SetClass("Door");
  ASSERT_TRUE(unit.OpenScriptUnit());
  EXPECT_FALSE(unit.on_update.IsNull());
  EXPECT_TRUE(unit.on_logic_update.IsNull());
  ASSERT_TRUE(unit.PrepareCallback("OnBroken"));
  EXPECT_FALSE(unit.ExecuteCallback(0));
  EXPECT_STREQ(unit.CallbackName().CStr(), "OnBroken");
  EXPECT_FALSE(master.IsRunning());
  EXPECT_FALSE(unit.PrepareCallback(unit.on_update));
  EXPECT_FALSE(unit.PrepareCallback("OnSetup"));
  EXPECT_FALSE(master.RunScriptFileOnce(dir.File("other.nut").c_str()));
}

// The assertion only clears the flag: the call itself completes and returns true, and only later
// callbacks are refused.
TEST_F(UnitTest, FailedAssertionStopsLaterCallbacksButFinishesTheCall) {
  zScriptUnit unit(&master);
  unit.SetScriptFile(file);
  unit.SetClass("Door");
  ASSERT_TRUE(unit.OpenScriptUnit());
  ASSERT_TRUE(unit.PrepareCallback("OnAssert"));
  EXPECT_TRUE(unit.ExecuteCallback(0));
  EXPECT_TRUE(Printed("went on"));
  EXPECT_FALSE(master.IsRunning());
  EXPECT_FALSE(unit.PrepareCallback("OnSetup"));
}

// A native function that suspends the machine that calls it.
SQInteger SuspendNative(HSQUIRRELVM v) { return sq_suspendvm(v); }

// The call stops at Stop and still counts as a success, but the machine is suspended. From then
// on, callbacks, Prepare and new compiles are all refused until Close drops the machine.
TEST_F(UnitTest, SuspendedMachineRunsNothingMore) {
  zScriptUnit unit(&master);
  unit.SetScriptFile(file);
  unit.SetClass("Door");
  ASSERT_TRUE(unit.OpenScriptUnit());
  HSQUIRRELVM v = master.VM();
  sq_pushroottable(v);
  sq_pushstring(v, "Stop", -1);
  sq_newclosure(v, SuspendNative, 0);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  EXPECT_TRUE(zScriptMaster::CompileAndRunText(v, "Stop(); print(\"not reached\");", -1, "stop"));
  EXPECT_TRUE(master.IsSuspended());
  EXPECT_FALSE(capture.Contains("not reached"));
  EXPECT_FALSE(unit.PrepareCallback("OnSetup"));
  EXPECT_FALSE(master.Prepare("print"));
  EXPECT_FALSE(zScriptMaster::CompileAndRunText(v, "print(1);", -1, "more"));
  unit.Close();
  master.Close();
  EXPECT_FALSE(master.IsSuspended());
}

// Close on the master nulls its machine before shutting it down, so a unit closed afterwards finds
// no machine to release its instance on.
TEST_F(UnitTest, UnitOutlivingItsMachineForgetsTheInstance) {
  auto unit = std::make_unique<zManagerScriptUnit>(&master);
  unit->SetScriptFile(file);
  unit->SetClass("Door");
  ASSERT_TRUE(unit->OpenScriptUnit());
  master.Close();
  unit->Close();  // must not touch the closed machine
  unit.reset();
  SUCCEED();
}

// The Script value refers to the Path tag; Odd is unknown. bad has a tag as its value and is
// reported yet still counted among the 4 parameters, while lonely has no value and is dropped.
TEST_F(UnitTest, MetaTagRoundTrip) {
  const char* text =
      "<ZML=1.0>\n"
      "<Path=\"door.nut\">\n"
      "<ScriptUnit=<Script=@\"Path;\"><Class=\"Door\"><Odd=1>"
      "<ParmList=<Parm=<Id=\"speed\"><Value=1.5>><Parm=<Id=\"count\"><Value=7>>"
      "<Parm=<Id=\"label\"><Value=\"x\">><Parm=<Id=\"bad\"><Value=<A=1>>><Parm=<Id=\"lonely\">>>>\n";
  zMetaFile doc;
  ASSERT_TRUE(doc.Parse(text, std::strlen(text), "unit.zml"));
  zScriptUnit unit(&master);
  ASSERT_TRUE(unit.FromMetaTag(&doc, doc.GetTag("ScriptUnit;")));
  EXPECT_STREQ(unit.ScriptFile().CStr(), "door.nut");
  EXPECT_STREQ(unit.ClassName().CStr(), "Door");
  EXPECT_EQ(unit.Parameters().Count(), 4);
  EXPECT_TRUE(capture.Contains("Unknown tag 'Odd' in <ScriptUnit>.\n"));
  EXPECT_TRUE(capture.Contains("parameter 'bad' type is invalid.\n"));
  EXPECT_TRUE(capture.Contains("Incomplete script parameter declaration ignored.\n"));
  // A tag that is not a ScriptUnit is rejected.
  EXPECT_FALSE(unit.FromMetaTag(&doc, doc.GetTag("Path;")));

  // AsMetaTag returns a new tag that the caller deletes. The copy reads it without a document and
  // still gets the path, and the parameters keep the order they were read in.
  zMetaTag* tag = unit.AsMetaTag(&doc);
  ASSERT_NE(tag, nullptr);
  zScriptUnit copy(&master);
  ASSERT_TRUE(copy.FromMetaTag(nullptr, tag));
  EXPECT_STREQ(copy.ScriptFile().CStr(), "door.nut");
  ASSERT_EQ(copy.Parameters().Count(), 4);
  auto* p = static_cast<zScriptParameter*>(copy.Parameters().Get(1));
  EXPECT_STREQ(p->name.CStr(), "count");
  EXPECT_EQ(p->kind, zScriptParameter::kInteger);
  EXPECT_EQ(p->integer, 7);
  p = static_cast<zScriptParameter*>(copy.Parameters().Get(0));
  EXPECT_EQ(p->kind, zScriptParameter::kReal);
  EXPECT_FLOAT_EQ(p->real, 1.5f);
  delete tag;

  // A unit with no script file yields no tag.
  zScriptUnit empty(&master);
  EXPECT_EQ(empty.AsMetaTag(nullptr), nullptr);
}

}  // namespace
