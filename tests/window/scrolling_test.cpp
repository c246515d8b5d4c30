// Scrolling and resizing: the Part's worked cases, and a seeded random sequence of scroll,
// wheel, resize and document changes after each of which m_nFirstRow, the scroll bar and
// the painted first line agree.
#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "ScreenFixture.h"
#include "host/DocumentChecks.h"
#include "Watchdog.h"

namespace {

// A colour of its own for every line, neither white nor black nor the marks' blue.
COLORREF LineColour(uint32_t i) { return RGB(0x40 + (i >> 8) % 0x80, i & 0xFF, 0x90); }

class ScrollTest : public ScreenTest {
 protected:
  // `lines` paragraphs of blanks, each with its own background colour; every seventh is in
  // a larger size (and wraps).
  void SetColouredLines(uint32_t lines, bool bar = true) {
    std::wstring s;
    for (uint32_t i = 0; i < lines; ++i) s += std::wstring(24, L' ') + L"\r\n";
    KxLockGuard g(edit.m_lock);
    SetText(s, bar);
    for (uint32_t i = 0; i < lines; ++i) {
      StyleRecord st;
      st.Zero();
      st.flags = StyleBackColor;
      const COLORREF c = LineColour(i);
      st.backR = GetRValue(c);
      st.backG = GetGValue(c);
      st.backB = GetBValue(c);
      if (i % 7 == 3) st.SetSize(16);
      Style(i * 26, 24, st);
    }
    Relayout(bar);
  }
  static int64_t CeilDiv(int64_t a, int64_t b) { return a <= 0 ? 0 : (a + b - 1) / b; }
  // The bar shows m_nFirstRow and the range and page that the document height gives.
  void ExpectBarAgrees() {
    SCROLLINFO si = {};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
    ASSERT_TRUE(::GetScrollInfo(edit, SB_VERT, &si));
    const int64_t pitch = Pitch(), h = edit.m_nClientHeight, H = edit.m_lines.GetDocumentHeight();
    const int64_t page = CeilDiv(h, pitch);
    EXPECT_EQ(si.nPos, static_cast<int>(edit.m_nFirstRow));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(static_cast<int64_t>(si.nPage), page);
    EXPECT_EQ(si.nMax, H > h ? CeilDiv(H, pitch) : page);
    EXPECT_LE(static_cast<int64_t>(edit.m_nFirstRow), std::max<int64_t>(0, si.nMax - page + 1));
    if (H <= h) {
      EXPECT_EQ(edit.m_nFirstRow, 0u);
    }
  }
  // Every client row down the blanks' column shows the colour of the line that holds it.
  void ExpectPaintedLinesAgree() {
    ::HideCaret(edit);  // the caret inverts a column of the focused control
    ::UpdateWindow(edit);
    Pixels p = CaptureClient(edit);
    ::ShowCaret(edit);
    const int64_t scroll = static_cast<int64_t>(edit.m_nFirstRow) * Pitch();
    const int32_t x = edit.m_nLeftMargin + 14;
    const uint32_t laid = edit.m_lines.LastLineBottom();
    if (edit.m_nLength) {
      EXPECT_TRUE(edit.m_lines.IsLayoutComplete() || laid >= scroll + p.height) << "the view is laid out";
    }
    int wrong = 0, first = -1;
    for (int32_t r = 0; r < p.height; ++r) {
      const int64_t y = scroll + r;
      uint32_t want = 0xFFFFFF;
      if (edit.m_nLength && y < laid) {
        // The colour of the paragraph (of 26 units) whose line holds the row, where the
        // line's blanks reach the column; else the background or the line's mark.
        const uint32_t line = edit.m_lines.LineFromY(static_cast<uint32_t>(y + 1));
        const uint32_t start = edit.m_lines.LineStart(line);
        if (start < edit.m_nLength && x < edit.m_nLeftMargin + static_cast<int32_t>(edit.m_lines.LineWidth(line)))
          want = Rgb(LineColour(start / 26));
      }
      const uint32_t got = p.At(x, r);
      if (got != want && !(want == 0xFFFFFF && got == 0x0080FF)) {
        ++wrong;
        if (first < 0) first = r;
      }
    }
    EXPECT_EQ(wrong, 0) << "first wrong row " << first << " of " << p.height << ", first row " << edit.m_nFirstRow;
  }
};

TEST_F(ScrollTest, WheelAndPageSteps) {
  Make(OptionMultiLine, 300, 100 + 4);  // a client height near 100 (the frame takes a few)
  SetColouredLines(200);
  const int32_t page = edit.m_nClientHeight / Pitch();
  ::SendMessageW(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(edit.m_nFirstRow, static_cast<uint32_t>(page));
  struct Wheel {
    int delta;
    int rows;  // down is positive
  } wheels[] = {{-240, 4}, {120, -2}, {60, 0}, {-60, 0}, {-360, 6}};
  for (const Wheel& w : wheels) {
    const uint32_t before = edit.m_nFirstRow;
    ::SendMessageW(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(w.delta))), 0);
    EXPECT_EQ(static_cast<int>(edit.m_nFirstRow) - static_cast<int>(before), w.rows) << "delta " << w.delta;
  }
  ::SendMessageW(edit, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(edit.m_nFirstRow, 0u);
  // A thumb position comes from the bar's 32-bit tracking position, never from the 16 bits
  // of wParam (outside a drag the bar tracks where it stands).
  ::SendMessageW(edit, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 7), 0);
  ::SendMessageW(edit, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 9), 0);
  EXPECT_EQ(edit.m_nFirstRow, 0u);
  ::SendMessageW(edit, WM_VSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(edit.m_nFirstRow, 0u);
  ::SendMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
  SCROLLINFO si = {};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  ::GetScrollInfo(edit, SB_VERT, &si);
  EXPECT_EQ(static_cast<int>(edit.m_nFirstRow), si.nMax - static_cast<int>(si.nPage) + 1);
  ExpectBarAgrees();
  ExpectPaintedLinesAgree();
}

