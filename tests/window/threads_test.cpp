// A second thread driving the control while the window thread calls public operations and
// pumps messages: neither may wait for the other for ever, and the control comes out
// consistent. A watchdog fails the run instead of letting a deadlock hang it.
#include <atomic>
#include <functional>
#include <thread>

#include "ScreenFixture.h"
#include "Watchdog.h"

namespace {

std::wstring Lines(int n) {
  std::wstring s;
  for (int i = 0; i < n; ++i) s += L"line of text " + std::to_wstring(i) + L"\r\n";
  return s;
}

// The second thread changes the document and its length, so that the scroll range grows
// and shrinks, and resizes the control while it holds the control lock (SetWindowPos, like
// a scroll bar being shown or hidden, sends the window thread its frame and size messages
// and waits for them); the window thread meanwhile waits in the lock of public operations.
TEST_F(ScreenTest, SecondThreadAndWindowThreadNeverDeadlock) {
  Watchdog watchdog(60000);
  Make(OptionMultiLine, 300, 200);
  ::SetFocus(edit);
  std::atomic<bool> done(false);
  std::atomic<int> rounds(0);
  std::thread second([&] {
    for (int i = 0; i < 120; ++i) {
      {
        KxLockGuard g(edit.m_lock);
        SetText(Lines(i % 2 ? 60 + i : 1));
        edit.SetSelection(edit.m_nLength / 2, i % 5, 1);
        edit.UpdateCaret(1);
        ::SetWindowPos(edit, nullptr, 0, 0, 300 + i % 7, 200 - i % 5, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      ++rounds;
      if (i % 8 == 0) ::Sleep(1);
    }
    done = true;
  });
  uint32_t step = 0;
  while (!done) {
    edit.SetSelection(step % 50, 0, 0);
    edit.UpdateScrollBar();
    edit.UpdateCaret(1);
    ::SendMessageW(edit, WM_VSCROLL, step % 3 ? SB_LINEDOWN : SB_PAGEUP, 0);
    PumpMessages();
    ++step;
  }
  second.join();
  EXPECT_EQ(rounds.load(), 120);
  // Left to itself the control settles: the bar shows m_nFirstRow and the caret work the
  // second thread asked for has been done here (the retry timer does what found the lock
  // held).
  for (int i = 0; i < 20 || (i < 500 && (edit.m_bScrollBarPending || edit.m_bCaretPending)); ++i) {
    PumpMessages();
    ::Sleep(5);
  }
  SCROLLINFO si = {};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  ASSERT_TRUE(::GetScrollInfo(edit, SB_VERT, &si));
  EXPECT_EQ(static_cast<uint32_t>(si.nPos), edit.m_nFirstRow);
  EXPECT_EQ(edit.m_bCaretPending, 0);
  EXPECT_EQ(edit.m_bScrollBarPending, 0);
  if (::GetFocus() == edit.m_hWnd) {
    POINT caret = {0, 0}, expected = {0, 0};
    ::GetCaretPos(&caret);
    ASSERT_EQ(edit.PositionToPoint(edit.m_nCaret, edit.m_bCaretLineStart, nullptr, &expected, nullptr), 1);
    EXPECT_EQ(caret.x, expected.x);
    EXPECT_EQ(caret.y, expected.y);
  }
}

// The bar that an edit on a second thread first shows changes the window's frame, which
// the window thread must answer: so the second thread leaves the bar to the window thread
// and posts it the work once, however many edits it makes. Here the window thread waits on
// an event with no message loop while the second thread edits a control whose bar was
// never shown; the edit returns all the same, and the one posted message, once this
// thread handles it, brings the bar to the document as laid out.
TEST_F(ScreenTest, AnEditOnASecondThreadThatFirstShowsTheBarDoesNotWaitForTheWindowThread) {
  Watchdog watchdog(60000);
  const DWORD kWindowThreadWait = 5000, kReturnBound = 1000;
  struct Case {
    const char* name;
    int lines;  // the document before the edit, laid out with no bar yet
    std::function<void(CEditColor&)> edit;
    bool scrolls;  // the edit scrolls to its end
  };
  const Case cases[] = {
      {"inserting lines without scrolling", 2,
       [](CEditColor& e) { e.InsertTextAt(0, Lines(40).c_str(), false, false); }, false},
      {"a larger size for all the text", 8, [](CEditColor& e) { e.SetFontSize(0, e.m_nLength, 30); }, false},
      {"inserting at the end and scrolling there", 8,
       [](CEditColor& e) { e.InsertTextAt(e.m_nLength, Lines(40).c_str(), true, false); }, true},
      {"many small edits", 2,
       [](CEditColor& e) {
         for (int i = 0; i < 30; ++i) e.InsertTextAt(e.m_nLength, L"one more line\r\n", i % 2 == 0, false);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEditColor e;
    ASSERT_EQ(e.Create(ShownParent(), {0, 0, 300, 200}, &data, OptionMultiLine, 16, -1, 3000), 1);
    {
      KxLockGuard g(e.m_lock);
      ReplaceText(e, Lines(c.lines));
      e.EnsureLayout(0);
    }
    ASSERT_EQ(::GetWindowLongW(e, GWL_STYLE) & WS_VSCROLL, 0) << "the bar is not shown yet";
    HANDLE returned = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> took(0);
    std::thread second([&] {
      const DWORD start = ::GetTickCount();
      c.edit(e);
      took = ::GetTickCount() - start;
      ::SetEvent(returned);
    });
    // This thread answers nothing meanwhile; only an edit that waits for it is let go.
    if (::WaitForSingleObject(returned, kWindowThreadWait) != WAIT_OBJECT_0)
      while (::MsgWaitForMultipleObjects(1, &returned, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) PumpMessages();
    second.join();
    ::CloseHandle(returned);
    EXPECT_LT(took.load(), kReturnBound) << "the edit waited " << took.load() << " ms for the window thread";
    int posted = 0;
    MSG msg;
    while (::PeekMessageW(&msg, e, CEditColor::kScrollBarMessage, CEditColor::kScrollBarMessage, PM_REMOVE)) {
      ++posted;
      ::DispatchMessageW(&msg);
    }
    EXPECT_EQ(posted, 1);
    EXPECT_NE(::GetWindowLongW(e, GWL_STYLE) & WS_VSCROLL, 0) << "the bar is shown";
    KxLockGuard g(e.m_lock);
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(::GetScrollInfo(e, SB_VERT, &si));
    const int64_t pitch = e.m_nLineHeight + e.m_nLineSpacing, height = e.m_lines.GetDocumentHeight();
    ASSERT_GT(height, e.m_nClientHeight) << "the edit makes the document taller than the client";
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, (height + pitch - 1) / pitch);
    EXPECT_EQ(static_cast<int64_t>(si.nPage), (e.m_nClientHeight + pitch - 1) / pitch);
    EXPECT_EQ(static_cast<uint32_t>(si.nPos), e.m_nFirstRow);
    if (c.scrolls) {
      EXPECT_GT(e.m_nFirstRow, 0u) << "the second thread scrolled to the end";
    }
  }
}

// The window thread handles the posted bar work while the second thread still holds the
// lock: the bar waits, as the second thread left it, and the retry timer writes it once the
// lock is free.
TEST_F(ScreenTest, PostedBarWorkThatFindsTheLockHeldIsDoneOnceItIsFree) {
  Watchdog watchdog(20000);
  Make(OptionMultiLine, 300, 200);
  SetText(Lines(3));
  SCROLLINFO before = {};
  before.cbSize = sizeof(before);
  before.fMask = SIF_ALL;
  ASSERT_TRUE(::GetScrollInfo(edit, SB_VERT, &before));
  HANDLE edited = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread second([&] {
    KxLockGuard g(edit.m_lock);
    edit.InsertTextAt(edit.m_nLength, Lines(40).c_str(), false, false);
    ::SetEvent(edited);
    ::WaitForSingleObject(go, 10000);
  });
  ASSERT_EQ(::WaitForSingleObject(edited, 10000), WAIT_OBJECT_0);
  PumpMessages();
  SCROLLINFO held = {};
  held.cbSize = sizeof(held);
  held.fMask = SIF_ALL;
  ASSERT_TRUE(::GetScrollInfo(edit, SB_VERT, &held));
  EXPECT_EQ(held.nMax, before.nMax) << "the bar was written while another thread held the lock";
  EXPECT_EQ(edit.m_bScrollBarPending, 1);
  ::SetEvent(go);
  second.join();
  for (int i = 0; i < 500 && edit.m_bScrollBarPending; ++i) {
    PumpMessages();
    ::Sleep(2);
  }
  EXPECT_EQ(edit.m_bScrollBarPending, 0);
  SCROLLINFO si = {};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  ASSERT_TRUE(::GetScrollInfo(edit, SB_VERT, &si));
  const int64_t pitch = edit.m_nLineHeight + edit.m_nLineSpacing, height = edit.m_lines.GetDocumentHeight();
  ASSERT_GT(height, edit.m_nClientHeight);
  EXPECT_EQ(si.nMax, (height + pitch - 1) / pitch);
  EXPECT_EQ(static_cast<uint32_t>(si.nPos), edit.m_nFirstRow);
  ::CloseHandle(edited);
  ::CloseHandle(go);
}

// Caret work asked for on another thread is done on the window thread: the other thread
// touches neither the caret nor the focus (it would read no focus and drop the caret and
// the Shift and Ctrl state of the focused control).
TEST_F(ScreenTest, CaretWorkOffTheWindowThreadIsPosted) {
  Watchdog watchdog(20000);
  Make();
  SetText(L"first line\r\nsecond line");
  ::SetFocus(edit);
  PumpMessages();
  ASSERT_EQ(::GetFocus(), edit.m_hWnd);
  edit.m_bShiftDown = 1;
  std::thread second([&] {
    KxLockGuard g(edit.m_lock);
    edit.m_nCaret = 15;
    edit.UpdateCaret(1);
    edit.PlaceCaret(1, 1, 1, 1);
  });
  second.join();
  EXPECT_EQ(edit.m_bShiftDown, 1) << "no kill-focus was posted";
  PumpMessages();
  EXPECT_EQ(edit.m_bShiftDown, 1);
  POINT caret = {0, 0}, expected = {0, 0};
  ::GetCaretPos(&caret);
  ASSERT_EQ(edit.PositionToPoint(15, 0, nullptr, &expected, nullptr), 1);
  EXPECT_EQ(caret.x, expected.x);
  EXPECT_EQ(caret.y, expected.y);
  EXPECT_EQ(edit.m_nCaretX, expected.x) << "the remembered x follows the posted request";
}

}  // namespace
