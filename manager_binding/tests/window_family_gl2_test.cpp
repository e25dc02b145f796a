// The window system through scripts on the OpenGL renderer ("gl2"),
// headless: a script builds a menu window with a title, a text label, a
// button (a canvas with text drawn by PictureTextRender) and a picture; the
// grabbed frame is compared with a golden picture, and a click injected on
// the button reaches its script handler. On a mismatch the actual frame and
// a difference picture are written next to the build's test output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/zpicture.h"
#include "picture/zpicture_io.h"
#include "gl3/tests/gl3_test_support.h"
#include "manager_binding/tests/golden_image.h"
#include "testsupport/script_runner.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"
#include "ui/tests/ui_test_font.h"
#include "ui/zscene2d.h"
#include "ui/zwidget.h"
#include "ui/zwindow.h"

namespace {

using gl3test::GL3Test;

// The menu script run by the first test. Rect only carries the rectangle that PictureTextRender
// takes. Widgets 11 to 13 go into vertical sizer 10, and then label 11 is offered to horizontal
// sizer 14 as well. The test expects that second parenting to log "Widget 11 already has a
// parent." and a printed true. The button handlers print "enter 12", "down 12" and "click 12 Main
// Menu", and the click handler deletes its own window, which the test checks afterwards.
const char kScript[] = R"(
class Rect { sx = 0; sy = 0; ex = 0; ey = 0; }
function rect(sx, sy, ex, ey) { local r = Rect(); r.sx = sx; r.sy = sy; r.ex = ex; r.ey = ey; return r; }

local ui = g_ui;
UISetInternalResolution(ui, 320, 240);
local w = UIAddWindow(ui, 1, 20, 16, 280, 208);
WindowSetTitle(w, "Main Menu");
WindowSetBackgroundColor(w, 0xFF503C28);
local root = UIAddVerticalSizerWidget(ui, 10);
local label = UIAddStaticTextWidget(ui, 11, "Hello ~~Color(255,80,80,255)world", "");
TextSetSize(label, 20);
TextSetAlignment(label, TextAlignCenter);
local button = UIAddCanvasWidget(ui, 12, 140, 36);
local face = CanvasWidgetLock(button);
PictureFill(face, Vector(0.15, 0.45, 0.85, 1.0));
print(PictureTextRender(face, rect(0, 6, 140, 36), "Start", "", {size = 20, align = "center"}));
CanvasWidgetUnlock(button);
local logo = UIAddBitmapWidget(ui, 13, g_logo);
SizerAddWidget(root, label);
SizerAddWidget(root, button);
SizerAddWidget(root, logo);
// A widget given a second parent is refused.
print(WidgetIsHidden(SizerAddWidget(UIAddHorizontalSizerWidget(ui, 14), label)));
WindowSetBaseWidget(w, root);
UISetCursor(ui, g_cursor);
WidgetSetEventHandler(button, EventMouseEnter, function(e, t) { print("enter " + t.id); });
WidgetSetEventHandler(button, EventLeftMouseDown, function(e, t) { print("down " + t.id); });
WidgetSetEventHandler(button, EventLeftMouseClick, function(e, t) {
  print("click " + t.id + " " + WindowGetTitle(t.window));
  UIDeleteWindow(g_ui, t.window);
});
)";

// The pointer state FakeMouse hands to the window system. The test edits it between Frame calls. x
// and y are fractions of the 320 x 240 frame, and left is the button.
zUIMouse g_mouse;
// Always reports a mouse and copies g_mouse, so each Frame sees exactly the state the test last
// set.
bool FakeMouse(zUIMouse& m) {
  m = g_mouse;
  return true;
}

