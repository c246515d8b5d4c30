// The editing commands and undo and redo driven from a second thread while the window
// thread pumps messages: none of them waits for the window thread, the caret and focus
// are left to the window thread (which places the caret where the edits left it), and the
// document comes out as the same commands give on the window thread.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ScreenFixture.h"
#include "TestImages.h"
#include "Watchdog.h"

namespace {

class EditingThreadTest : public ScreenTest {
 protected:
  std::wstring Text() {
    std::wstring s(edit.m_nLength, L'\0');
    edit.m_text.GetText(0, &s[0], edit.m_nLength);
    return s;
  }
};

TEST_F(EditingThreadTest, CommandsFromASecondThreadLeaveTheCaretToTheWindowThread) {
  Watchdog watchdog(60000);
  Make(OptionMultiLine | OptionDetectUrls, 300, 200);
  PutTestImage(data.m_imageTable, 3, 12, 12);
  const std::vector<std::function<void()>> commands = {
      [&] { edit.InsertTextAt(edit.m_nLength, L"first line http://x.org\r\nsecond line\r\n", true, false); },
      [&] { edit.InsertTextAt(6, L"inserted ", true, true); },
      [&] { edit.Delete(false, true); },
      [&] { edit.Delete(true, true); },
      [&] { edit.InsertImage(3); },
      [&] { edit.SetBold(0, 12, true); },
      [&] { edit.SetTextColor(3, 20, RGB(200, 0, 0)); },
      [&] { edit.SetFontSize(0, 30, 20); },
      [&] { edit.Undo(); },
      [&] { edit.Redo(); },
      [&] { edit.Undo(); },
      [&] { edit.Undo(); },
      [&] { edit.Redo(); },
  };
  // The same commands on the window thread give the document to compare with.
  for (int round = 0; round < 3; ++round)
    for (const auto& c : commands) c();
  const std::wstring expected = Text();
  const uint32_t expectedCaret = edit.m_nCaret;
  SetText(L"");
  edit.m_undo.Clear();

  ::SetFocus(edit);
  PumpMessages();
  ASSERT_EQ(::GetFocus(), edit.m_hWnd);
  edit.m_bShiftDown = 1;  // a kill-focus (what caret work off the window thread leads to) clears it
  std::atomic<bool> done(false);
  std::thread second([&] {
    for (int round = 0; round < 3; ++round)
      for (const auto& c : commands) {
        c();
        ::Sleep(0);
      }
    done = true;
  });
  while (!done) {
    PumpMessages();
    ::Sleep(1);
  }
  second.join();
  // Caret work that found the lock held is done by the retry timer (every 30 ms).
  for (int i = 0; i < 10 || (i < 500 && edit.m_bCaretPending); ++i) {
    PumpMessages();
    ::Sleep(2);
  }
  EXPECT_EQ(Text(), expected);
  EXPECT_EQ(edit.m_nCaret, expectedCaret);
  EXPECT_EQ(::GetFocus(), edit.m_hWnd);
  EXPECT_EQ(edit.m_bShiftDown, 1) << "caret or focus work was done off the window thread";
  EXPECT_EQ(edit.m_bCaretPending, 0);
  POINT caret = {0, 0}, at = {0, 0};
  ::GetCaretPos(&caret);
  ASSERT_EQ(edit.PositionToPoint(edit.m_nCaret, edit.m_bCaretLineStart, nullptr, &at, nullptr), 1);
  EXPECT_EQ(caret.x, at.x);
  EXPECT_EQ(caret.y, at.y);
}

}  // namespace
