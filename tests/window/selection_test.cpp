// Character stepping and the selection operations.
#include "ScreenFixture.h"

namespace {

struct StepCase {
  const wchar_t* text;
  std::vector<uint32_t> boundaries;  // every position a step may stop at, ascending
  int imageAt;                       // position of an image object, or -1
};

// Positions that no step may stop at lie between the listed boundaries; stepping from any
// position goes to the neighbouring boundary, and snapping moves a position inside a
// character to the boundary on the side asked for.
TEST_F(ScreenTest, SteppingStopsOnlyAtCharacterBoundaries) {
  Make();
  const StepCase cases[] = {
      {L"a\r\n\r\nb", {0, 1, 3, 5, 6}, -1},   // CR LF pairs taken greedily, as layout does
      {L"\n\r\nx", {0, 2, 3, 4}, -1},          // LF CR, then a lone LF
      {L"\r\r\n\n", {0, 1, 3, 4}, -1},         // CR, CR LF, LF
      {L"a\xD800\r\nb", {0, 1, 2, 4, 5}, -1},  // a lone high surrogate swallows nothing
      {L"a\xD83D\xDE00" L"b", {0, 1, 3, 4}, -1},
      {L"\xDC00\xD83D\xDE00\xD800", {0, 1, 3, 4}, -1},
      {L"ab cd", {0, 1, 2, 3, 4, 5}, 2},
      {L"x\r\ny", {0, 1, 2, 3, 4}, 2},         // an object on the LF: the pair is not a pair
  };
  for (const StepCase& c : cases) {
    SetText(c.text);
    if (c.imageAt >= 0) Image(static_cast<uint32_t>(c.imageAt), 1);
    const std::vector<uint32_t>& b = c.boundaries;
    const uint32_t length = edit.m_nLength;
    ASSERT_EQ(b.back(), length);
    for (uint32_t p = 0; p <= length + 2; ++p) {
      SCOPED_TRACE(testing::Message() << "text case " << (&c - cases) << " position " << p);
      uint32_t q = std::min(p, length);
      auto it = std::lower_bound(b.begin(), b.end(), q);
      const bool on = *it == q;
      const uint32_t after = on ? (q == length ? length : *(it + 1)) : *it;
      const uint32_t before = on ? (q == 0 ? 0 : *(it - 1)) : *(it - 1);
      EXPECT_EQ(edit.NextCharPosition(p), after);
      EXPECT_EQ(edit.PrevCharPosition(p), before);
      uint32_t f = p, r = p;
      edit.SnapToCharBoundary(f, 1);
      edit.SnapToCharBoundary(r, 0);
      EXPECT_EQ(f, on ? q : *it);
      EXPECT_EQ(r, on ? q : *(it - 1));
    }
  }
}

// The band of lines SelectRange asks to repaint, for the changes of a selection.
TEST_F(ScreenTest, SelectRangeRepaintsWhatChanged) {
  Make(OptionMultiLine, 400, 600);
  std::wstring text;
  for (int i = 0; i < 20; ++i) text += L"x\r\n";
  SetText(text);
  Paint();
  struct Case {
    uint32_t oldStart, oldLength, start, length, from, to;  // in lines of 3 units
  } cases[] = {
      {0, 10, 3, 4, 0, 10},  // shrinking inside repaints the whole old selection
      {3, 4, 0, 10, 0, 10},  // growing over it repaints the new one
      {3, 4, 3, 6, 3, 9},    // only the end moved: from the old start
      {3, 4, 1, 6, 1, 3},    // only the start moved
      {3, 4, 8, 2, 3, 10},   // apart: from the lower start to the higher end
      {3, 4, 3, 4, 0, 0},    // the same: nothing
      {0, 0, 5, 0, 0, 0},    // empty to empty: nothing
      {2, 3, 5, 0, 2, 5},    // collapsing repaints the old one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    edit.m_nSelStart = c.oldStart * 3;
    edit.m_nSelLength = c.oldLength * 3;
    ::ValidateRect(edit, nullptr);
    edit.SelectRange(c.start * 3, c.length * 3, 1);
    RECT rc = {0, 0, 0, 0};
    const BOOL any = ::GetUpdateRect(edit, &rc, FALSE);
    if (c.from == c.to) {
      EXPECT_FALSE(any);
      continue;
    }
    ASSERT_TRUE(any);
    EXPECT_EQ(rc.top, static_cast<LONG>(edit.m_lines.LineTop(c.from)));
    // The end position starts the line after the span (looked up preferring the next line).
    EXPECT_EQ(rc.bottom, static_cast<LONG>(edit.m_lines.LineBottom(c.to)));
    if (c.length) {
      EXPECT_EQ(edit.m_nSelStart, c.start * 3);
      EXPECT_EQ(edit.m_nSelLength, c.length * 3);
    }
  }
  // A start past the text only empties the selection.
  edit.m_nSelStart = 3;
  edit.m_nSelLength = 3;
  ::ValidateRect(edit, nullptr);
  edit.SelectRange(edit.m_nLength + 1, 2, 1);
  EXPECT_EQ(edit.m_nSelLength, 0u);
  EXPECT_EQ(edit.m_nSelStart, 3u);
  EXPECT_FALSE(::GetUpdateRect(edit, nullptr, FALSE));
}

TEST_F(ScreenTest, SetSelectionClipsAndKeepsTheAnchorWithIt) {
  Make();
  SetText(L"ab\r\ncd");
  struct Case {
    uint32_t oldStart, oldLength, start, length;
    uint32_t selStart, selLength, caret, anchor;
  } cases[] = {
      {0, 0, 1, 3, 1, 3, 4, 1},
      {0, 0, 4, 99, 4, 2, 6, 4},   // clipped to the text
      {0, 0, 3, 0, 0, 0, 2, 2},    // a caret between CR and LF goes before the pair
      {0, 2, 3, 0, 2, 2, 4, 2},    // with a selection: the pair is selected (snapped both ways)
      {1, 1, 6, 0, 6, 0, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    edit.m_nSelStart = c.oldStart;
    edit.m_nSelLength = c.oldLength;
    edit.m_nAnchor = 5;
    edit.SetSelection(c.start, c.length, 1);
    EXPECT_EQ(edit.m_nSelStart, c.selStart);
    EXPECT_EQ(edit.m_nSelLength, c.selLength);
    EXPECT_EQ(edit.m_nCaret, c.caret);
    EXPECT_EQ(edit.m_nAnchor, c.anchor);
  }
  // A start past the text changes nothing.
  edit.m_nSelStart = 1;
  edit.m_nSelLength = 2;
  edit.m_nCaret = 3;
  edit.SetSelection(7, 0, 0);
  EXPECT_EQ(edit.m_nSelStart, 1u);
  EXPECT_EQ(edit.m_nSelLength, 2u);
  EXPECT_EQ(edit.m_nCaret, 3u);
}

TEST_F(ScreenTest, UpdateSelectionFollowsTheAnchorWhileShiftIsHeld) {
  Make();
  SetText(L"hello world");
  edit.m_nAnchor = 8;
  edit.m_nCaret = 2;
  edit.m_bShiftDown = 1;
  edit.UpdateSelection();
  EXPECT_EQ(edit.m_nSelStart, 2u);
  EXPECT_EQ(edit.m_nSelLength, 6u);
  edit.m_bShiftDown = 0;
  edit.m_nCaret = 4;
  edit.UpdateSelection();
  EXPECT_EQ(edit.m_nSelLength, 0u);
  EXPECT_EQ(edit.m_nAnchor, 4u);
}

}  // namespace
