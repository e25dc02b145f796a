// Handle conventions, registration and owned handles, driven through the C API.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/data_structure/zlog.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"

namespace {

int g_item_native_runs = 0;
// Starts at a non-null marker, so a null recorded by ProbeItem can be told apart from a native
// that never ran.
void* g_item_seen = reinterpret_cast<void*>(1);
// SetUp does not reset this counter, so each test that uses owned handles zeroes it itself.
int g_owned_deletes = 0;

// A native acting on an item: counts its runs and records the pointer.
SQInteger ProbeItem(HSQUIRRELVM v) {
  // The tests expect a non-handle or a handle of another kind at stack position 2 to suspend the
  // machine before the counter below changes. A null handle of the item kind passes with item set
  // to null.
  KV_BIND_HANDLE(item, void, 2, kHandleItem);
  ++g_item_native_runs;
  g_item_seen = item;
  return 0;
}

// MakeHandle(code, non_null): a borrowed handle.
int g_dummy = 0;
SQInteger MakeHandle(HSQUIRRELVM v) {
  // Stack position 2 is the kind code and position 3 the flag. True stores the address of g_dummy,
  // while false pushes a handle of that kind over a null pointer.
  zBindPushHandle(v, static_cast<int32_t>(zBindInteger(v, 2)), zBindBool(v, 3) ? &g_dummy : nullptr);
  return 1;
}

// MakeOwned(code): an owned handle over a fresh int while the test's
// deleter is installed, else over a static one (nothing frees it).
bool g_deleter_installed = false;
SQInteger MakeOwned(HSQUIRRELVM v) {
  int32_t code = static_cast<int32_t>(zBindInteger(v, 2));
  // A heap int is allocated only when the installed deleter would free it, which is a raster font
  // while the test's deleter is active. Every other case uses g_dummy, so no deleter is ever
  // handed a static.
  zBindPushOwnedHandle(v, code, (g_deleter_installed && code == kHandleRasterFont) ? new int(5) : &g_dummy);
  return 1;
}

// Counts the release before freeing, so tests can tell how many owned handles were collected.
void DeleteInt(void* p) {
  ++g_owned_deletes;
  delete static_cast<int*>(p);
}

// Each test gets a freshly opened master. The capture is declared before the master, so it is
// destroyed after it and still records what the master logs while closing.
class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(master.Open());
    // The library is registered first and the test natives afterwards. Masks count `this` as the
    // leading '.', so ".ib" means this, integer, bool.
    zBindRegisterAll(master.VM());
    zBindRegisterFunction(master.VM(), "ProbeItem", ProbeItem, ".u");
    zBindRegisterFunction(master.VM(), "MakeHandle", MakeHandle, ".ib");
    zBindRegisterFunction(master.VM(), "MakeOwned", MakeOwned, ".i");
    // The globals outlive each test in the process, so they are reset here.
    g_item_native_runs = 0;
    g_item_seen = reinterpret_cast<void*>(1);
  }
  // A length of -1 runs the whole null-terminated text. The result is the compile-and-run outcome,
  // which the tests expect to be true even when the machine ends up suspended.
  bool Run(const char* text) { return zScriptMaster::CompileAndRunText(master.VM(), text, -1, "test"); }

  zLogCapture capture;
  zScriptMaster master;
};

TEST_F(BindingTest, WrongKindSuspendsWithoutRunningTheNative) {
  EXPECT_TRUE(Run("ProbeItem(MakeHandle(EngineTypeTexture, true)); print(\"after\");"));
  EXPECT_EQ(master.VMState(), SQ_VMSTATE_SUSPENDED);
  EXPECT_TRUE(master.IsSuspended());
  EXPECT_EQ(g_item_native_runs, 0);
  EXPECT_FALSE(capture.Contains("[S] after"));
}

TEST_F(BindingTest, UserDataThatIsNoHandleSuspendsToo) {
  HSQUIRRELVM v = master.VM();
  sq_pushroottable(v);
  sq_pushstring(v, "Plain", -1);
  sq_newuserdata(v, 16);  // a user-data block without the handle tag
  // Index -3 is the root table, below the key and the user-data value.
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  EXPECT_TRUE(Run("ProbeItem(Plain);"));
  EXPECT_EQ(master.VMState(), SQ_VMSTATE_SUSPENDED);
  EXPECT_EQ(g_item_native_runs, 0);
}

