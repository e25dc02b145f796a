// The game's mouse reaching the window system: SDL mouse events queued by
// the test (motion, press, release) go through the SDL input provider and
// the script content's mouse source to a button's script handler, on the
// dummy video driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "applications/redoziz/script_content.h"
#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/system/device/zinput.h"
#include "framework/system/device/zkeystate.h"
#include "script/zscriptmaster.h"
#include "ui/zevents.h"
#include "ui/zscene2d.h"
#include "ui/zwidget.h"
#include "ui/zwindow.h"

namespace {

class GameWindowMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    Korvane::ResetState();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("mouse", 0, 0, 400, 300, SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(window_) << SDL_GetError();
    // The global input layer is started on this SDL window; the key-state provider checked next
    // must exist afterwards, since both tests read the cursor and buttons from it.
    StartInput(window_);
    ASSERT_TRUE(zInputKeyStateProvider());
    ASSERT_TRUE(content_.StartWindowSystem());
    ASSERT_TRUE(master_.Open());
    // The handler prints "w" with the widget's id and " e" with the event number; Printed reads
    // these lines back from the log.
    const char kHandler[] = "function h(e, t) { print(\"w\" + t.id + \" e\" + e); }\n";
    // The length leaves out the array's terminating NUL.
    ASSERT_TRUE(zScriptMaster::CompileAndRunText(master_.VM(), kHandler, sizeof(kHandler) - 1, "h.nut"));
    // Looks up h in the root table and keeps it in handler_; the pop removes both the function and
    // the root table.
    HSQUIRRELVM vm = master_.VM();
    sq_pushroottable(vm);
    sq_pushstring(vm, "h", -1);
    sq_get(vm, -2);
    handler_ = zScriptObject::FromStack(vm, -1);
    sq_pop(vm, 2);

    // A 200 x 100 window at (100, 100) whose whole body is button 1.
    ui_ = new zScene2D(&engine_, &master_);
    // Matches the 400 x 300 SDL window; the tests expect the cursor at the same 150, 150 in a 400
    // x 300 area.
    ui_->SetInternalResolution(400, 300);
    zPicture arrow;
    ASSERT_TRUE(arrow.Allocate(2, 2));
    ASSERT_TRUE(ui_->SetCursorPicture("arrow", &arrow));
    // Point 150, 150 lies inside this window, which spans 100 to 300 across and 100 to 200 down.
    zWindow* window = ui_->AddWindow(1, 100, 100, 200, 100);
    window->SetStyle(kStyleNoTitleBar);
    // With both alignments set to fill, the spacer covers the whole body of the untitled window,
    // so it is the widget under the cursor.
    zWidget* button = ui_->AddWidget(kWidgetSpacer, 1);
    button->SetHAlign(kWidgetAlignFill);
    button->SetVAlign(kWidgetAlignFill);
    // Every event number from kEventLeftMouseClick through kEventMouseMove goes to the same
    // handler, with an empty second script object.
    for (int32_t e = kEventLeftMouseClick; e <= kEventMouseMove; ++e) button->Events().Set(e, handler_, zScriptObject());
    ASSERT_TRUE(window->SetBaseWidget(button));
  }
  void TearDown() override {
    // Tear-down runs in reverse of set-up: the scene goes before the handler and the master it
    // uses, the input layer before the SDL window it was started on.
    delete ui_;
    handler_.Reset();
    master_.Close();
    content_.StopWindowSystem();
    StopInput();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void Motion(uint32_t window_id, int32_t x, int32_t y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window_id;
    event.motion.x = x;
    event.motion.y = y;
    // A failed push aborts only this helper; the test body goes on.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  void Button(uint32_t window_id, bool down, int32_t x, int32_t y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window_id;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  // One game frame: the queue is drained as the game window does, then the
  // window system reads the mouse.
  void Frame() {
    SDL_Event event;
    // Each queued event is removed and dropped; nothing is handled in this loop.
    while (SDL_PollEvent(&event)) {
    }
    ui_->Frame(true);
  }
  static std::string Printed(const zLogCapture& log) {
    std::string out, text = log.Text();
    size_t pos = 0;
    // Each "[S] " marker starts one printed line, kept up to its newline and joined by "|": "[S]
    // w1 e10\n[S] w1 e12\n" gives "w1 e10|w1 e12". A last line without a newline runs to the end
    // and leaves pos at npos, which ends the loop.
    while ((pos = text.find("[S] ", pos)) != std::string::npos) {
      const size_t end = text.find('\n', pos);
      if (!out.empty()) out += "|";
      out += text.substr(pos + 4, end - pos - 4);
      pos = end;
    }
    return out;
  }

  SDL_Window* window_ = nullptr;
  zScriptContent content_;
  Korvane engine_;
  zScriptMaster master_;
  zScriptObject handler_;
  // Owned: created in SetUp, deleted in TearDown.
  zScene2D* ui_ = nullptr;
};

TEST_F(GameWindowMouse, QueuedMotionPressAndReleaseClickTheButtonOnce) {
  const uint32_t id = SDL_GetWindowID(window_);
  zLogCapture log;
  // Motion, press and release each get their own frame, all at the same point inside button 1.
  Motion(id, 150, 150);
  Frame();
  Button(id, true, 150, 150);
  Frame();
  Button(id, false, 150, 150);
  Frame();
  Frame();  // nothing new: no second click
  // Four handler calls in all, in this order, over the first three frames; the fourth frame adds
  // none.
  EXPECT_EQ(Printed(log), "w1 e10|w1 e12|w1 e4|w1 e1") << log.Text();

  zKeyStateProvider* input = zInputKeyStateProvider();
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(input->CursorInWindow(x, y, w, h));
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 150);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  EXPECT_FALSE(input->MouseButtonDown(kMouseLeft));
}

TEST_F(GameWindowMouse, EventsOfAnotherWindowAreIgnoredAndLeavingFallsBackToTheGlobalState) {
  const uint32_t id = SDL_GetWindowID(window_);
  zKeyStateProvider* input = zInputKeyStateProvider();
  zLogCapture log;
  Motion(id, 150, 150);
  Frame();
  // Events carrying another window id, a move far outside and a press, must change neither the
  // button state nor the cursor position.
  Motion(id + 100, 350, 20);
  Button(id + 100, true, 350, 20);
  Frame();
  EXPECT_FALSE(input->MouseButtonDown(kMouseLeft));
  // Only the two calls of the first motion frame are logged.
  EXPECT_EQ(Printed(log), "w1 e10|w1 e12") << log.Text();
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(input->CursorInWindow(x, y, w, h));
  EXPECT_EQ(x, 150);

  // The cursor leaves the window: positions come from SDL's own state again.
  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.windowID = id;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  // The leave event is pushed but no frame runs before the next read.
  ASSERT_EQ(SDL_PushEvent(&leave), 1);
  int gx = 0, gy = 0, wx = 0, wy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(window_, &wx, &wy);
  ASSERT_TRUE(input->CursorInWindow(x, y, w, h));
  // The expected position is SDL's global cursor minus the window's position, wherever the hidden
  // window and the real cursor are.
  EXPECT_EQ(x, gx - wx);
  EXPECT_EQ(y, gy - wy);
}

}  // namespace