TEST_F(ScrollTest, ShortDocumentDoesNotScroll) {
  Make(OptionMultiLine, 300, 200);
  SetColouredLines(3);
  ExpectBarAgrees();
  for (WPARAM code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM}) {
    ::SendMessageW(edit, WM_VSCROLL, code, 0);
    EXPECT_EQ(edit.m_nFirstRow, 0u);
  }
  edit.EnsureLineVisible(2);
  EXPECT_EQ(edit.m_nFirstRow, 0u);
}

// A document one pixel taller than the client whose rows round to the page: the range
// equals the page, yet the last line is cut, and the bar must still scroll the one row
// that the range leaves.
TEST_F(ScrollTest, DocumentJustTallerThanTheClientScrollsItsLastRow) {
  Make(OptionMultiLine, 300, 200);
  SetColouredLines(3);
  const int32_t height = static_cast<int32_t>(edit.m_lines.GetDocumentHeight());
  RECT window, client;
  ::GetWindowRect(edit, &window);
  ::GetClientRect(edit, &client);
  const int32_t frame = (window.bottom - window.top) - client.bottom;
  ::SetWindowPos(edit, nullptr, 0, 0, window.right - window.left, height - 1 + frame, SWP_NOMOVE | SWP_NOZORDER);
  Settle();
  ASSERT_EQ(edit.m_nClientHeight, height - 1);
  ExpectBarAgrees();
  SCROLLINFO si = {};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  ::GetScrollInfo(edit, SB_VERT, &si);
  ASSERT_EQ(si.nMax, static_cast<int>(si.nPage)) << "the case this test is about";
  for (WPARAM code : {SB_LINEDOWN, SB_BOTTOM}) {
    ::SendMessageW(edit, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(edit.m_nFirstRow, 0u);
    ::SendMessageW(edit, WM_VSCROLL, code, 0);
    EXPECT_EQ(edit.m_nFirstRow, 1u) << "code " << code;
    ExpectBarAgrees();
  }
  ExpectPaintedLinesAgree();
}

// A line just below the view comes in by whole rows, its bottom inside the view; one above
// comes in by its top.
TEST_F(ScrollTest, EnsureLineVisibleScrollsByWholeRows) {
  Make(OptionMultiLine, 300, 150);
  SetColouredLines(100);
  uint32_t below = 0;
  while (edit.m_lines.LineBottom(below) <= static_cast<uint32_t>(edit.m_nClientHeight)) ++below;
  edit.EnsureLineVisible(below);
  const int64_t pitch = Pitch();
  const int64_t need = edit.m_lines.LineBottom(below) - edit.m_nClientHeight;
  EXPECT_EQ(edit.m_nFirstRow, static_cast<uint32_t>(CeilDiv(need, pitch)));
  EXPECT_EQ(edit.IsCaretLineHidden(edit.m_lines.LineStart(below)), 0);
  ::SendMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
  edit.EnsureLineVisible(10);
  EXPECT_EQ(static_cast<int64_t>(edit.m_nFirstRow) * pitch, edit.m_lines.LineTop(10) / pitch * pitch);
  EXPECT_LE(static_cast<int64_t>(edit.m_nFirstRow) * pitch, edit.m_lines.LineTop(10));
  ExpectBarAgrees();
  ExpectPaintedLinesAgree();
}

// Lines laid out after the bar was last written for a short document: the range is brought
// up to date before the scroll, which therefore reaches the line instead of stopping at the
// short document's maximum.
TEST_F(ScrollTest, EnsureLineVisibleIsNotClampedToAStaleRange) {
  Make(OptionMultiLine, 300, 150);
  SetColouredLines(5);
  SetColouredLines(400, false);
  {
    KxLockGuard g(edit.m_lock);
    edit.EnsureLayout(edit.m_nLength);
  }
  const uint32_t last = edit.m_lines.LineCount() - 2;
  edit.EnsureLineVisible(last);
  EXPECT_EQ(edit.IsCaretLineHidden(edit.m_lines.LineStart(last)), 0);
  ExpectBarAgrees();
  ExpectPaintedLinesAgree();
}

// After a re-wrap the character that was first on the top line is on the top line again and
// the caret is placed anew; a change of height alone re-wraps nothing.
TEST_F(ScrollTest, ResizeRewrapsOnceAndKeepsTheTopCharacter) {
  Make(OptionMultiLine, 300, 150);
  std::wstring s;
  for (int i = 0; i < 300; ++i) s += L"word" + std::to_wstring(i) + L" ";
  SetText(s);
  ::SetFocus(edit);
  edit.SetSelection(400, 0, 1);
  PumpMessages();
  const uint32_t top = edit.m_lines.LineStart(edit.m_lines.LineFromY(edit.m_nFirstRow * Pitch() + 1));
  ::SetWindowPos(edit, nullptr, 0, 0, 220, 150, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(edit.m_bResizePending, 1);
  Settle();
  const uint32_t line = edit.m_lines.LineFromY(edit.m_nFirstRow * Pitch() + 1);
  EXPECT_LE(edit.m_lines.LineStart(line), top);
  EXPECT_GT(edit.m_lines.LineEnd(edit.m_lines.m_records, line), top) << "the top line holds the old first character";
  POINT caret = {0, 0}, want = {0, 0};
  ::GetCaretPos(&caret);
  ASSERT_EQ(edit.PositionToPoint(edit.m_nCaret, edit.m_bCaretLineStart, nullptr, &want, nullptr), 1);
  if (::GetFocus() == edit.m_hWnd) {
    EXPECT_EQ(caret.x, want.x);
    EXPECT_EQ(caret.y, want.y);
  }
  ExpectBarAgrees();
  // Taller only: the records stay, the band that came into view is laid out.
  const std::vector<LineRecord> before = edit.m_lines.m_records.ToVector();
  ::SetWindowPos(edit, nullptr, 0, 0, 220, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  Settle();
  ASSERT_GE(edit.m_lines.m_records.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), edit.m_lines.m_records.begin(),
                         [](const LineRecord& a, const LineRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }));
  ExpectBarAgrees();
  // With a fixed layout width a change of width re-wraps nothing either.
}

TEST_F(ScrollTest, FixedLayoutWidthIgnoresTheClientWidth) {
  Make(OptionMultiLine | OptionFixedWidth, 300, 150);
  std::wstring s;
  for (int i = 0; i < 200; ++i) s += L"word" + std::to_wstring(i) + L" ";
  SetText(s);
  const int32_t area = edit.GetTextAreaWidth();
  EXPECT_EQ(area, edit.m_nFixedWidth - edit.m_nMaxCharWidth - edit.m_nLeftMargin - 1);
  const std::vector<LineRecord> before = edit.m_lines.m_records.ToVector();
  ::SetWindowPos(edit, nullptr, 0, 0, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
  Settle();
  EXPECT_EQ(edit.GetTextAreaWidth(), area);
  ASSERT_GE(edit.m_lines.m_records.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), edit.m_lines.m_records.begin(),
                         [](const LineRecord& a, const LineRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }));
}

