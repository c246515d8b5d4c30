// Allocations that fail on purpose, as in a process whose address space has no room left:
// while a ScopedAllocationLimit lives, operator new refuses (std::bad_alloc, or null for
// the nothrow forms) every single allocation of more than `largest` bytes, and every
// allocation once `total` bytes have been handed out since the limit began. A program that
// uses it links support/allocation_limit.cpp, which replaces the global operator new and
// delete; without a limit they are malloc and free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kxtest {

class ScopedAllocationLimit {
 public:
  explicit ScopedAllocationLimit(size_t largest, size_t total = SIZE_MAX);
  ~ScopedAllocationLimit();
  ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
  ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;
  // Allocations refused since the limit began.
  size_t Refused() const;
};

}  // namespace kxtest