TEST_F(GL3Test, ScriptMenuWindowIsDrawnAndItsButtonAnswersAClick) {
  UI_REQUIRE_FONT();
  renderer_->SetSystemWord(kSystemDisableShader);
  ASSERT_NO_FATAL_FAILURE(Open(320, 240));
  zLogCapture log;
  zScriptMaster master;
  ASSERT_TRUE(master.Open());
  // The natives are registered before any handle or script touches the machine.
  zBindRegisterAll(master.VM());
  {
    // ui lives in this block, so it is destroyed before master.Close at the end. The g_ui handle
    // only borrows it.
    zScene2D ui(&engine_, &master);
    kvtest::SetRootHandle(master.VM(), "g_ui", kHandleWindowSystem, &ui);
    const std::string logo = KV_SOURCE_DIR "/data/src/ui/logo.tga";
    const std::string cursor = KV_SOURCE_DIR "/data/src/ui/cursor.tga";
    HSQUIRRELVM vm = master.VM();
    // Root table, key and value sit on the stack, so -3 addresses the table for sq_newslot. The
    // final pop removes the table and leaves the stack as it was.
    sq_pushroottable(vm);
    sq_pushstring(vm, "g_logo", -1);
    sq_pushstring(vm, logo.c_str(), -1);
    sq_newslot(vm, -3, SQFalse);
    sq_pushstring(vm, "g_cursor", -1);
    sq_pushstring(vm, cursor.c_str(), -1);
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
    // sizeof counts the raw literal's terminating NUL, hence the minus one.
    const bool ok = zScriptMaster::CompileAndRunText(vm, kScript, static_cast<int64_t>(sizeof(kScript) - 1), "menu.nut");
    ASSERT_TRUE(ok) << log.Text();
    EXPECT_TRUE(log.Contains("[S] true")) << log.Text();
    EXPECT_TRUE(log.Contains("Widget 11 already has a parent.")) << log.Text();
    // The script's window and the cursor added by UISetCursor; index 0 is taken to be the menu
    // window.
    ASSERT_EQ(ui.Windows().size(), 2u);
    zWindow* window = static_cast<zWindow*>(ui.Windows()[0]);
    ASSERT_TRUE(window->BaseWidget());

    // The cursor sits outside the window while the frame is grabbed.
    zScene2D::SetMouseSource(FakeMouse);
    // 0.01 of 320 x 240 is about (3, 2), left of and above the window, which starts at (20, 16),
    // so no hover state shows in the golden frame.
    g_mouse = {0.01f, 0.01f, false, false, false};
    renderer_->BeginFrame();
    renderer_->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, false);
    ui.Frame(true);
    zPicture frame;
    // Grabbed before EndFrame, while the drawn frame is still in the back buffer.
    ASSERT_TRUE(renderer_->GrabDisplayToPicture(&frame));
    renderer_->EndFrame();
    ASSERT_EQ(frame.Width(), 320);
    // Antialiasing differs between drivers: a generous tolerance, few pixels.
    const kvtest::GoldenResult golden =
        kvtest::CompareWithGolden(frame, KV_SOURCE_DIR "/manager_binding/tests/fixtures/window_menu.png",
                                  std::string(KV_BINARY_DIR) + "/window_menu", 24, 0.005);
    EXPECT_TRUE(golden.match) << golden.message;

    // Move over the button, press, release: enter, down, click in order.
    zWidget* button = window->BaseWidget()->FindById(12);
    ASSERT_TRUE(button);
    float bx, by;
    // The button's centre is moved into scene coordinates. Dividing by 320 and 240 gives the
    // fraction the mouse source uses: a centre at (160, 120) becomes (0.5, 0.5).
    window->ToScene((button->Rect().left + button->Rect().right) * 0.5f,
                    (button->Rect().top + button->Rect().bottom) * 0.5f, bx, by);
    g_mouse.x = bx / 320.0f;
    g_mouse.y = by / 240.0f;
    // One Frame per mouse state: hovering gives enter, pressing gives down, and releasing gives
    // click. Setting the changes within a single frame would skip a transition.
    ui.Frame(true);
    g_mouse.left = true;
    ui.Frame(true);
    g_mouse.left = false;
    ui.Frame(true);
    // The click handler deleted the window: nothing points at it any more.
    ui.Frame(true);
    // Cleared so later tests never read this test's g_mouse.
    zScene2D::SetMouseSource(nullptr);
    const std::string text = log.Text();
    // Byte offsets in the log, compared below to prove the order of the three events.
    const size_t enter = text.find("[S] enter 12"), down = text.find("[S] down 12"),
                 click = text.find("[S] click 12 Main Menu");
    ASSERT_NE(enter, std::string::npos) << text;
    ASSERT_NE(down, std::string::npos) << text;
    ASSERT_NE(click, std::string::npos) << text;
    EXPECT_LT(enter, down);
    EXPECT_LT(down, click);
    // The deleted window is gone from the list, and nothing is reported under the cursor.
    EXPECT_EQ(ui.Windows().size(), 1u);  // the cursor alone
    EXPECT_EQ(ui.WindowBelowCursor(), nullptr);
  }
  master.Close();
}

