// RecursiveLock: the one synchronisation primitive of the control and its containers.
// {owner thread id, interlocked count, recursion depth, auto-reset event}. Recursive,
// cross-thread, with a non-blocking TryLock that also fails while the lock is being
// handed over to a waiter. A thread with a message queue that waits in Lock dispatches the
// messages other threads send it meanwhile.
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
