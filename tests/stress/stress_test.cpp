// The stress-test thread for a bounded time (QUELVIN_STRESS_SECONDS, 20 by default)
// while the window thread presses SingTest, clicks and types into the control and resizes
// the dialog (the edits paste a styled piece with images copied first); a watchdog turns
// a hang into a failure. Afterwards the document must be consistent, and undoing as far
// as the history goes and redoing it all keeps it so and ends at the same document.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "host/DocumentChecks.h"
#include "host/HostFixture.h"

namespace {

int StressSeconds() {
  const char* s = std::getenv("QUELVIN_STRESS_SECONDS");
  int n = s ? std::atoi(s) : 20;
  return n > 0 ? n : 20;
}

// Ends the process when the test has not finished in time.
class Watchdog {
 public:
  explicit Watchdog(DWORD ms) : m_ms(ms), m_done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    m_thread = ::CreateThread(nullptr, 0, Proc, this, 0, nullptr);
  }
  ~Watchdog() {
    ::SetEvent(m_done);
    ::WaitForSingleObject(m_thread, INFINITE);
    ::CloseHandle(m_thread);
    ::CloseHandle(m_done);
  }

 private:
  static DWORD WINAPI Proc(LPVOID p) {
    Watchdog* w = static_cast<Watchdog*>(p);
    if (::WaitForSingleObject(w->m_done, w->m_ms) == WAIT_TIMEOUT) {
      std::fprintf(stderr, "watchdog: the stress test hung; failing\n");
      std::fflush(stderr);
      ::TerminateProcess(::GetCurrentProcess(), 3);
    }
    return 0;
  }
  DWORD m_ms;
  HANDLE m_done;
  HANDLE m_thread;
};

TEST_F(HostTest, StressThreadWithWindowThreadInput) {
  const int seconds = StressSeconds();
  Watchdog watchdog(static_cast<DWORD>(seconds + 90) * 1000);
  Create();
  dlg->ShowWindow(SW_SHOWNA);
  CEditColor& e = dlg->m_editColor;
  TempFolder dir;
  std::wstring seed;
  for (int i = 0; i < 40; ++i) seed += L"Line of seed text with www.example.com/" + std::to_wstring(i) + L" in it.\r\n";
  const std::wstring seedFile = dir.Write(L"seed.txt", Utf16File(seed));
  ASSERT_NO_FATAL_FAILURE(CopyPieceWithImages(seedFile, dir));
  e.OpenTextFile(seedFile.c_str(), -1, 0);
  ASSERT_EQ(e.m_nLength, seed.size());

  std::srand(12345);
  RECT start;
  ::GetWindowRect(dlg->m_hWnd, &start);
  Command(IDC_TESTTHREAD);
  ASSERT_EQ(dlg->IsTestRunning(), 1);
  DWORD begin = ::GetTickCount();
  int actions = 0;
  while (::GetTickCount() - begin < static_cast<DWORD>(seconds) * 1000) {
    RECT rc;
    ::GetClientRect(e.m_hWnd, &rc);
    switch (std::rand() % 6) {
      case 0:
        Command(IDC_SINGTEST);
        break;
      case 1: {
        LPARAM at = MAKELPARAM(std::rand() % (rc.right + 1), std::rand() % (rc.bottom + 1));
        ::SendMessageW(e.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(e.m_hWnd, WM_LBUTTONUP, 0, at);
        break;
      }
      case 2: {
        static const wchar_t keys[] = L"abc \r\t\x54C8";
        ::SendMessageW(e.m_hWnd, WM_CHAR, keys[std::rand() % 7], 1);
        break;
      }
      case 3:
        ::SetWindowPos(dlg->m_hWnd, nullptr, 0, 0, start.right - start.left - 50 + std::rand() % 400,
                       start.bottom - start.top - 50 + std::rand() % 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      case 4:
        // Deletions outrun insertions: a short document is opened afresh, so the edits keep
        // working on text of some size (and the open meets the thread at the lock).
        if (e.m_nLength < 200) e.OpenTextFile(seedFile.c_str(), -1, static_cast<uint32_t>(std::rand()));
        if (std::rand() % 20 == 0) {
          Command(IDC_STOP);
          Command(IDC_TESTTHREAD);
          EXPECT_LE(dlg->LiveTestThreads(), 1);
        }
        break;
      default:
        ::Sleep(5);
        break;
    }
    Pump();
    ++actions;
  }
  Command(IDC_STOP);
  ASSERT_TRUE(dlg->WaitForTestThreads(30000));
  // The last resize may still wait for the control's resize timer to re-wrap the lines.
  for (DWORD t = ::GetTickCount(); (e.m_bResizePending || ::GetTickCount() - t < 300) && ::GetTickCount() - t < 5000;) {
    Pump();
    ::Sleep(10);
  }
  ASSERT_EQ(e.m_bResizePending, 0);
  std::printf("stress: %d window-thread actions and %ld thread passes in %d s; final length %u\n", actions,
              static_cast<long>(dlg->m_nTestPasses), seconds, static_cast<unsigned>(e.m_nLength));
  // The thread made passes all along (about one per 50 ms), not one stuck in an operation.
  EXPECT_GT(dlg->m_nTestPasses, seconds * 5);
  ExpectConsistent(e, dlg->m_globalData.m_styleTable, "after the stress run");

  // Redo to the end of the history (the random edits undo too), undo as far as it goes
  // (it holds at most its capacity of steps; an undo at its start does nothing), then
  // redo as often.
  const uint32_t steps = e.m_undo.GetCapacity() + 2;
  for (uint32_t i = 0; i < steps; ++i) e.Redo();
  ExpectConsistent(e, dlg->m_globalData.m_styleTable, "at the end of the history");
  Document end = Snapshot(e, dlg->m_globalData.m_styleTable);
  for (uint32_t i = 0; i < steps; ++i) {
    e.Undo();
    ExpectConsistent(e, dlg->m_globalData.m_styleTable, "while undoing");
  }
  for (uint32_t i = 0; i < steps; ++i) {
    e.Redo();
    ExpectConsistent(e, dlg->m_globalData.m_styleTable, "while redoing");
  }
  EXPECT_TRUE(Snapshot(e, dlg->m_globalData.m_styleTable) == end) << "undo all and redo all changed the document";
}

}  // namespace
