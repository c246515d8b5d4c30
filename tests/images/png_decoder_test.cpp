// The PNG decoder: every colour type and bit depth, plain and interlaced, against the DIB
// worked out from the samples the file was written from; refusals.
#include <gtest/gtest.h>

#include <random>

#include "AllocationProbe.h"
#include "ImageFrames.h"
#include "ImageTestUtil.h"
#include "PngWriter.h"

using pngw::PngImage;

namespace {

// The size of `table` is itself an expectation: it is compared with biClrUsed, so an empty table
// stands for the 24 and 32-bit layouts.
struct Expected {
  uint32_t bitCount;
  std::vector<KxRgbQuad> table;  // biClrUsed entries
};

KxRgbQuad Grey(uint8_t v) { return KxRgbQuad{v, v, v, 0}; }

// The frame layout the decoder must choose, from the colour type and bit depth alone.
Expected ExpectedLayout(const PngImage& img) {
  Expected e;
  const uint32_t d = img.bitDepth;
  switch (img.colorType) {
    case 0:
    case 3:
      // DIBs have no 2-bit format, so those pixels widen to 4 bits with their values unchanged.
      // 16-bit grey keeps one byte per pixel, and depths 1, 4 and 8 carry over as they are.
      e.bitCount = d == 2 ? 4 : d == 16 ? 8 : d;
      break;
    case 2: e.bitCount = 24; break;
    // Alpha has no place in an 8-bit frame, so only the grey level is expected to survive.
    case 4: e.bitCount = 8; break;
    default: e.bitCount = 32; break;
  }
  if (e.bitCount <= 8) {
    const uint32_t n = 1u << e.bitCount;
    // The table has full length for the bit count, whatever the palette holds. Entries that
    // nothing fills stay zero: a 3-colour palette at depth 2 gives 16 entries, 13 of them zero.
    e.table.assign(n, KxRgbQuad{0, 0, 0, 0});
    if (!img.palette.empty()) {
      // The palette is held red, green, blue, while the quad starts with blue, so the outer two
      // components swap.
      for (uint32_t i = 0; i < img.palette.size() && i < n; ++i)
        e.table[i] = KxRgbQuad{img.palette[i][2], img.palette[i][1], img.palette[i][0], 0};
    } else if (d == 2) {
      // Only the four levels a 2-bit sample can name are set, in steps of 85 (255 / 3). Pixels
      // keep the values 0 to 3 as indices, so entries 4 to 15 stay zero.
      const uint8_t greys[4] = {0x00, 0x55, 0xAA, 0xFF};
      for (int i = 0; i < 4; ++i) e.table[i] = Grey(greys[i]);
    } else {
      // The step divides exactly for each n that gets here: 255 for 2 entries, 17 for 16 and 1 for
      // 256. The last entry is therefore full white.
      for (uint32_t i = 0; i < n; ++i) e.table[i] = Grey(static_cast<uint8_t>(i * (255 / (n - 1))));
    }
  }
  return e;
}

// What a pixel must read as in the frame: the palette index or grey level for tables,
// else blue | green << 8 | red << 16 (| alpha << 24), always the high byte of a sample.
uint32_t ExpectedValue(const PngImage& img, uint32_t x, uint32_t y) {
  const uint32_t ch = pngw::Channels(img.colorType);
  // Samples are interleaved by channel, row after row from the top, so `s` points at the first
  // channel of pixel (x, y).
  const uint16_t* s = &img.samples[(static_cast<size_t>(y) * img.width + x) * ch];
  // A 16-bit 0xABCD reads as 0xAB, by truncation and not rounding. Smaller depths pass through
  // unscaled, because there the frame stores an index into the table.
  auto hi = [&](int i) -> uint32_t { return img.bitDepth == 16 ? s[i] >> 8 : s[i]; };
  switch (img.colorType) {
    // Samples 10, 20, 30 give 30 | 20 << 8 | 10 << 16 = 0x0A141E, which matches the blue-first
    // byte order in memory.
    case 2: return hi(2) | hi(1) << 8 | hi(0) << 16;
    case 6: return hi(2) | hi(1) << 8 | hi(0) << 16 | hi(3) << 24;
    default: return hi(0);  // grey, palette, grey with alpha
  }
}

PngImage RandomImage(uint8_t colorType, uint8_t depth, uint32_t w, uint32_t h, std::mt19937& rng) {
  PngImage img;
  img.width = w;
  img.height = h;
  img.colorType = colorType;
  img.bitDepth = depth;
  uint32_t limit = depth == 16 ? 0x10000u : 1u << depth;
  if (colorType == 3) {
    // The palette has between 1 entry and as many as the depth can index, so short palettes are
    // covered too.
    img.palette.resize(1 + rng() % limit);
    for (auto& c : img.palette)
      for (auto& v : c) v = static_cast<uint8_t>(rng());
    // Narrowing the limit to the palette size keeps each random index inside the palette;
    // ExpectedLayout and the decoder then never have to agree on an index with no colour.
    limit = static_cast<uint32_t>(img.palette.size());
  }
  img.samples.resize(static_cast<size_t>(w) * h * pngw::Channels(colorType));
  for (auto& s : img.samples) s = static_cast<uint16_t>(rng() % limit);
  return img;
}

int Decode(const std::vector<uint8_t>& png, ImageFrames& frames) { return DecodePng(frames, png.data(), png.size()); }

// A fatal assertion here returns from this helper only, and the calling test carries on with its
// next statement.
void ExpectFrameOf(const PngImage& img, const ImageFrame& f) {
  const Expected e = ExpectedLayout(img);
  const KxBitmapInfoHeader* h = f.Header();
  ASSERT_NE(h, nullptr);
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which round up to 4
  // words or 16 bytes, and 33 pixels of 1 bit take 8 bytes.
  const uint32_t stride = ((e.bitCount * img.width + 31) / 32) * 4;
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biWidth, static_cast<int32_t>(img.width));
  EXPECT_EQ(h->biHeight, static_cast<int32_t>(img.height));  // positive: bottom-up
  EXPECT_EQ(h->biPlanes, 1);
  EXPECT_EQ(h->biBitCount, e.bitCount);
  EXPECT_EQ(h->biCompression, 0u);
  EXPECT_EQ(h->biSizeImage, stride * img.height);
  EXPECT_EQ(h->biClrUsed, e.table.size());
  EXPECT_EQ(f.delay, 0u);
  EXPECT_EQ(f.size, 0u);
  // This has to be fatal: the loop below reads the table straight out of the header bytes and
  // would run past them if they were too few.
  ASSERT_EQ(f.header.size(), 40 + 4 * e.table.size());
  const KxRgbQuad* table = reinterpret_cast<const KxRgbQuad*>(f.header.data() + 40);
  for (size_t i = 0; i < e.table.size(); ++i) {
    EXPECT_EQ(table[i].rgbBlue, e.table[i].rgbBlue) << i;
    EXPECT_EQ(table[i].rgbGreen, e.table[i].rgbGreen) << i;
    EXPECT_EQ(table[i].rgbRed, e.table[i].rgbRed) << i;
  }
  // The size is settled before individual pixels are read. Padding bytes are not compared here,
  // only the samples.
  ASSERT_EQ(f.bits.size(), static_cast<size_t>(stride) * img.height);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) ASSERT_EQ(kxtest::FrameSample(f, x, y), ExpectedValue(img, x, y)) << x << "," << y;
}

