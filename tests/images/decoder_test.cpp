// Sniffing and the BMP, TGA and JPEG decoders, on fixtures written here and JPEG files
// made at build time with the host's libjpeg-turbo (references decoded by djpeg).
#include <gtest/gtest.h>

#include <climits>

#include "AllocationProbe.h"
#include "GuardedBuffer.h"
#include "ImageFrames.h"
#include "ImageTestUtil.h"

using namespace kxtest;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> b, size_t size = 0) {
  std::vector<uint8_t> v;
  for (int x : b) v.push_back(static_cast<uint8_t>(x));
  if (v.size() < size) v.resize(size, 0);
  return v;
}

ImageType Sniff(const std::vector<uint8_t>& bytes) {
  GuardedBuffer g(bytes.data(), bytes.size());
  EXPECT_TRUE(g.ok());
  return GetImageType(g.data(), g.size());
}

int Decode(ImageFrames& frames, const std::vector<uint8_t>& bytes) {
  GuardedBuffer g(bytes.data(), bytes.size());
  EXPECT_TRUE(g.ok());
  return DecodeImage(frames, GetImageType(g.data(), g.size()), g.data(), g.size());
}

std::vector<uint8_t> TgaHeader(int type, int depth, size_t size, int colourMap = 0) {
  std::vector<uint8_t> v(size, 0);
  v[1] = uint8_t(colourMap);
  v[2] = uint8_t(type);
  if (size > 16) v[16] = uint8_t(depth);
  return v;
}

}  // namespace

TEST(ImageSniff, TypesByTheFirstBytes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ImageType type;
  } cases[] = {
      {"9 bytes of BM", Bytes({'B', 'M'}, 9), ImageUnknown},
      {"10 bytes of BM", Bytes({'B', 'M'}, 10), ImageBmp},
      {"DDS", Bytes({'D', 'D', 'S', ' '}, 32), ImageDds},
      {"JPEG APP0", Bytes({0xFF, 0xD8, 0xFF, 0xE0}, 20), ImageJpeg},
      {"JPEG APP1", Bytes({0xFF, 0xD8, 0xFF, 0xE1}, 20), ImageJpeg},
      {"JPEG DQT first", Bytes({0xFF, 0xD8, 0xFF, 0xDB}, 20), ImageJpeg},
      {"JPEG APP2 first", Bytes({0xFF, 0xD8, 0xFF, 0xE2}, 20), ImageJpeg},
      {"JPEG APP13 first", Bytes({0xFF, 0xD8, 0xFF, 0xED}, 20), ImageJpeg},
      {"JPEG Adobe first", Bytes({0xFF, 0xD8, 0xFF, 0xEE}, 20), ImageJpeg},
      {"JPEG frame header first", Bytes({0xFF, 0xD8, 0xFF, 0xC0}, 20), ImageJpeg},
      {"JPEG fill byte first", Bytes({0xFF, 0xD8, 0xFF, 0xFF, 0xE0}, 20), ImageJpeg},
      {"FF D8 FF 00", Bytes({0xFF, 0xD8, 0xFF, 0x00}, 20), ImageUnknown},
      {"FF D8 and no marker", Bytes({0xFF, 0xD8, 0x00, 0xE0}, 20), ImageUnknown},
      {"GIF87a", Bytes({'G', 'I', 'F', '8', '7', 'a'}, 20), ImageGif},
      {"GIF89a", Bytes({'G', 'I', 'F', '8', '9', 'a'}, 20), ImageGif},
      {"GIF89b", Bytes({'G', 'I', 'F', '8', '9', 'b'}, 20), ImageUnknown},
      {"GIF88a", Bytes({'G', 'I', 'F', '8', '8', 'a'}, 20), ImageUnknown},
      {"PNG", Bytes({0x89, 'P', 'N', 'G'}, 20), ImagePng},
      {"TGA 24", TgaHeader(2, 24, 18), ImageTga},
      {"TGA grey 32", TgaHeader(3, 32, 18), ImageTga},
      {"TGA 16", TgaHeader(2, 16, 18), ImageUnknown},
      {"TGA grey 8", TgaHeader(3, 8, 18), ImageTga},
      {"TGA true colour 8", TgaHeader(2, 8, 18), ImageTga},
      {"TGA colour map", TgaHeader(2, 24, 18, 1), ImageUnknown},
      {"TGA run-length", TgaHeader(10, 24, 18), ImageUnknown},
      {"TGA header of 17 bytes", TgaHeader(2, 24, 17), ImageTga},
      {"nothing known", Bytes({1, 2, 3}, 20), ImageUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type, Sniff(c.bytes)) << c.what;
}

