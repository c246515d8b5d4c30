// A NUL unit in the text (UTF-16 files keep theirs) is laid out, drawn and hit as a blank:
// the text after it on its line is shown and the caret reaches every position of it.
#include "ScreenFixture.h"

namespace {

class NulUnitTest : public ScreenTest {
 protected:
  POINT PointOf(uint32_t position) {
    POINT pt = {0, 0};
    EXPECT_EQ(edit.PositionToPoint(position, 0, nullptr, &pt, nullptr), 1);
    return pt;
  }
};

TEST_F(NulUnitTest, TextAfterANulIsDrawnAndReached) {
  Make(OptionMultiLine, 400, 200);
  SetText(std::wstring(L"WW\0WW\r\nWW", 9));
  ::HideCaret(edit);
  const uint32_t black = 0x000000;
  const int32_t rowBottom = Pitch();
  // Every position of the first line has its own caret x, a blank's width apart at the NUL.
  int32_t previous = -1;
  for (uint32_t p = 0; p <= 5; ++p) {
    const POINT pt = PointOf(p);
    EXPECT_GT(pt.x, previous) << "position " << p;
    previous = pt.x;
  }
  const int32_t nulLeft = PointOf(2).x, nulRight = PointOf(3).x, end = PointOf(5).x;
  SIZE space = {0, 0};
  edit.MeasureStyledText(nullptr, nullptr, L" ", 1, &space);
  EXPECT_EQ(nulRight - nulLeft, space.cx);
  // The layout gives the line the width that painting and hit testing place.
  LineRecord first;
  ASSERT_TRUE(edit.m_lines.GetLine(0, &first, nullptr, nullptr));
  EXPECT_EQ(edit.m_nLeftMargin + first.width, end);

  const Pixels px = Paint();
  // The second WW is drawn as the first is; the NUL's cell holds no ink.
  EXPECT_EQ(px.Count(black, nulRight, 0, end, rowBottom), px.Count(black, PointOf(0).x, 0, nulLeft, rowBottom));
  EXPECT_GT(px.Count(black, nulRight, 0, end, rowBottom), 0);
  EXPECT_EQ(px.Count(black, nulLeft, 0, nulRight, rowBottom), 0);

  // A click on each W after the NUL lands beside it.
  for (uint32_t p = 3; p < 5; ++p) {
    const POINT left = PointOf(p), right = PointOf(p + 1);
    uint32_t hit = 0;
    ASSERT_EQ(edit.PositionFromPoint(left.x + 1, left.y, 0, &hit, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(hit, p);
    ASSERT_EQ(edit.PositionFromPoint(right.x - 1, left.y, 1, &hit, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(hit, p + 1);
  }
}

}  // namespace