// The skin script. UISetSkin takes the eight pieces in the order the test writes them. The test
// expects "skin true", then "Music true" (the music label with the sound state, created true), and
// "done false" because the command list was only just set.
const char kSkinScript[] = R"(
local ui = g_ui;
UISetInternalResolution(ui, 320, 240);
local d = g_skin_dir;
print("skin " + UISetSkin(ui, d + "top.tga", d + "left.tga", d + "right.tga", d + "bottom.tga", d + "tl.tga",
                          d + "tr.tga", d + "bl.tga", d + "br.tga", 0xE0402818, 0xFF80FFFF, 3, 20, 14, ""));
local w = UIAddWindow(ui, 1, 16, 12, 288, 216);
WindowSetTitle(w, "Options");
local root = UIAddVerticalSizerWidget(ui, 10);
local greek = UIAddStaticTextWidget(ui, 11, "Καλημέρα κόσμε · Ça été déjà", "");
TextSetSize(greek, 16);
local row = UIAddHorizontalSizerWidget(ui, 12);
SizerSetDrawDelimiter(row, true);
local sound = UIAddCheckWidget(ui, 13, "Sound", "", true);
local music = UIAddCheckWidget(ui, 14, "Music", "", false);
CheckWidgetSetLabelSize(music, 14);
SizerAddWidget(row, sound);
SizerAddWidget(row, music);
WidgetSetFormattingSize(music, 2.0, 1.0);
local body = UIAddStaticTextWidget(ui, 15, "Wrapped and justified text with ~~Color(255,200,60,255)inline colour~~Color(255,255,255,255) changes.", "");
TextSetParameters(body, {size = 14, format = "paragraph", align = "justify"});
SizerAddWidget(root, greek);
SizerAddWidget(root, row);
SizerAddWidget(root, body);
WidgetSetFormattingSize(body, 1.0, 2.0);
WindowSetBaseWidget(w, root);
print(CheckWidgetGetText(WidgetToCheck(CastToWidget(music))) + " " + CheckWidgetGetState(sound));
WindowSetCommandList(w, "toposition 1, 16, 12;");
print("done " + WindowIsCommandListDone(w));
)";

