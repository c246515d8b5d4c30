// A GIF code stream that stops short: decoding ends at the end of its data, however many
// pixels the image declares. (Indices that the data does not supply stay 0 either way,
// so the frame's pixels cannot tell; the count of indices the stream supplied can.)
#include <gtest/gtest.h>

#include <vector>

#include "GifDecoder.h"
#include "GifWriter.h"

using gifw::GifBuilder;
using gifw::LzwOptions;

namespace {

// Bytes past the data read as 0, and a code is read while its first bit lies before bit
// 8 x (length + 1): the codes whose first bit is in the data, and those in one byte after.
uint64_t CodesRead(size_t length, uint32_t width) { return (8 * (static_cast<uint64_t>(length) + 1) + width - 1) / width; }

TEST(GifCutStream, DecodingStopsAtTheEndOfTheData) {
  // Indices that never repeat a pair: every code after the leading clear is a root code
  // and supplies one index, also when it is cut or read from past the data (high bits 0
  // keep a root a root). Nine-bit codes (not byte aligned) and eight-bit codes.
  const struct {
    uint32_t minCodeSize;
    uint32_t count;
  } cases[] = {{8, 200}, {7, 120}};
  const uint16_t side = 400;  // 160,000 pixels, far more than any stream here supplies
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minCodeSize);
    std::vector<uint8_t> indices;
    for (uint32_t i = 0; i < c.count; ++i) indices.push_back(static_cast<uint8_t>(i + 1));
    LzwOptions o;
    o.minCodeSize = c.minCodeSize;
    o.endCode = false;
    const std::vector<uint8_t> codes = gifw::LzwEncode(indices, o);
    const uint32_t width = c.minCodeSize + 1;
    ASSERT_EQ(codes.size(), (width * (c.count + 1) + 7) / 8);  // the clear and one code per index

    // A decode of the whole file leaves the decoder with the image's geometry and code
    // size; the cut streams are then decoded into that image one by one.
    GifDecoder decoder;
    ImageFrames frames;
    const auto gif = GifBuilder().Header(side, side).ImageCoded(0, 0, side, side, c.minCodeSize, codes).Trailer().Bytes();
    ASSERT_EQ(decoder.Decode(gif.data(), gif.size(), frames), 1);
    ASSERT_EQ(frames.Count(), 1u);
    std::vector<uint8_t> out(static_cast<size_t>(side) * side);
    for (size_t cut = 2; cut <= codes.size(); ++cut) {  // from the first byte after the clear code on
      std::fill(out.begin(), out.end(), 0xEE);
      const uint64_t supplied = decoder.DecodeLzw(out.data(), codes.data(), cut);
      ASSERT_EQ(supplied, CodesRead(cut, width) - 1) << "cut after " << cut << " bytes";
      // Index k comes from code k + 1: the bits of it that lie in the data, 0 above them.
      for (uint64_t k = 0; k < supplied; ++k) {
        const int64_t bitsIn = static_cast<int64_t>(8 * cut) - static_cast<int64_t>((k + 1) * width);
        const uint32_t mask = bitsIn <= 0 ? 0 : bitsIn >= width ? 0xFFu : (1u << bitsIn) - 1;
        const uint8_t want = k < indices.size() ? static_cast<uint8_t>(indices[k] & mask) : 0;
        ASSERT_EQ(out[k], want) << "cut after " << cut << " bytes, index " << k;
      }
      EXPECT_EQ(out[supplied], 0xEE) << "cut after " << cut << " bytes";
    }
  }
}

}  // namespace