TEST_F(BindingTest, NullHandleOfTheRightKindReachesTheNative) {
  EXPECT_TRUE(Run("ProbeItem(MakeHandle(EngineTypeItem, false)); print(\"after\");"));
  EXPECT_EQ(master.VMState(), SQ_VMSTATE_IDLE);
  EXPECT_EQ(g_item_native_runs, 1);
  EXPECT_EQ(g_item_seen, nullptr);
  EXPECT_TRUE(capture.Contains("[S] after"));
}

TEST_F(BindingTest, OwnedHandleIsReleasedWhenCollected) {
  g_owned_deletes = 0;
  zBindSetOwnedDeleter(kHandleRasterFont, DeleteInt);
  g_deleter_installed = true;
  // p and q share one handle, and the release happens only after q drops the last reference, after
  // "kept" is printed.
  EXPECT_TRUE(Run("local p = MakeOwned(EngineTypeRasterFont); local q = p; p = null; print(\"kept\"); q = null;"));
  EXPECT_EQ(g_owned_deletes, 1);
  EXPECT_TRUE(capture.Contains("[|] Garbage collected: Raster Font."));
  // A cycle keeps it until the collector runs.
  EXPECT_TRUE(Run("local t = {}; t.self <- t; t.h <- MakeOwned(EngineTypeRasterFont); t = null;"));
  // The table refers to itself, so its count never reaches zero. The handle stays alive until the
  // explicit collection below.
  EXPECT_EQ(g_owned_deletes, 1);
  sq_collectgarbage(master.VM());
  EXPECT_EQ(g_owned_deletes, 2);
  // Clears the deleter so later tests' raster fonts fall back to the static int and nothing is
  // freed.
  zBindSetOwnedDeleter(kHandleRasterFont, nullptr);
  g_deleter_installed = false;
}

// An object the machine releases while it shuts down finds the master
// already closed: it cannot call back into a half-closed machine.
zScriptMaster* g_closing_master = nullptr;
bool g_saw_open_machine = false;
void DeleteIntCheckingMaster(void* p) {
  ++g_owned_deletes;
  // An open machine at release time shows up as either a live VM pointer or a running flag on the
  // master.
  if (g_closing_master && (g_closing_master->VM() || g_closing_master->IsRunning())) g_saw_open_machine = true;
  delete static_cast<int*>(p);
}

TEST_F(BindingTest, ObjectsReleasedByTheShutdownFindTheMasterClosed) {
  g_owned_deletes = 0;
  g_saw_open_machine = false;
  g_closing_master = &master;
  zBindSetOwnedDeleter(kHandleRasterFont, DeleteIntCheckingMaster);
  g_deleter_installed = true;
  EXPECT_TRUE(Run("kept <- MakeOwned(EngineTypeRasterFont);"));
  EXPECT_EQ(g_owned_deletes, 0);
  // Closing releases the root-table global "kept", the only reference to the owned int.
  master.Close();
  EXPECT_EQ(g_owned_deletes, 1);
  EXPECT_FALSE(g_saw_open_machine);
  zBindSetOwnedDeleter(kHandleRasterFont, nullptr);
  g_deleter_installed = false;
  g_closing_master = nullptr;
}

TEST_F(BindingTest, OwnedHandleOfAnUnmanagedKindDeletesNothing) {
  zLogCapture local;
  // Item has no deleter, so the owned handle logs an error and is never reported as collected.
  EXPECT_TRUE(Run("MakeOwned(EngineTypeItem);"));
  EXPECT_TRUE(local.Contains("Low-level error, type 'Item' should not be managed."));
  EXPECT_FALSE(local.Contains("Garbage collected"));
}

TEST_F(BindingTest, MasksRejectCountAndTypeBeforeTheNative) {
  EXPECT_TRUE(Run("try { ProbeItem(); } catch (e) { print(e); }"
                  "try { ProbeItem(MakeHandle(23, true), 1); } catch (e) { print(e); }"
                  "try { ProbeItem(3); } catch (e) { print(e); }"));
  EXPECT_TRUE(capture.Contains("[S] wrong number of parameters"));
  // Parameter numbering in the message skips `this`, so the integer passed first is parameter 1.
  EXPECT_TRUE(capture.Contains("[S] parameter 1 has an invalid type 'integer' ; expected: 'userdata'"));
  EXPECT_EQ(g_item_native_runs, 0);
}

