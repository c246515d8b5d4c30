// The GIF decoder's LZW stage: hand-worked code streams, damaged streams, and a seeded
// round trip against our own encoder.
#include <gtest/gtest.h>

#include <random>

#include "GifDecoder.h"
#include "GifWriter.h"

using gifw::GifBuilder;
using gifw::LzwOptions;
using gifw::LzwStats;
using gifw::At;

namespace {

// The screen's pixels in display order, width x height.
std::vector<uint8_t> Pixels(const ImageFrame& f) {
  const KxBitmapInfoHeader* h = f.Header();
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < h->biHeight; ++y)
    for (int32_t x = 0; x < h->biWidth; ++x) out.push_back(At(f, x, y));
  return out;
}

// One image covering a width x height screen, coded from `codes`.
std::vector<uint8_t> OneImageGif(uint16_t width, uint16_t height, uint8_t minCodeSize, const std::vector<uint8_t>& codes) {
  return GifBuilder().Header(width, height).ImageCoded(0, 0, width, height, minCodeSize, codes).Trailer().Bytes();
}

std::vector<uint8_t> DecodeOne(const std::vector<uint8_t>& gif, int expectResult = 1) {
  ImageFrames frames;
  EXPECT_EQ(DecodeGif(frames, gif.data(), gif.size()), expectResult);
  if (frames.Count() != 1) {
    ADD_FAILURE() << "frames: " << frames.Count();
    return {};
  }
  return Pixels(frames.m_frames[0]);
}

}  // namespace

// Worked by hand: minimum code size 2 (clear 4, end 5, 3-bit codes), codes 4 1 6 6 2 5
// with the fourth data code at 4 bits. Code 6 first arrives before it is complete.
TEST(GifLzw, HandWorkedStreamWithCodeNamingItself) {
  const std::vector<uint8_t> codes = {0x8C, 0x2D, 0x05};
  EXPECT_EQ(gifw::PackCodes({{4, 3}, {1, 3}, {6, 3}, {6, 3}, {2, 4}, {5, 4}}), codes);
  EXPECT_EQ(DecodeOne(OneImageGif(6, 1, 2, codes)), (std::vector<uint8_t>{1, 1, 1, 1, 1, 2}));
}

TEST(GifLzw, DamagedStreamsFollowTheRules) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> codes;
    std::vector<uint8_t> pixels;  // 6 x 1 image
  };
  const Case cases[] = {
      // After one root code the next free code is 7: code 7 is damage, decoding stops.
      {"code at the next free code", {{4, 3}, {1, 3}, {7, 3}, {2, 3}, {5, 3}}, {1, 0, 0, 0, 0, 0}},
      {"code above the next free code", {{4, 3}, {3, 3}, {2, 3}, {6, 3}, {12, 4}, {1, 4}}, {3, 2, 3, 2, 0, 0}},
      // A table code with nothing before it is ignored, the code after it decodes.
      {"table code after a clear", {{4, 3}, {6, 3}, {2, 3}, {3, 3}, {5, 3}}, {2, 3, 0, 0, 0, 0}},
      {"table code at the very start", {{7, 3}, {1, 3}, {1, 3}, {5, 3}}, {1, 1, 0, 0, 0, 0}},
      // A clear in the middle starts again with 3-bit codes and a fresh dictionary.
      {"clear in the middle",
       {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {4, 4}, {3, 3}, {3, 3}, {5, 3}},
       {1, 2, 1, 2, 3, 3}},
      // No end code: the data simply runs out.
      {"no end code", {{4, 3}, {2, 3}, {2, 3}}, {2, 2, 0, 0, 0, 0}},
      // More indices than the image holds: the rest are dropped.
      {"too many indices", {{4, 3}, {1, 3}, {6, 3}, {6, 3}, {7, 4}, {7, 4}, {5, 4}}, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeOne(OneImageGif(6, 1, 2, gifw::PackCodes(c.codes))), c.pixels);
  }
}