// `words` numbered words, one blank after each.
std::wstring Words(int words) {
  std::wstring s;
  for (int i = 0; i < words; ++i) s += L"word" + std::to_wstring(i) + L" ";
  return s;
}

void SizeTo(HWND hwnd, int32_t width, int32_t height) {
  ::SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Narrowed, edited while narrow and widened back before the timer runs: the control is as
// wide as when the timer was armed, yet the lines laid out for the edit are wrapped at the
// narrow width, so the timer wraps the lines again.
TEST_F(ScrollTest, ResizeRewrapsLinesLaidOutAtAWidthPassedThrough) {
  Make(OptionMultiLine, 300, 150);
  SetText(Words(60));
  SizeTo(edit, 200, 150);
  ASSERT_EQ(edit.m_bResizePending, 1);
  ASSERT_EQ(edit.InsertTextAt(5, L"x", false, false), 1);
  SizeTo(edit, 300, 150);
  Settle();
  ASSERT_EQ(edit.m_bResizePending, 0) << "the resize timer did not run";
  ExpectLinesAsLaidOutAfresh(edit);
  ExpectBarAgrees();
}

// Narrowed and widened back before the timer runs, with nothing laid out in between: every
// line is still wrapped at the width the control has, and the timer lays out nothing again
// (a re-wrap would keep only the lines around the view of this document laid out).
TEST_F(ScrollTest, ResizeThereAndBackWithoutLayoutRewrapsNothing) {
  Make(OptionMultiLine, 300, 150);
  SetText(Words(600));
  {
    KxLockGuard g(edit.m_lock);
    edit.EnsureLayout(edit.m_nLength);
  }
  ASSERT_EQ(edit.m_lines.IsLayoutComplete(), 1);
  const std::vector<LineRecord> before = edit.m_lines.m_records.ToVector();
  SizeTo(edit, 200, 150);
  ASSERT_EQ(edit.m_bResizePending, 1);
  SizeTo(edit, 300, 150);
  Settle();
  ASSERT_EQ(edit.m_bResizePending, 0) << "the resize timer did not run";
  EXPECT_EQ(edit.m_lines.IsLayoutComplete(), 1) << "the lines were wrapped again";
  const std::vector<LineRecord> after = edit.m_lines.m_records.ToVector();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(),
                         [](const LineRecord& a, const LineRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }));
  ExpectLinesAsLaidOutAfresh(edit);
}