TEST_F(BindingTest, EveryFamilyNameResolvesAndChecksItsArgumentCount) {
  size_t count = 0;
  const zBindFamilySlot* order = zBindFamilyOrder(count);
  // The slot list is indexed in registration order. Each pair below is {slot index, expected
  // function count}.
  ASSERT_EQ(count, 27u);
  const size_t expected_sizes[][2] = {{0, 15}, {1, 4}, {3, 19}, {21, 25}, {24, 18}};
  for (const auto& e : expected_sizes) {
    ASSERT_NE(order[e[0]].family, nullptr) << order[e[0]].name;
    EXPECT_EQ(order[e[0]].family->function_count, e[1]) << order[e[0]].name;
  }
  HSQUIRRELVM v = master.VM();
  int checked = 0;
  int catalogue = 0;
  for (size_t f = 0; f < count; ++f) {
    const zBindFamily* family = order[f].family;
    // A slot without a family is skipped, with no functions or constants to check.
    if (!family) continue;
    for (size_t i = 0; i < family->function_count; ++i) {
      const zBindFunction& fn = family->functions[i];
      ++catalogue;
      if (!fn.function) continue;  // the family's objects are not in this build yet
      SQInteger top = sq_gettop(v);
      sq_pushroottable(v);
      sq_pushstring(v, fn.name, -1);
      ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2))) << fn.name;
      EXPECT_EQ(sq_gettype(v, -1), OT_NATIVECLOSURE) << fn.name;
      // One argument more than the mask allows: refused by the machine.
      sq_pushroottable(v);
      // The count includes `this`. Pushing the root table plus that many nulls gives one argument
      // too many, so ".u" (2 positions) is called with 3.
      int positions = zBindMaskPositions(fn.mask);
      for (int a = 0; a < positions; ++a) sq_pushnull(v);
      EXPECT_TRUE(SQ_FAILED(sq_call(v, positions + 1, SQFalse, SQFalse))) << fn.name;
      sq_getlasterror(v);
      const SQChar* error = nullptr;
      sq_getstring(v, -1, &error);
      EXPECT_STREQ(error, "wrong number of parameters") << fn.name;
      // The machine refuses the call itself, so it stays idle instead of suspending the way a
      // native's handle check does.
      EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE) << fn.name;
      // Restores the stack whether the call failed or not, so the next name starts from the same
      // top.
      sq_settop(v, top);
      ++checked;
    }
    for (size_t i = 0; i < family->constant_count; ++i) {
      zScriptValue value;
      ASSERT_TRUE(master.GetGlobal(family->constants[i].name, value)) << family->constants[i].name;
      EXPECT_EQ(value.integer, family->constants[i].value) << family->constants[i].name;
    }
  }
  // At least the families bound from the start (+ LoadThreadIsDone); the
  // others gain natives as their objects reach the engine.
  EXPECT_GE(checked, 15 + 4 + 19 + 25 + 18 + 1);
  // The whole catalogue is listed, window-system names twice where it has them.
  EXPECT_EQ(catalogue, 15 + 4 + 8 + 19 + 35 + 27 + 25 + 72 + 15 + 19 + 9 + 23 + 3 + 128 + 3 + 11 + 14 + 15 + 4 + 1 +
                           6 + 25 + 213 + 4 + 18 + 8 + 22);
  // Alternatives joined by '|' count as one position and spaces count as none. Here '.', 'n|x',
  // 'n', 'n', 'n' give 5, and ". n|x n|x n|x nnn nnn" gives 1 + 3 + 6 = 10.
  EXPECT_EQ(zBindMaskPositions(".n|xnnn"), 5);
  EXPECT_EQ(zBindMaskPositions(". n|x n|x n|x nnn nnn"), 10);
  EXPECT_EQ(zBindMaskPositions(".us."), 4);
}

TEST_F(BindingTest, ConstantsOfLaterFamiliesAndNullHandles) {
  zScriptValue value;
  ASSERT_TRUE(master.GetGlobal("ChannelNone", value));  // Material and Motion both register it
  EXPECT_EQ(value.integer, 0);
  ASSERT_TRUE(master.GetGlobal("RotationOrderYXZ", value));
  EXPECT_EQ(value.integer, 4);
  ASSERT_TRUE(master.GetGlobal("FlagLoadAll", value));
  EXPECT_EQ(value.integer, -1);
  ASSERT_TRUE(master.GetGlobal("MixerChannelInvalid", value));
  EXPECT_EQ(value.integer, -1);
  // NullItem passes an item check and reaches the native with a null pointer;
  // NullTexture where an item is expected suspends.
  EXPECT_TRUE(Run("ProbeItem(NullItem); print(ObjectIsValid(NullWindow) + \" \" + ObjectIsSame(NullItem, NullPath));"));
  EXPECT_EQ(g_item_native_runs, 1);
  EXPECT_EQ(g_item_seen, nullptr);
  EXPECT_TRUE(capture.Contains("[S] false true"));
  // Texture is the wrong kind, so the machine suspends and the run counter stays at 1.
  EXPECT_TRUE(Run("ProbeItem(NullTexture);"));
  EXPECT_EQ(g_item_native_runs, 1);
  EXPECT_TRUE(master.IsSuspended());
}

