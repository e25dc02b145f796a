// Skinned frames, check widgets and shading by the right button.
#include <gtest/gtest.h>

#include <cstring>

#include "core/korvane.h"
#include "script/zscriptmaster.h"
#include "ui/tests/ui_test_font.h"
#include "ui/zscene2d.h"
#include "ui/zwidget.h"
#include "ui/zwindow.h"

namespace {

bool Solid(zPicture& p, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  if (!p.Allocate(w, h)) return false;
  for (int32_t i = 0; i < w * h; ++i) {
    uint8_t* px = p.Pixels() + static_cast<size_t>(i) * 4;
    px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
  }
  return true;
}

const uint8_t* Pixel(const zPicture* p, int32_t x, int32_t y) {
  return p->Pixels() + (static_cast<size_t>(y) * p->Width() + x) * 4;
}

// Piece colours: red channel = piece index + 1 (x 20), the fill is 0xAABBGGRR.
struct SkinPieces {
  zPicture pieces[zUISkin::kPieces];
  const zPicture* list[zUISkin::kPieces];
  bool Make() {
    // top, left, right, bottom edges 3 x 4 / 4 x 3; corners 4 x 5.
    const int32_t sizes[zUISkin::kPieces][2] = {{3, 4}, {4, 3}, {4, 3}, {3, 4}, {4, 5}, {4, 5}, {4, 5}, {4, 5}};
    for (int i = 0; i < zUISkin::kPieces; ++i) {
      if (!Solid(pieces[i], sizes[i][0], sizes[i][1], static_cast<uint8_t>((i + 1) * 20), 0, 0)) return false;
      list[i] = &pieces[i];
    }
    return true;
  }
};

class UISkinTest : public ::testing::Test {
 protected:
  void SetUp() override { Korvane::ResetState(); }
  void TearDown() override { zScene2D::SetMouseSource(nullptr); }
  Korvane engine_;
  zScene2D ui_{&engine_, nullptr};
};

TEST_F(UISkinTest, SkinnedFrameTilesEdgesBetweenCornersAndCutsTheLastTile) {
  SkinPieces skin;
  ASSERT_TRUE(skin.Make());
  const int32_t values[5] = {static_cast<int32_t>(0xFF302010u), 0, 0, 12, 10};
  ASSERT_TRUE(ui_.SetSkinPictures(skin.list, values, ""));
  zWindow* w = ui_.AddWindow(1, 0, 0, 21, 17);
  w->SetStyle(kStyleNoTitleBar);
  ASSERT_TRUE(w->IsSkinned());
  ASSERT_TRUE(w->Compose());
  const zPicture* p = w->CachePicture();
  struct Case {
    int32_t x, y;
    uint8_t red;
  } cases[] = {
      {0, 0, 100},  {20, 0, 120},  {0, 16, 140}, {20, 16, 160},  // corners
      {4, 0, 20},   {16, 3, 20},   {17, 0, 120},                 // top edge, last tile cut before the corner
      {0, 5, 40},   {0, 11, 40},   {20, 8, 60},                  // left and right edges
      {8, 16, 80},  {16, 13, 80},                                // bottom edge
      {10, 8, 0x10},                                             // fill
  };
  for (const Case& c : cases) EXPECT_EQ(Pixel(p, c.x, c.y)[0], c.red) << c.x << "," << c.y;
  EXPECT_EQ(Pixel(p, 10, 8)[1], 0x20);
  EXPECT_EQ(Pixel(p, 10, 8)[3], 0xFF);
  // The client rectangle: inside the corners, below the title bar plus 4.
  const zTextRect client = w->ClientRect();
  EXPECT_EQ(client.left, 4);
  EXPECT_EQ(client.top, 16);
  EXPECT_EQ(client.right, 17);
  EXPECT_EQ(client.bottom, 12);

  // A background picture or StyleNonSkinned leaves the skin out.
  w->SetStyle(kStyleNoTitleBar | kStyleNonSkinned);
  EXPECT_FALSE(w->IsSkinned());
}

TEST_F(UISkinTest, SkinWithAMissingPictureIsInvalidAndWindowsDrawPlain) {
  SkinPieces skin;
  ASSERT_TRUE(skin.Make());
  skin.list[6] = nullptr;
  const int32_t values[5] = {0, 0, 0, 99999, -5};  // out of range integers are bounded
  EXPECT_FALSE(ui_.SetSkinPictures(skin.list, values, ""));
  EXPECT_FALSE(ui_.Skin().valid);
  EXPECT_EQ(ui_.Skin().title_size, 1);
  zWindow* w = ui_.AddWindow(1, 0, 0, 40, 30);
  EXPECT_FALSE(w->IsSkinned());
  EXPECT_TRUE(w->Compose());
  // Names that do not load give the same answer (no engine pictures here).
  const zString names[8] = {"a", "b", "c", "d", "e", "f", "g", "h"};
  EXPECT_FALSE(ui_.SetSkin(names, values, ""));
}

TEST_F(UISkinTest, CheckWidgetPlacesItsLabelAfterTheBoxAndRedrawsOnlyOnChange) {
  UI_REQUIRE_FONT();
  zCheckWidget* check = static_cast<zCheckWidget*>(ui_.AddWidget(kWidgetCheck, 5));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->Kind(), kWidgetCheck);
  check->SetLabel("Sound");
  zPicture on, off;
  ASSERT_TRUE(Solid(on, 10, 10, 0, 255, 0));
  ASSERT_TRUE(Solid(off, 10, 10, 255, 0, 0));
  check->SetBoxPictures(&on, &off);
  check->SetHAlign(kWidgetAlignLeft);
  check->SetVAlign(kWidgetAlignTop);
  zWindow* w = ui_.AddWindow(1, 0, 0, 200, 60);
  w->SetStyle(kStyleNoTitleBar);
  w->SetBackgroundColor({0, 0, 0, 255});
  ASSERT_TRUE(w->SetBaseWidget(check));
  ASSERT_TRUE(w->Compose());
  const zPicture* p = w->CachePicture();
  // Box at the inner left (border 2), vertically centred; red while off.
  const int32_t box_top = check->Rect().top + 2 + (check->Rect().Height() - 4 - 10) / 2;
  EXPECT_EQ(Pixel(p, 2, box_top)[0], 255);
  EXPECT_EQ(Pixel(p, 2, box_top)[1], 0);
  // Nothing between the box and the label start (left + 1.5 x box width).
  for (int32_t x = 12; x < 17; ++x)
    for (int32_t y = 0; y < check->Rect().bottom; ++y) ASSERT_EQ(Pixel(p, x, y)[0], 0) << x << "," << y;
  bool label_drawn = false;
  for (int32_t x = 17; x < check->Rect().right && !label_drawn; ++x)
    for (int32_t y = 0; y < check->Rect().bottom; ++y) label_drawn |= Pixel(p, x, y)[0] > 128;
  EXPECT_TRUE(label_drawn);

