// The GIF decoder's blocks and frames: header, extensions, placing, interlacing,
// transparency, delays, limits.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "GifDecoder.h"
#include "GifWriter.h"

using gifw::GifBuilder;
using gifw::LzwOptions;
using gifw::Rgb;
using gifw::At;

namespace {

const KxRgbQuad* Palette(const ImageFrame& f) {
  return reinterpret_cast<const KxRgbQuad*>(f.header.data() + sizeof(KxBitmapInfoHeader));
}

LzwOptions Lzw(uint32_t m = 8) {
  LzwOptions o;
  o.minCodeSize = m;
  return o;
}

int Decode(const std::vector<uint8_t>& gif, ImageFrames& frames) { return DecodeGif(frames, gif.data(), gif.size()); }

// Every frame is the whole screen, 8 bits, bottom-up, with its pixel size recorded.
void ExpectScreenFrame(const ImageFrame& f, uint16_t w, uint16_t h) {
  const KxBitmapInfoHeader* hdr = f.Header();
  ASSERT_NE(hdr, nullptr);
  EXPECT_EQ(f.header.size(), 40u + 1024u);
  EXPECT_EQ(hdr->biSize, 40u);
  EXPECT_EQ(hdr->biWidth, w);
  EXPECT_EQ(hdr->biHeight, h);
  EXPECT_EQ(hdr->biPlanes, 1);
  EXPECT_EQ(hdr->biBitCount, 8);
  EXPECT_EQ(hdr->biCompression, 0u);
  const uint32_t stride = (static_cast<uint32_t>(w) + 3) / 4 * 4;
  EXPECT_EQ(f.size, stride * h);
  EXPECT_EQ(f.bits.size(), static_cast<size_t>(stride) * h);
}

}  // namespace

