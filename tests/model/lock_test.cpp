/*
 * Drives RecursiveLock from one or several threads and compares Count, Depth and Owner with what
 * each step should leave. Depth follows the owner's nested holds, while Count also includes a
 * thread that is blocked in Lock, so the tests poll for a Count of 2 to learn that a waiter has
 * arrived. Values pass between threads through atomics or are read after a join. On Windows, two
 * more tests stop the hand-over halfway and run a window procedure inside a blocked Lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <thread>
#include <vector>

#include "RecursiveLock.h"

namespace {

// Polls up to 20000 times with a sleep of 1 ms between, then calls cond once more for the
// assertion, so a condition has to stay true once reached. A failed ASSERT returns from this
// helper alone; the calling test goes on.
void WaitFor(const std::function<bool()>& cond) {
  for (int i = 0; i < 20000 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(cond());
}

TEST(RecursiveLock, ReentryCountsAndRelease) {
  RecursiveLock lock;
  lock.Lock();
  lock.Lock();
  lock.Lock();
  // With no other thread waiting, Count and Depth are equal: three Locks give 3 and 3.
  EXPECT_EQ(lock.Count(), 3);
  EXPECT_EQ(lock.Depth(), 3);
  EXPECT_EQ(lock.Owner(), KxCurrentThreadId());
  lock.Unlock();
  lock.Unlock();
  EXPECT_EQ(lock.Count(), 1);
  EXPECT_EQ(lock.Depth(), 1);
  EXPECT_EQ(lock.Owner(), KxCurrentThreadId());
  lock.Unlock();
  EXPECT_EQ(lock.Count(), 0);
  EXPECT_EQ(lock.Depth(), 0);
  EXPECT_EQ(lock.Owner(), 0u);
}

TEST(RecursiveLock, TryLockOnFreeLock) {
  RecursiveLock lock;
  EXPECT_EQ(lock.TryLock(), 1);
  EXPECT_EQ(lock.Count(), 1);
  EXPECT_EQ(lock.Depth(), 1);
  lock.Unlock();
  EXPECT_EQ(lock.Count(), 0);
}

TEST(RecursiveLock, TryLockFromOtherThreadFailsAndChangesNothing) {
  RecursiveLock lock;
  lock.Lock();
  int other = -1;
  // A try from this thread would re-enter and return 1, so another thread has to ask; the join
  // makes the plain int readable afterwards.
  std::thread([&] { other = lock.TryLock(); }).join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(lock.Count(), 1);
  EXPECT_EQ(lock.Depth(), 1);
  EXPECT_EQ(lock.TryLock(), 1);
  EXPECT_EQ(lock.Count(), 2);
  EXPECT_EQ(lock.Depth(), 2);
  lock.Unlock();
  lock.Unlock();
  EXPECT_EQ(lock.Count(), 0);
}

TEST(RecursiveLock, LastUnlockHandsOverToWaiter) {
  RecursiveLock lock;
  lock.Lock();
  std::atomic<int> stage{0};
  uint32_t waiterId = 0;
  int32_t countAsOwner = -1, depthAsOwner = -1;
  uint32_t ownerSeen = 0;
  std::thread b([&] {
    waiterId = KxCurrentThreadId();
    stage = 1;
    lock.Lock();
    ownerSeen = lock.Owner();
    countAsOwner = lock.Count();
    depthAsOwner = lock.Depth();
    // Storing to the atomic publishes the plain variables written above; the test reads them after
    // it has seen 2.
    stage = 2;
    while (stage != 3) std::this_thread::yield();
    lock.Unlock();
  });
  // One hold plus one waiter make 2. The Unlock below takes away the hold, and the 1 left becomes
  // the waiter's own.
  WaitFor([&] { return lock.Count() == 2; });
  lock.Unlock();
  WaitFor([&] { return stage == 2; });
  EXPECT_EQ(ownerSeen, waiterId);
  EXPECT_EQ(countAsOwner, 1);
  EXPECT_EQ(depthAsOwner, 1);
  stage = 3;
  b.join();
  EXPECT_EQ(lock.Count(), 0);
  EXPECT_EQ(lock.Owner(), 0u);
}

#ifdef _WIN32
// Freeze the waiter between the owner's last Unlock and its own take-over: the lock has no
// owner then, yet a third thread's TryLock must fail and leave the count alone.
TEST(RecursiveLock, TryLockFailsDuringHandOver) {
  RecursiveLock lock;
  lock.Lock();
  std::atomic<int> done{0};
  uint32_t waiterId = 0;
  std::thread b([&] {
    waiterId = KxCurrentThreadId();
    lock.Lock();
    EXPECT_EQ(lock.Owner(), waiterId);
    EXPECT_EQ(lock.Depth(), 1);
    EXPECT_EQ(lock.Count(), 1);
    lock.Unlock();
    done = 1;
  });
  // The waiter stores its id before it calls Lock, so once Count is 2 the id can be used to open
  // the thread.
  WaitFor([&] { return lock.Count() == 2; });
  HANDLE hb = OpenThread(THREAD_SUSPEND_RESUME, FALSE, waiterId);
  ASSERT_NE(hb, nullptr);
  ASSERT_NE(SuspendThread(hb), static_cast<DWORD>(-1));
  lock.Unlock();
  EXPECT_EQ(lock.Owner(), 0u);
  EXPECT_EQ(lock.Count(), 1);
  int third = -1;
  std::thread c([&] { third = lock.TryLock(); });
  c.join();
  EXPECT_EQ(third, 0);
  EXPECT_EQ(lock.Count(), 1);
  EXPECT_EQ(lock.TryLock(), 0);  // not even the former owner gets in ahead of the waiter
  // The frozen thread has to run again before the join, which would otherwise never return.
  ResumeThread(hb);
  CloseHandle(hb);
  b.join();
  EXPECT_EQ(done.load(), 1);
  EXPECT_EQ(lock.Count(), 0);
}
#endif

#ifdef _WIN32
// What a window-message handler finds when the thread that owns a lock waits for another
// one and a second thread sends it a message meanwhile.
struct HandlerProbe {
  // The results below start at -1, which no expectation accepts, so a handler that never ran is
  // told apart from a try that returned 0.
  RecursiveLock* lock = nullptr;
  int forHandler = -1;  // TryLockForHandler of the owned lock
  int plain = -1;       // TryLock of the owned lock (a re-entry)
  int freeLock = -1;    // TryLockForHandler of a lock nobody holds
  int dispatching = -1;
  RecursiveLock* other = nullptr;
};

LRESULT CALLBACK ProbeProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Window creation sends messages of its own, which need the default answers.
  if (msg != WM_APP) return DefWindowProcW(w, msg, wp, lp);
  HandlerProbe* p = reinterpret_cast<HandlerProbe*>(lp);
  p->dispatching = RecursiveLock::IsDispatchingWait();
  p->forHandler = p->lock->TryLockForHandler();
  // Each successful try is undone at once, so the owner's Depth is again 1 when the handler
  // returns.
  if (p->forHandler) p->lock->Unlock();
  p->plain = p->lock->TryLock();
  if (p->plain) p->lock->Unlock();
  p->freeLock = p->other->TryLockForHandler();
  if (p->freeLock) p->other->Unlock();
  return 0;
}

TEST(RecursiveLock, HandlerFindsItsOwnersLockBusyInsideTheDispatchingWait) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KxLockProbe";
  RegisterClassW(&wc);
  HWND window = CreateWindowW(L"KxLockProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  RecursiveLock owned, awaited, spare;
  HandlerProbe probe;
  probe.lock = &owned;
  probe.other = &spare;
  std::atomic<int> release{0};
  std::thread holder([&] {
    awaited.Lock();
    WaitFor([&] { return release.load() == 1; });
    awaited.Unlock();
  });
  // The holder must have the lock first; otherwise this thread would take it without waiting and
  // no message would be dispatched inside Lock.
  WaitFor([&] { return awaited.Count() == 1; });
  std::thread sender([&] {
    WaitFor([&] { return awaited.Count() == 2; });  // the owner waits
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_APP, 0, reinterpret_cast<LPARAM>(&probe), SMTO_NORMAL, 10000, &result);
    // Set after the send has returned, by an answer or by the timeout, so the holder keeps the
    // wait going while the handler runs.
    release = 1;
  });
  owned.Lock();
  awaited.Lock();  // waits, letting the sent message through
  awaited.Unlock();
  sender.join();
  holder.join();
  EXPECT_EQ(probe.dispatching, 1);
  EXPECT_EQ(probe.forHandler, 0) << "a handler inside the owner's operation";
  EXPECT_EQ(probe.plain, 1) << "TryLock itself still re-enters";
  EXPECT_EQ(probe.freeLock, 1);
  // Outside the wait the owner's own handlers re-enter, as before.
  EXPECT_EQ(RecursiveLock::IsDispatchingWait(), 0);
  EXPECT_EQ(owned.TryLockForHandler(), 1);
  owned.Unlock();
  EXPECT_EQ(owned.Depth(), 1);
  EXPECT_EQ(owned.Count(), 1);
  owned.Unlock();
  EXPECT_EQ(owned.Count(), 0);
  DestroyWindow(window);
}
#endif

TEST(RecursiveLock, ThreadsCountExactly) {
  RecursiveLock lock;
  const int kThreads = 8, kRounds = 20000;
  long counter = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        bool got = true;
        // One round in three tries first, shifted by thread: thread 0 at i = 0, 3, 6 and thread 1
        // at i = 2, 5, 8. A failed try falls back to Lock, so the round still owns one hold.
        if ((i + t) % 3 == 0) {
          got = lock.TryLock() == 1;
          if (!got) lock.Lock();
        } else {
          lock.Lock();
        }
        // fetch_add returns the earlier value; anything but 0 means another thread is inside too.
        if (inside.fetch_add(1) != 0) overlap = true;
        lock.Lock();  // re-entry inside the critical section
        ++counter;
        lock.Unlock();
        // Must come before the last Unlock, or the next owner could still find 1 here and report
        // an overlap that never happened.
        inside.fetch_sub(1);
        lock.Unlock();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(overlap.load());
  // 8 threads of 20000 rounds give 160000; the counter is not atomic, so updates lost to a failing
  // lock could show here.
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
  EXPECT_EQ(lock.Count(), 0);
  EXPECT_EQ(lock.Owner(), 0u);
}

}  // namespace
