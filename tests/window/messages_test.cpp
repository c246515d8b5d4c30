// The message map and the small handlers: results, the lock rule, focus and the caret,
// key release, the input method; and the invalidation operations.

#include "ScreenFixture.h"
#include "Watchdog.h"

#include <imm.h>

namespace {

TEST_F(ScreenTest, MessageResults) {
  Make();
  EXPECT_EQ(::SendMessageW(edit, WM_ERASEBKGND, reinterpret_cast<WPARAM>(::GetDC(nullptr)), 0), 1);
  EXPECT_EQ(::SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  LRESULT result = 7;
  // A command outside the menu's seven (the six and Select all, 0xE12A) is not handled;
  // map ids other than 0 handle nothing.
  EXPECT_FALSE(edit.ProcessWindowMessage(edit, WM_COMMAND, MAKEWPARAM(0xE124, 0), 0, result, 0));
  EXPECT_TRUE(edit.ProcessWindowMessage(edit, WM_COMMAND, MAKEWPARAM(0xE12B, 0), 0, result, 0));
  EXPECT_FALSE(edit.ProcessWindowMessage(edit, WM_GETDLGCODE, 0, 0, result, 1));
  // The input method's messages go on to default processing.
  EXPECT_FALSE(edit.ProcessWindowMessage(edit, WM_IME_COMPOSITION, 0, 0, result, 0));
  edit.m_dwImeProperty = IME_PROP_AT_CARET;
  EXPECT_FALSE(edit.ProcessWindowMessage(edit, WM_IME_COMPOSITION, 0, 0, result, 0));
  HKL layout = ::GetKeyboardLayout(0);
  EXPECT_FALSE(edit.ProcessWindowMessage(edit, WM_INPUTLANGCHANGE, 0, reinterpret_cast<LPARAM>(layout), result, 0));
  EXPECT_EQ(edit.m_dwImeProperty, ::ImmGetProperty(layout, IGP_PROPERTY));
}

TEST_F(ScreenTest, KeyReleaseClearsItsFlag) {
  Make();
  struct Case {
    WPARAM key;
    uint8_t shift, ctrl, insert;
  } cases[] = {
      {VK_SHIFT, 0, 1, 1}, {VK_CONTROL, 1, 0, 1}, {VK_INSERT, 1, 1, 0}, {'A', 1, 1, 1}};
  for (const Case& c : cases) {
    edit.m_bShiftDown = edit.m_bCtrlDown = edit.m_bInsertKeyDown = 1;
    ::SendMessageW(edit, WM_KEYUP, c.key, 0);
    EXPECT_EQ(edit.m_bShiftDown, c.shift) << c.key;
    EXPECT_EQ(edit.m_bCtrlDown, c.ctrl) << c.key;
    EXPECT_EQ(edit.m_bInsertKeyDown, c.insert) << c.key;
  }
}

TEST_F(ScreenTest, FocusMakesAndParksTheCaret) {
  Make();
  SetText(L"some text\r\nmore");
  edit.m_nCaret = 12;
  ::SetFocus(edit);
  PumpMessages();
  ASSERT_EQ(::GetFocus(), edit.m_hWnd);
  POINT caret = {0, 0}, want = {0, 0};
  ASSERT_EQ(edit.PositionToPoint(12, 0, nullptr, &want, nullptr), 1);
  ::GetCaretPos(&caret);
  EXPECT_EQ(caret.x, want.x);
  EXPECT_EQ(caret.y, want.y);
  EXPECT_EQ(edit.m_bCaretOwned, 1);
  edit.m_bShiftDown = edit.m_bCtrlDown = 1;
  ::SetFocus(nullptr);
  PumpMessages();
  EXPECT_EQ(edit.m_bShiftDown, 0);
  EXPECT_EQ(edit.m_bCtrlDown, 0);
  EXPECT_EQ(edit.m_bCaretOwned, 0);
}

// Handlers that try the lock drop their message while another thread holds it, and it is
// not done later; the focus's caret, which must appear, is made once the lock is free.
TEST_F(ScreenTest, BusyControlDropsMessagesButNotTheFocusCaret) {
  Watchdog watchdog(20000);
  Make(OptionMultiLine, 300, 100);
  std::wstring s;
  for (int i = 0; i < 50; ++i) s += L"line\r\n";
  SetText(s);
  edit.m_nCaret = 12;
  LockHeldElsewhere busy(edit.m_lock);
  ::SendMessageW(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(edit.m_nFirstRow, 0u) << "dropped";
  ::SetFocus(edit);
  EXPECT_EQ(edit.m_bCaretOwned, 0);
  busy.Release();
  for (int i = 0; i < 100 && edit.m_bCaretPending; ++i) {
    PumpMessages();
    ::Sleep(5);
  }
  EXPECT_EQ(edit.m_nFirstRow, 0u) << "not done later";
  if (::GetFocus() == edit.m_hWnd) {
    EXPECT_EQ(edit.m_bCaretOwned, 1);
    POINT caret = {0, 0}, want = {0, 0};
    ::GetCaretPos(&caret);
    ASSERT_EQ(edit.PositionToPoint(12, 0, nullptr, &want, nullptr), 1);
    EXPECT_EQ(caret.y, want.y);
  }
}

// A focus that finds the control busy reads Shift and Ctrl once the lock is free, with
// the caret it makes then: flags that disagree with the keyboard (where neither key is
// held) follow it.
TEST_F(ScreenTest, FocusOnABusyControlReadsShiftAndCtrlOnceFree) {
  Watchdog watchdog(20000);
  Make();
  SetText(L"some text");
  ASSERT_EQ(::GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  ASSERT_EQ(::GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
  {
    LockHeldElsewhere busy(edit.m_lock);
    ::SetFocus(edit);
    ASSERT_EQ(edit.m_bCaretPending, 1) << "the focus found the control busy";
    edit.m_bShiftDown = edit.m_bCtrlDown = 1;
  }
  for (int i = 0; i < 200 && edit.m_bCaretPending; ++i) {
    PumpMessages();
    ::Sleep(5);
  }
  ASSERT_EQ(edit.m_bCaretPending, 0);
  EXPECT_EQ(edit.m_bShiftDown, 0);
  EXPECT_EQ(edit.m_bCtrlDown, 0);
}

// An Insert held while the focus goes (its key-up then reaches another window) does not
// keep the next press here from toggling overwrite mode.
TEST_F(ScreenTest, FocusLossEndsTheInsertKeyPress) {
  Make();
  SetText(L"abc");
  ::SendMessageW(edit, WM_KEYDOWN, VK_INSERT, 1);
  ASSERT_EQ(edit.m_bOverwrite, 1);
  ASSERT_EQ(edit.m_bInsertKeyDown, 1);
  ::SendMessageW(edit, WM_KEYDOWN, VK_INSERT, 0x40000001);  // auto-repeat: no toggle
  ASSERT_EQ(edit.m_bOverwrite, 1);
  ::SendMessageW(edit, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(edit.m_bInsertKeyDown, 0);
  ::SendMessageW(edit, WM_KEYDOWN, VK_INSERT, 1);
  EXPECT_EQ(edit.m_bOverwrite, 0) << "the next press toggles";
}

// The band each invalidation asks for (in client rows), or none.
TEST_F(ScreenTest, InvalidationBands) {
  Make(OptionMultiLine, 200, 100);
  std::wstring s;
  for (int i = 0; i < 40; ++i) s += L"aaaa bbbb cccc dddd eeee ";  // wraps
  SetText(s);
  Paint();
  auto band = [&](RECT* rc) { return ::GetUpdateRect(edit, rc, FALSE); };
  const int32_t top1 = static_cast<int32_t>(edit.m_lines.LineTop(1)), bottom1 = static_cast<int32_t>(edit.m_lines.LineBottom(1));
  RECT rc;
  ::ValidateRect(edit, nullptr);
  edit.InvalidateLine(1, 0);
  ASSERT_TRUE(band(&rc));
  EXPECT_EQ(rc.top, top1);
  EXPECT_EQ(rc.bottom, bottom1);
  ::ValidateRect(edit, nullptr);
  edit.InvalidateLine(1, 1);
  ASSERT_TRUE(band(&rc));
  EXPECT_EQ(rc.bottom, edit.m_nClientHeight);
  ::ValidateRect(edit, nullptr);
  edit.InvalidateLine(edit.m_lines.LineCount() + 3, 0);
  ASSERT_TRUE(band(&rc));
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rc.bottom, edit.m_nClientHeight);
  // Wholly below the client rows: nothing.
  ::ValidateRect(edit, nullptr);
  const uint32_t below = edit.m_lines.LineFromY(static_cast<uint32_t>(edit.m_nClientHeight) + 40);
  edit.InvalidateLines(below, 2);
  EXPECT_FALSE(band(nullptr));
  // Wholly above once scrolled: nothing.
  ::SendMessageW(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
  ::SendMessageW(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
  ASSERT_GT(edit.m_nFirstRow, 0u);
  ::UpdateWindow(edit);
  ::ValidateRect(edit, nullptr);
  edit.InvalidateLines(0, 1);
  EXPECT_FALSE(band(nullptr));
  ::SendMessageW(edit, WM_VSCROLL, SB_TOP, 0);
  ::UpdateWindow(edit);
  // A range past the text: nothing; inside one line: that line; ending at a soft line end:
  // the next line too.
  ::ValidateRect(edit, nullptr);
  edit.RedrawRange(edit.m_nLength + 1, 3);
  EXPECT_FALSE(band(nullptr));
  const uint32_t start1 = edit.m_lines.LineStart(1), end1 = edit.m_lines.LineStart(2);
  ::ValidateRect(edit, nullptr);
  edit.RedrawRange(start1 + 1, 2);
  ASSERT_TRUE(band(&rc));
  EXPECT_EQ(rc.top, top1);
  EXPECT_EQ(rc.bottom, bottom1);
  ::ValidateRect(edit, nullptr);
  edit.RedrawRange(start1 + 1, end1 - start1 - 1);
  ASSERT_TRUE(band(&rc));
  EXPECT_EQ(rc.top, top1);
  EXPECT_EQ(rc.bottom, static_cast<int32_t>(edit.m_lines.LineBottom(2)));
}

}  // namespace

namespace {

// The delete command removes the selection (or the character after the caret) as one undo
// step; while another thread holds the lock it is dropped, and not done later.
TEST_F(ScreenTest, DeleteCommandAndTheBusyControl) {
  Watchdog watchdog(20000);
  Make();
  SetText(L"abcdef");
  edit.SetSelection(1, 2, 0);
  ::SendMessageW(edit, WM_COMMAND, MAKEWPARAM(0xE12D, 0), 0);
  std::vector<KxChar> text(edit.m_nLength);
  edit.m_text.GetText(0, text.data(), edit.m_nLength);
  EXPECT_EQ(std::wstring(text.begin(), text.end()), L"adef");
  ::SendMessageW(edit, WM_COMMAND, MAKEWPARAM(0xE12B, 0), 0);  // undo
  EXPECT_EQ(edit.m_nLength, 6u);
  LockHeldElsewhere busy(edit.m_lock);
  edit.m_nCaret = 0;
  edit.m_nSelLength = 0;
  ::SendMessageW(edit, WM_COMMAND, MAKEWPARAM(0xE12D, 0), 0);
  busy.Release();
  PumpMessages();
  EXPECT_EQ(edit.m_nLength, 6u);
}

}  // namespace
