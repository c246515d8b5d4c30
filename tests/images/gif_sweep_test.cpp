// Hostile-input sweep of the GIF decoder over fixtures of every kind of block it reads.
#include <gtest/gtest.h>

#include <random>

#include "DecoderSweep.h"
#include "GifWriter.h"

using gifw::GifBuilder;
using gifw::LzwOptions;

namespace {

std::vector<uint8_t> Noise(size_t n, uint32_t colours, std::mt19937& rng) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng() % colours);
  return v;
}

std::vector<std::vector<uint8_t>> Fixtures() {
  std::mt19937 rng(404);
  LzwOptions o8, o3, deferred;
  o3.minCodeSize = 3;
  deferred.minCodeSize = 2;
  deferred.clearAtStart = false;
  deferred.clearWhenFull = false;
  const std::vector<gifw::Rgb> global = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
  std::vector<std::vector<uint8_t>> out;
  out.push_back(GifBuilder().Header(8, 8, global).Image(0, 0, 8, 8, Noise(64, 4, rng), o8).Trailer().Bytes());
  out.push_back(GifBuilder()
                    .Header(20, 17)
                    .Image(0, 0, 20, 17, Noise(340, 8, rng), o3, true, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})
                    .Trailer()
                    .Bytes());
  out.push_back(GifBuilder()
                    .Header(12, 10, global)
                    .Application("NETSCAPE2.0", {1, 0, 0})
                    .Comment("made for the sweep")
                    .GraphicControl(1, 5)
                    .Image(0, 0, 12, 10, Noise(120, 4, rng), o8)
                    .PlainText("text")
                    .GraphicControl(2, 6)
                    .Image(3, 2, 6, 5, Noise(30, 4, rng), o8)
                    .Image(9, 8, 6, 5, Noise(30, 4, rng), o8)
                    .Trailer()
                    .Bytes());
  out.push_back(GifBuilder().Header(100, 60).Image(0, 0, 100, 60, Noise(6000, 4, rng), deferred, true).Trailer().Bytes());
  out.push_back(GifBuilder()
                    .Header(6, 6)
                    .ImageCoded(2, 2, 300, 300, 2, gifw::LzwEncode(Noise(1200, 4, rng), deferred))
                    .Trailer()
                    .Bytes());
  return out;
}

}  // namespace

TEST(GifSweep, EveryPrefix) {
  for (const auto& gif : Fixtures()) {
    sweep::Prefixes(DecodeGif, gif);
    if (HasFatalFailure()) return;
  }
}

TEST(GifSweep, ByteFlips) {
  uint32_t seed = 1;
  for (const auto& gif : Fixtures()) {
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
