// The largest single allocation a piece of code makes: natively under the address
// sanitizer, through its allocation hooks; elsewhere 0, so that tests using it rest on
// their other checks there.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KX_TEST_MALLOC_HOOKS 1
// The address sanitizer's allocation hooks (its allocator_interface.h).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

namespace kxtest {

struct AllocationWatch {
  size_t largest = 0;
  bool armed = false;
};

inline AllocationWatch& Watch() {
  static AllocationWatch watch;
  return watch;
}

#ifdef KX_TEST_MALLOC_HOOKS
inline void OnMalloc(const volatile void*, size_t size) {
  AllocationWatch& w = Watch();
  if (w.armed && size > w.largest) w.largest = size;
}
inline void OnFree(const volatile void*) {}
#endif

template <typename Code>
size_t LargestAllocationDuring(Code code) {
#ifdef KX_TEST_MALLOC_HOOKS
  static const int installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  (void)installed;
#endif
  AllocationWatch& w = Watch();
  w.largest = 0;
  w.armed = true;
  code();
  w.armed = false;
  return w.largest;
}

}  // namespace kxtest