TEST(ImageSniff, ShortTgaLikeInputsAreNotReadPastTheirEnd) {
  // No colour map and true colour, but too short to hold the depth in byte 16: the
  // guard page right after the input faults on any read beyond it.
  for (size_t n = 10; n <= 16; ++n) EXPECT_EQ(ImageUnknown, Sniff(TgaHeader(2, 0, n))) << n;
}

// What the sniffer takes for a TGA file the decoder reads, and what the decoder reads the
// sniffer takes: every image type, colour-map type and depth of a small whole file.
TEST(ImageSniff, TgaKindsAgreeWithTheDecoder) {
  int decoded = 0;
  for (int type = 0; type < 12; ++type)
    for (int map = 0; map < 2; ++map)
      for (int depth : {1, 8, 15, 16, 24, 32, 33}) {
        std::vector<uint8_t> file = MakeTga(3, 2, uint8_t(depth), uint8_t(type), std::vector<uint8_t>(3 * 2 * 5, 0x40));
        file[1] = uint8_t(map);
        ImageFrames frames;
        const int read = DecodeTga(frames, file.data(), file.size());
        decoded += read;
        EXPECT_EQ(read == 1, Sniff(file) == ImageTga) << "type " << type << " map " << map << " depth " << depth;
      }
  EXPECT_EQ(2 * 3, decoded);  // types 2 and 3 at 8, 24 and 32 bits
}

TEST(ImageSniff, DdsAndUnknownAreRefused) {
  ImageFrames frames;
  EXPECT_EQ(0, Decode(frames, Bytes({'D', 'D', 'S', ' '}, 200)));
  EXPECT_EQ(0, Decode(frames, Bytes({7}, 200)));
  EXPECT_EQ(0u, frames.Count());
}

namespace {

// A bottom-up BI_RGB header.
KxBitmapInfoHeader PlainHeader(int32_t w, int32_t h, uint16_t bitCount) {
  KxBitmapInfoHeader header = {};
  header.biSize = 40;
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = bitCount;
  return header;
}

}  // namespace

