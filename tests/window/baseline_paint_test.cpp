// Text of several sizes on one line stands on one baseline, however the line ends.
#include <cstdlib>

#include "ScreenFixture.h"

namespace {

class BaselinePaintTest : public ScreenTest {
 protected:
  // The lowest row with text ink between two client x values, -1 for none.
  static int32_t InkBottom(const Pixels& px, int32_t x0, int32_t x1, int32_t rows) {
    for (int32_t y = rows - 1; y >= 0; --y)
      if (px.Count(0x000000, x0, y, x1, y + 1) > 0) return y;
    return -1;
  }
  int32_t X(uint32_t position) {
    POINT pt = {0, 0};
    edit.PositionToPoint(position, 0, nullptr, &pt, nullptr);
    return pt.x;
  }
};

// The ink bottom of a 9 pt "x" after a 36 pt "H" on the paragraph's last line, against the
// H's: the same as on a line that no hard break ends.
TEST_F(BaselinePaintTest, SmallTextAfterLargeTextSitsOnItsBaseline) {
  Make(OptionMultiLine, 400, 200);
  StyleRecord big;
  big.Zero();
  big.SetSize(36);
  auto offset = [&](const wchar_t* t) {
    SetText(t);
    Style(0, 1, big);
    Relayout();
    ::HideCaret(edit);
    LineRecord first;
    EXPECT_TRUE(edit.m_lines.GetLine(0, &first, nullptr, nullptr));
    const Pixels px = Paint();
    const int32_t rows = static_cast<int32_t>(first.bottom);
    const int32_t h = InkBottom(px, X(0), X(1), rows), x = InkBottom(px, X(1), X(2), rows);
    EXPECT_GE(h, 0);
    EXPECT_GE(x, 0);
    return x - h;
  };
  const int32_t unbroken = offset(L"Hx");
  EXPECT_LE(std::abs(unbroken), 1);
  const wchar_t* texts[] = {L"Hx\r\nab", L"Hx\nab", L"Hx\rab"};
  for (const wchar_t* t : texts) EXPECT_EQ(offset(t), unbroken) << "text of " << wcslen(t) << " units";
}

}  // namespace
