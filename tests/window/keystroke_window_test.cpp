// What typing tells the window, which the control remembers so that it tells only what
// changed: the system caret stands where the caret is drawn, at its height, after typing,
// undo and redo, another thread's edit, a scroll, a resize and a change of focus; the
// scroll bar's range follows the lines that typing adds and removes, and the bar as it is
// painted equals the bar painted afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "InputFixture.h"
#include "ScreenFixture.h"
#include "Watchdog.h"

#include <imm.h>

namespace {

// The system caret of the calling thread: its window and rectangle.
struct SystemCaret {
  HWND window = nullptr;
  RECT rect = {0, 0, 0, 0};
};
SystemCaret ReadCaret() {
  GUITHREADINFO gui = {};
  gui.cbSize = sizeof(gui);
  SystemCaret c;
  if (::GetGUIThreadInfo(::GetCurrentThreadId(), &gui)) {
    c.window = gui.hwndCaret;
    c.rect = gui.rcCaret;
  }
  return c;
}

// Closes the menu being tracked, from a timer of its loop.
void CALLBACK CloseMenuFromItsLoop(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  ::EndMenu();
}

// The system caret is the control's, at the point and of the height that the caret
// position is drawn with.
void ExpectCaretAtCaret(CEditColor& edit, const std::string& step) {
  SCOPED_TRACE(step);
  POINT want = {0, 0};
  SIZE size = {0, 0};
  ASSERT_EQ(edit.PositionToPoint(edit.m_nCaret, edit.m_bCaretLineStart, nullptr, &want, &size), 1);
  const SystemCaret c = ReadCaret();
  EXPECT_EQ(c.window, edit.m_hWnd);
  EXPECT_EQ(c.rect.left, want.x);
  EXPECT_EQ(c.rect.top, want.y);
  EXPECT_EQ(c.rect.bottom - c.rect.top, size.cy);
  POINT at = {0, 0};
  ASSERT_TRUE(::GetCaretPos(&at));
  EXPECT_EQ(at.x, want.x);
  EXPECT_EQ(at.y, want.y);
}

class KeystrokeCaretTest : public InputTest {
 protected:
  // A run in a larger size over [start, start + length), so that its caret is taller.
  void Large(uint32_t start, uint32_t length) {
    StyleRecord st;
    st.Zero();
    st.SetSize(20);
    KxLockGuard g(edit.m_lock);
    edit.m_styleRuns.SetStyleRange(start, length, &st, 0);
    edit.m_lines.ResetLines();
    edit.EnsureLayout(edit.m_nLength);
    edit.UpdateScrollBar();
  }
  // A position inside the large run.
  uint32_t LargeAt() { return static_cast<uint32_t>(Text().find(L"LARGE")) + 2; }
  // A public edit made on another thread; its caret work is posted here and done when the
  // messages are pumped.
  void OnAnotherThread(const std::function<void()>& edit_) {
    Watchdog watchdog(20000);
    std::thread t(edit_);
    t.join();
    for (int i = 0; i < 50 && (edit.m_bCaretPending || edit.m_bScrollBarPending || ::GetQueueStatus(QS_POSTMESSAGE));
         ++i) {
      PumpMessages();
      ::Sleep(2);
    }
    PumpMessages();
  }
};

TEST_F(KeystrokeCaretTest, TheCaretFollowsEveryKindOfChange) {
  SetText(L"small text here\r\nLARGE TEXT\r\nmore small text");
  Large(17, 10);
  edit.SetSelection(5, 0, 1);
  PumpMessages();
  ExpectCaretAtCaret(edit, "placed");
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Step> steps = {
      {"a character", [&] { Type(L"x"); }},
      {"a word", [&] { Type(L"yz "); }},
      {"into the large run", [&] { edit.SetSelection(LargeAt(), 0, 0); Type(L"q"); }},
      {"back in small text", [&] { edit.SetSelection(3, 0, 0); Type(L"w"); }},
      {"Enter", [&] { Type(L"\r"); }},
      {"Backspace over the break", [&] { Type(L"\b"); }},
      {"undo", [&] { Press('Z', 1); }},
      {"redo", [&] { Press('Z', 1, 1); }},
      {"undo by the public call", [&] { edit.Undo(); }},
      {"a click and its release", [&] {
         const POINT p = PointOf(2);
         Click(WM_LBUTTONDOWN, WM_LBUTTONUP, p);
       }},
      {"typing after the click", [&] { Type(L"k"); }},
      {"another thread inserts", [&] {
         OnAnotherThread([&] { edit.InsertTextAt(edit.m_nLength, L"tail", true, false); });
       }},
      {"another thread selects into the large run", [&] {
         const uint32_t at = LargeAt() + 2;
         OnAnotherThread([&] { edit.SetSelection(at, 0, 1); });
       }},
      {"another thread undoes", [&] { OnAnotherThread([&] { edit.Undo(); }); }},
  };
  for (const Step& s : steps) {
    s.act();
    PumpMessages();
    ExpectCaretAtCaret(edit, s.name);
  }
}

// A scroll and a re-wrap move the text under a caret that stays at its position.
TEST_F(KeystrokeCaretTest, ScrollingAndResizingMoveTheCaret) {
  std::wstring s;
  for (int i = 0; i < 60; ++i) s += L"words that wrap when the control is narrow " + std::to_wstring(i) + L"\r\n";
  SetText(s);
  edit.SetSelection(200, 0, 1);
  Type(L"ab");
  ExpectCaretAtCaret(edit, "typed");
  edit.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  ExpectCaretAtCaret(edit, "a line down");
  edit.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  ExpectCaretAtCaret(edit, "a page down, the caret above the view");
  edit.SendMessage(WM_VSCROLL, SB_TOP, 0);
  ExpectCaretAtCaret(edit, "back at the top");
  ::SetWindowPos(edit, nullptr, 0, 0, 180, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (int i = 0; i < 400 && edit.m_bResizePending; ++i) {
    PumpMessages();
    ::Sleep(2);
  }
  ASSERT_EQ(edit.m_bResizePending, 0);
  ExpectCaretAtCaret(edit, "re-wrapped narrower");
  Type(L"c");
  ExpectCaretAtCaret(edit, "typed after the re-wrap");
}

// Without the focus the control makes no caret, also when typing reaches it; with the
// focus back the caret stands at the caret position again.
TEST_F(KeystrokeCaretTest, TheFocusDecidesWhetherThereIsACaret) {
  SetText(L"some text\r\nmore text");
  edit.SetSelection(4, 0, 1);
  Type(L"a");
  ExpectCaretAtCaret(edit, "focused");
  ::SetFocus(parent);
  PumpMessages();
  ASSERT_NE(::GetFocus(), edit.m_hWnd);
  edit.SendMessage(WM_CHAR, 'b', 1);
  edit.SetSelection(12, 0, 1);
  PumpMessages();
  EXPECT_EQ(edit.m_bCaretOwned, 0);
  const SystemCaret parked = ReadCaret();
  if (parked.window == edit.m_hWnd) {
    EXPECT_EQ(parked.rect.left, 0) << "parked at the origin";
    EXPECT_EQ(parked.rect.top, 0);
  }
  EXPECT_EQ(Text(), L"someab text\r\nmore text");
  ::SetFocus(edit);
  PumpMessages();
  ASSERT_EQ(::GetFocus(), edit.m_hWnd);
  ExpectCaretAtCaret(edit, "focused again");
  Type(L"c");
  ExpectCaretAtCaret(edit, "typed with the focus back");
}

class KeystrokeBarTest : public ScreenTest {
 protected:
  // The control's scroll bar as painted now, pixel by pixel.
  std::vector<uint32_t> BarPixels() {
    PumpMessages();
    SCROLLBARINFO sb = {};
    sb.cbSize = sizeof(sb);
    EXPECT_TRUE(::GetScrollBarInfo(edit, OBJID_VSCROLL, &sb));
    RECT win;
    ::GetWindowRect(edit, &win);
    const RECT bar = {sb.rcScrollBar.left - win.left, sb.rcScrollBar.top - win.top, sb.rcScrollBar.right - win.left,
                      sb.rcScrollBar.bottom - win.top};
    std::vector<uint32_t> out;
    HDC dc = ::GetWindowDC(edit);
    for (int32_t y = bar.top; y < bar.bottom; ++y)
      for (int32_t x = bar.left; x < bar.right; ++x) out.push_back(::GetPixel(dc, x, y));
    ::ReleaseDC(edit, dc);
    return out;
  }
  // The bar painted now equals the bar painted afresh from what the control wrote.
  void ExpectBarAsPaintedAfresh(const std::string& step) {
    SCOPED_TRACE(step);
    const std::vector<uint32_t> now = BarPixels();
    ::RedrawWindow(edit, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const std::vector<uint32_t> fresh = BarPixels();
    ASSERT_FALSE(now.empty());
    EXPECT_TRUE(now == fresh) << "the scroll bar was not painted again";
  }
  // The range covers the document in whole rows, or equals the page when it fits; the
  // position is the first visible row.
  void ExpectRangeFollowsLines(const std::string& step) {
    SCOPED_TRACE(step);
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(::GetScrollInfo(edit, SB_VERT, &si));
    const int64_t pitch = edit.m_nLineHeight + edit.m_nLineSpacing;
    const int64_t height = edit.m_lines.GetDocumentHeight();
    const int64_t page = (edit.m_nClientHeight + pitch - 1) / pitch;
    EXPECT_EQ(static_cast<int64_t>(si.nPage), page);
    if (height > edit.m_nClientHeight) {
      EXPECT_LT((si.nMax - 1) * pitch, height);
      EXPECT_GE(si.nMax * pitch, height);
    } else {
      EXPECT_EQ(si.nMax, page);
    }
    EXPECT_EQ(static_cast<uint32_t>(si.nPos), edit.m_nFirstRow);
  }
  void Type(const std::wstring& s) {
    for (wchar_t c : s) edit.SendMessage(WM_CHAR, c, 1);
  }
};

// Lines typed and removed through WM_CHAR in a document that fits, one that just does not,
// and one long enough for its height to be an estimate.
TEST_F(KeystrokeBarTest, TheRangeFollowsTheLinesTypingAddsAndRemoves) {
  Make(OptionMultiLine, 300, 200);
  ::SetFocus(edit);
  PumpMessages();
  struct Case {
    uint32_t lines;
    uint32_t enters;
  };
  const Case cases[] = {{3, 12}, {11, 6}, {3000, 40}};
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.lines) + " lines";
    std::wstring s;
    for (uint32_t i = 0; i < c.lines; ++i) s += L"line " + std::to_wstring(i) + L"\r\n";
    SetText(s);
    edit.SetSelection(std::min<uint32_t>(edit.m_nLength, 14), 0, 1);
    Paint();
    ExpectRangeFollowsLines(name + ", before typing");
    const int32_t lineCount = static_cast<int32_t>(edit.m_lines.LineCount());
    for (uint32_t i = 0; i < c.enters && !HasFailure(); ++i) {
      Type(L"\r");
      ExpectRangeFollowsLines(name + ", Enter " + std::to_string(i));
    }
    if (c.lines < 100) {
      EXPECT_EQ(static_cast<int32_t>(edit.m_lines.LineCount()), lineCount + static_cast<int32_t>(c.enters));
    }
    ExpectBarAsPaintedAfresh(name + ", after the Enters");
    Type(L"words on a line ");
    ExpectRangeFollowsLines(name + ", a few words");
    Type(std::wstring(16, L'\b'));
    for (uint32_t i = 0; i < c.enters && !HasFailure(); ++i) {
      Type(L"\b");
      ExpectRangeFollowsLines(name + ", Backspace " + std::to_string(i));
    }
    ExpectBarAsPaintedAfresh(name + ", after the Backspaces");
    if (c.lines < 100) {
      EXPECT_EQ(static_cast<int32_t>(edit.m_lines.LineCount()), lineCount);
    }
  }
}

// In a shown control a key's caret move is made by the paint that shows the key. After
// each key and its paint the system caret stands at the caret position and is drawn there
// once: the window with the caret differs from the window without it by the caret's own
// pixels only, and without it equals a full repaint (no caret left behind). An input
// method that asks for the caret before the paint gets the new place.
class ShownCaretTest : public ScreenTest {
 protected:
  void Focus() {
    for (int i = 0; i < 100 && ::GetFocus() != edit.m_hWnd; ++i) {
      ::SetFocus(edit);
      PumpMessages();
    }
    ASSERT_EQ(::GetFocus(), edit.m_hWnd);
  }
  // The system caret stands at the caret position and is drawn there: the window with it
  // differs from the window without it by the caret's own pixels only. Leaves the caret
  // hidden (HideCaret) and gives the window without it.
  Pixels ExpectCaretDrawnAtCaret(const std::string& step) {
    ExpectCaretAtCaret(edit, step);
    SCOPED_TRACE(step);
    POINT at = {0, 0};
    SIZE size = {0, 0};
    EXPECT_EQ(edit.PositionToPoint(edit.m_nCaret, edit.m_bCaretLineStart, nullptr, &at, &size), 1);
    const Pixels shown = CaptureClient(edit);
    EXPECT_TRUE(::HideCaret(edit));
    const Pixels hidden = CaptureClient(edit);
    int outside = 0, inside = 0;
    for (int32_t y = 0; y < shown.height; ++y)
      for (int32_t x = 0; x < shown.width; ++x) {
        if (shown.At(x, y) == hidden.At(x, y)) continue;
        const bool inCaret = x == at.x && y >= at.y && y < at.y + size.cy;
        (inCaret ? inside : outside) += 1;
      }
    EXPECT_EQ(outside, 0) << "pixels changed outside the caret";
    EXPECT_GT(inside, 0) << "no caret drawn at its place";
    return hidden;
  }
  // After the paint that is due, the caret is drawn at the caret position; and again after
  // a key that moves it without painting anything.
  void ExpectCaretDrawnThenFollowingAKey(const std::string& step) {
    ::UpdateWindow(edit);
    ExpectCaretDrawnAtCaret(step);
    ASSERT_TRUE(::ShowCaret(edit));
    edit.SendMessage(WM_KEYDOWN, VK_RIGHT, 1);
    ::UpdateWindow(edit);
    ExpectCaretDrawnAtCaret(step + ", then a key that paints nothing");
    ASSERT_TRUE(::ShowCaret(edit));
  }
  // The client point of a position's caret, half way down it, one pixel to its right.
  LPARAM PointAt(uint32_t position) {
    POINT at = {0, 0};
    SIZE size = {0, 0};
    EXPECT_EQ(edit.PositionToPoint(position, 0, nullptr, &at, &size), 1);
    return static_cast<LPARAM>(static_cast<uint32_t>(at.y + size.cy / 2) << 16 | static_cast<uint32_t>(at.x + 1));
  }
};

TEST_F(ShownCaretTest, EachKeyDrawsTheCaretOnceAtItsNewPlace) {
  Make(OptionMultiLine, 300, 200);
  SetText(L"some text here\r\nLARGE TEXT\r\nmore");
  StyleRecord large;
  large.Zero();
  large.SetSize(20);
  Style(17, 10, large);
  Relayout();
  Focus();
  edit.SetSelection(4, 0, 1);
  Paint();
  const std::wstring keys = L"ab cd\r\bq";
  for (size_t k = 0; k < keys.size() + 1 && !HasFailure(); ++k) {
    const std::string step = k < keys.size() ? "key " + std::to_string(k) : "into the large run";
    SCOPED_TRACE(step);
    if (k < keys.size()) {
      edit.SendMessage(WM_CHAR, keys[k], 1);
    } else {
      edit.SetSelection(20, 0, 1);
      edit.SendMessage(WM_CHAR, 'z', 1);
    }
    ::UpdateWindow(edit);
    const Pixels hidden = ExpectCaretDrawnAtCaret(step);
    const Pixels fresh = Paint();
    EXPECT_TRUE(fresh.data == hidden.data) << "the caret left pixels behind";
    ASSERT_TRUE(::ShowCaret(edit));
  }
  // A key whose paint has not come yet, then the input method's composition: the caret's
  // place is read there, by the control for the composition window or by an input method
  // that draws at the caret itself.
  for (const DWORD property : {DWORD{0}, DWORD{IME_PROP_AT_CARET}}) {
    SCOPED_TRACE(property ? "an input method that draws at the caret" : "the composition window");
    edit.m_dwImeProperty = property;
    edit.SendMessage(WM_CHAR, 'y', 1);
    edit.SendMessage(WM_IME_COMPOSITION, 0, 0);
    POINT want = {0, 0};
    ASSERT_EQ(edit.PositionToPoint(edit.m_nCaret, edit.m_bCaretLineStart, nullptr, &want, nullptr), 1);
    POINT at = {0, 0};
    ASSERT_TRUE(::GetCaretPos(&at));
    EXPECT_EQ(at.x, want.x);
    EXPECT_EQ(at.y, want.y);
    ::UpdateWindow(edit);
    ExpectCaretAtCaret(edit, "after the composition's paint");
  }
}

// What comes between a key and the paint that shows it, each followed by a key that moves
// the caret without painting anything: the caret stands and is drawn at the caret position
// after the paint, and again after that key.
TEST_F(ShownCaretTest, WhatComesBeforeTheKeysPaintLeavesTheCaretRight) {
  Make(OptionMultiLine, 300, 200);
  struct Case {
    const char* name;
    std::function<void()> between;
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}},
      {"a click on another line", [&] {
         edit.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointAt(22));
         edit.SendMessage(WM_LBUTTONUP, 0, PointAt(22));
       }},
      {"a click where the key put the caret", [&] {
         edit.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointAt(5));
         edit.SendMessage(WM_LBUTTONUP, 0, PointAt(5));
       }},
      {"a drag to another line", [&] {
         edit.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointAt(2));
         edit.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, PointAt(20));
         edit.SendMessage(WM_LBUTTONUP, 0, PointAt(20));
       }},
      {"a drag whose capture another window takes", [&] {
         edit.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointAt(2));
         ASSERT_EQ(::GetCapture(), edit.m_hWnd);
         ::SetCapture(ShownParent());
         PumpMessages();
         EXPECT_EQ(edit.m_bMouseCaptured, 0);
         ::ReleaseCapture();
       }},
      {"the right-click menu in a drag, closed", [&] {
         edit.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointAt(2));
         ASSERT_TRUE(data.m_hContextMenu != nullptr);
         ::SetTimer(nullptr, 0, 100, CloseMenuFromItsLoop);
         edit.SendMessage(WM_RBUTTONUP, 0, PointAt(2));
         EXPECT_EQ(::GetCapture(), nullptr) << "the menu took the capture";
         EXPECT_EQ(edit.m_bMouseCaptured, 0);
       }},
      {"the focus to another control, the key's paint, and the focus back", [&] {
         CEditColor other;
         ASSERT_EQ(other.Create(ShownParent(), {320, 0, 620, 200}, &data, OptionMultiLine, 16, -1, 3000), 1);
         for (int i = 0; i < 100 && ::GetFocus() != other.m_hWnd; ++i) {
           ::SetFocus(other);
           PumpMessages();
         }
         ASSERT_EQ(::GetFocus(), other.m_hWnd);
         ::UpdateWindow(edit);
         ::UpdateWindow(other);
         ExpectCaretAtCaret(other, "the other control's caret");
         Focus();
       }},
      {"a paint that finds the lock busy, and its retry", [&] {
         Watchdog watchdog(20000);
         std::atomic<int> stage{0};
         std::thread t([&] {
           edit.m_lock.Lock();
           stage = 1;
           while (stage != 2) ::Sleep(1);
           edit.m_lock.Unlock();
         });
         while (stage != 1) ::Sleep(1);
         ::UpdateWindow(edit);
         EXPECT_EQ(edit.m_bPaintMissed, 1);
         stage = 2;
         t.join();
         for (int i = 0; i < 200 && (edit.m_bPaintMissed || edit.m_bPaintDue); ++i) {
           PumpMessages();
           ::Sleep(2);
         }
         EXPECT_EQ(edit.m_bPaintDue, 0);
       }},
      {"the redraw switched off and on", [&] {
         edit.SendMessage(WM_SETREDRAW, FALSE, 0);
         edit.SendMessage(WM_SETREDRAW, TRUE, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(L"some text here\r\nmore text\r\nthe third line");
    Focus();
    edit.SetSelection(4, 0, 1);
    Paint();
    edit.SendMessage(WM_CHAR, 'a', 1);
    c.between();
    PumpMessages();
    ExpectCaretDrawnThenFollowingAKey("after the paint");
    if (HasFailure()) break;
  }
}

// A scroll moves the pixels and the system caret with them (ScrollWindowEx); after the key
// that scrolls, and after the next key that moves the caret without painting, the caret
// stands and is drawn at the caret position.
TEST_F(ShownCaretTest, KeysThatScrollLeaveTheCaretRight) {
  Make(OptionMultiLine, 300, 200);
  std::wstring s;
  for (int i = 10; i < 50; ++i) s += L"line " + std::to_wstring(i) + L"\r\n";
  const uint32_t lineLength = 9;  // "line NN" and its break
  const uint32_t rows = static_cast<uint32_t>(edit.m_nClientHeight / Pitch());
  ASSERT_GT(rows, 3u);
  struct Case {
    const char* name;
    uint32_t rowsScrolled, caretLine;
    std::function<void()> key;
  };
  const std::vector<Case> cases = {
      {"Down from the last whole line", 0, rows - 1, [&] { edit.SendMessage(WM_KEYDOWN, VK_DOWN, 1); }},
      {"Enter at the start of the last whole line", 0, rows - 1, [&] { edit.SendMessage(WM_CHAR, '\r', 1); }},
      {"Up from the first line shown", 3, 3, [&] { edit.SendMessage(WM_KEYDOWN, VK_UP, 1); }},
      {"another thread breaks the last whole line at the caret", 0, rows - 1, [&] {
         Watchdog watchdog(20000);
         std::atomic<bool> done{false};
         std::thread t([&] {
           edit.InsertTextAt(edit.m_nCaret, L"\r\n", true, false);
           done = true;
         });
         while (!done) {
           PumpMessages();
           ::Sleep(1);
         }
         t.join();
         PumpMessages();
         EXPECT_EQ(edit.m_nFirstRow, 1u);
       }},
      {"a drag below the view, the caret hidden", 0, rows - 1, [&] {
         const LPARAM below = PointAt(edit.m_nCaret) + (static_cast<LPARAM>(Pitch()) << 16);
         edit.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointAt(edit.m_nCaret));
         edit.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, below);
         edit.SendMessage(WM_LBUTTONUP, 0, below);
         EXPECT_EQ(edit.m_nFirstRow, 1u);
       }},
      {"a line above the view recoloured", 1, 3, [&] {
         edit.SetTextColor(1, 2, RGB(200, 0, 0));
         edit.UpdateCaret(0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(s);
    edit.SendMessage(WM_VSCROLL, SB_TOP, 0);
    Focus();
    for (uint32_t i = 0; i < c.rowsScrolled; ++i) edit.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    ASSERT_EQ(edit.m_nFirstRow, c.rowsScrolled);
    edit.SetSelection(c.caretLine * lineLength, 0, 0);
    Paint();
    ExpectCaretDrawnAtCaret("placed");
    ASSERT_TRUE(::ShowCaret(edit));
    c.key();
    ExpectCaretDrawnThenFollowingAKey("after the key");
    if (HasFailure()) break;
  }
}

// A control destroyed in a drag of whole words, its capture with it, types and drags by
// characters again when created anew.
TEST_F(ShownCaretTest, DestroyedInADragTypesWhenCreatedAgain) {
  Make(OptionMultiLine, 300, 200);
  SetText(L"some text");
  Focus();
  edit.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, PointAt(2));
  ASSERT_EQ(edit.m_bItemDrag, 1);
  ASSERT_EQ(::GetCapture(), edit.m_hWnd);
  ::DestroyWindow(edit);
  PumpMessages();
  EXPECT_EQ(::GetCapture(), nullptr);
  Make(OptionMultiLine, 300, 200);
  SetText(L"some text");
  Focus();
  edit.SetSelection(4, 0, 1);
  Paint();
  edit.SendMessage(WM_CHAR, 'a', 1);
  ::UpdateWindow(edit);
  KxChar typed = 0;
  EXPECT_EQ(edit.m_nLength, 10u);
  EXPECT_EQ(edit.m_text.GetText(4, &typed, 1), 1u);
  EXPECT_EQ(typed, 'a');
  edit.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointAt(1));
  edit.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, PointAt(3));
  edit.SendMessage(WM_LBUTTONUP, 0, PointAt(3));
  EXPECT_EQ(edit.m_nSelStart, 1u);
  EXPECT_EQ(edit.m_nSelLength, 2u);
  ExpectCaretDrawnThenFollowingAKey("after the drag");
}

}  // namespace
