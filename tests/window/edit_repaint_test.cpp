// What an edit, an undo or a redo asks to repaint: after each, the window painted only
// where the control invalidated equals a full repaint, and a keystroke inside a line that
// keeps its lines repaints that paragraph, not the rest of the window.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ScreenFixture.h"

namespace {

class EditRepaintTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Make(OptionMultiLine | OptionDetectUrls, 360, 240);
    PutTestImage(data.m_imageTable, 5, 14, 20, 0x0000C000);
  }
  // The window as the control's own invalidation left it painted.
  Pixels Incremental() {
    ::UpdateWindow(edit);
    PumpMessages();
    return CaptureClient(edit);
  }
  // The window as the control's invalidation left it painted equals a full repaint.
  void ExpectSameAsFullPaint(const std::string& log) {
    const Pixels a = Incremental();
    const Pixels b = Paint();
    ASSERT_EQ(a.data.size(), b.data.size());
    size_t diff = 0;
    int32_t y0 = -1, y1 = -1;
    for (size_t i = 0; i < a.data.size(); ++i)
      if (a.data[i] != b.data[i]) {
        ++diff;
        if (y0 < 0) y0 = static_cast<int32_t>(i / a.width);
        y1 = static_cast<int32_t>(i / a.width);
      }
    ASSERT_EQ(diff, 0u) << log << " rows " << y0 << " to " << y1 << " differ";
  }
  // The band that the control asked to repaint since the last paint.
  RECT Pending() {
    RECT rc = {0, 0, 0, 0};
    ::GetUpdateRect(edit, &rc, FALSE);
    return rc;
  }
};

TEST_F(EditRepaintTest, IncrementalPaintEqualsAFullPaint) {
  std::wstring s;
  for (int i = 0; i < 40; ++i) s += L"line " + std::to_wstring(i) + L" with www.site" + std::to_wstring(i) + L".org\r\n";
  for (uint32_t seed = 11; seed < 17 && !HasFailure(); ++seed) {
  SetText(s);
  Paint();
  std::mt19937 rng(seed);
  std::string log = "seed " + std::to_string(seed) + ": ";
  for (int step = 0; step < 60 && !HasFailure(); ++step) {
    const uint32_t len = edit.m_nLength;
    const uint32_t p = static_cast<uint32_t>(rng() % std::min<uint32_t>(len + 1, 400));
    switch (rng() % 8) {
      case 0: edit.InsertTextAt(p, L"x", false, false); log += "x"; break;
      case 1: edit.InsertTextAt(p, L"\r\n", false, false); log += "n"; break;
      case 2: edit.SetSelection(p, 0, 0); edit.Delete(false, true); log += "b"; break;
      case 3: edit.SetBold(p, 1 + rng() % 20, rng() % 2); log += "B"; break;
      case 4: edit.SetFontSize(p, 1 + rng() % 20, 9 + rng() % 12); log += "S"; break;
      case 5: edit.SetSelection(p, 0, 0); edit.InsertImage(5); log += "i"; break;
      case 6: edit.Undo(); log += "u"; break;
      default: edit.Redo(); log += "r"; break;
    }
    const RECT pending = Pending();
    log += std::to_string(p) + "[" + std::to_string(pending.top) + "," + std::to_string(pending.bottom) + ") ";
    ExpectSameAsFullPaint(log);
  }
  }
}

TEST_F(EditRepaintTest, IncrementalPaintEqualsAFullPaintInOneLongParagraph) {
  std::wstring s;
  for (int i = 0; i < 120; ++i) s += L"word" + std::to_wstring(i % 7) + (i % 9 ? L" " : L" http://x.org/");
  for (uint32_t seed = 21; seed < 27 && !HasFailure(); ++seed) {
    SetText(s);
    Paint();
    std::mt19937 rng(seed);
    std::string log = "seed " + std::to_string(seed) + ": ";
    for (int step = 0; step < 50 && !HasFailure(); ++step) {
      const uint32_t p = static_cast<uint32_t>(rng() % std::min<uint32_t>(edit.m_nLength + 1, 300));
      switch (rng() % 6) {
        case 0: edit.InsertTextAt(p, L"x", false, false); log += "x"; break;
        case 1: edit.InsertTextAt(p, L"ab ", false, false); log += "w"; break;
        case 2: edit.SetSelection(p, 0, 0); edit.Delete(false, true); log += "b"; break;
        case 3: edit.SetBold(p, 1 + rng() % 10, rng() % 2); log += "B"; break;
        case 4: edit.Undo(); log += "u"; break;
        default: edit.Redo(); log += "r"; break;
      }
      const RECT pending = Pending();
      log += std::to_string(p) + "[" + std::to_string(pending.top) + "," + std::to_string(pending.bottom) + ") ";
      ExpectSameAsFullPaint(log);
    }
  }
}

