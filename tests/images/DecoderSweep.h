// Hostile-input sweep for a decoder: an input cut at every prefix length (sampled for large
// ones) and inputs with seeded byte flips, each decoded from a buffer that ends at a guard
// page. Every result is 0 or 1, and after 1 every frame's pixel buffer holds stride x
// |height| bytes.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "GuardedBuffer.h"
#include "ImageFrames.h"

namespace sweep {

typedef int (*DecodeFunction)(ImageFrames&, const uint8_t*, size_t);

inline void DecodeGuarded(DecodeFunction decode, const uint8_t* bytes, size_t length) {
  GuardedBuffer buffer(bytes, length);
  ASSERT_TRUE(buffer.ok());
  ImageFrames frames;
  const int result = decode(frames, buffer.data(), buffer.size());
  ASSERT_TRUE(result == 0 || result == 1) << "result " << result;
  if (result != 1) return;
  for (size_t i = 0; i < frames.Count(); ++i) {
    const ImageFrame& f = frames.m_frames[i];
    const KxBitmapInfoHeader* h = f.Header();
    ASSERT_NE(h, nullptr) << "frame " << i;
    ASSERT_GE(f.header.size(), sizeof(KxBitmapInfoHeader) + ColorTableBytes(h->biBitCount)) << "frame " << i;
    ASSERT_GE(h->biWidth, 0);
    const uint64_t rows = h->biHeight < 0 ? -static_cast<int64_t>(h->biHeight) : h->biHeight;
    ASSERT_GE(f.bits.size(), static_cast<uint64_t>(DibStride(h->biBitCount, h->biWidth)) * rows) << "frame " << i;
  }
}

// Every prefix of a small input; of a large one the first and last 512 lengths and about
// 1000 in between.
inline void Prefixes(DecodeFunction decode, const std::vector<uint8_t>& input) {
  const size_t n = input.size();
  const size_t step = n <= 2048 ? 1 : n / 1000;
  for (size_t len = 0; len <= n; len += (len < 512 || len + 512 >= n) ? 1 : step) {
    SCOPED_TRACE(testing::Message() << "cut at " << len << " of " << n);
    DecodeGuarded(decode, input.data(), len);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// `count` copies with one to four bytes changed at seeded places; `repair` (when given)
// runs on each copy before decoding, e.g. to fix checksums.
inline void Flips(DecodeFunction decode, const std::vector<uint8_t>& input, uint32_t seed, int count,
                  void (*repair)(std::vector<uint8_t>&) = nullptr) {
  std::mt19937 rng(seed);
  for (int i = 0; i < count && !input.empty(); ++i) {
    std::vector<uint8_t> bytes = input;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    if (repair) repair(bytes);
    SCOPED_TRACE(testing::Message() << "flip set " << i << " seed " << seed);
    DecodeGuarded(decode, bytes.data(), bytes.size());
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace sweep