struct Format {
  uint8_t colorType, depth;
};
// These are the 15 pairs of colour type and bit depth that PNG permits; palette images stop at 8
// bits, and types 2, 4 and 6 start there.
const Format kFormats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8},  {2, 16}, {3, 1},
                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

}  // namespace

// Every colour type and bit depth, several sizes (the small ones leave Adam7 passes
// empty), plain and interlaced: the frame is the one the samples call for, and the
// interlaced file gives the very same frame as the plain one.
TEST(PngDecoder, EveryFormatPlainAndInterlaced) {
  // One generator with a fixed seed runs through the whole test, so adding or reordering a format
  // or size changes the images that come after it.
  std::mt19937 rng(1905);
  const uint32_t sizes[][2] = {{1, 1}, {2, 1}, {1, 5}, {5, 3}, {8, 8}, {13, 11}, {33, 9}, {3, 70}};
  for (const Format& fmt : kFormats) {
    for (const auto& sz : sizes) {
      SCOPED_TRACE(testing::Message() << "type " << int(fmt.colorType) << " depth " << int(fmt.depth) << " " << sz[0]
                                      << "x" << sz[1]);
      PngImage img = RandomImage(fmt.colorType, fmt.depth, sz[0], sz[1], rng);
      ImageFrames plain, interlaced;
      ASSERT_EQ(Decode(pngw::WritePng(img, rng(), rng() % 2 ? 0 : 1 + rng() % 40), plain), 1);
      // Only the flag changes between the two files. The samples and palette stay, so one
      // expectation serves both.
      img.interlaced = true;
      ASSERT_EQ(Decode(pngw::WritePng(img, rng(), rng() % 2 ? 0 : 1 + rng() % 40), interlaced), 1);
      ASSERT_EQ(plain.Count(), 1u);
      ASSERT_EQ(interlaced.Count(), 1u);
      ExpectFrameOf(img, plain.m_frames[0]);
      ExpectFrameOf(img, interlaced.m_frames[0]);
      // Comparing whole headers also covers what ExpectFrameOf leaves out, such as the reserved
      // byte of each table entry. Pixels need no such comparison, as both frames were checked
      // against the same samples.
      EXPECT_EQ(interlaced.m_frames[0].header, plain.m_frames[0].header);
    }
  }
}

