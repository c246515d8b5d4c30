// Hostile-input sweep for a decoder or a whole load: an input cut at every prefix length
// (sampled for large ones) and inputs with seeded damage, each decoded from a buffer that
// ends at a guard page. Every result is 0 or 1, and after 1 every frame is a sound DIB
// (and, with a bound, within it).
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "GuardedBuffer.h"
#include "ImageFrames.h"

namespace sweep {

typedef int (*DecodeFunction)(ImageFrames&, const uint8_t*, size_t);

// Decodes run, and decodes that gave 1.
struct Tally {
  size_t runs = 0, ones = 0;
  Tally& operator+=(const Tally& o) {
    runs += o.runs;
    ones += o.ones;
    return *this;
  }
};

// Every frame of a successful decode is a sound DIB: a header block as long as its colour
// table needs, and, for uncompressed rows, stride x height bytes of pixels; run-length
// data is as long as the frame's size field says.
inline bool FramesSound(const ImageFrames& frames, std::string* why) {
  for (const ImageFrame& f : frames.m_frames) {
    const KxBitmapInfoHeader* h = f.Header();
    if (!h) return *why = "no header", false;
    if (h->biWidth < 0) return *why = "negative width", false;
    const uint32_t table = h->biCompression == 3 ? 12 : ColorTableBytes(h->biBitCount);
    if (f.header.size() < sizeof(KxBitmapInfoHeader) + table) return *why = "short colour table", false;
    if (h->biCompression == 1 || h->biCompression == 2) {
      if (f.bits.size() != f.size) return *why = "run-length data of another length", false;
      continue;
    }
    const uint64_t need = DibImageBytes(h->biBitCount, static_cast<uint32_t>(h->biWidth), FrameRows(*h));
    if (f.bits.size() < need) return *why = "short pixel rows", false;
  }
  return true;
}

// One input from a guarded buffer. `decode` is any int(ImageFrames&, data, size).
template <typename Decode>
void DecodeGuarded(Decode decode, const uint8_t* bytes, size_t length, const KxSize* bound, Tally& tally) {
  GuardedBuffer buffer(bytes, length);
  ASSERT_TRUE(buffer.ok());
  ImageFrames frames;
  const int result = decode(frames, buffer.data(), buffer.size());
  ++tally.runs;
  ASSERT_TRUE(result == 0 || result == 1) << "result " << result;
  if (result != 1) return;
  ++tally.ones;
  std::string why;
  ASSERT_TRUE(FramesSound(frames, &why)) << why;
  if (!bound) return;
  for (size_t i = 0; i < frames.Count(); ++i) {
    const KxBitmapInfoHeader* h = frames.m_frames[i].Header();
    ASSERT_LE(h->biWidth, bound->cx) << "frame " << i;
    ASSERT_LE(FrameRows(*h), static_cast<uint32_t>(bound->cy)) << "frame " << i;
  }
}

// Every prefix of an input of up to `spread` bytes; of a longer one the first and the last
// spread / 4 lengths and about spread / 2 in between.
template <typename Decode>
Tally Prefixes(Decode decode, const std::vector<uint8_t>& input, size_t spread = 2048, const KxSize* bound = nullptr) {
  Tally tally;
  const size_t n = input.size();
  const size_t ends = spread / 4;
  const size_t step = n <= spread ? 1 : (n - 2 * ends) / (spread / 2) + 1;
  for (size_t len = 0; len <= n; len += (n <= spread || len < ends || len + ends >= n) ? 1 : step) {
    SCOPED_TRACE(testing::Message() << "cut at " << len << " of " << n);
    DecodeGuarded(decode, input.data(), len, bound, tally);
    if (testing::Test::HasFatalFailure()) break;
  }
  return tally;
}

// `count` copies with one to four changes at seeded places: half of them in the first 64
// bytes (where the sizes live), half anywhere; half flip one bit, half XOR a random byte.
// `repair` (when given) runs on each copy before decoding, e.g. to fix checksums.
template <typename Decode>
Tally Flips(Decode decode, const std::vector<uint8_t>& input, uint32_t seed, int count,
            void (*repair)(std::vector<uint8_t>&) = nullptr, const KxSize* bound = nullptr) {
  Tally tally;
  std::mt19937 rng(seed);
  for (int i = 0; i < count && !input.empty(); ++i) {
    std::vector<uint8_t> bytes = input;
    const int changes = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < changes; ++k) {
      const size_t span = (rng() & 1) && bytes.size() > 64 ? 64 : bytes.size();
      const uint8_t mask = (rng() & 1) ? static_cast<uint8_t>(1u << (rng() % 8)) : static_cast<uint8_t>(1 + rng() % 255);
      bytes[rng() % span] ^= mask;
    }
    if (repair) repair(bytes);
    SCOPED_TRACE(testing::Message() << "flip set " << i << " seed " << seed);
    DecodeGuarded(decode, bytes.data(), bytes.size(), bound, tally);
    if (testing::Test::HasFatalFailure()) break;
  }
  return tally;
}

}  // namespace sweep
