// A watchdog for tests that use more than one thread: when the test has not finished in
// time it reports which test hung and ends the program with a failure, so that a deadlock
// fails the run instead of hanging it.
#pragma once

#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

class Watchdog {
 public:
  explicit Watchdog(DWORD milliseconds) : m_done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_ms(milliseconds) {
    m_thread = ::CreateThread(nullptr, 0, &Watchdog::Run, this, 0, nullptr);
  }
  ~Watchdog() {
    ::SetEvent(m_done);
    ::WaitForSingleObject(m_thread, INFINITE);
    ::CloseHandle(m_thread);
    ::CloseHandle(m_done);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  static DWORD WINAPI Run(void* p) {
    auto* self = static_cast<Watchdog*>(p);
    if (::WaitForSingleObject(self->m_done, self->m_ms) == WAIT_TIMEOUT) {
      const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::fprintf(stderr, "watchdog: %s.%s did not finish in %lu ms (a deadlock?)\n",
                   info ? info->test_suite_name() : "?", info ? info->name() : "?",
                   static_cast<unsigned long>(self->m_ms));
      std::fflush(stderr);
      ::ExitProcess(3);
    }
    return 0;
  }
  HANDLE m_done;
  DWORD m_ms;
  HANDLE m_thread;
};
