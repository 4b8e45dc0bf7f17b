// SPDX-License-Identifier: MIT
// Scroll panes: bars that show where the panorama's frame lies in its picture, presses on their
// arrows, page areas and thumb that scroll it (the picture drawn anew as it moves), and a text
// installed as the panorama of a bar beside it, as the dialogs lay them out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "classlib/window_host.h"
#include "host_state.h"
#include "toolbox.h"
#include "toolbox_text.h"
#include "window_fixture.h"

namespace orv::test {
namespace {

using namespace orv::gp;
using namespace orv::host::assist;
using Part = CScrollBar::Part;

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// A picture of horizontal lines: row y of the picture is black when y is a multiple of 10.
class Stripes : public CPanorama {
 public:
  void Draw(const Rect16*) override {
    Rect16 r;
    GetFrame(&r);
    EraseRect(&r);
    for (int16_t y = int16_t((r.top + 9) / 10 * 10); y < r.bottom; y = int16_t(y + 10)) {
      _MoveTo(r.left, y);
      _LineTo(int16_t(r.right - 1), y);
    }
  }
};

class ScrollPanes : public WindowFixture {
 protected:
  // A 200 x 200 scroll pane at the window's top-left, both bars and the size box, a striped
  // picture `height` high in its 184 x 184 interior, scrolled 8 pixels a step.
  Stripes* Picture(int16_t height) {
    scroll = new CScrollPane;
    scroll->IScrollPane(window(), director, 200, 200, 0, 0, 5, 5, true, true, true);
    auto* picture = new Stripes;
    picture->IPanorama(scroll, director, 0, 0, 0, 0, 5, 5);
    picture->FitToEnclosure(true, true);
    const Rect16 bounds{0, 0, height, 184};
    picture->SetBounds(&bounds);
    scroll->InstallPanorama(picture);
    scroll->SetSteps(8, 8);
    window()->Update();
    return picture;
  }
  // A press at a window point held for `ticks` moments, the mouse then moved by `dv`.
  void Press(Point16 at, uint32_t ticks, int16_t dv = 0) {
    const orv::toolbox::TimedPoint path[] = {{0, at.h, at.v}, {ticks - 1, at.h, int16_t(at.v + dv)}};
    orv::toolbox::SetTimedMouse(path, 2);
    ASSERT_TRUE(ClickWindow(window(), at, 0));
  }
  // A part of the vertical bar in window coordinates, and its middle.
  Rect16 Area(CScrollBar::Part part) const {
    const Rect16 r = scroll->GetVScrollBar()->PartRect(part), f = scroll->GetVScrollBar()->WindowFrame();
    return {int16_t(r.top + f.top), int16_t(r.left + f.left), int16_t(r.bottom + f.top), int16_t(r.right + f.left)};
  }
  Point16 Middle(CScrollBar::Part part) const {
    const Rect16 r = Area(part);
    return {int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
  }
  int16_t Position() const {
    Point16 p;
    scroll->GetPanorama()->GetPosition(&p);
    return p.v;
  }
  // A pixel of the window (the port's origin put back on the window's after the views drew).
  uint32_t Pixel(int h, int v) const {
    window()->Prepare();
    return orv::toolbox::PortPixel(window()->Port(), h, v);
  }
  CWindowPlus* window() const { return director->window(); }

  CScrollPane* scroll = nullptr;
};

// The vertical bar is 184 long: arrows of 16 at both ends, a track of 152 between them. The
// thumb's length is the track's share that the frame is of the picture (at least 16), and its
// place the position's share of the range.
TEST_F(ScrollPanes, TheThumbShowsWhereTheFrameLiesInThePicture) {
  const struct Row {
    int16_t height, position;
    Rect16 thumb;  // window coordinates; empty: the whole picture is in view
  } rows[] = {
      {368, 0, {16, 184, 92, 200}},     {368, 92, {54, 184, 130, 200}}, {368, 184, {92, 184, 168, 200}},
      {30000, 0, {16, 184, 32, 200}},   {30000, 29816, {152, 184, 168, 200}},
      {184, 0, {0, 0, 0, 0}},           {100, 0, {0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.height);
    SCOPED_TRACE(row.position);
    CPanorama* picture = Picture(row.height);
    picture->ScrollTo({row.position, 0}, 0);
    CScrollBar* bar = scroll->GetVScrollBar();
    EXPECT_EQ(bar->Value(), row.position);
    EXPECT_EQ(bar->Maximum(), std::max(0, row.height - 184));
    EXPECT_EQ(bar->FindPart({8, 8}), Part::kLessArrow);
    EXPECT_EQ(bar->FindPart({176, 8}), Part::kMoreArrow);
    const Rect16 thumb = Area(Part::kThumb);
    if (row.thumb.bottom == 0) {
      EXPECT_GE(thumb.top, thumb.bottom) << "no thumb";
      EXPECT_EQ(bar->FindPart({90, 8}), Part::kNoPart) << "nothing to scroll: no thumb, no page areas";
    } else {
      EXPECT_EQ(thumb, row.thumb);
      EXPECT_EQ(bar->FindPart({int16_t(row.thumb.top), 8}), Part::kThumb);
      const Part above = row.thumb.top > 16 ? Part::kLessPage : Part::kLessArrow;
      const Part below = row.thumb.bottom < 168 ? Part::kMorePage : Part::kMoreArrow;
      EXPECT_EQ(bar->FindPart({int16_t(row.thumb.top - 1), 8}), above);
      EXPECT_EQ(bar->FindPart({int16_t(row.thumb.bottom), 8}), below);
    }
    scroll->Dispose();
  }
}

// An arrow scrolls a step at the press and one more for every further moment it is held; a page
// area a frame less one step, in whole steps, until the thumb comes under the mouse; the
// picture's end holds it. Each scroll draws the window anew: the stripes move and the thumb with
// them.
TEST_F(ScrollPanes, PressesOnTheBarScrollThePictureAndItIsDrawnAnew) {
  Picture(1000);
  EXPECT_EQ(Pixel(50, 0), kBlack);
  EXPECT_EQ(Pixel(50, 2), kWhite);
  Press(Middle(Part::kMoreArrow), 1);
  EXPECT_EQ(Position(), 8);
  EXPECT_EQ(Pixel(50, 2), kBlack) << "picture row 10 now shows at window row 2";
  Press(Middle(Part::kMoreArrow), 5);
  EXPECT_EQ(Position(), 48);
  Press(Middle(Part::kLessArrow), 100);
  EXPECT_EQ(Position(), 0) << "the top holds it";
  Press(Middle(Part::kMorePage), 1);
  EXPECT_EQ(Position(), 176);  // (184 / 8 - 1) steps of 8
  Press({100, 192}, 50);       // held below the thumb: pages until the thumb is under the mouse
  EXPECT_EQ(Position(), 528);
  const Rect16 thumb = Area(Part::kThumb);
  EXPECT_LE(thumb.top, 100);
  EXPECT_GT(thumb.bottom, 100);
  EXPECT_EQ(scroll->GetVScrollBar()->Value(), 528);
  // The bar as drawn: the thumb framed at its place, the page areas grey.
  EXPECT_EQ(Pixel(192, thumb.top), kBlack);
  EXPECT_EQ(Pixel(192, thumb.top + 5), kWhite);
  EXPECT_NE(Pixel(190, thumb.top - 3), Pixel(191, thumb.top - 3)) << "a grey page area";
  Press(Middle(Part::kMoreArrow), 1000);
  EXPECT_EQ(Position(), 816) << "the bottom holds it";
  EXPECT_EQ(Area(Part::kThumb).bottom, 168);
}

// The thumb follows the mouse along the track and the picture follows the thumb, while it moves.
TEST_F(ScrollPanes, TheThumbDraggedTakesThePictureAlong) {
  Picture(1000);
  const Rect16 before = Area(Part::kThumb);
  Press(Middle(Part::kThumb), 10, 25);
  EXPECT_EQ(Area(Part::kThumb).top, before.top + 25);
  EXPECT_EQ(scroll->GetVScrollBar()->Value(), Position());
  EXPECT_EQ(Position(), 163);  // 25 of the thumb's 125 pixels of travel, of 816
  Press(Middle(Part::kThumb), 10, 500);
  EXPECT_EQ(Position(), 816) << "dragged past the track's end";
  Press(Middle(Part::kThumb), 10, -500);
  EXPECT_EQ(Position(), 0);
}

// The bars follow the panorama whatever moves it: a scroll, new bounds, a new frame size.
TEST_F(ScrollPanes, TheBarsFollowThePanorama) {
  CPanorama* picture = Picture(1000);
  CScrollBar* h = scroll->GetHScrollBar();
  CScrollBar* v = scroll->GetVScrollBar();
  EXPECT_EQ(h->Maximum(), 0);
  const Rect16 wide{0, -50, 1000, 500};
  picture->SetBounds(&wide);
  EXPECT_EQ(h->Minimum(), -50);
  EXPECT_EQ(h->Maximum(), 316);
  picture->ScrollTo({300, 100}, 0);
  EXPECT_EQ(h->Value(), 100);
  EXPECT_EQ(v->Value(), 300);
  window()->ChangeSize(590, 460);  // the pane and its picture grow by 100 each way
  EXPECT_EQ(v->Maximum(), 1000 - 284);
  EXPECT_EQ(h->Maximum(), 500 - 284);
  scroll->InstallPanorama(nullptr);
  picture->ScrollTo({0, 0}, 0);
  EXPECT_EQ(v->Value(), 300) << "a panorama taken out no longer moves the bars";
}

// A text as the panorama of a bar beside it, as the dialogs lay it out: the bar runs the pane's
// whole height, an arrow moves one line, the least scroll shows the selection (drawn inverted), new
// text shows its first line, typing keeps the caret in view, and only the lines inside the frame
// are drawn.
TEST_F(ScrollPanes, ATextScrollsByLinesBesideItsBar) {
  auto* text = new CEditText;
  text->IEditText(window(), director, 300, 151, 20, 30, 0, 2, 300);
  std::string forty;  // lines "1" to "40"
  for (int i = 1; i <= 40; ++i) forty += std::to_string(i) + "\r";
  forty.pop_back();
  text->SetTextPtr(forty.data(), int32_t(forty.size()));
  scroll = new CScrollPane;
  scroll->IScrollPane(window(), director, 16, 157, 322, 27, 5, 5, false, true, false);
  scroll->InstallPanorama(text);
  EXPECT_EQ(scroll->GetVScrollBar()->WindowFrame(), (Rect16{27, 322, 184, 338}));
  EXPECT_EQ(scroll->GetVScrollBar()->Maximum(), 40 * 14 - 151);
  window()->Update();

  Press(Middle(Part::kMoreArrow), 1);
  EXPECT_EQ(Position(), 14) << "one line";
  const int32_t line30 = int32_t(forty.find("30"));
  text->SetSelection(line30, line30 + 2, true);
  text->ScrollToSelection();
  EXPECT_EQ(Position(), 30 * 14 - 151) << "line 30 (from 1) just in at the bottom";
  EXPECT_EQ(scroll->GetVScrollBar()->Value(), Position());
  const int32_t line3 = int32_t(forty.find("\r3\r")) + 1;
  text->SetSelection(line3, line3, true);
  text->ScrollToSelection();
  EXPECT_EQ(Position(), 2 * 14) << "line 3 at the top";
  text->ScrollToSelection();
  EXPECT_EQ(Position(), 2 * 14) << "already in view: no scroll";
  text->SetSelection(line3, line3 + 2, true);  // "3" and its CR: inverted to the frame's right
  window()->Update();
  EXPECT_EQ(Pixel(300, 30 + 5), kBlack);
  EXPECT_EQ(Pixel(300, 44 + 5), kWhite) << "line 4 is not selected";
  window()->Update();
  // Half of line 2 in view: it is drawn inside the frame only.
  text->ScrollTo({21, 0}, 1);
  window()->Update();
  bool inked = false;
  for (int v = 30; v < 37; ++v)
    for (int h = 20; h < 40; ++h) inked |= Pixel(h, v) == kBlack;
  EXPECT_TRUE(inked);
  for (int v = 0; v < 30; ++v)
    for (int h = 0; h < 320; ++h) ASSERT_EQ(Pixel(h, v), kWhite) << h << "," << v;

  text->SetSelection(text->GetLength(), text->GetLength(), false);
  for (int i = 0; i < 3; ++i) text->TypeChar('\r', 0, 0);
  EXPECT_EQ(Position(), 43 * 14 - 151) << "the caret's line in view";
  text->SetTextPtr("short", 5);
  EXPECT_EQ(Position(), 0);
  EXPECT_EQ(scroll->GetVScrollBar()->Maximum(), 0);
}

}  // namespace
}  // namespace orv::test