// Byte-exact cases worked out by hand.
TEST(PngDecoder, WorkedExamples) {
  struct Case {
    const char* what;
    PngImage img;
    std::vector<uint8_t> firstRowBytes;   // DIB bytes of image row 0 (the last DIB row)
    std::vector<uint8_t> tableStart;      // blue, green, red of the first entries
    uint32_t stride;
  };
  // The height is fixed at 1, which is why the checks below can take the size of the whole bitmap
  // to be one stride.
  auto image = [](uint8_t ct, uint8_t depth, uint32_t w, std::vector<uint16_t> samples,
                  std::vector<std::array<uint8_t, 3>> palette = {}) {
    PngImage img;
    img.width = w;
    img.height = 1;
    img.colorType = ct;
    img.bitDepth = depth;
    img.samples = std::move(samples);
    img.palette = std::move(palette);
    return img;
  };
  // Pixels pack from the high bits down. The 1-bit row 1 0 1 1 0 becomes 1011 0000 = 0xB0, and the
  // 2-bit palette row 2 0 1 widens to nibbles, 0x20 0x10. The order matters: the check after the
  // loop picks the 2-bit palette case by its index, 3.
  const Case cases[] = {
      {"2-bit grey 0 1 2 3", image(0, 2, 4, {0, 1, 2, 3}), {0x01, 0x23}, {0, 0, 0, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF, 0, 0, 0}, 4},
      {"1-bit grey, 5 wide", image(0, 1, 5, {1, 0, 1, 1, 0}), {0xB0}, {0, 0, 0, 255, 255, 255}, 4},
      {"4-bit grey", image(0, 4, 3, {1, 15, 2}), {0x1F, 0x20}, {0, 0, 0, 17, 17, 17, 34, 34, 34}, 4},
      {"2-bit palette of 3", image(3, 2, 3, {2, 0, 1}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), {0x20, 0x10},
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}, 4},
      {"16-bit grey", image(0, 16, 2, {0xABCD, 0x1234}), {0xAB, 0x12}, {0, 0, 0, 1, 1, 1}, 4},
      {"grey with alpha", image(4, 8, 2, {10, 200, 20, 100}), {10, 20}, {0, 0, 0, 1, 1, 1}, 4},
      {"RGB, 5 wide", image(2, 8, 5, {10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}),
       {30, 20, 10, 3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11}, {}, 16},
      {"RGBA", image(6, 8, 1, {10, 20, 30, 40}), {30, 20, 10, 40}, {}, 4},
      {"16-bit RGBA", image(6, 16, 1, {0x0A01, 0x1402, 0x1E03, 0x2804}), {30, 20, 10, 40}, {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With a single row, Adam7 passes 3, 5 and 7 have no pixels, since they start at rows 4, 2 and
    // 1. The expected bytes are the same either way.
    for (bool interlaced : {false, true}) {
      PngImage img = c.img;
      img.interlaced = interlaced;
      ImageFrames frames;
      ASSERT_EQ(Decode(pngw::WritePng(img), frames), 1);
      ASSERT_EQ(frames.Count(), 1u);
      const ImageFrame& f = frames.m_frames[0];
      // Fatal because the next line copies the leading bytes of `bits`, which must be there.
      ASSERT_EQ(f.bits.size(), c.stride);
      EXPECT_EQ(std::vector<uint8_t>(f.bits.begin(), f.bits.begin() + c.firstRowBytes.size()), c.firstRowBytes);
      const uint8_t* t = f.header.data() + 40;
      // The frame's entries are 4 bytes apart and the expected ones 3, so the reserved byte is
      // skipped. An empty `tableStart` runs no iterations, and nothing is then read past the
      // 40-byte header.
      for (size_t i = 0; i < c.tableStart.size() / 3; ++i) {
        EXPECT_EQ(t[4 * i], c.tableStart[3 * i]) << i;
        EXPECT_EQ(t[4 * i + 1], c.tableStart[3 * i + 1]) << i;
        EXPECT_EQ(t[4 * i + 2], c.tableStart[3 * i + 2]) << i;
      }
    }
  }
  // The 2-bit palette image has a 16-entry table: its 3 colours, then 13 zeros.
  ImageFrames frames;
  ASSERT_EQ(Decode(pngw::WritePng(cases[3].img), frames), 1);
  EXPECT_EQ(frames.m_frames[0].Header()->biClrUsed, 16u);
  ASSERT_EQ(frames.m_frames[0].header.size(), 40u + 64u);
  // Three 4-byte entries follow the 40-byte header, so the unused part of the table runs from byte
  // 52 to byte 103.
  for (size_t i = 40 + 12; i < 40 + 64; ++i) EXPECT_EQ(frames.m_frames[0].header[i], 0) << i;
}

// The first image row is the last DIB row.
TEST(PngDecoder, BottomUpRows) {
  PngImage img;
  img.width = 1;
  img.height = 3;
  img.colorType = 0;
  img.bitDepth = 8;
  img.samples = {10, 20, 30};
  ImageFrames frames;
  ASSERT_EQ(Decode(pngw::WritePng(img), frames), 1);
  // Each one-pixel row takes 4 bytes, and here the three padding bytes are required to be zero as
  // well.
  EXPECT_EQ(frames.m_frames[0].bits, (std::vector<uint8_t>{30, 0, 0, 0, 20, 0, 0, 0, 10, 0, 0, 0}));
}

// Refused files leave nothing behind (the native run checks for leaks).
TEST(PngDecoder, Refusals) {
  std::mt19937 rng(8);
  PngImage img = RandomImage(2, 8, 40, 30, rng);
  const std::vector<uint8_t> good = pngw::WritePng(img);
  const size_t idat = pngw::FindChunk(good, "IDAT");
  // Offset 0 belongs to the signature, so a chunk cannot be there. All the damaged copies below
  // are cut or changed relative to this offset.
  ASSERT_GT(idat, 0u);
  // `idat` points at the chunk's length field, which PNG stores big-endian. Then come 4 bytes of
  // type, the data, and 4 bytes of CRC, which gives the 8 and 12 used below.
  const uint32_t idatLength = (good[idat] << 24) | (good[idat + 1] << 16) | (good[idat + 2] << 8) | good[idat + 3];

  std::vector<uint8_t> cutInData(good.begin(), good.begin() + idat + 8 + idatLength / 2);
  std::vector<uint8_t> badCrc = good;
  badCrc[idat + 8 + idatLength] ^= 0x01;
  std::vector<uint8_t> badData = good;
  badData[idat + 8 + 1] ^= 0xFF;  // the zlib header's second byte
  // The checksum has to match the altered data again, or this case would be refused for the same
  // reason as `badCrc` and never test the decompression.
  pngw::FixCrcs(badData);
  std::vector<uint8_t> noEnd(good.begin(), good.begin() + idat + 12 + idatLength);

  // A header that declares 1,000,000 x 1,000,000 pixels, with a little image data after it.
  std::vector<uint8_t> huge = pngw::Signature();
  // At 4 bytes per pixel this declares 4,000,000,000,000 bytes, far beyond 32 bits. One row alone
  // needs 4,000,001 bytes with its filter byte, and the data below unpacks to 4001.
  const auto ihdr = pngw::Ihdr(1000000, 1000000, 8, 6, false);
  huge.insert(huge.end(), ihdr.begin(), ihdr.end());
  const auto data = pngw::Chunk("IDAT", pngw::Compress(std::vector<uint8_t>(4001, 0)));
  huge.insert(huge.end(), data.begin(), data.end());
  const auto iend = pngw::Chunk("IEND", {});
  huge.insert(huge.end(), iend.begin(), iend.end());

  std::vector<uint8_t> badType = pngw::Signature();
  // PNG defines colour types 0, 2, 3, 4 and 6 only. The small size leaves the type as the reason
  // for refusal, not the dimensions.
  const auto ihdr5 = pngw::Ihdr(2, 2, 8, 5, false);
  badType.insert(badType.end(), ihdr5.begin(), ihdr5.end());
  badType.insert(badType.end(), data.begin(), data.end());
  badType.insert(badType.end(), iend.begin(), iend.end());

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"cut short in the image data", cutInData}, {"bad IDAT checksum", badCrc},
      {"bad compressed data", badData},           {"no IEND", noEnd},
      {"1,000,000 x 1,000,000", huge},            {"colour type 5", badType},
      {"signature only", pngw::Signature()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageFrames frames;
    EXPECT_EQ(Decode(c.bytes, frames), 0);
    EXPECT_EQ(frames.Count(), 0u);
  }
  ImageFrames frames;
  EXPECT_EQ(Decode(good, frames), 1);
  // The frame decoded just before must still be there afterwards: a refused call does not clear
  // what the container already holds.
  EXPECT_EQ(DecodePng(frames, nullptr, 0), 0);
  EXPECT_EQ(frames.Count(), 1u);
}

