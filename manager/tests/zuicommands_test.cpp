// Command lists of windows and 2D scenes advanced by the 2D frame.
#include <gtest/gtest.h>

#include "core/korvane.h"
#include "manager/zuicommands.h"
#include "ui/zscene2d.h"
#include "ui/zwindow.h"

namespace {

class UICommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Korvane::ResetState();
    Korvane::State().frame_delta = 2500;  // 0.25 s
    Korvane::State().raw_frame_delta = 5000;
  }
  void TearDown() override { Korvane::ResetState(); }
  zScene2D ui_{nullptr, nullptr};
};

TEST_F(UICommandsTest, WindowCommandsReachTheirTargetsWhenTheirTimeEnds) {
  zWindow* w = ui_.AddWindow(1, 0, 0, 100, 100);
  ASSERT_TRUE(zUISetWindowCommandList(w, "toposition 1, 100, 40 + toangle 1, 90 + toalpha 1, 0.5; toscale 0.5, 2, 3; hide 0;"));
  EXPECT_FALSE(zUIIsWindowCommandListDone(w));
  ui_.Frame(true);
  EXPECT_NEAR(w->x, 25.0f, 1e-3f);
  EXPECT_NEAR(w->y, 10.0f, 1e-3f);
  for (int i = 0; i < 3; ++i) ui_.Frame(true);
  EXPECT_FLOAT_EQ(w->x, 100.0f);
  EXPECT_FLOAT_EQ(w->y, 40.0f);
  EXPECT_NEAR(w->angle, 1.5707963f, 1e-5f);
  EXPECT_FLOAT_EQ(w->Opacity(), 0.5f);
  ui_.Frame(true);
  ui_.Frame(true);
  EXPECT_FLOAT_EQ(w->scale_x, 2.0f);
  EXPECT_FLOAT_EQ(w->scale_y, 3.0f);
  EXPECT_TRUE(w->IsShown());
  ui_.Frame(true);
  EXPECT_FALSE(w->IsShown());
  EXPECT_TRUE(zUIIsWindowCommandListDone(w));
  // Reset drops the list; a bad text leaves an empty, done list.
  ASSERT_TRUE(zUISetWindowCommandList(w, "show 0;"));
  w->SetCommandList(nullptr);
  ui_.Frame(true);
  EXPECT_FALSE(w->IsShown());
  EXPECT_FALSE(zUISetWindowCommandList(w, "toposition 1, x;"));
  EXPECT_TRUE(zUIIsWindowCommandListDone(w));
  EXPECT_FALSE(zUISetWindowCommandList(w, "globalfade"));  // unterminated
  EXPECT_FALSE(zUISetWindowCommandList(nullptr, "show 0;"));
}

TEST_F(UICommandsTest, SceneListFadesWithTheRawClockWhenAsked) {
  ASSERT_TRUE(zUISetSceneCommandList(&ui_, "globalfade 1, 1; toalpha 1, 0; globalfade 0.5, 0;"));
  ui_.Frame(true);
  EXPECT_NEAR(ui_.GlobalFade(), 0.25f, 1e-4f);
  ui_.SetUseRawClock(true);  // 0.5 s per frame
  ui_.Frame(true);
  EXPECT_NEAR(ui_.GlobalFade(), 0.75f, 1e-4f);
  ui_.Frame(true);
  EXPECT_FLOAT_EQ(ui_.GlobalFade(), 1.0f);
  ui_.Frame(true);  // window commands in the scene's own list only wait
  ui_.Frame(true);
  EXPECT_FALSE(zUIIsSceneCommandListDone(&ui_));
  ui_.Frame(true);
  EXPECT_FLOAT_EQ(ui_.GlobalFade(), 0.0f);
  EXPECT_TRUE(zUIIsSceneCommandListDone(&ui_));
  // A window deleted by the frame's clear takes its list along.
  zWindow* w = ui_.AddWindow(2, 0, 0, 10, 10);
  ASSERT_TRUE(zUISetWindowCommandList(w, "toalpha 10, 0;"));
  ui_.Clear();
  ui_.Frame(true);
}

}  // namespace