TEST(ImageFramesTest, AddAttachAndFrameInfo) {
  ImageFrames frames;
  KxBitmapInfoHeader h = PlainHeader(2, 2, 1);
  const uint8_t table[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  const uint8_t bits[8] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
  EXPECT_EQ(0, frames.AddFrame(nullptr, table, bits, 8, 5, 0));
  EXPECT_EQ(0, frames.AddFrame(&h, table, nullptr, 8, 5, 0));
  ASSERT_EQ(1, frames.AddFrame(&h, table, bits, 8, 5, 0));
  ASSERT_EQ(1u, frames.Count());
  const ImageFrame& f = frames.m_frames[0];
  EXPECT_EQ(48u, f.header.size());
  EXPECT_EQ(0, std::memcmp(f.header.data() + 40, table, 8));
  EXPECT_EQ(5u, f.delay);
  EXPECT_EQ(8u, f.size);
  EXPECT_EQ(std::vector<uint8_t>(bits, bits + 8), f.bits);

  // Adopted buffers move in; the size and delay of an attached frame are 0.
  std::vector<uint8_t> block(48), owned(bits, bits + 8);
  std::memcpy(block.data(), &h, 40);
  const uint8_t* ownedData = owned.data();
  ASSERT_EQ(1, frames.AttachFrame(block.data(), owned.data(), 8, 1, nullptr, &owned));
  EXPECT_EQ(ownedData, frames.m_frames[1].bits.data());
  EXPECT_EQ(0u, frames.m_frames[1].size);
  EXPECT_EQ(48u, frames.m_frames[1].header.size());
  EXPECT_EQ(0, frames.AttachFrame(nullptr, bits, 8, 0));

  KxBitmapInfoHeader* out = nullptr;
  EXPECT_EQ(0, frames.GetFrameInfo(2, &out));
  ASSERT_EQ(1, frames.GetFrameInfo(0, &out));
  EXPECT_EQ(8u, out->biSizeImage);
  EXPECT_EQ(frames.m_frames[0].Header(), out);
}

// A decoder that adopts its row buffer hands over every row, whatever the size field says:
// PNG frames carry size 0, GIF frames the screen's bytes.
TEST(ImageFramesTest, AdoptedRowsAreTakenWhole) {
  const KxBitmapInfoHeader h = PlainHeader(3, 2, 24);
  for (uint32_t size : {0u, 5u, 24u}) {
    std::vector<uint8_t> rows(24);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i + 1);
    const std::vector<uint8_t> want = rows;
    ImageFrames frames;
    ASSERT_EQ(1, frames.AddFrame(&h, nullptr, rows.data(), size, 3, 1, &rows)) << size;
    EXPECT_EQ(want, frames.m_frames[0].bits) << size;
    EXPECT_EQ(size, frames.m_frames[0].size);
    EXPECT_EQ(40u, frames.m_frames[0].header.size());
    std::vector<uint8_t> attached = want;
    ASSERT_EQ(1, frames.AttachFrame(&h, attached.data(), size, 1, nullptr, &attached)) << size;
    EXPECT_EQ(want, frames.m_frames[1].bits) << size;
    EXPECT_EQ(0u, frames.m_frames[1].size);
  }
}

TEST(ImageFramesTest, SetPaletteEntryTakesTheIndexAsAByte) {
  KxRgbQuad palette[256] = {};
  KxRgbQuad* e = SetPaletteEntry(palette, 300, 1, 2, 3, 4);
  EXPECT_EQ(&palette[44], e);
  EXPECT_EQ(1, palette[44].rgbBlue);
  EXPECT_EQ(3, palette[44].rgbRed);
  EXPECT_EQ(4, palette[44].rgbReserved);
  EXPECT_EQ(nullptr, SetPaletteEntry(nullptr, 1, 0, 0, 0, 0));
}

// ---- BMP --------------------------------------------------------------------------

TEST(BmpDecoder, EveryAcceptedVariantGivesItsPixels) {
  for (const BmpVariant& v : kBmpVariants) {
    std::vector<uint32_t> expected;
    const std::vector<uint8_t> file = MakeBmpVariant(v, 7, 3, &expected);
    ImageFrames frames;
    ASSERT_EQ(1, Decode(frames, file)) << v.name;
    ASSERT_EQ(1u, frames.Count()) << v.name;
    const ImageFrame& f = frames.m_frames[0];
    const KxBitmapInfoHeader* h = f.Header();
    EXPECT_EQ(40u, h->biSize) << v.name;
    EXPECT_EQ(7, h->biWidth) << v.name;
    EXPECT_EQ(v.topDown ? -3 : 3, h->biHeight) << v.name;
    const size_t table = v.bitCount <= 8 ? (4u << v.bitCount) : (v.compression == 3 || v.bitCount == 16) ? 12 : 0;
    EXPECT_EQ(40 + table, f.header.size()) << v.name;
    EXPECT_EQ(1u, f.delay) << v.name;
    EXPECT_EQ(DibStride(v.bitCount, 7) * 3, f.size) << v.name;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x)
        EXPECT_EQ(expected[y * 7 + x], FramePixel(f, x, y)) << v.name << " at " << x << "," << y;
  }
}

