// RecursiveLock: the one synchronisation primitive of the control and its containers.
// {owner thread id, interlocked count, recursion depth, auto-reset event}. Recursive,
// cross-thread, with a non-blocking TryLock that also fails while the lock is being
// handed over to a waiter. A thread with a message queue that waits in Lock dispatches the
// messages other threads send it meanwhile; TryLockForHandler is the attempt of a window
// message's handler, which such a wait must not let into an operation of its own thread.
#pragma once

#include <cstdint>

#include "KxPlatform.h"

#ifndef _WIN32
#include <atomic>
#include <condition_variable>
#include <mutex>
#endif

class RecursiveLock {
 public:
  RecursiveLock();
  ~RecursiveLock();
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void Lock();
  int TryLock();
  void Unlock();
  // TryLock for the handler of a window message. It also fails while the calling thread
  // owns the lock but waits in Lock for another one and lets sent messages through: the
  // handler would run in the middle of the owner's operation, so it finds the lock busy.
  int TryLockForHandler();
  // 1 while the calling thread waits in Lock and dispatches the messages sent to it.
  static int IsDispatchingWait();

  // Read as they stand, without taking the lock (diagnostics and tests only).
  uint32_t Owner() const;
  int32_t Count() const;
  int32_t Depth() const { return m_depth; }

 private:
#ifdef _WIN32
  volatile LONG m_owner;
  volatile LONG m_count;
  LONG m_depth;
  HANDLE m_event;
#else
  std::atomic<uint32_t> m_owner;
  std::atomic<int32_t> m_count;
  int32_t m_depth;
  // Auto-reset event: one pending signal, released to exactly one waiter.
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_signalled;
#endif
  void WaitEvent();
  void SignalEvent();
};

// Holds a lock for a scope.
class KxLockGuard {
 public:
  explicit KxLockGuard(RecursiveLock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~KxLockGuard() { m_lock.Unlock(); }
  KxLockGuard(const KxLockGuard&) = delete;
  KxLockGuard& operator=(const KxLockGuard&) = delete;

 private:
  RecursiveLock& m_lock;
};