TEST(GifDecoder, HeaderRefusals) {
  const std::vector<Rgb> four = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  const auto good = GifBuilder().Header(4, 4, four).Trailer().Bytes();
  ImageFrames frames;
  EXPECT_EQ(Decode(good, frames), 1);
  EXPECT_EQ(frames.Count(), 0u);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> shortTable(good.begin(), good.begin() + 13 + 3 * 4 - 1);
  std::vector<uint8_t> wrongVersion = good;
  wrongVersion[5] = 'b';
  const Case cases[] = {
      {"12 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
      {"global table cut short", shortTable},
      {"GIF89b", wrongVersion},
      {"GIF88a", GifBuilder().Header(4, 4, {}, "GIF88a").Trailer().Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageFrames f;
    EXPECT_EQ(Decode(c.bytes, f), 0);
    EXPECT_EQ(f.Count(), 0u);
  }
  GifDecoder d;
  size_t consumed = 99;
  EXPECT_EQ(d.ReadHeader(wrongVersion.data(), wrongVersion.size(), consumed), -1);
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(d.ReadHeader(shortTable.data(), shortTable.size(), consumed), -2);
  EXPECT_EQ(d.ReadHeader(good.data(), good.size(), consumed), 0);
  EXPECT_EQ(consumed, 13u + 12u);
  EXPECT_EQ(d.m_colorCount, 4);
  EXPECT_EQ(d.m_palette[3].rgbRed, 10);
  EXPECT_EQ(d.m_palette[3].rgbBlue, 12);
}

// A screen too large to hold is refused by the header reader, before anything is made.
TEST(GifDecoder, HugeScreenRefused) {
  const std::vector<uint8_t> codes = gifw::PackCodes({{4, 3}, {1, 3}, {5, 3}});
  const auto gif = GifBuilder().Header(65535, 65535).ImageCoded(0, 0, 1, 1, 2, codes).Trailer().Bytes();
  GifDecoder d;
  size_t consumed = 7;
  EXPECT_LT(d.ReadHeader(gif.data(), gif.size(), consumed), 0);
  EXPECT_EQ(consumed, 0u);
  ImageFrames frames;
  EXPECT_EQ(Decode(gif, frames), 0);
  EXPECT_EQ(frames.Count(), 0u);
  // The largest screen accepted is 2^26 pixels.
  EXPECT_EQ(d.ReadHeader(GifBuilder().Header(8192, 8192).Bytes().data(), 13, consumed), 0);
  EXPECT_LT(d.ReadHeader(GifBuilder().Header(8192, 8193).Bytes().data(), 13, consumed), 0);
}

// An image far larger than the screen is clipped to it; only the part on the screen is kept.
TEST(GifDecoder, HugeImageClippedToScreen) {
  const uint16_t iw = 65535, ih = 65535;
  const uint32_t rows = 20;  // the data covers the first rows only
  std::vector<uint8_t> pixels(static_cast<size_t>(iw) * rows);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < iw; ++x) pixels[static_cast<size_t>(y) * iw + x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
  std::vector<uint8_t> codes = gifw::LzwEncode(pixels, Lzw());
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    const auto gif = GifBuilder().Header(16, 12).ImageCoded(2, 1, iw, ih, 8, codes, interlaced).Trailer().Bytes();
    ImageFrames frames;
    ASSERT_EQ(Decode(gif, frames), 1);
    ASSERT_EQ(frames.Count(), 1u);
    ExpectScreenFrame(frames.m_frames[0], 16, 12);
    for (uint32_t y = 0; y < 12; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        uint8_t want = 0;
        if (x >= 2 && y >= 1) {
          // Stored row s shows at image row s when not interlaced; interlaced, stored rows
          // 0 to 8191 are image rows 0, 8, 16...
          const uint32_t imageRow = y - 1;
          const bool supplied = interlaced ? imageRow % 8 == 0 && imageRow / 8 < rows : imageRow < rows;
          const uint32_t stored = interlaced ? imageRow / 8 : imageRow;
          if (supplied) want = pixels[static_cast<size_t>(stored) * iw + (x - 2)];
        }
        ASSERT_EQ(At(frames.m_frames[0], x, y), want) << x << "," << y;
      }
  }
}

// Rows stored in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9 come out in display order.
TEST(GifDecoder, InterlacedRowOrder) {
  const uint32_t stored[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  EXPECT_EQ(gifw::InterlacedRowOrder(10), std::vector<uint32_t>(stored, stored + 10));
  const uint16_t w = 3;
  std::vector<uint8_t> storedPixels;
  for (uint32_t row : stored)
    for (uint32_t x = 0; x < w; ++x) storedPixels.push_back(static_cast<uint8_t>(10 * row + x));
  const std::vector<Rgb> local = {{200, 100, 50}, {1, 2, 3}};
  for (bool withLocal : {false, true}) {
    SCOPED_TRACE(withLocal);
    const auto gif = GifBuilder()
                         .Header(w, 10)
                         .ImageCoded(0, 0, w, 10, 8, gifw::LzwEncode(storedPixels, Lzw()), true,
                                     withLocal ? local : std::vector<Rgb>{})
                         .Trailer()
                         .Bytes();
    ImageFrames frames;
    ASSERT_EQ(Decode(gif, frames), 1);
    ASSERT_EQ(frames.Count(), 1u);
    for (uint32_t y = 0; y < 10; ++y)
      for (uint32_t x = 0; x < w; ++x) EXPECT_EQ(At(frames.m_frames[0], x, y), 10 * y + x);
    const KxRgbQuad* pal = Palette(frames.m_frames[0]);
    EXPECT_EQ(pal[0].rgbRed, withLocal ? 200 : 0);
    EXPECT_EQ(pal[0].rgbGreen, withLocal ? 100 : 0);
    EXPECT_EQ(pal[0].rgbBlue, withLocal ? 50 : 0);
  }
}

// A 5 x 5 image at (10, 5) on a 20 x 20 screen, as the first image and as a later one;
// an image past the right and bottom edges is clipped.
TEST(GifDecoder, ImagesPlacedOnTheScreen) {
  std::vector<uint8_t> block(25);
  for (int i = 0; i < 25; ++i) block[i] = static_cast<uint8_t>(100 + i);
  const auto gif = GifBuilder()
                       .Header(20, 20)
                       .Image(10, 5, 5, 5, block, Lzw())
                       .Image(0, 0, 1, 1, {7}, Lzw())
                       .Image(17, 18, 5, 5, block, Lzw())
                       .Trailer()
                       .Bytes();
  ImageFrames frames;
  ASSERT_EQ(Decode(gif, frames), 1);
  ASSERT_EQ(frames.Count(), 3u);
  for (const ImageFrame& f : frames.m_frames) ExpectScreenFrame(f, 20, 20);
  const uint32_t stride = 20;
  // First pixel of the image: screen row 5 is canvas row 14 from the bottom, column 10.
  EXPECT_EQ(frames.m_frames[0].bits[14 * stride + 10], 100);
  EXPECT_EQ(frames.m_frames[1].bits[14 * stride + 10], 100);
  EXPECT_EQ(frames.m_frames[1].bits[19 * stride + 0], 7);
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 20; ++x) {
      const bool inFirst = x >= 10 && x < 15 && y >= 5 && y < 10;
      EXPECT_EQ(At(frames.m_frames[0], x, y), inFirst ? 100 + (y - 5) * 5 + (x - 10) : 0) << x << "," << y;
      const bool inClipped = x >= 17 && y >= 18;
      uint8_t want = At(frames.m_frames[1], x, y);
      if (inClipped) want = static_cast<uint8_t>(100 + (y - 18) * 5 + (x - 17));
      EXPECT_EQ(At(frames.m_frames[2], x, y), want) << x << "," << y;
    }
}

// Transparency applies from the second image on, and only to the image after its
// graphic control extension; delays likewise.
TEST(GifDecoder, TransparencyAndDelays) {
  const auto gif = GifBuilder()
                       .Header(4, 1)
                       .GraphicControl(2, 7)
                       .Image(0, 0, 4, 1, {2, 1, 2, 1}, Lzw())
                       .GraphicControl(2, 9)
                       .Image(0, 0, 4, 1, {3, 2, 2, 3}, Lzw())
                       .Image(0, 0, 4, 1, {2, 2, 5, 2}, Lzw())
                       .Trailer()
                       .Bytes();
  ImageFrames frames;
  ASSERT_EQ(Decode(gif, frames), 1);
  ASSERT_EQ(frames.Count(), 3u);
  auto row = [&](size_t i) {
    std::vector<uint8_t> r;
    for (uint32_t x = 0; x < 4; ++x) r.push_back(At(frames.m_frames[i], x, 0));
    return r;
  };
  EXPECT_EQ(row(0), (std::vector<uint8_t>{2, 1, 2, 1}));  // first image: written as it is
  EXPECT_EQ(row(1), (std::vector<uint8_t>{3, 1, 2, 3}));  // index 2 leaves the frame before
  EXPECT_EQ(row(2), (std::vector<uint8_t>{2, 2, 5, 2}));  // no control block: nothing transparent
  EXPECT_EQ(frames.m_frames[0].delay, 7u);
  EXPECT_EQ(frames.m_frames[1].delay, 9u);
  EXPECT_EQ(frames.m_frames[2].delay, 0u);
}

// A local colour table applies to its own image only, over the global one; the next
// image without one is seen in the global table again.
TEST(GifDecoder, LocalTableAppliesToItsImageOnly) {
  const std::vector<Rgb> global = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
  const auto gif = GifBuilder()
                       .Header(2, 1, global)
                       .Image(0, 0, 2, 1, {0, 1}, Lzw(2), false, {{9, 8, 7}, {6, 5, 4}})
                       .Image(0, 0, 2, 1, {1, 0}, Lzw(2))
                       .Trailer()
                       .Bytes();
  ImageFrames frames;
  ASSERT_EQ(Decode(gif, frames), 1);
  ASSERT_EQ(frames.Count(), 2u);
  const KxRgbQuad* first = Palette(frames.m_frames[0]);
  EXPECT_EQ(first[0].rgbRed, 9);
  EXPECT_EQ(first[0].rgbGreen, 8);
  EXPECT_EQ(first[0].rgbBlue, 7);
  EXPECT_EQ(first[1].rgbBlue, 4);
  EXPECT_EQ(first[2].rgbRed, 3);  // entries above the local table: the global ones
  EXPECT_EQ(first[3].rgbGreen, 4);
  EXPECT_EQ(first[4].rgbRed, 0);
  const KxRgbQuad* second = Palette(frames.m_frames[1]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(second[i].rgbRed, i + 1) << i;
  EXPECT_EQ(kxtest::FramePixel(frames.m_frames[1], 0, 0), 0x020202u);
  EXPECT_EQ(kxtest::FramePixel(frames.m_frames[1], 1, 0), 0x010101u);
}

namespace {

// Colours of a frame's one row, 0xRRGGBB.
std::vector<uint32_t> RowColours(const ImageFrame& f, uint32_t y = 0) {
  std::vector<uint32_t> row;
  for (int32_t x = 0; x < f.Header()->biWidth; ++x) row.push_back(kxtest::FramePixel(f, x, static_cast<int>(y)));
  return row;
}

const std::vector<Rgb> kEight = {{0xFF, 0, 0},    {0, 0xFF, 0},    {0, 0, 0xFF},    {0xFF, 0xFF, 0},
                                 {0, 0xFF, 0xFF}, {0xFF, 0, 0xFF}, {0x80, 0x80, 0x80}, {0xFF, 0xFF, 0xFF}};
uint32_t C(int i) { return static_cast<uint32_t>(kEight[i].r) << 16 | kEight[i].g << 8 | kEight[i].b; }

}  // namespace

// Pixels kept from earlier frames keep their colour when a later image brings a local
// colour table: renumbered into it when it holds their colours, else the canvas is kept
// in colour and the frames from there on are 32-bit.
TEST(GifDecoder, KeptPixelsKeepTheirColours) {
  struct Case {
    const char* what;
    std::vector<Rgb> local;  // of the second image, which covers pixel 1 with index 1
    int transparent;         // of the second image
    uint32_t bitCount;       // of the second and third frames
  };
  const Case cases[] = {
      {"local table without the kept colours", {{0, 0, 0}, {0xFF, 0xFF, 0}}, -1, 32},
      {"kept colours elsewhere in the local table", {{0, 0, 0xFF}, {0xFF, 0xFF, 0}, {0xFF, 0, 0}, {0, 0xFF, 0}}, -1, 8},
      {"transparent pixel over a kept colour", {{0, 0, 0}, {0xFF, 0xFF, 0}}, 0, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GifBuilder b;
    b.Header(4, 1, kEight).Image(0, 0, 4, 1, {0, 1, 2, 1}, Lzw(3));
    if (c.transparent >= 0) b.GraphicControl(c.transparent, 0);
    b.Image(1, 0, 2, 1, {1, static_cast<uint8_t>(c.transparent >= 0 ? c.transparent : 1)}, Lzw(3), false, c.local);
    b.Image(3, 0, 1, 1, {7}, Lzw(3));  // the global table again
    ImageFrames frames;
    ASSERT_EQ(Decode(b.Trailer().Bytes(), frames), 1);
    ASSERT_EQ(frames.Count(), 3u);
    EXPECT_EQ(frames.m_frames[0].Header()->biBitCount, 8);
    const uint32_t yellow = 0xFFFF00;
    const uint32_t second = c.transparent >= 0 ? C(2) : yellow;
    EXPECT_EQ(RowColours(frames.m_frames[0]), (std::vector<uint32_t>{C(0), C(1), C(2), C(1)}));
    EXPECT_EQ(RowColours(frames.m_frames[1]), (std::vector<uint32_t>{C(0), yellow, second, C(1)}));
    EXPECT_EQ(RowColours(frames.m_frames[2]), (std::vector<uint32_t>{C(0), yellow, second, C(7)}));
    for (size_t i = 1; i < 3; ++i) {
      const ImageFrame& f = frames.m_frames[i];
      EXPECT_EQ(f.Header()->biBitCount, c.bitCount) << i;
      EXPECT_EQ(f.header.size(), 40u + (c.bitCount == 8 ? 1024u : 0u)) << i;
      EXPECT_EQ(f.size, f.bits.size()) << i;
      EXPECT_EQ(f.bits.size(), static_cast<size_t>(DibStride(c.bitCount, 4))) << i;
    }
  }
}

// Disposal: 2 puts the image's rectangle back to the background (its transparent colour
// when it has one, else the screen's background colour) before the next image, 3 puts back
// what was there before it; 0 and 1 leave it. The first canvas outside its image is the
// background too.
TEST(GifDecoder, DisposalMethods) {
  struct Case {
    const char* what;
    uint8_t disposal;     // of the middle image
    int transparent;      // of the middle image
    bool firstCovers;     // the first image covers the screen
    std::vector<uint32_t> under;  // the last frame: what the middle image left
  };
  const uint32_t bg = C(6);  // background index 6 of the global table
  const Case cases[] = {
      {"0: left in place", 0, -1, true, {C(0), C(4), C(4), C(3)}},
      {"1: left in place", 1, -1, true, {C(0), C(4), C(4), C(3)}},
      {"2: back to the background colour", 2, -1, true, {C(0), bg, bg, C(3)}},
      {"2: back to the transparent colour", 2, 5, true, {C(0), C(5), C(5), C(3)}},
      {"3: back to the first image", 3, -1, true, {C(0), C(1), C(2), C(3)}},
      {"3 over a first image that leaves the background", 3, -1, false, {bg, bg, C(2), bg}},
      {"2 over a first image that leaves the background", 2, -1, false, {bg, bg, bg, bg}},
      {"4 to 7: left in place", 5, -1, true, {C(0), C(4), C(4), C(3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GifBuilder b;
    b.Header(4, 1, kEight, "GIF89a", 6);
    if (c.firstCovers)
      b.Image(0, 0, 4, 1, {0, 1, 2, 3}, Lzw(3));
    else
      b.Image(2, 0, 1, 1, {2}, Lzw(3));
    b.GraphicControl(c.transparent, 0, c.disposal).Image(1, 0, 2, 1, {4, 4}, Lzw(3));
    b.GraphicControl(7, 0).Image(0, 0, 4, 1, {7, 7, 7, 7}, Lzw(3));  // shows what is under it
    ImageFrames frames;
    ASSERT_EQ(Decode(b.Trailer().Bytes(), frames), 1);
    ASSERT_EQ(frames.Count(), 3u);
    if (!c.firstCovers) {
      EXPECT_EQ(RowColours(frames.m_frames[0]), (std::vector<uint32_t>{bg, bg, C(2), bg}));
    }
    // The disposal applies after the image's own frame.
    std::vector<uint32_t> shown = RowColours(frames.m_frames[0]);
    shown[1] = shown[2] = C(4);
    EXPECT_EQ(RowColours(frames.m_frames[1]), shown);
    EXPECT_EQ(RowColours(frames.m_frames[2]), c.under);
  }
  // The first canvas outside a first image with a transparent colour is that colour; the
  // image's own transparent pixels are written with their index.
  ImageFrames frames;
  ASSERT_EQ(Decode(GifBuilder().Header(3, 1, kEight, "GIF89a", 6).GraphicControl(4, 0).Image(1, 0, 1, 1, {4}, Lzw(3)).Trailer().Bytes(),
                   frames),
            1);
  ASSERT_EQ(frames.Count(), 1u);
  EXPECT_EQ(RowColours(frames.m_frames[0]), (std::vector<uint32_t>{C(4), C(4), C(4)}));
  EXPECT_EQ(frames.m_frames[0].Header()->biBitCount, 8);
}

// Disposal 3 after an image that covers the whole screen with a local colour table: what
// is put back is shown in the colours it had, whether the local table holds them (the
// canvas renumbered) or not (the canvas kept in colour).
TEST(GifDecoder, RestoreUnderAWholeScreenLocalTable) {
  const std::vector<Rgb> blackWhite = {{0, 0, 0}, {0xFF, 0xFF, 0xFF}};
  const uint32_t black = 0x000000, white = 0xFFFFFF, red = 0xFF0000, green = 0x00FF00;
  struct Case {
    const char* what;
    std::vector<Rgb> local;  // of the second image, which shows red, green
  };
  const Case cases[] = {
      {"local table without white", {{0xFF, 0, 0}, {0, 0xFF, 0}}},
      {"white elsewhere in the local table", {{0xFF, 0, 0}, {0, 0xFF, 0}, {0xFF, 0xFF, 0xFF}, {0, 0, 0xFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GifBuilder b;
    b.Header(2, 1, blackWhite).Image(0, 0, 2, 1, {1, 1}, Lzw(2));
    b.GraphicControl(-1, 0, 3).Image(0, 0, 2, 1, {0, 1}, Lzw(2), false, c.local);
    b.Image(0, 0, 1, 1, {0}, Lzw(2));  // the global table again
    ImageFrames frames;
    ASSERT_EQ(Decode(b.Trailer().Bytes(), frames), 1);
    ASSERT_EQ(frames.Count(), 3u);
    EXPECT_EQ(RowColours(frames.m_frames[0]), (std::vector<uint32_t>{white, white}));
    EXPECT_EQ(RowColours(frames.m_frames[1]), (std::vector<uint32_t>{red, green}));
    EXPECT_EQ(RowColours(frames.m_frames[2]), (std::vector<uint32_t>{black, white}));
  }
}

// Disposal 3 on the first image puts back what was there before it: the background,
// also when the first image covers the whole screen, with the global table or its own.
TEST(GifDecoder, RestoreAfterAFirstImageThatCoversTheScreen) {
  const uint32_t bg = C(6);  // background index 6 of the global table
  struct Case {
    const char* what;
    std::vector<Rgb> local;  // of the first image
  };
  const Case cases[] = {
      {"global table", {}},
      {"a local table", {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GifBuilder b;
    b.Header(2, 1, kEight, "GIF89a", 6);
    b.GraphicControl(-1, 0, 3).Image(0, 0, 2, 1, {1, 1}, Lzw(3), false, c.local);
    b.Image(0, 0, 1, 1, {2}, Lzw(3));  // the global table
    ImageFrames frames;
    ASSERT_EQ(Decode(b.Trailer().Bytes(), frames), 1);
    ASSERT_EQ(frames.Count(), 2u);
    const uint32_t first = c.local.empty() ? C(1) : 0x405060;
    EXPECT_EQ(RowColours(frames.m_frames[0]), (std::vector<uint32_t>{first, first}));
    EXPECT_EQ(RowColours(frames.m_frames[1]), (std::vector<uint32_t>{C(2), bg}));
  }
}

// Random animations against a model that composes in colours: every frame shows what the
// disposals, colour tables and transparent indices of the images before it leave, whether
// the canvas stays in one table, is renumbered into the next or goes to colour.
TEST(GifDecoder, FramesMatchAModelInColours) {
  std::mt19937 rng(11);
  const Rgb pool[] = {{0xFF, 0, 0}, {0, 0xFF, 0}, {0, 0, 0xFF}, {0xFF, 0xFF, 0xFF}, {0, 0, 0}, {0x80, 0x80, 0x80}};
  auto table = [&](size_t n) {
    std::vector<Rgb> t;
    for (size_t i = 0; i < n; ++i) t.push_back(pool[rng() % 6]);
    return t;
  };
  auto value = [](const Rgb& c) { return static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b; };
  for (int round = 0; round < 2000; ++round) {
    const uint16_t w = static_cast<uint16_t>(1 + rng() % 4), h = static_cast<uint16_t>(1 + rng() % 3);
    const std::vector<Rgb> global = table(8);
    const uint8_t background = static_cast<uint8_t>(rng() % 8);
    GifBuilder b;
    b.Header(w, h, global, "GIF89a", background);
    std::vector<uint32_t> canvas, saved;
    std::vector<std::vector<uint32_t>> want;
    uint32_t lastDisposal = 0, lastL = 0, lastT = 0, lastW = 0, lastH = 0, lastBackground = 0;
    const int images = 2 + static_cast<int>(rng() % 4);
    for (int k = 0; k < images; ++k) {
      const bool whole = rng() % 2 == 0;
      const uint32_t l = whole ? 0 : rng() % w, t = whole ? 0 : rng() % h;
      const uint32_t iw = whole ? w : 1 + rng() % (w - l), ih = whole ? h : 1 + rng() % (h - t);
      const std::vector<Rgb> local = rng() % 2 ? table(size_t(2) << (rng() % 3)) : std::vector<Rgb>();
      const int transparent = rng() % 3 == 0 ? static_cast<int>(rng() % 8) : -1;
      const uint8_t disposal = static_cast<uint8_t>(rng() % 4);
      std::vector<uint8_t> pixels(iw * ih);
      for (uint8_t& p : pixels) p = static_cast<uint8_t>(rng() % 8);
      b.GraphicControl(transparent, 0, disposal).Image(uint16_t(l), uint16_t(t), uint16_t(iw), uint16_t(ih), pixels,
                                                       Lzw(3), false, local);
      // The model: the image's table is the global one with its local entries over it.
      std::vector<Rgb> palette = global;
      for (size_t i = 0; i < local.size(); ++i) palette[i] = local[i];
      const uint32_t ownBackground = value(transparent >= 0 ? palette[transparent] : global[background]);
      if (k == 0) canvas.assign(size_t(w) * h, ownBackground);
      if (k > 0 && lastDisposal == 2)
        for (uint32_t y = lastT; y < lastT + lastH; ++y)
          for (uint32_t x = lastL; x < lastL + lastW; ++x) canvas[y * w + x] = lastBackground;
      if (k > 0 && lastDisposal == 3)
        for (uint32_t y = 0; y < lastH; ++y)
          for (uint32_t x = 0; x < lastW; ++x) canvas[(lastT + y) * w + lastL + x] = saved[y * lastW + x];
      if (disposal == 3) {
        saved.clear();
        for (uint32_t y = t; y < t + ih; ++y)
          for (uint32_t x = l; x < l + iw; ++x) saved.push_back(canvas[y * w + x]);
      }
      for (uint32_t y = 0; y < ih; ++y)
        for (uint32_t x = 0; x < iw; ++x) {
          const uint8_t p = pixels[y * iw + x];
          if (k == 0 || p != transparent) canvas[(t + y) * w + l + x] = value(palette[p]);
        }
      want.push_back(canvas);
      lastDisposal = disposal >= 2 ? disposal : 0;
      lastL = l, lastT = t, lastW = iw, lastH = ih, lastBackground = ownBackground;
    }
    ImageFrames frames;
    ASSERT_EQ(Decode(b.Trailer().Bytes(), frames), 1) << round;
    ASSERT_EQ(frames.Count(), want.size()) << round;
    for (size_t k = 0; k < want.size(); ++k)
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          ASSERT_EQ(kxtest::FramePixel(frames.m_frames[k], int(x), int(y)), want[k][y * w + x])
              << "round " << round << " frame " << k << " at " << x << "," << y;
  }
}

// Disposal 3 keeps working across many frames of a larger screen, the rectangle clipped
// to it: every frame shows the first picture with only its own image over it.
TEST(GifDecoder, RestoreToPreviousOverManyFrames) {
  const uint16_t w = 40, h = 30;
  std::vector<uint8_t> base(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<uint8_t>(i % 7);
  GifBuilder b;
  b.Header(w, h, kEight).Image(0, 0, w, h, base, Lzw(3));
  for (int i = 0; i < 12; ++i) {
    b.GraphicControl(-1, 0, 3);
    b.Image(static_cast<uint16_t>(i * 3), static_cast<uint16_t>(i * 2), 8, 6, std::vector<uint8_t>(48, 7), Lzw(3));
  }
  ImageFrames frames;
  ASSERT_EQ(Decode(b.Trailer().Bytes(), frames), 1);
  ASSERT_EQ(frames.Count(), 13u);
  for (int i = 0; i < 12; ++i)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const bool inside = x >= uint32_t(i * 3) && x < uint32_t(i * 3 + 8) && y >= uint32_t(i * 2) && y < uint32_t(i * 2 + 6);
        ASSERT_EQ(At(frames.m_frames[i + 1], x, y), inside ? 7 : base[y * w + x]) << i << ": " << x << "," << y;
      }
}

TEST(GifDecoder, ExtensionsAndEndingBlocks) {
  const std::vector<uint8_t> image = GifBuilder().Image(0, 0, 2, 1, {1, 2}, Lzw()).Bytes();
  const std::vector<uint8_t> second = GifBuilder().Image(0, 0, 1, 1, {3}, Lzw()).Bytes();
  struct Case {
    const char* what;
    std::vector<uint8_t> between;  // blocks after the first image
    bool more;                     // the second image and the trailer follow them
    int result;
    size_t frames;
  };
  std::vector<uint8_t> longComment = GifBuilder().Comment(std::string(300, 'c')).Bytes();
  // XMP as applications write it: the packet's bytes as they are, then the "magic trailer"
  // 01 FF FE ... 01 00 that makes any sub-block walk land on the terminator.
  std::vector<uint8_t> xmp = {0x21, 0xFF, 0x0B};
  for (char ch : std::string("XMP DataXMP<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta/>"))
    xmp.push_back(uint8_t(ch));
  xmp.insert(xmp.end(), 600, ' ');
  for (char ch : std::string("<?xpacket end='w'?>")) xmp.push_back(uint8_t(ch));
  xmp.push_back(0x01);
  for (int v = 0xFF; v >= 0; --v) xmp.push_back(uint8_t(v));
  xmp.push_back(0x00);
  std::vector<uint8_t> icc = {0x21, 0xFF, 0x0B};
  for (char ch : std::string("ICCRGBG1012")) icc.push_back(uint8_t(ch));
  const auto profile = gifw::SubBlocks(std::vector<uint8_t>(700, 0x42));
  icc.insert(icc.end(), profile.begin(), profile.end());
  std::vector<uint8_t> loopExtra = {0x21, 0xFF, 0x0B};
  for (char ch : std::string("NETSCAPE2.0")) loopExtra.push_back(uint8_t(ch));
  loopExtra.insert(loopExtra.end(), {3, 1, 0, 0, 5, 9, 9, 9, 9, 9, 0});
  std::vector<uint8_t> unknown = {0x21, 0x02};
  const auto unknownData = gifw::SubBlocks(std::vector<uint8_t>(400, 0x21));
  unknown.insert(unknown.end(), unknownData.begin(), unknownData.end());
  const Case cases[] = {
      {"comment of 200 bytes", GifBuilder().Comment(std::string(200, 'c')).Bytes(), true, 1, 2},
      {"comment of 300 bytes in two sub-blocks", longComment, true, 1, 2},
      {"comment of 2000 bytes", GifBuilder().Comment(std::string(2000, 'c')).Bytes(), true, 1, 2},
      {"XMP application block", xmp, true, 1, 2},
      {"ICC profile in three sub-blocks", icc, true, 1, 2},
      {"looping application block", GifBuilder().Application("NETSCAPE2.0", {1, 0, 0}).Bytes(), true, 1, 2},
      {"looping block with more data", loopExtra, true, 1, 2},
      {"plain text", GifBuilder().PlainText("hello").Bytes(), true, 1, 2},
      {"empty comment", {0x21, 0xFE, 0x00}, true, 1, 2},
      {"control block of size 5", {0x21, 0xF9, 0x05, 0, 0, 0, 0, 0, 0}, true, 1, 2},
      {"extension label 02 in sub-blocks", unknown, true, 1, 2},
      {"unknown block", {0x00}, true, 1, 1},
      {"21 and a label at the end", {0x21, 0xFE}, false, 1, 1},
      {"control block cut short", {0x21, 0xF9, 0x04, 0, 0}, false, 0, 1},
      {"comment cut short in its second sub-block", std::vector<uint8_t>(longComment.begin(), longComment.end() - 10), false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GifBuilder b;
    b.Header(2, 1).Raw(image).Raw(c.between);
    if (c.more) b.Raw(second).Trailer();
    ImageFrames frames;
    EXPECT_EQ(Decode(b.Bytes(), frames), c.result);
    EXPECT_EQ(frames.Count(), c.frames);
  }
  GifDecoder d;
  size_t consumed = 0;
  EXPECT_EQ(d.ReadCommentExtension(longComment.data(), longComment.size(), consumed), 0);
  EXPECT_EQ(consumed, longComment.size());
  EXPECT_EQ(d.ReadApplicationExtension(xmp.data(), xmp.size(), consumed), 0);
  EXPECT_EQ(consumed, xmp.size());
  const auto app = GifBuilder().Application("NETSCAPE2.0", {1, 0, 0, 9}).Bytes();
  EXPECT_EQ(d.ReadApplicationExtension(app.data(), app.size(), consumed), 0);
  EXPECT_EQ(consumed, app.size());
  EXPECT_EQ(d.ReadApplicationExtension(app.data(), app.size() - 1, consumed), -2);
  EXPECT_EQ(consumed, 0u);
  // A graphic control block of another size still gives its delay and transparency.
  const std::vector<uint8_t> control5 = {0x21, 0xF9, 0x05, 0x01, 40, 0, 3, 0xAA, 0};
  EXPECT_EQ(d.ReadGraphicControl(control5.data(), control5.size(), consumed), 0);
  EXPECT_EQ(consumed, control5.size());
  EXPECT_EQ(d.m_delay, 40);
  EXPECT_EQ(d.m_transparentIndex, 3);
}

TEST(GifDecoder, ImageBlockRefusals) {
  const auto head = GifBuilder().Header(2, 2).Bytes();
  auto withBlock = [&](const std::vector<uint8_t>& block) {
    std::vector<uint8_t> gif = head;
    gif.insert(gif.end(), block.begin(), block.end());
    return gif;
  };
  const auto descriptor = GifBuilder().ImageDescriptor(0, 0, 2, 2, false).Bytes();
  const auto withLocal = GifBuilder().ImageDescriptor(0, 0, 2, 2, false, {{1, 2, 3}, {4, 5, 6}}).Bytes();
  struct Case {
    const char* what;
    std::vector<uint8_t> gif;
  };
  std::vector<uint8_t> codeSize0 = descriptor, codeSize9 = descriptor;
  codeSize0.push_back(0);
  codeSize9.push_back(9);
  const Case cases[] = {
      {"descriptor cut short", withBlock(std::vector<uint8_t>(descriptor.begin(), descriptor.end() - 1))},
      {"no code size byte", withBlock(descriptor)},
      {"local table cut short", withBlock(std::vector<uint8_t>(withLocal.begin(), withLocal.end() - 1))},
      {"code size 0", withBlock(codeSize0)},
      {"code size 9", withBlock(codeSize9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageFrames frames;
    EXPECT_EQ(Decode(c.gif, frames), 0);
    EXPECT_EQ(frames.Count(), 0u);
  }
  // Data sub-blocks that run past the end of the input are cut there; the image decodes.
  auto cut = GifBuilder().Header(3, 1).Image(0, 0, 3, 1, {4, 5, 6}, Lzw()).Bytes();
  cut.pop_back();  // the zero-length terminator
  ImageFrames frames;
  EXPECT_EQ(Decode(cut, frames), 1);
  ASSERT_EQ(frames.Count(), 1u);
  EXPECT_EQ(At(frames.m_frames[0], 2, 0), 6);
}

// An animation gives one frame per image, each composed over the one before.
TEST(GifDecoder, AnimationOneFramePerImage) {
  GifBuilder b;
  b.Header(30, 20).Application("NETSCAPE2.0", {1, 0, 0});
  const int images = 40;
  for (int i = 0; i < images; ++i) {
    b.GraphicControl(-1, static_cast<uint16_t>(i));
    b.Image(static_cast<uint16_t>(i % 30), static_cast<uint16_t>(i % 20), 1, 1, {static_cast<uint8_t>(i + 1)}, Lzw());
  }
  const auto gif = b.Trailer().Bytes();
  ImageFrames frames;
  ASSERT_EQ(Decode(gif, frames), 1);
  ASSERT_EQ(frames.Count(), static_cast<size_t>(images));
  for (int i = 0; i < images; ++i) {
    const ImageFrame& f = frames.m_frames[i];
    ExpectScreenFrame(f, 30, 20);
    EXPECT_EQ(f.delay, static_cast<uint32_t>(i));
    for (int j = 0; j < images; ++j) EXPECT_EQ(At(f, j % 30, j % 20), j <= i ? j + 1 : 0);
  }
}

// The frames of one file stay within the decoder's budget: decoding ends, with the
// frames made so far, before a frame that would go past it.
TEST(GifDecoder, LongAnimationStaysWithinBudget) {
  GifBuilder b;
  b.Header(64, 64);
  for (int i = 0; i < 50; ++i) b.Image(0, 0, 1, 1, {static_cast<uint8_t>(i)}, Lzw());
  const auto gif = b.Trailer().Bytes();
  const uint64_t perFrame = 64 * 64 + 40 + 1024;
  GifDecoder d;
  d.m_frameBudget = 10 * perFrame + perFrame / 2;
  ImageFrames frames;
  EXPECT_EQ(d.Decode(gif.data(), gif.size(), frames), 1);
  EXPECT_EQ(frames.Count(), 10u);
  // With the default budget every frame is made.
  ImageFrames all;
  EXPECT_EQ(Decode(gif, all), 1);
  EXPECT_EQ(all.Count(), 50u);
  EXPECT_GE(GifDecoder::kDefaultFrameBudget, kMaxImagePixels + 40 + 1024 + 3 * 65535);

  // A frame that has to go to colour costs four bytes a pixel: decoding ends before it
  // when that is past the budget.
  GifBuilder c;
  c.Header(64, 64, kEight).Image(0, 0, 64, 64, std::vector<uint8_t>(64 * 64, 2), Lzw(3));
  c.Image(0, 0, 1, 1, {1}, Lzw(3));
  c.Image(0, 0, 1, 1, {1}, Lzw(3), false, {{1, 2, 3}, {4, 5, 6}});
  const auto colour = c.Trailer().Bytes();
  GifDecoder e;
  e.m_frameBudget = 3 * perFrame;
  ImageFrames some;
  EXPECT_EQ(e.Decode(colour.data(), colour.size(), some), 1);
  EXPECT_EQ(some.Count(), 2u);
  GifDecoder f;
  f.m_frameBudget = 2 * perFrame + 64 * 64 * 4 + 40;
  ImageFrames three;
  EXPECT_EQ(f.Decode(colour.data(), colour.size(), three), 1);
  ASSERT_EQ(three.Count(), 3u);
  EXPECT_EQ(three.m_frames[2].Header()->biBitCount, 32);
}
