// Mouse events to script handlers: order, clicks that need the same widget
// on press and release, the modal lock, and z-order and fade rules.
#include <gtest/gtest.h>

#include <string>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "script/zscriptmaster.h"
#include "ui/zscene2d.h"
#include "ui/zwidget.h"
#include "ui/zwindow.h"

namespace {

// FakeMouse hands this state to the scene on every frame; At sets it before each frame.
zUIMouse g_mouse;
bool FakeMouse(zUIMouse& m) {
  m = g_mouse;
  return true;
}

// Sets up a 400 x 300 scene with one window holding a sizer of two spacer cells. Each cell runs h
// for events 1 to 12, printing "w<id> e<event>", and the window runs hw only for mouse enter.
class UIEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    Korvane::ResetState();
    ASSERT_TRUE(master_.Open());
    const char kHandlers[] = "function h(e, t) { print(\"w\" + t.id + \" e\" + e); }\n"
                             "function hw(e, t) { print(\"window e\" + e); }\n";
    // Subtracting 1 drops the terminating NUL from the length.
    ASSERT_TRUE(zScriptMaster::CompileAndRunText(master_.VM(), kHandlers, sizeof(kHandlers) - 1, "h.nut"));
    handler_ = Root("h");
    window_handler_ = Root("hw");
    // Owned by the fixture and deleted in TearDown.
    ui_ = new zScene2D(&engine_, &master_);
    ui_->SetInternalResolution(400, 300);
    zPicture arrow;
    ASSERT_TRUE(arrow.Allocate(2, 2));
    ASSERT_TRUE(ui_->SetCursorPicture("arrow", &arrow));
    // Window at (100, 100), 200 x 100, no title bar: two cells side by side.
    window_ = ui_->AddWindow(1, 100, 100, 200, 100);
    window_->SetStyle(kStyleNoTitleBar);
    zWidget* row = ui_->AddWidget(kWidgetHorizontalSizer, 10);
    row->SetBorders(0, 0, 0, 0);
    for (int id : {1, 2}) {
      zWidget* cell = ui_->AddWidget(kWidgetSpacer, id);
      cell->SetHAlign(kWidgetAlignFill);
      cell->SetVAlign(kWidgetAlignFill);
      for (int e = 1; e <= 12; ++e) cell->Events().Set(e, handler_, zScriptObject());
      ASSERT_TRUE(row->AddChild(cell, nullptr));
    }
    window_->Events().Set(kEventMouseEnter, window_handler_, zScriptObject());
    ASSERT_TRUE(window_->SetBaseWidget(row));
    zScene2D::SetMouseSource(FakeMouse);
    g_mouse = {};
  }
  // The mouse source is cleared before the scene is deleted, and both handler objects are reset
  // before the VM closes.
  void TearDown() override {
    zScene2D::SetMouseSource(nullptr);
    delete ui_;
    handler_.Reset();
    window_handler_.Reset();
    master_.Close();
  }
  // Pops both the fetched value and the root table, leaving the VM stack as it found it.
  zScriptObject Root(const char* name) {
    HSQUIRRELVM vm = master_.VM();
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    sq_get(vm, -2);
    zScriptObject o = zScriptObject::FromStack(vm, -1);
    sq_pop(vm, 2);
    return o;
  }
  // Converts pixels into fractions of the 400 x 300 resolution, so (150, 150) becomes (0.375,
  // 0.5). Each call runs one frame, which dispatches the events.
  void At(float x, float y, bool left) {
    g_mouse.x = x / 400.0f;
    g_mouse.y = y / 300.0f;
    g_mouse.left = left;
    ui_->Frame(true);
  }
  // The handler lines printed, in order, separated by "|".
  static std::string Printed(const zLogCapture& log) {
    // Takes the text after each "[S] " up to the newline.
    std::string out, text = log.Text();
    size_t pos = 0;
    while ((pos = text.find("[S] ", pos)) != std::string::npos) {
      const size_t end = text.find('\n', pos);
      if (!out.empty()) out += "|";
      out += text.substr(pos + 4, end - pos - 4);
      pos = end;
    }
    return out;
  }

  Korvane engine_;
  zScriptMaster master_;
  zScriptObject handler_, window_handler_;
  zScene2D* ui_ = nullptr;
  zWindow* window_ = nullptr;
};

TEST_F(UIEvents, EnterDownClickInOrderAndReleaseElsewhereIsOnlyAnUp) {
  zLogCapture log;
  At(150, 150, false);  // over cell 1
  At(150, 150, true);
  At(150, 150, false);
  // The sizer has no handler: its enter passes to the window's table.
  EXPECT_EQ(Printed(log), "window e10|w1 e10|window e10|w1 e12|w1 e4|w1 e1");

  // A fresh capture holds only this sequence. Cell 2's enter comes before cell 1's leave, and
  // releasing over cell 2 gives no e1 line because the press began on cell 1.
  zLogCapture second;
  At(150, 150, true);   // press on 1
  At(250, 150, true);   // move to 2
  At(250, 150, false);  // release on 2: an up, no click
  EXPECT_EQ(Printed(second), "w1 e4|w2 e10|w1 e11|w2 e12|w2 e7");
}

TEST_F(UIEvents, ModalLockSilencesOtherWindowsAndFadeIsClamped) {
  zWindow* dialog = ui_->AddWindow(2, 0, 0, 50, 50);
  // While the lock holds, the presses over window 1 print nothing.
  ui_->LockToWindow(dialog);
  zLogCapture log;
  At(150, 150, false);
  At(150, 150, true);
  At(150, 150, false);
  EXPECT_EQ(Printed(log), "");
  ui_->Unlock();
  At(150, 150, true);
  At(150, 150, false);
  // The log keeps the silent part as well, so the test only searches for the click.
  EXPECT_NE(Printed(log).find("w1 e1"), std::string::npos);

  // Fade is clamped to the range 0 to 1.
  ui_->SetGlobalFade(1.5f);
  EXPECT_EQ(ui_->GlobalFade(), 1.0f);
  ui_->SetGlobalFade(-2.0f);
  EXPECT_EQ(ui_->GlobalFade(), 0.0f);
}

TEST_F(UIEvents, AlwaysOnTopWindowsKeepTheirOrderInFront) {
  zWindow* a = ui_->AddWindow(3, 0, 0, 10, 10);
  zWindow* b = ui_->AddWindow(4, 0, 0, 10, 10);
  zWindow* c = ui_->AddWindow(5, 0, 0, 10, 10);
  zWindow* back = ui_->AddWindow(6, 0, 0, 10, 10);
  a->SetStyle(kStyleAlwaysOnTop);
  c->SetStyle(kStyleAlwaysOnTop);
  back->SetStyle(kStyleAlwaysBehind);
  ui_->FixZOrder();
  const std::vector<zSprite2D*>& w = ui_->Windows();
  // Windows() runs from back to front. The always-behind window comes first, then the normal
  // windows in creation order, then the always-on-top ones in creation order, and the cursor
  // window last.
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[0], back);
  EXPECT_EQ(w[1], window_);
  EXPECT_EQ(w[2], b);
  EXPECT_EQ(w[3], a);
  EXPECT_EQ(w[4], c);
  EXPECT_EQ(w[5], ui_->CursorWindow());
}

}  // namespace
