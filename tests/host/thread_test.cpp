// The stress-test thread's start and stop, closing with a thread running, and the
// program's body from start to the quit message.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "HostFixture.h"
#include "QuelvinDriver.h"
#include "window/Watchdog.h"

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

// Commands sent from other threads (as an automation client sends them) while the window
// thread waits for a stress-test thread and lets sent messages through meanwhile. The
// stress-test thread is kept inside its first pass by another thread that holds the
// control lock, so that the wait lasts until that thread lets go.
class HostWaitTest : public HostTest {
 protected:
  void StartHeldThread() {
    Create();
    dlg->m_editColor.InsertTextAt(0, L"text that every random edit works on", false, false);
    busy.reset(new LockHeldElsewhere(dlg->m_editColor.m_lock));
    Command(IDC_TESTTHREAD);
    ASSERT_EQ(dlg->LiveTestThreads(), 1);
    for (int i = 0; i < 5000 && dlg->m_editColor.m_lock.Count() < 2; ++i) ::Sleep(1);
    ASSERT_GE(dlg->m_editColor.m_lock.Count(), 2) << "the stress-test thread waits for the lock";
  }
  // On another thread: once `ready` holds (5 s at most), sends the dialog command `id`
  // (waiting 500 ms at most for it), then lets the stress-test thread go on.
  void SendThenRelease(const std::function<bool()>& ready, int id) {
    sender = std::thread([this, ready, id] {
      for (int i = 0; i < 5000 && !ready(); ++i) ::Sleep(1);
      DWORD_PTR result = 0;
      ::SendMessageTimeoutW(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0, SMTO_NORMAL, 500, &result);
      busy->Release();
    });
  }
  void TearDown() override {
    if (sender.joinable()) sender.join();
    busy.reset();
    HostTest::TearDown();
  }
  std::unique_ptr<LockHeldElsewhere> busy;
  std::thread sender;
};

// TestThread during closing's wait is refused: no thread runs after the close, so Run's
// wait for the threads ends.
TEST_F(HostWaitTest, TestThreadSentWhileClosingStartsNothing) {
  Watchdog watchdog(30000);
  ASSERT_NO_FATAL_FAILURE(StartHeldThread());
  SendThenRelease([this] { return dlg->IsTestRunning() == 0; }, IDC_TESTTHREAD);
  dlg->CloseDialog(2);
  sender.join();
  EXPECT_EQ(dlg->m_hWnd, nullptr);
  EXPECT_EQ(dlg->IsTestRunning(), 0);
  EXPECT_EQ(dlg->WaitForTestThreads(5000), 1) << "a thread runs after the close";
  MSG msg;
  EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// A second TestThread while the first waits for the stopped thread is refused; the first
// then starts one thread and returns.
TEST_F(HostWaitTest, TestThreadSentWhileAStartWaitsIsRefused) {
  Watchdog watchdog(30000);
  ASSERT_NO_FATAL_FAILURE(StartHeldThread());
  Command(IDC_STOP);
  ASSERT_EQ(dlg->LiveTestThreads(), 1);  // still inside its pass
  std::atomic<int> returned(0), unstuck(0);
  sender = std::thread([&] {
    for (int i = 0; i < 5000 && !dlg->m_bStartWaiting; ++i) ::Sleep(1);
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(dlg->m_hWnd, WM_COMMAND, IDC_TESTTHREAD, 0, SMTO_NORMAL, 500, &result);
    busy->Release();
    for (int i = 0; i < 3000 && !returned; ++i) ::Sleep(1);
    if (!returned) {  // the window thread is held: a Stop is the only way out
      unstuck = 1;
      ::SendMessageTimeoutW(dlg->m_hWnd, WM_COMMAND, IDC_STOP, 0, SMTO_NORMAL, 5000, &result);
    }
  });
  Command(IDC_TESTTHREAD);
  returned = 1;
  sender.join();
  EXPECT_EQ(unstuck.load(), 0) << "the press held the window thread until a Stop came";
  EXPECT_EQ(dlg->IsTestRunning(), 1);
  EXPECT_NE(dlg->m_hTestThread, nullptr);
  EXPECT_EQ(dlg->LiveTestThreads(), 1);
  EXPECT_EQ(dlg->m_testThreads.size(), 1u);
}

// A Stop while TestThread waits for the stopped thread cancels that start.
TEST_F(HostWaitTest, StopSentWhileAStartWaitsCancelsIt) {
  Watchdog watchdog(30000);
  ASSERT_NO_FATAL_FAILURE(StartHeldThread());
  Command(IDC_STOP);
  SendThenRelease([this] { return dlg->m_bStartWaiting != 0; }, IDC_STOP);
  Command(IDC_TESTTHREAD);
  sender.join();
  EXPECT_EQ(dlg->IsTestRunning(), 0);
  EXPECT_EQ(dlg->m_hTestThread, nullptr);
  EXPECT_EQ(dlg->WaitForTestThreads(5000), 1) << "a thread runs after Stop";
}

// Drives Run from a second thread: it starts the stress thread, stops it, starts it
// again and closes the dialog while it runs.
struct RunDriver {
  HWND dialog = nullptr;
  int found = 0;
};
// Up to 20 s for Quelvin's dialog in this process (a loaded machine is slow to show it),
// well within the watchdog of the case.
HWND WaitForOwnDialog() {
  for (const DWORD begin = ::GetTickCount(); ::GetTickCount() - begin < 20000;) {
    HWND w = ::FindWindowW(L"#32770", L"Quelvin");
    DWORD pid = 0;
    if (w) ::GetWindowThreadProcessId(w, &pid);
    if (w && pid == ::GetCurrentProcessId() && ::IsWindowVisible(w)) return w;
    ::Sleep(25);
  }
  return nullptr;
}

DWORD WINAPI DriveRun(LPVOID p) {
  RunDriver* d = static_cast<RunDriver*>(p);
  d->dialog = WaitForOwnDialog();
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

// The loop can also end by a quit message from elsewhere while the stress-test thread
// runs: Run stops the thread, waits for it and returns.
struct QuitDriver {
  DWORD windowThread = 0;
  HWND dialog = nullptr;
};
DWORD WINAPI QuitWhileAThreadRuns(LPVOID p) {
  QuitDriver* d = static_cast<QuitDriver*>(p);
  d->dialog = WaitForOwnDialog();
  if (d->dialog) {
    ::SendMessageW(d->dialog, WM_COMMAND, IDC_TESTTHREAD, 0);
    ::Sleep(120);
  }
  ::PostThreadMessageW(d->windowThread, WM_QUIT, 7, 0);
  return 0;
}

TEST(RunTest, ReturnsWhenTheLoopEndsWhileAThreadRuns) {
  Watchdog watchdog(40000);
  _Module.Init(nullptr, ::GetModuleHandleW(nullptr));
  int before = ThreadsOfThisProcess();
  QuitDriver d;
  d.windowThread = ::GetCurrentThreadId();
  HANDLE driver = ::CreateThread(nullptr, 0, QuitWhileAThreadRuns, &d, 0, nullptr);
  int result = ::Run(nullptr, SW_SHOWNA);
  ASSERT_EQ(::WaitForSingleObject(driver, 30000), WAIT_OBJECT_0);
  ::CloseHandle(driver);
  ASSERT_NE(d.dialog, nullptr);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(ThreadsOfThisProcess(), before);
  EXPECT_FALSE(::IsWindow(d.dialog)) << "the dialog window went with Run";
}

}  // namespace