TEST(BmpDecoder, ColourTableByBitCountAndSizeOfTheRest) {
  // An 8-bit file whose biClrUsed says 2 has a table of 2 entries; the frame's table
  // still has 256, the rest 0. The pixels are at the bits offset (here after 1016 more
  // bytes) and the size field counts every byte from there.
  BmpSpec s = Bmp8Spec(4, 1, 0, {1, 1, 1, 1, 9, 9}, 0x11);
  s.clrUsed = 2;
  ImageFrames frames;
  ASSERT_EQ(1, Decode(frames, MakeBmp(s)));
  ASSERT_EQ(40u + 1024u, frames.m_frames[0].header.size());
  EXPECT_EQ(6u, frames.m_frames[0].size);
  EXPECT_EQ(2u, frames.m_frames[0].Header()->biClrUsed);
  for (size_t i = 0; i < 1024; ++i)
    EXPECT_EQ(i < 8 && i % 4 != 3 ? 0x11 : 0, frames.m_frames[0].header[40 + i]) << i;

  // A biClrUsed beyond 2^n would make GDI read past the table: it is dropped.
  s.clrUsed = 5000;
  ImageFrames more;
  ASSERT_EQ(1, Decode(more, MakeBmp(s)));
  EXPECT_EQ(0u, more.m_frames[0].Header()->biClrUsed);

  // 1 bit: 8 bytes of table; bigger than 2 entries is dropped as well.
  BmpSpec one;
  one.bitCount = 1;
  one.width = 1;
  one.clrUsed = 3;
  one.table.assign(8, 0);
  one.pixels.assign(4, 0);
  ImageFrames mono;
  ASSERT_EQ(1, Decode(mono, MakeBmp(one)));
  EXPECT_EQ(48u, mono.m_frames[0].header.size());
  EXPECT_EQ(0u, mono.m_frames[0].Header()->biClrUsed);
}

TEST(BmpDecoder, MalformedFilesAreRefused) {
  std::vector<uint32_t> expected;
  const BmpVariant v24 = {"24", 24, 0, 40, false};
  const std::vector<uint8_t> good = MakeBmpVariant(v24, 7, 3, &expected);
  auto with = [&](size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> f = good;
    std::copy(bytes.begin(), bytes.end(), f.begin() + offset);
    return f;
  };
  auto le32 = [](uint32_t x) { return std::vector<uint8_t>{uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)}; };
  std::vector<uint8_t> shortTable = MakeBmpVariant({"8", 8, 0, 40, false}, 4, 1, &expected);
  shortTable.resize(54 + 1000);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"53 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 53)},
      {"colour table cut short", shortTable},
      {"pixel rows cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"OS/2 header at 16 bits", MakeBmp([] { BmpSpec o; o.infoSize = 12; o.bitCount = 16; o.pixels.assign(4, 0); return o; }())},
      {"header size 16 (OS/2 2.x)", with(14, le32(16))},
      {"header size 64 (OS/2 2.x)", with(14, le32(64))},
      {"bits offset 0", with(10, le32(0))},
      {"bits offset inside the file header", with(10, le32(13))},
      {"bits offset inside the info header", with(10, le32(53))},
      {"bits offset at the end of the file", with(10, le32(uint32_t(good.size())))},
      {"bits offset past the end of the file", with(10, le32(0xFFFFFFF0u))},
      {"bits offset leaving rows cut short", with(10, le32(55))},
      {"header longer than the file", with(14, le32(124))},
      {"width 0", with(18, le32(0))},
      {"negative width", with(18, le32(uint32_t(-7)))},
      {"height 0", with(22, le32(0))},
      {"height INT_MIN", with(22, le32(0x80000000u))},
      {"planes 0", with(26, {0, 0})},
      {"bit count 0", with(28, {0, 0})},
      {"bit count 2", with(28, {2, 0})},
      {"bit count 64", with(28, {64, 0})},
      {"bitfields at 24 bits", with(30, le32(3))},
      {"run-length 8 at 24 bits", with(30, le32(1))},
      {"compression 4", with(30, le32(4))},
      {"compression 6", with(30, le32(6))},
      {"more than 2^26 pixels", with(18, le32(65536)) /* x 3 rows would still fit: */},
  };
  // The last case: 65536 x 2048 pixels = 2^27.
  cases[sizeof(cases) / sizeof(cases[0]) - 1].bytes = with(18, {0, 0, 1, 0, 0, 8, 0, 0});
  for (const Case& c : cases) {
    ImageFrames frames;
    EXPECT_EQ(0, Decode(frames, c.bytes)) << c.what;
    EXPECT_EQ(0u, frames.Count()) << c.what;
  }
  ImageFrames frames;
  EXPECT_EQ(1, Decode(frames, good));
}

