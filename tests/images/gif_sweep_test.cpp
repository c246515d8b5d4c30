// Hostile-input sweep of the GIF decoder over fixtures of every kind of block it reads.
#include <gtest/gtest.h>

#include <random>

#include "DecoderSweep.h"
#include "ImageFixtures.h"

TEST(GifSweep, EveryPrefix) {
  for (const auto& gif : fixtures::GifFiles()) {
    sweep::Prefixes(DecodeGif, gif);
    if (HasFatalFailure()) return;
  }
}

TEST(GifSweep, ByteFlips) {
  uint32_t seed = 1;
  for (const auto& gif : fixtures::GifFiles()) {
    sweep::Flips(DecodeGif, gif, seed++, 400);
    if (HasFatalFailure()) return;
  }
}

#ifdef _WIN32
namespace {
// In the child of the death test: end the process on the access violation instead of
// letting the system start a debugger.
LONG CALLBACK ExitOnAccessViolation(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) ExitProcess(3);
  return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace
#endif

// The sweeps rely on this: the byte after the last one cannot be read.
TEST(GuardedBufferDeathTest, ByteAfterTheEndFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<uint8_t> bytes = {1, 2, 3};
  GuardedBuffer buffer(bytes.data(), bytes.size());
  ASSERT_TRUE(buffer.ok());
  const volatile uint8_t* p = buffer.data();
  EXPECT_EQ(p[0] + p[1] + p[2], 6);
  EXPECT_DEATH(
      {
#ifdef _WIN32
        AddVectoredExceptionHandler(1, ExitOnAccessViolation);
#endif
        volatile uint8_t past = p[3];
        (void)past;
      },
      "");
}