// Random code streams: the image always decodes (result 1, one whole frame), whatever the
// data, and the block after the image is still read.
TEST(GifLzw, RandomCodeStreamsNeverFail) {
  std::mt19937 rng(5150);
  for (int iter = 0; iter < 400; ++iter) {
    const uint16_t w = static_cast<uint16_t>(1 + rng() % 40), h = static_cast<uint16_t>(1 + rng() % 20);
    const uint8_t m = static_cast<uint8_t>(1 + rng() % 8);
    std::vector<uint8_t> data(rng() % 600);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const auto gif = GifBuilder()
                         .Header(w, h)
                         .ImageCoded(0, 0, w, h, m, data)
                         .ImageCoded(0, 0, 1, 1, 2, gifw::PackCodes({{4, 3}, {3, 3}, {5, 3}}))
                         .Trailer()
                         .Bytes();
    ImageFrames frames;
    ASSERT_EQ(DecodeGif(frames, gif.data(), gif.size()), 1);
    ASSERT_EQ(frames.Count(), 2u);
    EXPECT_EQ(frames.m_frames[0].bits.size(), static_cast<size_t>(DibStride(8, w)) * h);
    EXPECT_EQ(At(frames.m_frames[1], 0, 0), 3);
    for (uint8_t v : Pixels(frames.m_frames[0])) ASSERT_LT(v, 1u << m);
  }
}

// Round trip: whatever our encoder writes decodes to the indices it was given.
TEST(GifLzw, RoundTripAgainstOwnEncoder) {
  std::mt19937 rng(0x61F);
  LzwStats total;
  bool deferredPast4096 = false;
  for (int iter = 0; iter < 300; ++iter) {
    LzwOptions o;
    o.minCodeSize = 1 + iter % 8;
    o.clearAtStart = rng() % 4 != 0;
    o.clearWhenFull = rng() % 2 == 0;
    o.clearEvery = rng() % 5 == 0 ? 1 + rng() % 300 : 0;
    o.endCode = rng() % 6 != 0;
    const uint32_t colours = 1u << o.minCodeSize;
    // Few colours and runs make long strings; noisy images fill the dictionary.
    const bool big = iter % 25 == 0;
    const uint16_t w = static_cast<uint16_t>(big ? 300 : 1 + rng() % 64);
    const uint16_t h = static_cast<uint16_t>(big ? 200 : 1 + rng() % 48);
    const uint32_t used = 1 + rng() % colours;
    const uint32_t runChance = rng() % 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    uint8_t v = 0;
    for (auto& p : pixels) {
      if (rng() % 4 >= runChance) v = static_cast<uint8_t>(rng() % used);
      p = v;
    }
    LzwStats stats;
    const auto gif = GifBuilder().Header(w, h).Image(0, 0, w, h, pixels, o, false, {}, &stats).Trailer().Bytes();
    SCOPED_TRACE(testing::Message() << "iteration " << iter << " m " << o.minCodeSize << " " << w << "x" << h);
    ASSERT_EQ(DecodeOne(gif), pixels);
    total.codesNamingNewest += stats.codesNamingNewest;
    total.clears += stats.clears;
    if (!o.clearWhenFull && !o.clearEvery && stats.longestRun > 4096) deferredPast4096 = true;
  }
  // The cases the round trip is there for did occur.
  EXPECT_GT(total.codesNamingNewest, 100u);
  EXPECT_GT(total.clears, 100u);
  EXPECT_TRUE(deferredPast4096);
}

// A stream that never clears: far more than 4096 codes with a full dictionary, every code
// size, interlaced too.
TEST(GifLzw, DeferredClearLongStream) {
  std::mt19937 rng(77);
  for (uint32_t m = 2; m <= 8; ++m) {
    LzwOptions o;
    o.minCodeSize = m;
    o.clearAtStart = false;
    o.clearWhenFull = false;
    const uint16_t w = 250, h = 160;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    for (auto& p : pixels) p = static_cast<uint8_t>(rng() % (1u << m));
    LzwStats stats;
    const auto gif = GifBuilder().Header(w, h).Image(0, 0, w, h, pixels, o, m % 2 == 0, {}, &stats).Trailer().Bytes();
    SCOPED_TRACE(m);
    EXPECT_EQ(stats.clears, 0u);
    EXPECT_GT(stats.longestRun, 4096u + 1000);
    EXPECT_EQ(DecodeOne(gif), pixels);
  }
}
