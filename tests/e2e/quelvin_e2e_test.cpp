// The real program, started as its own process and driven from outside: every button,
// the file dialogs, the layout on resize, the text files it opens, the stress-test thread
// and a clean close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClipboardAccess.h"
#include "MainDlg.h"
#include "ProcessJob.h"
#include "QuelvinDriver.h"
#include "TempFiles.h"

namespace {

// How long a wait for the program's answer may take: generous, as the machine may be
// loaded, and well within the watchdog of a case. Nothing here is timed for speed.
const DWORD kWaitMs = 20000;

std::wstring QuelvinExe() {
  std::string unix = KX_QUELVIN_EXE;
  std::wstring path = L"Z:";
  for (char c : unix) {
    path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  }
  return path;
}

class QuelvinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's random edits paste: from an empty clipboard, not from whatever the
    // test before left there (a block of thousands of images makes every paste slow).
    ASSERT_TRUE(OpenClipboardWithin(nullptr));
    ::EmptyClipboard();
    ::CloseClipboard();
    ASSERT_TRUE(StartQuelvin(QuelvinExe(), q, 30000));
    ASSERT_EQ(job.Add(q.info.hProcess), 1);
  }
  void TearDown() override {
    if (q.info.hProcess) {
      EXPECT_EQ(CloseQuelvin(q, kWaitMs), 2);
    }
  }
  RECT ChildRect(HWND child) const {
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, q.dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  HWND AnchoredChild(const LayoutAnchor& a) const {
    return a.id == kLayoutEditControl ? q.control : ::GetDlgItem(q.dialog, a.id);
  }
  RemoteControlState State() {
    RemoteControlState s;
    EXPECT_TRUE(Settle(q, kWaitMs));
    EXPECT_TRUE(ReadRemoteControl(q, s));
    return s;
  }
  // Waits up to `ms` for the process's thread count to become `n`.
  bool WaitThreads(int n, DWORD ms) {
    DWORD begin = ::GetTickCount();
    while (CountThreads(q.info.dwProcessId) != n) {
      if (::GetTickCount() - begin > ms) return false;
      ::Sleep(20);
    }
    return true;
  }
  QuelvinProcess q;
  TempFolder dir;
  ProcessJob job;  // last: the program has ended before the folder is removed
};

