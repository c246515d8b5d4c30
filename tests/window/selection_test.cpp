// Character stepping and the selection operations.
#include "ScreenFixture.h"

namespace {

struct StepCase {
  const wchar_t* text;
  std::vector<uint32_t> boundaries;  // every position a step may stop at, ascending
  int imageAt;                       // position of an image object, or -1
};

// Stepping and snapping from position p of the control's text, whose character boundaries
// are `b` (ascending, ending at the text length); p may lie past the end.
template <class TEdit>
void ExpectSteps(TEdit& edit, const std::vector<uint32_t>& b, uint32_t p) {
  const uint32_t length = edit.m_nLength;
  const uint32_t q = std::min(p, length);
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
      ExpectSteps(edit, b, p);
    }
  }
}

// The character boundaries of a text without objects, found the way layout pairs units:
// from the start, a CR or LF with a different one of the two after it is one character,
// and so is a high surrogate with a low one after it.
std::vector<uint32_t> GreedyBoundaries(const std::wstring& t) {
  auto lineEnd = [](wchar_t u) { return u == L'\r' || u == L'\n'; };
  std::vector<uint32_t> b;
  size_t i = 0;
  while (i < t.size()) {
    b.push_back(static_cast<uint32_t>(i));
    const bool pair = i + 1 < t.size() && ((lineEnd(t[i]) && lineEnd(t[i + 1]) && t[i] != t[i + 1]) ||
                                           (t[i] >= 0xD800 && t[i] <= 0xDBFF && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF));
    i += pair ? 2 : 1;
  }
  b.push_back(static_cast<uint32_t>(t.size()));
  return b;
}

// `s` written n times.
std::wstring Repeat(const wchar_t* s, int n) {
  std::wstring r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Rows of hundreds of alternating CR and LF units, whose start stepping keeps once it has
// followed a row back: every step and snap stops where pairing from the text's start says,
// with the lines laid out over the row, only partly, and in single-line text.
TEST_F(ScreenTest, SteppingInLongRowsOfLineEnds) {
  Make();
  const std::wstring texts[] = {
      L"x" + Repeat(L"\r\n", 300) + L"y",
      Repeat(L"\n\r", 250) + L"\nz",
      L"a\r" + Repeat(L"\n\r", 200) + L"\r" + Repeat(L"\n\r", 100) + L"\n",
      L"b\xD83D" + Repeat(L"\r\n", 150) + L"\n" + Repeat(L"\r\n", 90),
  };
  for (const std::wstring& text : texts) {
    const std::vector<uint32_t> b = GreedyBoundaries(text);
    for (int state = 0; state < 3; ++state) {
      SetText(text);
      if (state == 1) edit.EnsureLayout(edit.m_nLength);
      if (state == 2) edit.m_dwOptions &= ~OptionMultiLine;
      ASSERT_EQ(b.back(), edit.m_nLength);
      for (uint32_t p = 0; p <= edit.m_nLength && !HasFailure(); ++p) {
        SCOPED_TRACE(testing::Message() << "text " << (&text - texts) << " state " << state << " position " << p);
        ExpectSteps(edit, b, p);
      }
      edit.m_dwOptions |= OptionMultiLine;
    }
  }
}

// An edit that joins two rows of alternating CR and LF units, or puts a unit before one,
// pairs every unit after it anew; the lines after the edit that are not laid out again yet
// still end where the old pairing ended. Stepping anywhere in the row, also from its end
// after everything was selected, stops where pairing from the text's start says.
TEST_F(ScreenTest, SteppingAfterAnEditRepairsALongRowOfLineEnds) {
  Make();
  struct Case {
    std::wstring text;
    uint32_t position;     // where the edit goes
    uint32_t removed;      // units it removes there
    const wchar_t* typed;  // units it inserts there, or null
  };
  const Case cases[] = {
      {L"\r\n\r" L"x" + Repeat(L"\n\r", 300), 3, 1, nullptr},  // the rows join
      {Repeat(L"\r\n", 300) + L"y", 0, 0, L"\n"},                // a LF before the row
      {L"a" + Repeat(L"\n\r", 300), 1, 0, L"\r"},                // a CR before the row
  };
  for (const Case& c : cases) {
    for (int undo = 0; undo < 2; ++undo) {
      SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << (undo ? " undone" : ""));
      SetText(c.text);
      edit.m_undo.Clear();
      edit.SetSelection(c.position, c.removed, 0);
      if (c.removed) edit.Delete(true, true);
      if (c.typed) edit.InsertTextAt(c.position, c.typed, 0, 0);
      if (undo) edit.Undo();
      // Everything selected: the lines are laid out to the end, the caret stands there.
      edit.SelectAll();
      std::wstring now(edit.m_nLength, L' ');
      edit.m_text.GetText(0, reinterpret_cast<KxChar*>(&now[0]), edit.m_nLength);
      const std::vector<uint32_t> b = GreedyBoundaries(now);
      for (uint32_t p = edit.m_nLength + 1; p-- > 0 && !HasFailure();) {
        SCOPED_TRACE(testing::Message() << "position " << p);
        ExpectSteps(edit, b, p);
      }
    }
  }
  // An object on a unit of a row parts it there; without the object it is one row again.
  SetText(Repeat(L"\r\n", 300));
  Image(2, 1);
  EXPECT_EQ(edit.PrevCharPosition(600), 599u);  // pairs from the LF after the object
  EXPECT_EQ(edit.PrevCharPosition(599), 597u);
  edit.m_objectRuns.Clear();
  EXPECT_EQ(edit.PrevCharPosition(600), 598u);
  EXPECT_EQ(edit.NextCharPosition(597), 598u);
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
      {0, 2, 3, 0, 2, 0, 2, 2},    // with a selection too: a collapse selects nothing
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
