// A second thread driving the control while the window thread calls public operations and
// pumps messages: neither may wait for the other for ever, and the control comes out
// consistent. A watchdog fails the run instead of letting a deadlock hang it.
#include <atomic>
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
  // second thread asked for has been done here.
  for (int i = 0; i < 20; ++i) {
    PumpMessages();
    ::Sleep(5);
  }
  SCROLLINFO si = {};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  ASSERT_TRUE(::GetScrollInfo(edit, SB_VERT, &si));
  EXPECT_EQ(static_cast<uint32_t>(si.nPos), edit.m_nFirstRow);
  EXPECT_EQ(edit.m_bCaretPending, 0);
  if (::GetFocus() == edit.m_hWnd) {
    POINT caret = {0, 0}, expected = {0, 0};
    ::GetCaretPos(&caret);
    ASSERT_EQ(edit.PositionToPoint(edit.m_nCaret, edit.m_bCaretLineStart, nullptr, &expected, nullptr), 1);
    EXPECT_EQ(caret.x, expected.x);
    EXPECT_EQ(caret.y, expected.y);
  }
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
