#include "RecursiveLock.h"

#include <cstdio>
#include <cstdlib>

namespace {
// How deep the calling thread is in waits that dispatch sent messages (a handler reached
// from one may wait for a lock and dispatch again).
thread_local int t_dispatchingWaits = 0;

struct DispatchingWaitScope {
  DispatchingWaitScope() { ++t_dispatchingWaits; }
  ~DispatchingWaitScope() { --t_dispatchingWaits; }
};
}  // namespace

int RecursiveLock::IsDispatchingWait() { return t_dispatchingWaits > 0 ? 1 : 0; }

int RecursiveLock::TryLockForHandler() {
  if (t_dispatchingWaits > 0 && Owner() == KxCurrentThreadId()) return 0;
  return TryLock();
}

#ifdef _WIN32

namespace {
// A lock that cannot wait or signal would let two threads own it; stop instead.
[[noreturn]] void LockFailure(const char* what) {
  std::fprintf(stderr, "RecursiveLock: %s\n", what);
  std::abort();
}
}  // namespace

RecursiveLock::RecursiveLock() : m_owner(0), m_count(0), m_depth(0), m_event(nullptr) {
  // Auto-reset and initially unsignalled: one SetEvent releases one waiter and stays pending if
  // that waiter has not started waiting yet.
  m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!m_event) LockFailure("CreateEventW failed");
}

RecursiveLock::~RecursiveLock() {
  if (m_event) CloseHandle(m_event);
}

uint32_t RecursiveLock::Owner() const {
  // Exchanging 0 for 0 changes nothing and serves as an atomic read.
  return static_cast<uint32_t>(InterlockedCompareExchange(const_cast<volatile LONG*>(&m_owner), 0, 0));
}

int32_t RecursiveLock::Count() const {
  return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_count), 0, 0);
}

// A thread with a message queue (one that owns windows) lets the messages that other
// threads send to its windows through while it waits: the owner may be blocked in
// SendMessage, SetWindowPos or SetScrollInfo towards this thread, and neither would move.
// Only sent messages are dispatched; posted ones stay queued.
void RecursiveLock::WaitEvent() {
  if (IsGUIThread(FALSE)) {
    DispatchingWaitScope dispatching;
    MSG msg;
    for (;;) {
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      DWORD r = MsgWaitForMultipleObjects(1, &m_event, FALSE, INFINITE, QS_SENDMESSAGE);
      if (r == WAIT_OBJECT_0) return;
      if (r != WAIT_OBJECT_0 + 1) LockFailure("wait failed");
    }
  }
  if (WaitForSingleObject(m_event, INFINITE) != WAIT_OBJECT_0) LockFailure("wait failed");
}

void RecursiveLock::SignalEvent() {
  if (!SetEvent(m_event)) LockFailure("SetEvent failed");
}

void RecursiveLock::Lock() {
  LONG self = static_cast<LONG>(GetCurrentThreadId());
  if (InterlockedIncrement(&m_count) == 1) {
    InterlockedExchange(&m_owner, self);
    m_depth = 1;
    return;
  }
  // Reading the owner without holding the lock is enough: only this thread stores its own id, so a
  // match cannot be stale.
  if (static_cast<LONG>(Owner()) == self) {
    ++m_depth;
    return;
  }
  WaitEvent();
  InterlockedExchange(&m_owner, self);
  m_depth = 1;
}

int RecursiveLock::TryLock() {
  LONG self = static_cast<LONG>(GetCurrentThreadId());
  // Succeeds only from a count of 0. During a handover the owner is 0 but the count is not, so
  // both tests fail and the waiter keeps its turn.
  if (InterlockedCompareExchange(&m_count, 1, 0) == 0) {
    InterlockedExchange(&m_owner, self);
    m_depth = 1;
    return 1;
  }
  if (static_cast<LONG>(Owner()) == self) {
    InterlockedIncrement(&m_count);
    ++m_depth;
    return 1;
  }
  return 0;
}

void RecursiveLock::Unlock() {
  if (--m_depth > 0) {
    InterlockedDecrement(&m_count);
    return;
  }
  // The owner must be cleared before the count drops. In the other order a new thread could take
  // the lock at count 0 and have its id wiped. With one holder and one waiter, the count goes from
  // 2 to 1 and the event is signalled.
  InterlockedExchange(&m_owner, 0);
  if (InterlockedDecrement(&m_count) > 0) SignalEvent();
}

#else

RecursiveLock::RecursiveLock() : m_owner(0), m_count(0), m_depth(0), m_signalled(false) {}
RecursiveLock::~RecursiveLock() = default;

uint32_t RecursiveLock::Owner() const { return m_owner.load(); }
int32_t RecursiveLock::Count() const { return m_count.load(); }

void RecursiveLock::WaitEvent() {
  std::unique_lock<std::mutex> g(m_mutex);
  // The predicate covers spurious wake-ups and a signal sent before the wait began; clearing the
  // flag afterwards consumes the signal.
  m_cond.wait(g, [this] { return m_signalled; });
  m_signalled = false;
}

void RecursiveLock::SignalEvent() {
  {
    std::lock_guard<std::mutex> g(m_mutex);
    m_signalled = true;
  }
  m_cond.notify_one();
}

void RecursiveLock::Lock() {
  uint32_t self = KxCurrentThreadId();
  if (m_count.fetch_add(1) + 1 == 1) {
    m_owner.exchange(self);
    m_depth = 1;
    return;
  }
  if (m_owner.load() == self) {
    ++m_depth;
    return;
  }
  WaitEvent();
  m_owner.exchange(self);
  m_depth = 1;
}

int RecursiveLock::TryLock() {
  uint32_t self = KxCurrentThreadId();
  int32_t expected = 0;
  if (m_count.compare_exchange_strong(expected, 1)) {
    m_owner.exchange(self);
    m_depth = 1;
    return 1;
  }
  if (m_owner.load() == self) {
    m_count.fetch_add(1);
    ++m_depth;
    return 1;
  }
  return 0;
}

// Each nested Unlock gives back one count and keeps ownership; only the outermost one hands over.
void RecursiveLock::Unlock() {
  if (--m_depth > 0) {
    m_count.fetch_sub(1);
    return;
  }
  m_owner.exchange(0);
  if (m_count.fetch_sub(1) - 1 > 0) SignalEvent();
}

#endif