TEST(BmpDecoder, RunLengthDataIsKeptAsStored) {
  BmpSpec s = Bmp8Spec(4, 2, 1, {4, 1, 0, 0, 4, 2, 0, 1});
  ImageFrames frames;
  ASSERT_EQ(1, Decode(frames, MakeBmp(s)));
  EXPECT_EQ(s.pixels, frames.m_frames[0].bits);
  EXPECT_EQ(8u, frames.m_frames[0].size);
  // The runs start at the bits offset, after a table of biClrUsed entries and a gap.
  for (uint32_t colours : {3u, 255u})
    for (uint32_t gap : {0u, 6u}) {
      BmpSpec shortTable = s;
      shortTable.clrUsed = colours;
      shortTable.table.assign(4 * colours, 0x22);
      shortTable.gap = gap;
      ImageFrames f;
      ASSERT_EQ(1, Decode(f, MakeBmp(shortTable))) << colours << " " << gap;
      EXPECT_EQ(s.pixels, f.m_frames[0].bits) << colours << " " << gap;
      EXPECT_EQ(0x22, f.m_frames[0].header[40 + 4 * (colours - 1)]);
    }
  s.height = -2;  // run-length rows are always bottom-up
  EXPECT_EQ(0, Decode(frames, MakeBmp(s)));
}

// ---- TGA --------------------------------------------------------------------------

TEST(TgaDecoder, RowsBecomeDibRowsBottomUp) {
  std::vector<uint8_t> px;
  for (int i = 0; i < 18; ++i) px.push_back(uint8_t(i + 1));
  ImageFrames frames;
  ASSERT_EQ(1, Decode(frames, MakeTga(3, 2, 24, 2, px)));
  const ImageFrame& f = frames.m_frames[0];
  const KxBitmapInfoHeader* h = f.Header();
  EXPECT_EQ(3, h->biWidth);
  EXPECT_EQ(2, h->biHeight);
  EXPECT_EQ(24, h->biBitCount);
  EXPECT_EQ(0u, h->biCompression);
  EXPECT_EQ(24u, h->biSizeImage);
  EXPECT_EQ(40u, f.header.size());
  EXPECT_EQ(0u, f.delay);
  EXPECT_EQ(0u, f.size);
  ASSERT_EQ(24u, f.bits.size());
  EXPECT_EQ(0, std::memcmp(f.bits.data(), px.data(), 9));       // DIB row 0 = file row 0
  EXPECT_EQ(0, std::memcmp(f.bits.data() + 12, px.data() + 9, 9));
  // The file's first row is the bottom one.
  EXPECT_EQ(0x030201u, FramePixel(f, 0, 1));
}

TEST(TgaDecoder, DepthsGiveTheirColours) {
  ImageFrames frames;
  ASSERT_EQ(1, Decode(frames, MakeTga(1, 1, 32, 2, {10, 20, 30, 40})));
  EXPECT_EQ(0x1E140Au, FramePixel(frames.m_frames[0], 0, 0));  // red 30, green 20, blue 10
  EXPECT_EQ(40, frames.m_frames[0].bits[3]);
  // 8-bit grey: a 256-entry grey table.
  const std::vector<uint8_t> grey = MakeTga(2, 1, 8, 3, {128, 7});
  ImageFrames g;
  ASSERT_EQ(1, Decode(g, grey));
  EXPECT_EQ(40u + 1024u, g.m_frames[0].header.size());
  EXPECT_EQ(0x808080u, FramePixel(g.m_frames[0], 0, 0));
  EXPECT_EQ(0x070707u, FramePixel(g.m_frames[0], 1, 0));
}

