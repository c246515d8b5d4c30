// A watchdog for tests that use more than one thread: when the test has not finished in
// time it reports which test hung and ends the program with a failure, so that a deadlock
// fails the run instead of hanging it.
#pragma once

#include <windows.h>

#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "RecursiveLock.h"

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

// Holds a lock (and a second one after it, when given) on a thread of its own from
// construction until Release() or destruction: "another thread is busy in the control".
class LockHeldElsewhere {
 public:
  explicit LockHeldElsewhere(RecursiveLock& lock, RecursiveLock* also = nullptr)
      : m_held(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_release(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    m_thread = std::thread([this, &lock, also] {
      lock.Lock();
      if (also) also->Lock();
      ::SetEvent(m_held);
      ::WaitForSingleObject(m_release, 10000);
      if (also) also->Unlock();
      lock.Unlock();
    });
    ::WaitForSingleObject(m_held, 10000);
  }
  ~LockHeldElsewhere() {
    Release();
    ::CloseHandle(m_held);
    ::CloseHandle(m_release);
  }
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;
  void Release() {
    ::SetEvent(m_release);
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  HANDLE m_held;
  HANDLE m_release;
  std::thread m_thread;
};