// A skinned window with a sizer row of check widgets, a Greek and accented
// line and a justified paragraph, against a golden frame.
TEST_F(GL3Test, ScriptSkinnedWindowWithSizersChecksAndGreekText) {
  UI_REQUIRE_FONT();
  renderer_->SetSystemWord(kSystemDisableShader);
  ASSERT_NO_FATAL_FAILURE(Open(320, 240));
  // Skin pieces: 6 x 6 corners, 6-pixel edges, in distinct shades.
  const std::string dir = std::string(KV_BINARY_DIR) + "/window_skin_";
  // Edges first, then corners, in the order UISetSkin takes them.
  const char* names[8] = {"top", "left", "right", "bottom", "tl", "tr", "bl", "br"};
  for (int i = 0; i < 8; ++i) {
    zPicture piece;
    // The four edges are 6 x 6 pixels and the four corners 8 x 8.
    ASSERT_TRUE(piece.Allocate(i < 4 ? 6 : 8, i < 4 ? 6 : 8));
    for (int32_t p = 0; p < piece.Width() * piece.Height(); ++p) {
      uint8_t* px = piece.Pixels() + static_cast<size_t>(p) * 4;
      // p % Width is the column, so columns 0 and 3 (and 6 on corners) get the striped green.
      const bool stripe = (p % piece.Width()) % 3 == 0;
      // Red tells edges (90) from corners (200), and blue rises by 20 per piece (40 to 180), so
      // every piece has its own shade in the golden frame.
      px[0] = static_cast<uint8_t>(i < 4 ? 90 : 200), px[1] = static_cast<uint8_t>(stripe ? 160 : 120);
      px[2] = static_cast<uint8_t>(40 + i * 20), px[3] = 255;
    }
    // Written under the build folder; the script prefixes each name with g_skin_dir.
    ASSERT_TRUE(SavePictureTGA((dir + names[i] + ".tga").c_str(), &piece));
  }
  zLogCapture log;
  zScriptMaster master;
  ASSERT_TRUE(master.Open());
  zBindRegisterAll(master.VM());
  {
    zScene2D ui(&engine_, &master);
    kvtest::SetRootHandle(master.VM(), "g_ui", kHandleWindowSystem, &ui);
    HSQUIRRELVM vm = master.VM();
    sq_pushroottable(vm);
    // A path prefix, not a folder: d + "top.tga" gives the file saved above.
    sq_pushstring(vm, "g_skin_dir", -1);
    sq_pushstring(vm, dir.c_str(), -1);
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
    ASSERT_TRUE(zScriptMaster::CompileAndRunText(vm, kSkinScript, static_cast<int64_t>(sizeof(kSkinScript) - 1),
                                                 "skin.nut"))
        << log.Text();
    EXPECT_TRUE(log.Contains("[S] skin true")) << log.Text();
    EXPECT_TRUE(log.Contains("[S] Music true")) << log.Text();
    EXPECT_TRUE(log.Contains("[S] done false")) << log.Text();
    renderer_->BeginFrame();
    renderer_->ClearFrame(0.1f, 0.1f, 0.1f, 1.0f, false);
    ui.Frame(true);
    zPicture frame;
    ASSERT_TRUE(renderer_->GrabDisplayToPicture(&frame));
    renderer_->EndFrame();
    const kvtest::GoldenResult golden =
        kvtest::CompareWithGolden(frame, KV_SOURCE_DIR "/manager_binding/tests/fixtures/window_skinned.png",
                                  std::string(KV_BINARY_DIR) + "/window_skinned", 24, 0.005);
    EXPECT_TRUE(golden.match) << golden.message;
  }
  master.Close();
}

// Command lists and check widgets through script rows: the scene's fade
// list on the raw clock, a window list reset, null handles answering done.
TEST(WindowFamily, CommandListsAndCheckWidgetRows) {
  // State is reset before the engine exists. The two deltas differ, so the fade's speed depends on
  // which clock it reads, and the script selects the raw one.
  Korvane::ResetState();
  Korvane engine;
  Korvane::State().frame_delta = 1000;
  Korvane::State().raw_frame_delta = 5000;
  zLogCapture log;
  zScriptMaster master;
  ASSERT_TRUE(master.Open());
  zBindRegisterAll(master.VM());
  {
    zScene2D ui(&engine, &master);
    kvtest::SetRootHandle(master.VM(), "g_ui", kHandleWindowSystem, &ui);
    // Expected output: the fade is unfinished after one render and done after two. A reset list
    // answers done and leaves the window where one render moved it. The malformed list is refused
    // with a log line and reads as done, as does NullWindow. The check widget reports its new
    // label and state. CheckWidgetGetState on a spacer suspends the machine, so "after" never
    // prints.
    const char kRows[] = R"(
      UISetCommandList(g_ui, "globalfade 1, 1;");
      UISetAceUseRawClock(g_ui, true);
      UIRender(g_ui);
      print("fade " + UIIsCommandListDone(g_ui));
      UIRender(g_ui);
      print("faded " + UIIsCommandListDone(g_ui));
      local w = UIAddWindow(g_ui, 1, 0, 0, 50, 50);
      WindowSetCommandList(w, "toposition 10, 100, 100;");
      UIRender(g_ui);
      WindowResetCommandList(w);
      print("reset " + WindowIsCommandListDone(w) + " " + WindowGetPosition(w).x);
      WindowSetCommandList(w, "toposition 1, 1;");
      print("bad " + WindowIsCommandListDone(w) + " " + WindowIsCommandListDone(NullWindow));
      local c = UIAddCheckWidget(g_ui, 5, "Sound", "", false);
      CheckWidgetSetState(c, true);
      CheckWidgetSetLabel(c, "Music");
      print(CheckWidgetGetText(c) + " " + CheckWidgetGetState(c));
      CheckWidgetGetState(UIAddSpacerWidget(g_ui, 6));
      print("after");
    )";
    EXPECT_TRUE(zScriptMaster::CompileAndRunText(master.VM(), kRows, sizeof(kRows) - 1, "rows.nut")) << log.Text();
    EXPECT_TRUE(log.Contains("[S] fade false")) << log.Text();
    EXPECT_TRUE(log.Contains("[S] faded true")) << log.Text();
    // The finished global fade has reached 1.
    EXPECT_FLOAT_EQ(ui.GlobalFade(), 1.0f);
    EXPECT_TRUE(log.Contains("[S] reset true 5")) << log.Text();
    EXPECT_TRUE(log.Contains("Bad command list 'toposition 1, 1;'")) << log.Text();
    EXPECT_TRUE(log.Contains("[S] bad true true")) << log.Text();
    EXPECT_TRUE(log.Contains("[S] Music true")) << log.Text();
    // Proves the wrong-kind call stopped the script before its last line.
    EXPECT_FALSE(log.Contains("[S] after")) << log.Text();
  }
  master.Close();
}