// The image-ID field (its length in byte 0) is skipped, and the origin bits of the image
// descriptor place the rows and columns: every origin gives the same picture.
TEST(TgaDecoder, ImageIdAndOriginsGiveTheSamePicture) {
  const uint32_t w = 5, h = 3;
  auto colour = [](uint32_t depth, uint32_t x, uint32_t y) -> uint32_t {
    if (depth == 8) return 0x010101u * (x * 30 + y * 60 + 5);
    return (x * 40 + 10) << 16 | (y * 70 + 5) << 8 | (x * y * 9 + 3);
  };
  for (uint32_t depth : {8u, 24u, 32u})
    for (uint8_t origin : {0x00, 0x10, 0x20, 0x30})
      for (uint32_t idLength : {0u, 7u, 255u}) {
        SCOPED_TRACE(testing::Message() << depth << " bits, descriptor " << int(origin) << ", ID " << idLength);
        const bool top = origin & 0x20, right = origin & 0x10;
        std::vector<uint8_t> px;
        for (uint32_t r = 0; r < h; ++r)
          for (uint32_t c = 0; c < w; ++c) {
            const uint32_t v = colour(depth, right ? w - 1 - c : c, top ? r : h - 1 - r);
            for (uint32_t b = 0; b < depth / 8; ++b) px.push_back(b < 3 ? uint8_t(v >> (8 * b)) : 0x99);
          }
        std::vector<uint8_t> file = MakeTga(w, h, uint8_t(depth), depth == 8 ? 3 : 2, {});
        file[0] = uint8_t(idLength);
        file[17] = uint8_t(origin | (depth == 32 ? 8 : 0));
        file.insert(file.end(), idLength, 0xEE);
        file.insert(file.end(), px.begin(), px.end());
        ImageFrames frames;
        ASSERT_EQ(1, Decode(frames, file));
        const ImageFrame& f = frames.m_frames[0];
        EXPECT_EQ(int32_t(h), f.Header()->biHeight);
        for (uint32_t y = 0; y < h; ++y)
          for (uint32_t x = 0; x < w; ++x) EXPECT_EQ(colour(depth, x, y), FramePixel(f, x, y)) << x << "," << y;
        // One byte short of the pixels after the ID field: refused.
        file.pop_back();
        ImageFrames cut;
        EXPECT_EQ(0, Decode(cut, file));
      }
}

TEST(TgaDecoder, MalformedFilesAreRefused) {
  std::vector<uint8_t> huge = MakeTga(32768, 32768, 32, 2, {});  // 2^32 bytes of pixels claimed
  std::vector<uint8_t> capped = MakeTga(65535, 65535, 8, 3, std::vector<uint8_t>(64));
  std::vector<uint8_t> cut = MakeTga(3, 2, 24, 2, std::vector<uint8_t>(17));
  std::vector<uint8_t> depth16 = MakeTga(1, 1, 16, 2, {0, 0});
  std::vector<uint8_t> map = MakeTga(1, 1, 24, 2, {0, 0, 0});
  map[1] = 1;
  std::vector<uint8_t> empty = MakeTga(0, 4, 24, 2, {});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"17 bytes", std::vector<uint8_t>(17, 0)},
      {"32768 x 32768 x 32 in 18 bytes", huge},
      {"beyond the pixel cap", capped},
      {"one byte short", cut},
      {"depth 16", depth16},
      {"colour map", map},
      {"run-length 9", MakeTga(1, 1, 8, 9, {0})},
      {"run-length 10", MakeTga(1, 1, 24, 10, {0, 0, 0})},
      {"run-length 11", MakeTga(1, 1, 8, 11, {0})},
      {"width 0", empty},
  };
  for (const Case& c : cases) {
    ImageFrames frames;
    GuardedBuffer g(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(0, DecodeTga(frames, g.data(), g.size())) << c.what;
    EXPECT_EQ(0u, frames.Count()) << c.what;
  }
}

// ---- JPEG -------------------------------------------------------------------------