TEST_F(BindingTest, TypeNamesAndConstants) {
  EXPECT_STREQ(zHandleTypeName(3), "Resource Set");
  EXPECT_STREQ(zHandleTypeName(43), "Project Layer");
  zLogCapture local;
  // Code 44 has no name, so the lookup returns "Unknown" and logs the miss.
  EXPECT_STREQ(zHandleTypeName(44), "Unknown");
  EXPECT_TRUE(local.Contains("No matching description string for type"));
  zScriptValue value;
  ASSERT_TRUE(master.GetGlobal("EngineTypeResourceSet", value));
  EXPECT_EQ(value.integer, 3);
  ASSERT_TRUE(master.GetGlobal("EngineTypeCThread", value));
  EXPECT_EQ(value.integer, 1);
}

TEST_F(BindingTest, LaterRegistrationOfANameHolds) {
  // The owned handle is collected: the test's deleter frees it, not the
  // renderer family's writer font deleter.
  zBindSetOwnedDeleter(kHandleRasterFont, DeleteInt);
  g_deleter_installed = true;
  zBindRegisterFunction(master.VM(), "Twice", MakeHandle, ".ib");
  // The second registration of "Twice" replaces the first, so the call takes one integer and
  // yields an owned raster font.
  zBindRegisterFunction(master.VM(), "Twice", MakeOwned, ".i");
  EXPECT_TRUE(Run("local h = Twice(EngineTypeRasterFont); print(ObjectIsValid(h));"));
  EXPECT_TRUE(capture.Contains("[S] true"));
  zBindSetOwnedDeleter(kHandleRasterFont, nullptr);
  g_deleter_installed = false;
}

TEST_F(BindingTest, BindingErrorStopsScriptsAndLogsTheStack) {
  // Removing the root-table Vector class makes EulerFromDirection fail to build its result. The
  // script still receives null and prints, the log carries the call stack, and the master is no
  // longer running afterwards.
  EXPECT_TRUE(Run("local v = Vector(0, 0, 1); delete getroottable().Vector; local e = EulerFromDirection(v);"
                  "print(e == null);"));
  EXPECT_TRUE(capture.Contains("[|] Call stack (Binding error: Class 'Vector' is not declared.):"));
  EXPECT_TRUE(capture.Contains("[S] true"));
  EXPECT_FALSE(master.IsRunning());
}

TEST_F(BindingTest, NullHandleConstantsAndRectAndMinMaxFromTheLibrary) {
  // Adds a root global holding a null handle of the item kind, which the item check accepts.
  zBindRegisterNullHandle(master.VM(), "NullThing", kHandleItem);
  EXPECT_TRUE(Run("ProbeItem(NullThing);"));
  EXPECT_EQ(g_item_native_runs, 1);
  EXPECT_EQ(g_item_seen, nullptr);
  // Rect and MinMax are script classes the engine fills by name.
  ASSERT_TRUE(Run("class Rect { sx = 0; sy = 0; ex = 0; ey = 0; }"
                  "class MinMax { min = null; max = null; constructor() { min = Vector(); max = Vector(); } }"));
  HSQUIRRELVM v = master.VM();
  zBindRect rect{1, 2, 30, 40};
  // Leaves a Rect instance on top of the stack, which is read back at index -1.
  ASSERT_TRUE(zBindPushRect(v, rect));
  zBindRect back;
  ASSERT_TRUE(zBindGetRect(v, -1, back));
  EXPECT_EQ(back.ex, 30);
  EXPECT_EQ(back.ey, 40);
  sq_pop(v, 1);
  zMinMax mm;
  // The comma joins two assignments; every other field keeps the zMinMax default.
  mm.min.x = -1, mm.max.z = 7;
  ASSERT_TRUE(zBindPushMinMax(v, mm));
  sq_pushstring(v, "max", -1);
  // sq_get replaces the key with the value, leaving the MinMax and its max vector, both popped at
  // the end.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  zVector max;
  ASSERT_TRUE(zBindGetVector(v, -1, max));
  EXPECT_FLOAT_EQ(max.z, 7.0f);
  sq_pop(v, 2);
}

}  // namespace
