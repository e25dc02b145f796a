// Widgets and windows without scripts: sizer layout, parents, dirty marks,
// the cursor conversion and mouse state across window deletion.
#include <gtest/gtest.h>

#include "core/korvane.h"
#include "ui/tests/ui_test_font.h"
#include "ui/zscene2d.h"
#include "ui/zwidget.h"
#include "ui/zwindow.h"

namespace {

// Each test gets a fresh engine and a scene built on it; the fixture's scene is the one every
// window and widget below is added to.
class UITest : public ::testing::Test {
 protected:
  // Engine state is reset before each test so that frame timing and other shared state from an
  // earlier test do not carry over.
  void SetUp() override { Korvane::ResetState(); }
  // The mouse source is a process-wide hook; clearing it keeps FakeMouse from feeding later tests.
  void TearDown() override { zScene2D::SetMouseSource(nullptr); }
  Korvane engine_;
  zScene2D ui_{&engine_, nullptr};
};

TEST_F(UITest, HorizontalSizerSharesByFactorsAndHiddenChildrenTakeNothing) {
  zWidget* sizer = ui_.AddWidget(kWidgetHorizontalSizer, 1);
  zWidget* a = ui_.AddWidget(kWidgetSpacer, 2);
  zWidget* b = ui_.AddWidget(kWidgetSpacer, 3);
  zWidget* c = ui_.AddWidget(kWidgetSpacer, 4);
  for (zWidget* w : {a, b, c}) {
    // Factors 1, 2, 1 share the 400 pixels as 100, 200 and 100, which gives the lefts 0, 100 and
    // 300 checked below.
    w->SetFormattingSize(w == b ? 2.0f : 1.0f, 1.0f);
    w->SetHAlign(kWidgetAlignFill);
    w->SetVAlign(kWidgetAlignFill);
    ASSERT_TRUE(sizer->AddChild(w, nullptr));
  }
  sizer->SetBorders(0, 0, 0, 0);
  sizer->Layout({0, 0, 400, 50});
  EXPECT_EQ(a->Rect().left, 0);
  EXPECT_EQ(b->Rect().left, 100);
  EXPECT_EQ(c->Rect().left, 300);
  EXPECT_EQ(c->Rect().right, 400);

  // With b hidden only factors 1 and 1 remain, so a and c get 200 each and x 250 falls inside c.
  b->SetHidden(true);
  sizer->Layout({0, 0, 400, 50});
  EXPECT_EQ(a->Rect().right, 200);
  EXPECT_EQ(c->Rect().left, 200);
  EXPECT_EQ(sizer->WidgetAt(250, 25), c);
}

TEST_F(UITest, SecondParentsCyclesAndForeignWidgetsAreRefused) {
  zWidget* outer = ui_.AddWidget(kWidgetVerticalSizer, 1);
  zWidget* inner = ui_.AddWidget(kWidgetVerticalSizer, 2);
  zWidget* other = ui_.AddWidget(kWidgetContainer, 3);
  zWidget* leaf = ui_.AddWidget(kWidgetSpacer, 4);
  ASSERT_TRUE(outer->AddChild(inner, nullptr));
  ASSERT_TRUE(inner->AddChild(leaf, nullptr));
  // Each refusal below must leave the tree unchanged; the final FindById shows leaf is still
  // reachable from outer.
  EXPECT_FALSE(other->AddChild(leaf, nullptr));   // second parent
  EXPECT_FALSE(inner->AddChild(outer, nullptr));  // cycle
  EXPECT_FALSE(inner->AddChild(inner, nullptr));  // itself
  EXPECT_FALSE(leaf->AddChild(other, nullptr));   // a leaf takes no children
  zScene2D elsewhere(&engine_, nullptr);
  // A widget made by a different scene cannot be adopted, even though it has no parent.
  EXPECT_FALSE(other->AddChild(elsewhere.AddWidget(kWidgetSpacer, 5), nullptr));
  EXPECT_EQ(outer->FindById(4), leaf);

  zWindow* w1 = ui_.AddWindow(1, 0, 0, 100, 100);
  zWindow* w2 = ui_.AddWindow(2, 0, 0, 100, 100);
  ASSERT_TRUE(w1->SetBaseWidget(outer));
  // A widget already used as one window's base cannot become another's, and a widget with a parent
  // cannot be a base at all.
  EXPECT_FALSE(w2->SetBaseWidget(outer));  // roots another window
  EXPECT_FALSE(w2->SetBaseWidget(inner));  // has a parent
  EXPECT_EQ(leaf->Window(), w1);

  // Window parents: cycles refused.
  EXPECT_TRUE(w2->SetParent(w1));
  EXPECT_FALSE(w1->SetParent(w2));
  EXPECT_FALSE(w1->SetParent(w1));
  // Deleting a parent window detaches its children rather than deleting them.
  ui_.DeleteWindow(w1);  // w2 loses its parent
  EXPECT_EQ(w2->Parent(), nullptr);
}

TEST_F(UITest, OnlyChangedWindowsRecompose) {
  UI_REQUIRE_FONT();
  std::vector<zWindow*> windows;
  std::vector<zTextWidget*> labels;
  for (int i = 0; i < 3; ++i) {
    zWindow* w = ui_.AddWindow(i, 10.0f * i, 0, 200, 100);
    zTextWidget* t = ui_.AddTextWidget(i, "label", "");
    ASSERT_TRUE(w && t && w->SetBaseWidget(t));
    windows.push_back(w);
    labels.push_back(t);
  }
  // The first frame composes every window once; an unchanged second frame must not compose any
  // again.
  ui_.Frame(true);
  for (zWindow* w : windows) EXPECT_EQ(w->ComposeCount(), 1u);
  ui_.Frame(true);
  for (zWindow* w : windows) EXPECT_EQ(w->ComposeCount(), 1u);

  labels[1]->SetText("changed");
  zTextParams same = labels[2]->Params();
  labels[2]->SetParams(same);  // the same size: no redraw
  // Setting the text it already has does not mark the window dirty, so only window 1 recomposes
  // and uploads again.
  labels[0]->SetText("label");
  ui_.Frame(true);
  EXPECT_EQ(windows[0]->ComposeCount(), 1u);
  EXPECT_EQ(windows[1]->ComposeCount(), 2u);
  EXPECT_EQ(windows[2]->ComposeCount(), 1u);
  EXPECT_EQ(windows[1]->UploadCount(), 2u);

  // The cache picture is bounded by the internal resolution.
  ui_.SetInternalResolution(64, 48);
  // The 5000-pixel width is larger than the 64 by 48 internal resolution, so the cache picture is
  // clamped to 64 by 48.
  windows[0]->width = 5000;
  windows[0]->Invalidate();
  ui_.Frame(true);
  EXPECT_EQ(windows[0]->CachePicture()->Width(), 64);
  EXPECT_EQ(windows[0]->CachePicture()->Height(), 48);
}

TEST(UIView, CursorAndDeviceConversionsAgree) {
  zUIView view;
  view.internal_width = 1280, view.internal_height = 960;
  view.output_width = 1920, view.output_height = 1080;
  for (bool invariant : {false, true}) {
    for (float nx : {0.0f, 0.25f, 0.5f, 0.9f}) {
      float x, y, dx, dy;
      // A round trip from a normalised cursor position through scene coordinates to device
      // coordinates must give x = 2·nx − 1 and a flipped y; for y 0.75 that is −0.5, in both
      // invariant modes.
      view.CursorToScene(nx, 0.75f, invariant, x, y);
      view.ToDevice(x, y, invariant, dx, dy);
      EXPECT_NEAR(dx, nx * 2.0f - 1.0f, 1e-4f);
      EXPECT_NEAR(dy, 1.0f - 0.75f * 2.0f, 1e-4f);
    }
  }
}

// FakeMouse always succeeds and hands back whatever g_mouse holds, so the tests steer the cursor
// by writing g_mouse between frames.
zUIMouse g_mouse;
bool FakeMouse(zUIMouse& m) {
  m = g_mouse;
  return true;
}

TEST_F(UITest, DeletingAWindowClearsMouseStateAndDraggingMovesMovableWindows) {
  zScene2D::SetMouseSource(FakeMouse);
  zWindow* movable = ui_.AddWindow(1, 100, 100, 200, 100);
  movable->SetStyle(kStyleMovable);
  // Scene positions are divided by these sizes to get normalised positions, so 150/1280 places the
  // cursor at x 150, inside the window spanning 100 to 300.
  const float kW = 1280.0f, kH = 960.0f;
  // No cursor window: the mouse is not read.
  g_mouse = {150.0f / kW, 150.0f / kH, false, false, false};
  ui_.Frame(true);
  EXPECT_EQ(ui_.WindowBelowCursor(), nullptr);

  zPicture arrow;
  ASSERT_TRUE(arrow.Allocate(4, 4));
  ASSERT_TRUE(ui_.SetCursorPicture("arrow", &arrow));
  ui_.Frame(true);
  EXPECT_EQ(ui_.WindowBelowCursor(), movable);
  // A left press with no widget under the cursor drags the movable window.
  g_mouse.left = true;
  ui_.Frame(true);
  // The cursor moves by (20, 10) while the button stays down, so the window moves from (100, 100)
  // to (120, 110).
  g_mouse.x = 170.0f / kW;
  g_mouse.y = 160.0f / kH;
  ui_.Frame(true);
  EXPECT_NEAR(movable->x, 120.0f, 0.01f);
  EXPECT_NEAR(movable->y, 110.0f, 0.01f);
  // Deleting the window being dragged and under the cursor leaves no trace.
  ui_.DeleteWindow(movable);
  EXPECT_EQ(ui_.WindowBelowCursor(), nullptr);
  g_mouse.x = 0.5f;
  ui_.Frame(true);
  g_mouse.left = false;
  ui_.Frame(true);
  // Only the cursor window is left once the dragged window is deleted.
  EXPECT_EQ(ui_.Windows().size(), 1u);  // the cursor
}

// Auto-hide counts from the last movement, not from every frame.
TEST_F(UITest, CursorAutoHideCountsFromTheLastMovement) {
  zScene2D::SetMouseSource(FakeMouse);
  zPicture arrow;
  ASSERT_TRUE(arrow.Allocate(4, 4));
  ASSERT_TRUE(ui_.SetCursorPicture("arrow", &arrow));
  ui_.SetCursorAutoHideDelay(0.5f);
  Korvane::State().frame_delta = 1000;  // 0.1 s per frame
  g_mouse = {0.5f, 0.5f, false, false, false};
  // At 0.1 s per frame and a 0.5 s delay, four still frames keep the cursor shown and three more
  // pass the delay and hide it.
  for (int i = 0; i < 4; ++i) ui_.Frame(true);
  EXPECT_TRUE(ui_.CursorWindow()->IsShown());
  for (int i = 0; i < 3; ++i) ui_.Frame(true);
  EXPECT_FALSE(ui_.CursorWindow()->IsShown());
  g_mouse.x = 0.6f;  // a movement shows it again
  ui_.Frame(true);
  EXPECT_TRUE(ui_.CursorWindow()->IsShown());
  ui_.Frame(true);
  EXPECT_TRUE(ui_.CursorWindow()->IsShown());
  // A zero delay turns auto-hide off, so the cursor stays shown however many still frames follow.
  ui_.SetCursorAutoHideDelay(0.0f);
  for (int i = 0; i < 10; ++i) ui_.Frame(true);
  EXPECT_TRUE(ui_.CursorWindow()->IsShown());
}

}  // namespace