namespace {

void ExpectEqualsReference(const std::vector<uint8_t>& file, const char* reference, int bitCount, bool viaSniff) {
  SCOPED_TRACE(reference);
  const Pnm ref = ReadPnm(reference);
  ASSERT_GT(ref.width, 0);
  ImageFrames frames;
  GuardedBuffer g(file.data(), file.size());
  ASSERT_TRUE(g.ok());
  const uint8_t* p = g.data();
  ASSERT_EQ(1, viaSniff ? DecodeImage(frames, GetImageType(p, file.size()), p, file.size())
                        : DecodeJpeg(frames, p, file.size()));
  ASSERT_EQ(1u, frames.Count());
  const ImageFrame& f = frames.m_frames[0];
  const KxBitmapInfoHeader* h = f.Header();
  EXPECT_EQ(ref.width, h->biWidth);
  EXPECT_EQ(-ref.height, h->biHeight);  // top-down
  EXPECT_EQ(bitCount, h->biBitCount);
  EXPECT_EQ(1, h->biPlanes);
  EXPECT_EQ(0u, h->biCompression);
  EXPECT_EQ(40u, f.header.size());
  EXPECT_EQ(0u, f.size);
  EXPECT_EQ(0u, f.delay);
  EXPECT_EQ(static_cast<size_t>(DibStride(bitCount, ref.width)) * ref.height, f.bits.size());
  int wrong = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x)
      if (FramePixel(f, x, y) != ref.Rgb(x, y) && ++wrong < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << FramePixel(f, x, y) << " != " << ref.Rgb(x, y);
  EXPECT_EQ(0, wrong);
}

}  // namespace

TEST(JpegDecoder, PixelsEqualTheReferenceDecode) {
  ExpectEqualsReference(ReadFixture("grey.jpg"), "grey.pnm", 24, true);
  ExpectEqualsReference(ReadFixture("c420.jpg"), "c420.pnm", 24, true);
  ExpectEqualsReference(ReadFixture("c444.jpg"), "c444.pnm", 24, true);
  ExpectEqualsReference(ReadFixture("prog.jpg"), "prog.pnm", 24, true);
  ExpectEqualsReference(ExifFirst(ReadFixture("c420.jpg")), "c420.pnm", 24, true);
  ExpectEqualsReference(ReadFixture("cmyk.jpg"), "cmyk.pnm", 32, false);
  ExpectEqualsReference(ExifFirst(ReadFixture("cmyk.jpg")), "cmyk.pnm", 32, true);
}

// Whatever marker follows the start of image, the file is sniffed as JPEG and decoded:
// Adobe APP14 first (as ImageMagick writes CMYK), Photoshop's APP13, an ICC profile's
// APP2, a comment, or no application segment at all (a quantisation table first).
TEST(JpegDecoder, AnyFirstMarkerIsSniffedAndDecoded) {
  const std::vector<uint8_t> c420 = ReadFixture("c420.jpg");
  const std::vector<uint8_t> photoshop = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
  const std::vector<uint8_t> icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  ExpectEqualsReference(ReadFixture("cmyk.jpg"), "cmyk.pnm", 32, true);
  ExpectEqualsReference(FirstSegment(c420, 0xED, photoshop), "c420.pnm", 24, true);
  ExpectEqualsReference(FirstSegment(c420, 0xE2, icc), "c420.pnm", 24, true);
  ExpectEqualsReference(FirstSegment(c420, 0xFE, {'h', 'i'}), "c420.pnm", 24, true);
  ExpectEqualsReference(FirstSegment(c420, 0), "c420.pnm", 24, true);
  ExpectEqualsReference(FirstSegment(ReadFixture("prog.jpg"), 0), "prog.pnm", 24, true);
}