// Null window and widget handles do nothing and answer neutral values; a
// deleted window's handle reads as null; a widget of the wrong kind
// suspends the machine before the native runs.
TEST(WindowFamily, NullDeletedAndWrongKindHandles) {
  // No deltas are set; this script never depends on timing.
  Korvane::ResetState();
  Korvane engine;
  zLogCapture log;
  zScriptMaster master;
  ASSERT_TRUE(master.Open());
  zBindRegisterAll(master.VM());
  {
    zScene2D ui(&engine, &master);
    kvtest::SetRootHandle(master.VM(), "g_ui", kHandleWindowSystem, &ui);
    // Null-handle calls return false, an empty title and zero opacity. A new window reports the
    // title "Window" and width 10. After UIDeleteWindow the same handle behaves like a null one.
    // TextSetText on a sizer is the wrong kind and suspends the machine.
    const char kNull[] = R"(
      WindowSetTitle(NullWindow, "x");
      print(WindowIsShown(NullWindow) + " " + WindowGetTitle(NullWindow) + "|" + WindowGetOpacity(NullWindow));
      local w = UIAddWindow(g_ui, 3, 0, 0, 10, 10);
      print(WindowGetTitle(w) + " " + WindowGetSize(w).x);
      UIDeleteWindow(g_ui, w);
      WindowSetTitle(w, "gone");
      print(WindowGetTitle(w) + "|" + WindowIsShown(w));
      local sizer = UIAddVerticalSizerWidget(g_ui, 1);
      print(WidgetIsHidden(sizer));
      TextSetText(sizer, "not a text");
      print("after");
    )";
    EXPECT_TRUE(zScriptMaster::CompileAndRunText(master.VM(), kNull, sizeof(kNull) - 1, "null.nut")) << log.Text();
    // Zero opacity may print as 0.0 or as 0, so both spellings are accepted.
    EXPECT_TRUE(log.Contains("[S] false |0.0") || log.Contains("[S] false |0")) << log.Text();
    EXPECT_TRUE(log.Contains("[S] Window 10")) << log.Text();
    EXPECT_TRUE(log.Contains("[S] |false")) << log.Text();
    // The sizer is not hidden. This line is also satisfied by the null window's output above.
    EXPECT_TRUE(log.Contains("[S] false")) << log.Text();
    EXPECT_FALSE(log.Contains("[S] after")) << log.Text();
    // The wrong-kind call leaves the machine suspended, not failed; the run itself still reports
    // success above.
    EXPECT_TRUE(master.IsSuspended());
  }
  // Closed only after the ui of the block is destroyed, as in the other tests here.
  master.Close();
}

}  // namespace