// A document that comes to fit its client while scrolled goes back to its first row, and
// the rows that the scroll showed are painted again.
TEST_F(EditRepaintTest, ADeletionThatMakesTheDocumentFitWhileScrolledRepaintsIt) {
  ::SetWindowPos(edit, nullptr, 0, 0, 300, 104, SWP_NOZORDER | SWP_NOACTIVATE);
  Settle();
  SetText(L"AAAA\r\nBBBB\r\nC");
  edit.SetFontSize(0, 10, 36);
  Paint();
  edit.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  ASSERT_EQ(edit.m_nFirstRow, 1u) << "the document is taller than the client";
  Incremental();
  edit.SetSelection(6, 4, 0);
  Incremental();
  edit.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  edit.SendMessage(WM_KEYUP, VK_DELETE, 0);
  EXPECT_EQ(edit.m_nFirstRow, 0u);
  ExpectSameAsFullPaint("deleting BBBB while scrolled");
}

// Edits made while the view is scrolled down, to the bottom among them: what the control
// asks to repaint leaves the window as a full repaint paints it.
TEST_F(EditRepaintTest, EditsWhileScrolledRepaintWhatMoved) {
  std::wstring s;
  // No links: where link detection starts and ends is not what this test is about.
  for (int i = 0; i < 30; ++i) s += L"row " + std::to_wstring(i) + L" of the text " + std::to_wstring(i * 7) + L"\r\n";
  struct Case {
    WPARAM scroll;  // where the view is when the edits start
    int steps;
  };
  const Case cases[] = {{SB_BOTTOM, 40}, {SB_PAGEDOWN, 40}};
  for (uint32_t seed = 31; seed < 35 && !HasFailure(); ++seed) {
    for (const Case& c : cases) {
      if (HasFailure()) break;
      SetText(s);
      Paint();
      std::mt19937 rng(seed);
      std::string log = "seed " + std::to_string(seed) + " scroll " + std::to_string(c.scroll) + ": ";
      edit.SendMessage(WM_VSCROLL, c.scroll, 0);
      ExpectSameAsFullPaint(log + "scrolled");
      for (int step = 0; step < c.steps && !HasFailure(); ++step) {
        const uint32_t len = edit.m_nLength;
        if (len == 0) break;
        // Mostly near the end, where the view is.
        const uint32_t back = static_cast<uint32_t>(rng() % std::min<uint32_t>(len + 1, 200));
        const uint32_t p = len - back;
        switch (rng() % 7) {
          case 0: edit.InsertTextAt(p, L"x", false, false); log += "x"; break;
          case 1: edit.InsertTextAt(p, L"\r\n", false, false); log += "n"; break;
          case 2: edit.SetSelection(p, std::min<uint32_t>(back, 1 + rng() % 60), 0); edit.Delete(false, true); log += "d"; break;
          case 3: edit.SetFontSize(p, 1 + rng() % 30, 9 + rng() % 20); log += "S"; break;
          case 4: edit.SetSelection(p, 0, 0); edit.InsertImage(5); log += "i"; break;
          case 5: edit.Undo(); log += "u"; break;
          default: edit.SendMessage(WM_VSCROLL, rng() % 2 ? SB_LINEUP : SB_LINEDOWN, 0); log += "v"; break;
        }
        const RECT pending = Pending();
        log += std::to_string(p) + "[" + std::to_string(pending.top) + "," + std::to_string(pending.bottom) + ")@" +
               std::to_string(edit.m_nFirstRow) + " ";
        ExpectSameAsFullPaint(log);
      }
      // The last lines deleted while scrolled to the bottom.
      edit.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
      Incremental();
      const uint32_t cut = edit.m_lines.LineStart(edit.m_lines.LineCount() > 4 ? edit.m_lines.LineCount() - 4 : 0);
      edit.SetSelection(cut, edit.m_nLength - cut, 0);
      edit.Delete(false, true);
      ExpectSameAsFullPaint(log + " and the last lines deleted");
    }
  }
}

TEST_F(EditRepaintTest, AKeystrokeRepaintsItsParagraphOnly) {
  std::wstring s;
  for (int i = 0; i < 40; ++i) s += L"short line " + std::to_wstring(i) + L"\r\n";
  SetText(s);
  Paint();
  // A character typed into line 2 of the view: that line (and the one before it) only.
  const uint32_t at = edit.m_lines.LineStart(2) + 3;
  edit.InsertTextAt(at, L"x", false, false);
  RECT rc = Pending();
  EXPECT_GT(rc.bottom, rc.top);
  EXPECT_LE(rc.bottom, 4 * Pitch()) << "not down to the bottom of the window";
  Paint();
  // A new line moves every line after it: everything below is repainted.
  edit.InsertTextAt(at, L"\r\n", false, false);
  rc = Pending();
  EXPECT_EQ(rc.bottom, edit.m_nClientHeight);
  Paint();
  edit.Undo();
  rc = Pending();
  EXPECT_EQ(rc.bottom, edit.m_nClientHeight);
  Paint();
  edit.Undo();
  rc = Pending();
  EXPECT_LE(rc.bottom, 4 * Pitch());
  Paint();
  // In a paragraph of many lines, a character that moves no word to another line repaints
  // its own lines only.
  std::wstring para;
  for (int i = 0; i < 200; ++i) para += L"ab ";
  SetText(para);
  Paint();
  edit.InsertTextAt(edit.m_lines.LineStart(1) + 1, L"x", false, false);
  edit.SetSelection(edit.m_lines.LineStart(1) + 1, 0, 0);
  edit.Delete(true, true);
  rc = Pending();
  EXPECT_GT(rc.bottom, rc.top);
  EXPECT_LE(rc.bottom, 5 * Pitch());
}

}  // namespace