// A scan cut short and closed by a marker is a cut file, like one that ends: refused,
// not decoded as a picture whose rest is made up. The smallest case is a few hundred
// bytes that declare 4096 x 4096 pixels.
TEST(JpegDecoder, ScansClosedEarlyByAMarkerAreRefused) {
  for (const char* name : {"c420.jpg", "grey.jpg", "prog.jpg", "c444.jpg"}) {
    const std::vector<uint8_t> good = ReadFixture(name);
    const size_t scan = ScanDataStart(good);
    ASSERT_GT(scan, 0u) << name;
    // The first scan's data runs up to the next marker (FF, then neither 00 nor a restart).
    size_t end = scan;
    while (end + 1 < good.size() && !(good[end] == 0xFF && good[end + 1] != 0 && (good[end + 1] & 0xF8) != 0xD0)) ++end;
    const size_t length = end - scan;
    ASSERT_GT(length, 20u) << name;
    for (size_t keep : {size_t(0), size_t(1), length / 3, length / 2, length - 8}) {
      for (uint8_t marker : {0xD9, 0xC4, 0xDA, 0xD0}) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + scan + keep);
        if (cut.back() == 0xFF) cut.pop_back();
        cut.push_back(0xFF);
        cut.push_back(marker);
        if (marker != 0xD9 && marker != 0xD0) cut.insert(cut.end(), {0x00, 0x02});
        cut.insert(cut.end(), {0xFF, 0xD9});
        ImageFrames frames;
        EXPECT_EQ(0, Decode(frames, cut)) << name << " keeping " << keep << " bytes, marker " << int(marker);
        EXPECT_EQ(0u, frames.Count());
      }
    }
  }
  // The header of a 4096 x 4096 colour file, 50 bytes of its scan, and the end of image.
  std::vector<uint8_t> huge = ReadFixture("c420.jpg");
  size_t sof = 2;
  while (sof + 10 < huge.size() && !(huge[sof] == 0xFF && huge[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 10, huge.size());
  huge[sof + 5] = huge[sof + 7] = 0x10;
  huge[sof + 6] = huge[sof + 8] = 0x00;
  const size_t scan = ScanDataStart(huge);
  huge.resize(scan + 50);
  huge.insert(huge.end(), {0xFF, 0xD9});
  ImageFrames frames;
  int result = -1;
  // Refused before the 48 MB of the picture are even allocated (checked natively).
  const size_t largest = LargestAllocationDuring([&] { result = Decode(frames, huge); });
  EXPECT_EQ(0, result) << huge.size() << " bytes";
  EXPECT_LT(largest, size_t(4) << 20);
}

TEST(JpegDecoder, FiveWideRowsArePadded) {
  ExpectEqualsReference(ReadFixture("narrow.jpg"), "narrow.pnm", 24, true);
  ImageFrames frames;
  const std::vector<uint8_t> f = ReadFixture("narrow.jpg");
  ASSERT_EQ(1, DecodeJpeg(frames, f.data(), f.size()));
  EXPECT_EQ(16u * 3u, frames.m_frames[0].bits.size());
}

TEST(JpegDecoder, CMYKPixelsCarryAnOpaqueAlpha) {
  const std::vector<uint8_t> f = ReadFixture("cmyk.jpg");
  ImageFrames frames;
  ASSERT_EQ(1, DecodeJpeg(frames, f.data(), f.size()));
  EXPECT_EQ(0xFF, frames.m_frames[0].bits[3]);
}

TEST(JpegDecoder, BrokenFilesAreRefused) {
  const std::vector<uint8_t> good = ReadFixture("c420.jpg");
  ASSERT_GT(good.size(), 600u);
  // Cut inside the entropy-coded data, or before the frame header ends.
  for (size_t n : {good.size() - 200, good.size() / 2, size_t(200), size_t(30), size_t(4)}) {
    ImageFrames frames;
    GuardedBuffer g(good.data(), n);
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(0, DecodeJpeg(frames, g.data(), n)) << n;
    EXPECT_EQ(0u, frames.Count());
  }
  // The frame header (SOF0): FF C0, length, precision, height, width, components.
  size_t sof = 2;
  while (sof + 10 < good.size() && !(good[sof] == 0xFF && good[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 10, good.size());
  std::vector<uint8_t> two = good;
  two[sof + 9] = 2;
  ImageFrames frames;
  EXPECT_EQ(0, DecodeJpeg(frames, two.data(), two.size()));
  // 20000 x 20000: its buffer would fit in 32 bits (1.2 GB) but is beyond the pixel cap.
  std::vector<uint8_t> large = good;
  large[sof + 5] = large[sof + 7] = 20000 >> 8;
  large[sof + 6] = large[sof + 8] = 20000 & 0xFF;
  EXPECT_EQ(0, DecodeJpeg(frames, large.data(), large.size()));
  std::vector<uint8_t> junk(good.begin(), good.begin() + 20);
  junk.resize(400, 0x55);
  EXPECT_EQ(0, DecodeJpeg(frames, junk.data(), junk.size()));
  EXPECT_EQ(0u, frames.Count());
}
