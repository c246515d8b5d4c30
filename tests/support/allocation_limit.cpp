// The global operator new and delete of a test program, with the limit of
// AllocationLimit.h.
#include "AllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Routes the replaceable operator new forms below through one check on four process-wide atomics,
// so a limit applies to all threads, not just the one that set it. The throwing forms turn a null
// from Allocate into std::bad_alloc; the nothrow forms pass it on. Memory comes from malloc, so
// each delete form is a plain free.
std::atomic<size_t> g_largest{SIZE_MAX};
std::atomic<size_t> g_total{SIZE_MAX};
std::atomic<size_t> g_given{0};
std::atomic<size_t> g_refused{0};

bool Allowed(size_t size) {
  if (size > g_largest.load(std::memory_order_relaxed)) return false;
  const size_t total = g_total.load(std::memory_order_relaxed);
  if (total == SIZE_MAX) return true;
  // The size is added even when refused, and frees subtract nothing: with a total of 100 and 60
  // given, a request for 50 fails and leaves 110, so a later 10 fails too.
  return g_given.fetch_add(size, std::memory_order_relaxed) + size <= total;
}

void* Allocate(size_t size) noexcept {
  if (!Allowed(size)) {
    g_refused.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  // malloc(0) may return null, which would look like a refusal.
  return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace kxtest {

ScopedAllocationLimit::ScopedAllocationLimit(size_t largest, size_t total) {
  // Counters restart before the limits take hold.
  g_given = 0;
  g_refused = 0;
  g_total = total;
  g_largest = largest;
}

ScopedAllocationLimit::~ScopedAllocationLimit() {
  g_largest = SIZE_MAX;
  g_total = SIZE_MAX;
}

size_t ScopedAllocationLimit::Refused() const { return g_refused.load(); }

}  // namespace kxtest

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