namespace {

// The decoder's result goes out through the pointer because the return value is the measurement.
// `frames` lives outside the measured call, so only decoding is measured.
size_t LargestAllocationOfDecode(const std::vector<uint8_t>& png, int* result) {
  ImageFrames frames;
  return kxtest::LargestAllocationDuring([&] { *result = DecodePng(frames, png.data(), png.size()); });
}

}  // namespace

// No chunk makes the decoder allocate at the length it declares: text, profile and
// unknown chunks are skipped unread, whether they are whole or declare more than the
// file holds.
TEST(PngDecoder, ChunksNeverSizeAnAllocation) {
  std::mt19937 rng(3);
  PngImage img = RandomImage(2, 8, 7, 5, rng);
  const std::vector<uint8_t> good = pngw::WritePng(img);
  const size_t idat = pngw::FindChunk(good, "IDAT");
  ASSERT_GT(idat, 0u);
  // Without `rest` the file ends inside the inserted chunk, so its declared length overruns the
  // file and decoding must fail. With it, the image data follows and decoding must succeed.
  auto withBefore = [&](const std::vector<uint8_t>& chunk, bool rest) {
    std::vector<uint8_t> png(good.begin(), good.begin() + idat);
    png.insert(png.end(), chunk.begin(), chunk.end());
    if (rest) png.insert(png.end(), good.begin() + idat, good.end());
    return png;
  };
  // A chunk header that declares `length` bytes, followed by a few of them.
  auto declared = [](const char* type, uint32_t length) {
    std::vector<uint8_t> c;
    pngw::Put32(c, length);
    // Exactly four characters are copied, leaving out the string's terminator. Nine data bytes
    // follow and no CRC, since the declared length is never reached.
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), {'k', 'e', 'y', 0, 'v', 'a', 'l', 'u', 'e'});
    return c;
  };
  const uint32_t nineMiB = 9u << 20;
  std::vector<uint8_t> bigText = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  // Growing the vector keeps the keyword and its zero separator in front and fills the rest with
  // text.
  bigText.resize(nineMiB, 'x');
  struct Case {
    const char* what;
    std::vector<uint8_t> png;
    int result;
  };
  const Case cases[] = {
      {"tEXt declaring 2 GB", withBefore(declared("tEXt", 0x7FFFFFFFu), false), 0},
      {"tEXt declaring 100 MiB", withBefore(declared("tEXt", 100u << 20), false), 0},
      {"zTXt declaring 2 GB", withBefore(declared("zTXt", 0x7FFFFFFFu), false), 0},
      {"iTXt declaring 2 GB", withBefore(declared("iTXt", 0x7FFFFFFFu), false), 0},
      {"eXIf declaring 2 GB", withBefore(declared("eXIf", 0x7FFFFFFFu), false), 0},
      {"unknown chunk declaring 2 GB", withBefore(declared("quUx", 0x7FFFFFFFu), false), 0},
      {"a whole tEXt of 9 MiB", withBefore(pngw::Chunk("tEXt", bigText), true), 1},
      {"a whole sPLT of 9 MiB", withBefore(pngw::Chunk("sPLT", bigText), true), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Neither expected result is -1, so a value the decoder never set cannot pass.
    int result = -1;
    const size_t largest = LargestAllocationOfDecode(c.png, &result);
    EXPECT_EQ(result, c.result);
    // The limit of 1 MiB lies far below the smallest length declared, 9 MiB, and far above the 120
    // bytes of pixels in a 7 x 5 frame at 24 bits. An allocation sized by a chunk's length
    // therefore stands out.
    EXPECT_LT(largest, size_t(1) << 20);
  }
}