  const uint64_t composed = w->ComposeCount();
  check->SetState(false);
  check->SetLabel("Sound");
  w->ComposeIfDirty();
  EXPECT_EQ(w->ComposeCount(), composed);
  check->SetState(true);
  EXPECT_TRUE(check->State());
  w->ComposeIfDirty();
  EXPECT_EQ(w->ComposeCount(), composed + 1);
  EXPECT_EQ(Pixel(w->CachePicture(), 2, box_top)[1], 255);

  // Without box pictures a plain box of the label size is drawn.
  check->SetBoxPictures(nullptr, nullptr);
  check->SetLabelSize(12);
  int32_t nw = 0, nh = 0;
  check->NaturalSize(200, nw, nh);
  EXPECT_GE(nh, 12 + 4);
  EXPECT_TRUE(w->Compose());
}

zUIMouse g_mouse;
bool FakeMouse(zUIMouse& m) {
  m = g_mouse;
  return true;
}

// A right press on a widget without a handler folds a skinned window to its
// title bar (EventShade); the second unfolds it (EventUnshade). A folded
// window is not recomposed.
TEST(UIShading, RightPressWithoutHandlerTogglesShading) {
  Korvane::ResetState();
  Korvane engine;
  zScriptMaster master;
  ASSERT_TRUE(master.Open());
  const char kScript[] = "log <- []; function h(e, t) { log.append(e); }\n";
  ASSERT_TRUE(zScriptMaster::CompileAndRunText(master.VM(), kScript, sizeof(kScript) - 1, "s.nut"));
  zScriptObject handler, log;
  HSQUIRRELVM vm = master.VM();
  sq_pushroottable(vm);
  sq_pushstring(vm, "h", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm, -2)));
  handler = zScriptObject::FromStack(vm, -1);
  sq_pop(vm, 2);
  {
    zScene2D ui(&engine, &master);
    ui.SetInternalResolution(400, 300);
    SkinPieces skin;
    ASSERT_TRUE(skin.Make());
    const int32_t values[5] = {-1, -1, 2, 20, 12};
    ASSERT_TRUE(ui.SetSkinPictures(skin.list, values, ""));
    zPicture arrow;
    ASSERT_TRUE(arrow.Allocate(2, 2));
    ASSERT_TRUE(ui.SetCursorPicture("arrow", &arrow));
    zWindow* w = ui.AddWindow(1, 100, 100, 200, 100);
    zWidget* spacer = ui.AddWidget(kWidgetSpacer, 3);
    spacer->SetHAlign(kWidgetAlignFill);
    spacer->SetVAlign(kWidgetAlignFill);
    ASSERT_TRUE(w->SetBaseWidget(spacer));
    w->Events().Set(kEventShade, handler, zScriptObject());
    w->Events().Set(kEventUnshade, handler, zScriptObject());
    zScene2D::SetMouseSource(FakeMouse);
    g_mouse = {200.0f / 400.0f, 160.0f / 300.0f, false, false, false};
    ui.Frame(true);
    const uint64_t composed = w->ComposeCount();
    g_mouse.right = true;
    ui.Frame(true);
    EXPECT_TRUE(w->IsShaded());
    g_mouse.right = false;
    ui.Frame(true);
    w->Invalidate();
    ui.Frame(true);
    EXPECT_EQ(w->ComposeCount(), composed);
    g_mouse.right = true;
    ui.Frame(true);
    EXPECT_FALSE(w->IsShaded());
    ui.Frame(true);
    EXPECT_EQ(w->ComposeCount(), composed + 1);
    zScene2D::SetMouseSource(nullptr);
    // A window without the skin never shades.
    w->SetStyle(kStyleNonSkinned);
    zScene2D::SetMouseSource(FakeMouse);
    g_mouse.right = false;
    ui.Frame(true);
    g_mouse.right = true;
    ui.Frame(true);
    EXPECT_FALSE(w->IsShaded());
    zScene2D::SetMouseSource(nullptr);
  }
  const char kCheck[] = "assert(log.len() == 2 && log[0] == 14 && log[1] == 15);\n";
  EXPECT_TRUE(zScriptMaster::CompileAndRunText(master.VM(), kCheck, sizeof(kCheck) - 1, "c.nut"));
  handler.Reset();
  master.Close();
}

}  // namespace