// Every edit leaves the bar showing the document as laid out, also one that moves no caret
// and scrolls nothing: the text grows past the client or shrinks into it, and the range
// and page follow at once.
TEST_F(ScrollTest, TheBarFollowsEveryEdit) {
  Make(OptionMultiLine, 300, 200);
  PutTestImage(data.m_imageTable, 7, 14, 180, 0x00C00000);
  auto lines = [](int n) {
    std::wstring s;
    for (int i = 0; i < n; ++i) s += L"line " + std::to_wstring(i) + L"\r\n";
    return s;
  };
  struct Case {
    const char* name;
    int lines;  // the document before the edit
    std::function<void(CEditColor&)> edit;
    std::function<void(CEditColor&)> prepare = nullptr;  // what the document has been through before
  };
  const Case cases[] = {
      {"a larger size for all the text", 8, [](CEditColor& e) { e.SetFontSize(0, e.m_nLength, 30); }},
      {"a smaller size for all the text", 10, [](CEditColor& e) { e.SetFontSize(0, e.m_nLength, 9); },
       [](CEditColor& e) { e.SetFontSize(0, e.m_nLength, 30); }},
      {"deleting most of the text", 40,
       [](CEditColor& e) {
         e.SetSelection(0, e.m_nLength - 10, 0);
         e.Delete(false, true);
       }},
      {"inserting lines without scrolling", 3,
       [&](CEditColor& e) { e.InsertTextAt(0, lines(30).c_str(), false, false); }},
      {"an image taller than the client", 4,
       [](CEditColor& e) {
         e.SetSelection(2, 0, 0);
         e.InsertImage(7);
       }},
      {"undoing what filled an empty document", 0, [](CEditColor& e) { e.Undo(); },
       [&](CEditColor& e) {
         e.InsertTextAt(0, lines(40).c_str(), false, false);
         e.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
       }},
      {"a second thread's edit", 8,
       [](CEditColor& e) {
         Watchdog watchdog(30000);
         std::atomic<bool> done(false);
         std::thread second([&] {
           e.SetFontSize(0, e.m_nLength, 30);
           done = true;
         });
         while (!done) {
           PumpMessages();
           ::Sleep(1);
         }
         second.join();
         // The bar is left to this thread, which writes it once the lock is free.
         for (int i = 0; i < 500 && e.m_bScrollBarPending; ++i) {
           PumpMessages();
           ::Sleep(2);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(lines(c.lines));
    if (c.prepare) {
      c.prepare(edit);
      KxLockGuard g(edit.m_lock);
      edit.EnsureLayout(edit.m_nLength);
      edit.UpdateScrollBar();
    }
    const int64_t before = edit.m_lines.GetDocumentHeight();
    c.edit(edit);
    KxLockGuard g(edit.m_lock);
    edit.EnsureLayout(edit.m_nLength);
    const int64_t after = edit.m_lines.GetDocumentHeight(), h = edit.m_nClientHeight;
    EXPECT_NE(before > h, after > h) << "the edit changes whether the document fits";
    ExpectBarAgrees();
  }
}

TEST_F(ScrollTest, RandomScrollResizeAndEditsKeepBarRowAndPaintInAgreement) {
  Make(OptionMultiLine, 300, 200);
  ::SetFocus(edit);
  for (uint32_t seed : {11u, 29u, 47u}) {
    std::mt19937 rng(seed);
    SetColouredLines(150);
    for (int step = 0; step < 60; ++step) {
      const int op = static_cast<int>(rng() % 10);
      SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << " op " << op);
      if (op <= 3) {
        static const WPARAM codes[] = {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_TOP, SB_BOTTOM, SB_ENDSCROLL};
        ::SendMessageW(edit, WM_VSCROLL, codes[rng() % 7], 0);
      } else if (op <= 5) {
        static const int deltas[] = {120, -120, 240, -360, 60, -600};
        ::SendMessageW(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(deltas[rng() % 6]))),
                       0);
      } else if (op == 6) {
        ::SetWindowPos(edit, nullptr, 0, 0, 150 + static_cast<int>(rng() % 250), 80 + static_cast<int>(rng() % 220),
                       SWP_NOZORDER | SWP_NOACTIVATE);
        Settle();
      } else if (op == 7) {
        SetColouredLines(rng() % 4 ? static_cast<uint32_t>(rng() % 300) : static_cast<uint32_t>(rng() % 4));
        edit.SetSelection(edit.m_nLength ? static_cast<uint32_t>(rng() % edit.m_nLength) : 0, 0, 1);
        if (edit.m_nLength) {
          const uint32_t line = edit.m_lines.LineFromPosition(edit.m_nCaret, 0);
          if (edit.m_lines.LineHeight(line) <= static_cast<uint32_t>(edit.m_nClientHeight)) {
            EXPECT_EQ(edit.IsCaretLineHidden(edit.m_nCaret), 0) << "the caret line is in view";
          }
        }
      } else {
        if (!edit.m_nLength) continue;
        const uint32_t p = static_cast<uint32_t>(rng() % edit.m_nLength);
        edit.ScrollPositionIntoView(p);
        EXPECT_EQ(edit.IsCaretLineHidden(p), 0);
      }
      PumpMessages();
      ExpectBarAgrees();
      ExpectPaintedLinesAgree();
      if (HasFailure()) return;
    }
  }
}

}  // namespace
