// A test program that crashes on purpose, run only by crash_test.sh (never as part of
// the suite): it shows that a crash under Wine fails at once with its exception code.
#include <gtest/gtest.h>

#include <windows.h>

namespace {

void WriteThroughNull() {
  volatile int* p = nullptr;
  *p = 1;
}

// The test main's report names the case and the code.
TEST(Crash, InACase) { WriteThroughNull(); }

// Past every filter of the program: what Wine does with the crash of any program in the
// test prefix (Quelvin started by a test, say).
TEST(Crash, PastTheTestMain) {
  ::SetUnhandledExceptionFilter(nullptr);
  WriteThroughNull();
}

}  // namespace
