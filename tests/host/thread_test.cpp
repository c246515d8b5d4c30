// The stress-test thread's start and stop, closing with a thread running, and the
// program's body from start to the quit message.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "QuelvinDriver.h"

namespace {

HANDLE WINAPI FailingCreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD) {
  ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

int ThreadsOfThisProcess() { return CountThreads(::GetCurrentProcessId()); }

TEST_F(HostTest, StopThenTestThreadNeverRunsTwo) {
  Create();
  for (int round = 0; round < 6; ++round) {
    Command(IDC_TESTTHREAD);
    ASSERT_NE(dlg->m_hTestThread, nullptr);
    EXPECT_EQ(dlg->IsTestRunning(), 1);
    EXPECT_EQ(dlg->LiveTestThreads(), 1);
    HANDLE running = dlg->m_hTestThread;
    Command(IDC_TESTTHREAD);  // a thread is recorded: nothing
    EXPECT_EQ(dlg->m_hTestThread, running);
    EXPECT_LE(dlg->m_testThreads.size(), 1u);
    if (round % 2) ::Sleep(120);
    Command(IDC_STOP);
    EXPECT_EQ(dlg->m_hTestThread, nullptr);
    EXPECT_EQ(dlg->IsTestRunning(), 0);
  }
  Command(IDC_TESTTHREAD);
  EXPECT_EQ(dlg->LiveTestThreads(), 1);
  dlg->CloseDialog(2);
  EXPECT_EQ(dlg->LiveTestThreads(), 0);
  EXPECT_TRUE(dlg->m_testThreads.empty());  // waited for and closed
  EXPECT_EQ(dlg->m_hWnd, nullptr);
  MSG msg;
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
}

TEST_F(HostTest, FailedThreadStartClearsTheRunningFlag) {
  Create();
  dlg->m_pfnCreateThread = FailingCreateThread;
  Command(IDC_TESTTHREAD);
  EXPECT_EQ(dlg->IsTestRunning(), 0);
  EXPECT_EQ(dlg->m_hTestThread, nullptr);
  EXPECT_TRUE(dlg->m_testThreads.empty());
  dlg->m_pfnCreateThread = ::CreateThread;
  Command(IDC_TESTTHREAD);  // a later press starts one
  EXPECT_EQ(dlg->IsTestRunning(), 1);
  EXPECT_EQ(dlg->LiveTestThreads(), 1);
}

TEST_F(HostTest, StopWithoutThreadAndCloseWithoutThread) {
  Create();
  Command(IDC_STOP);
  EXPECT_EQ(dlg->IsTestRunning(), 0);
  DWORD begin = ::GetTickCount();
  dlg->CloseDialog(2);
  EXPECT_LT(::GetTickCount() - begin, 500u);
  EXPECT_EQ(dlg->m_hWnd, nullptr);
}

// Drives Run from a second thread: it starts the stress thread, stops it, starts it
// again and closes the dialog while it runs.
struct RunDriver {
  HWND dialog = nullptr;
  int found = 0;
};
DWORD WINAPI DriveRun(LPVOID p) {
  RunDriver* d = static_cast<RunDriver*>(p);
  // Up to 20 s for the dialog (a loaded machine is slow to show it), well within the
  // watchdog of the case.
  for (const DWORD begin = ::GetTickCount(); !d->dialog && ::GetTickCount() - begin < 20000;) {
    HWND w = ::FindWindowW(L"#32770", L"Quelvin");
    DWORD pid = 0;
    if (w) ::GetWindowThreadProcessId(w, &pid);
    if (w && pid == ::GetCurrentProcessId() && ::IsWindowVisible(w)) d->dialog = w;
    else ::Sleep(25);
  }
  if (!d->dialog) return 0;
  d->found = 1;
  ::SendMessageW(d->dialog, WM_COMMAND, IDC_TESTTHREAD, 0);
  ::Sleep(200);
  ::SendMessageW(d->dialog, WM_COMMAND, IDC_STOP, 0);
  ::SendMessageW(d->dialog, WM_COMMAND, IDC_TESTTHREAD, 0);
  ::Sleep(200);
  ::PostMessageW(d->dialog, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

TEST(RunTest, ClosesWithExitCodeTwoAndNoThreadLeft) {
  _Module.Init(nullptr, ::GetModuleHandleW(nullptr));
  int before = ThreadsOfThisProcess();
  RunDriver d;
  HANDLE driver = ::CreateThread(nullptr, 0, DriveRun, &d, 0, nullptr);
  int result = ::Run(nullptr, SW_SHOWNA);
  ASSERT_EQ(::WaitForSingleObject(driver, 30000), WAIT_OBJECT_0);
  ::CloseHandle(driver);
  EXPECT_EQ(d.found, 1);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(ThreadsOfThisProcess(), before);
  EXPECT_EQ(_Module.GetMessageLoop(), nullptr);
}

}  // namespace