namespace {

// A label that changes redraws only its own rectangle; the result equals a
// full composition. A layout change still redraws everything.
TEST(UIDirtyPart, ChangedLabelRedrawsOnlyItsRectangle) {
  UI_REQUIRE_FONT();
  Korvane::ResetState();
  Korvane engine;
  zScene2D ui(&engine, nullptr);
  SkinPieces skin;
  ASSERT_TRUE(skin.Make());
  const int32_t values[5] = {static_cast<int32_t>(0xFF302010u), -1, 2, 14, 12};
  ASSERT_TRUE(ui.SetSkinPictures(skin.list, values, ""));
  zWindow* w = ui.AddWindow(1, 0, 0, 160, 120);
  w->SetTitle("Score");
  zWidget* column = ui.AddWidget(kWidgetVerticalSizer, 1);
  zTextWidget* a = ui.AddTextWidget(2, "Lives 3", "");
  zTextWidget* b = ui.AddTextWidget(3, "Score 100", "");
  ASSERT_TRUE(column->AddChild(a, nullptr));
  ASSERT_TRUE(column->AddChild(b, nullptr));
  ASSERT_TRUE(w->SetBaseWidget(column));
  w->ComposeIfDirty();
  const uint64_t composed = w->ComposeCount();
  zPicture* p = w->CachePicture();
  // A mark inside label a: a partial redraw of b leaves it alone.
  const int32_t mx = a->Rect().left + 1, my = a->Rect().top + 1;
  uint8_t* mark = p->Pixels() + (static_cast<size_t>(my) * p->Width() + mx) * 4;
  mark[0] = 1, mark[1] = 2, mark[2] = 3;
  b->SetText("Score 12345");
  w->ComposeIfDirty();
  EXPECT_EQ(w->ComposeCount(), composed + 1);
  EXPECT_EQ(mark[0], 1);
  EXPECT_EQ(mark[2], 3);
  // The redrawn part equals a full composition.
  zPicture partial;
  ASSERT_TRUE(partial.CopyFrom(*p));
  mark[0] = mark[1] = mark[2] = 0;
  ASSERT_TRUE(w->Compose());
  const uint8_t* fresh = w->CachePicture()->Pixels();
  size_t differing = 0;
  for (int32_t i = 0; i < p->Width() * p->Height(); ++i)
    if (i != my * p->Width() + mx && std::memcmp(fresh + i * 4, partial.Pixels() + i * 4, 4) != 0) ++differing;
  EXPECT_EQ(differing, 0u);
  // Hiding a child re-shares the column: everything is redrawn.
  mark = w->CachePicture()->Pixels() + (static_cast<size_t>(my) * p->Width() + mx) * 4;
  mark[0] = 1;
  b->SetHidden(true);
  w->ComposeIfDirty();
  EXPECT_NE(mark[0], 1);
  // Nothing changed: nothing is composed.
  const uint64_t settled = w->ComposeCount();
  w->ComposeIfDirty();
  EXPECT_EQ(w->ComposeCount(), settled);
}

}  // namespace