// Every button, pressed as a user would (BM_CLICK), or by WM_COMMAND for those that open
// a file dialog; the program stays up and answers after each, and closes with code 2.
TEST_F(QuelvinTest, EveryButton) {
  std::wstring text = dir.Write(L"a.txt", "Some text to select and style.\r\nSecond line.\r\n");
  std::wstring rtf = dir.Write(L"a.rtf", "{\\rtf1 hello}");
  std::wstring image = dir.Write(L"i.bmp", BmpFile(8, 6));
  std::wstring notImage = dir.Write(L"n.bmp", "BM not really an image");
  ASSERT_TRUE(PressFileButton(q, IDC_OPENFILE, text, kWaitMs));
  EXPECT_EQ(State().length, 46u);
  ASSERT_TRUE(PressFileButton(q, IDC_OPENRTF, rtf, kWaitMs));
  ASSERT_TRUE(PressFileButton(q, IDC_INSERTIMAGE, image, kWaitMs));
  EXPECT_EQ(State().length, 47u);  // the image's one unit
  ASSERT_TRUE(PressFileButton(q, IDC_INSERTIMAGE, notImage, kWaitMs));
  EXPECT_EQ(State().length, 47u);  // refused
  ASSERT_TRUE(PressFileButton(q, IDC_OPENFILE, L"", kWaitMs));  // cancelled: nothing changes
  EXPECT_EQ(State().length, 47u);
  const int plain[] = {IDOK, IDC_SETFONTSIZE, IDC_SETURL, IDC_SINGTEST, IDC_GETRTF, IDC_SETRTF,
                       IDC_TESTTHREAD, IDC_STOP, ID_APP_ABOUT};
  for (int id : plain) {
    HWND button = ::GetDlgItem(q.dialog, id);
    ASSERT_NE(button, nullptr) << id;
    ::SendMessageW(button, BM_CLICK, 0, 0);
    ASSERT_TRUE(Settle(q, kWaitMs)) << id;
    ASSERT_EQ(::WaitForSingleObject(q.info.hProcess, 0), WAIT_TIMEOUT) << id;
  }
  // About cleared the control.
  RemoteControlState s = State();
  EXPECT_EQ(s.length, 0u);
  EXPECT_EQ(s.caret, 0u);
  EXPECT_EQ(s.selLength, 0u);
  // Cancel closes with code 2.
  ::SendMessageW(::GetDlgItem(q.dialog, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_EQ(::WaitForSingleObject(q.info.hProcess, kWaitMs), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(q.info.hProcess, &code);
  EXPECT_EQ(code, 2u);
  ::CloseHandle(q.info.hProcess);
  ::CloseHandle(q.info.hThread);
  q.info = {};
}

TEST_F(QuelvinTest, OpensTextFiles) {
  std::string dbcs = std::string(126, 'a') + "\x81\x20\x88" + "\x9F" + std::string(140, 'b');  // invalid pairs
  struct Case {
    const wchar_t* name;
    std::string bytes;
    std::wstring expect;
  } cases[] = {
      {L"utf16.txt", Utf16File(L"UTF-16 text: \x4F60\x597D\r\nline two"), L"UTF-16 text: \x4F60\x597D\r\nline two"},
      {L"ansi.txt", "ANSI text\r\nwith caf\xE9", Convert("ANSI text\r\nwith caf\xE9", CP_ACP)},
      {L"empty.txt", "", L""},
      {L"zero.txt", Utf16File(std::wstring(L"before\0after", 12)), std::wstring(L"before\0after", 12)},
      {L"nomark.txt", Utf16File(L"no mark here", false), L"no mark here"},
      {L"dbcs.txt", dbcs, Convert(dbcs, CP_ACP)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PressFileButton(q, IDC_OPENFILE, dir.Write(c.name, c.bytes), kWaitMs)) << c.name;
    RemoteControlState s = State();
    EXPECT_EQ(s.text, c.expect) << c.name;
    EXPECT_EQ(s.length, c.expect.size()) << c.name;
    EXPECT_EQ(s.bufferLength, s.length) << c.name;
    EXPECT_EQ(s.caret, 0u) << c.name;
    EXPECT_EQ(s.selStart, 0u) << c.name;
    EXPECT_EQ(s.selLength, 0u) << c.name;
    EXPECT_EQ(s.anchor, 0u) << c.name;
  }
}

TEST_F(QuelvinTest, OpenRtfFillsThePane) {
  struct Case {
    const wchar_t* name;
    std::string bytes;
    const wchar_t* expect;
  } cases[] = {
      {L"a.rtf", "{\\rtf1 pane text}", L"{\\rtf1 pane text}"},
      {L"zero.rtf", std::string("{\\rtf1 a\0b}", 11), L"{\\rtf1 a"},
      {L"empty.rtf", "", L""},
  };
  for (const Case& c : cases) {
    ::SetDlgItemTextW(q.dialog, IDC_RTFPANE, L"old");
    ASSERT_TRUE(PressFileButton(q, IDC_OPENRTF, dir.Write(c.name, c.bytes), kWaitMs)) << c.name;
    wchar_t got[256] = {};
    ::GetDlgItemTextW(q.dialog, IDC_RTFPANE, got, 256);
    EXPECT_STREQ(got, c.expect) << c.name;
  }
}

// Resizing the dialog from outside puts every child where the anchor tables say.
TEST_F(QuelvinTest, ResizeFollowsTheAnchorTables) {
  RECT start;
  ::GetWindowRect(q.dialog, &start);
  int w0 = start.right - start.left, h0 = start.bottom - start.top;
  std::vector<RECT> base;
  for (const LayoutAnchor& a : kMainDlgAnchors) base.push_back(ChildRect(AnchoredChild(a)));
  const int sizes[][2] = {{200, 150}, {-40, -60}, {1, 1}, {333, 77}, {0, 0}};
  for (const auto& s : sizes) {
    ::SetWindowPos(q.dialog, nullptr, 0, 0, w0 + s[0], h0 + s[1], SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(Settle(q, kWaitMs));
    RECT now;
    ::GetWindowRect(q.dialog, &now);
    int dx = (now.right - now.left) - w0, dy = (now.bottom - now.top) - h0;
    for (size_t i = 0; i < 15; ++i) {
      const LayoutAnchor& a = kMainDlgAnchors[i];
      RECT got = ChildRect(AnchoredChild(a));
      RECT expect = {base[i].left + a.topLeft.x * dx / 256, base[i].top + a.topLeft.y * dy / 256,
                     base[i].right + a.bottomRight.x * dx / 256, base[i].bottom + a.bottomRight.y * dy / 256};
      EXPECT_TRUE(::EqualRect(&got, &expect)) << "child " << i << " at " << s[0] << "x" << s[1];
    }
  }
}

// Escape closes the program with code 2 when a button has the focus; typed into the
// control, which asks for every key, it does not.
TEST_F(QuelvinTest, EscapeClosesFromAButtonNotFromTheControl) {
  ::PostMessageW(q.control, WM_KEYDOWN, VK_ESCAPE, 1);
  ::PostMessageW(q.control, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  ASSERT_TRUE(Settle(q, kWaitMs));
  ::Sleep(200);
  ASSERT_EQ(::WaitForSingleObject(q.info.hProcess, 0), WAIT_TIMEOUT);
  ::PostMessageW(::GetDlgItem(q.dialog, IDC_SINGTEST), WM_KEYDOWN, VK_ESCAPE, 1);
  ASSERT_EQ(::WaitForSingleObject(q.info.hProcess, kWaitMs), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(q.info.hProcess, &code);
  EXPECT_EQ(code, 2u);
  ::CloseHandle(q.info.hProcess);
  ::CloseHandle(q.info.hThread);
  q.info = {};
}

// The stress-test thread is one more thread of the process while it runs; Stop and a new
// start never make two; closing while it runs ends the process with code 2.
TEST_F(QuelvinTest, StressThreadStartsStopsAndCloses) {
  ASSERT_TRUE(WaitThreads(CountThreads(q.info.dwProcessId), 100));
  int base = CountThreads(q.info.dwProcessId);
  ::SendMessageW(q.dialog, WM_COMMAND, IDC_TESTTHREAD, 0);
  EXPECT_TRUE(WaitThreads(base + 1, kWaitMs));
  for (int i = 0; i < 4; ++i) {
    ::SendMessageW(q.dialog, WM_COMMAND, IDC_STOP, 0);
    ::SendMessageW(q.dialog, WM_COMMAND, IDC_TESTTHREAD, 0);
    EXPECT_LE(CountThreads(q.info.dwProcessId), base + 1);
  }
  ::SendMessageW(q.dialog, WM_COMMAND, IDC_STOP, 0);
  EXPECT_TRUE(WaitThreads(base, kWaitMs));
  ::SendMessageW(q.dialog, WM_COMMAND, IDC_TESTTHREAD, 0);
  EXPECT_TRUE(WaitThreads(base + 1, kWaitMs));
  ::Sleep(300);
  EXPECT_EQ(CloseQuelvin(q, kWaitMs), 2);
}

}  // namespace
