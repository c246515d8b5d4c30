// Sniffing and the BMP, TGA and JPEG decoders, on fixtures written here and JPEG files
// made at build time with the host's libjpeg-turbo (references decoded by djpeg).
#include <gtest/gtest.h>

#include <climits>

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
      {"JPEG DQT first", Bytes({0xFF, 0xD8, 0xFF, 0xDB}, 20), ImageUnknown},
      {"JPEG APP2 first", Bytes({0xFF, 0xD8, 0xFF, 0xE2}, 20), ImageUnknown},
      {"JPEG Adobe first", Bytes({0xFF, 0xD8, 0xFF, 0xEE}, 20), ImageUnknown},
      {"GIF87a", Bytes({'G', 'I', 'F', '8', '7', 'a'}, 20), ImageGif},
      {"GIF89a", Bytes({'G', 'I', 'F', '8', '9', 'a'}, 20), ImageGif},
      {"GIF89b", Bytes({'G', 'I', 'F', '8', '9', 'b'}, 20), ImageUnknown},
      {"GIF88a", Bytes({'G', 'I', 'F', '8', '8', 'a'}, 20), ImageUnknown},
      {"PNG", Bytes({0x89, 'P', 'N', 'G'}, 20), ImagePng},
      {"TGA 24", TgaHeader(2, 24, 18), ImageTga},
      {"TGA grey 32", TgaHeader(3, 32, 18), ImageTga},
      {"TGA 16", TgaHeader(2, 16, 18), ImageTga},
      {"TGA 8", TgaHeader(3, 8, 18), ImageUnknown},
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
  // An 8-bit file whose biClrUsed says 2 still gives up 1024 bytes as its table; the
  // size field counts every byte after it.
  BmpSpec s = Bmp8Spec(4, 1, 0, {1, 1, 1, 1, 9, 9}, 0x11);
  s.clrUsed = 2;
  ImageFrames frames;
  ASSERT_EQ(1, Decode(frames, MakeBmp(s)));
  EXPECT_EQ(40u + 1024u, frames.m_frames[0].header.size());
  EXPECT_EQ(6u, frames.m_frames[0].size);
  EXPECT_EQ(2u, frames.m_frames[0].Header()->biClrUsed);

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
      {"header size 12", with(14, le32(12))},
      {"header size 64", with(14, le32(64))},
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
  // 8-bit grey: a 256-entry grey table. Sniffing only knows depths 16, 24 and 32, so the
  // grey file goes to the decoder directly.
  const std::vector<uint8_t> grey = MakeTga(2, 1, 8, 3, {128, 7});
  ImageFrames g;
  ASSERT_EQ(1, DecodeTga(g, grey.data(), grey.size()));
  EXPECT_EQ(40u + 1024u, g.m_frames[0].header.size());
  EXPECT_EQ(0x808080u, FramePixel(g.m_frames[0], 0, 0));
  EXPECT_EQ(0x070707u, FramePixel(g.m_frames[0], 1, 0));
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
  // Adobe CMYK starts with APP14, which sniffing does not take: decoded directly, and
  // through sniffing once an Exif segment comes first.
  ExpectEqualsReference(ReadFixture("cmyk.jpg"), "cmyk.pnm", 32, false);
  ExpectEqualsReference(ExifFirst(ReadFixture("cmyk.jpg")), "cmyk.pnm", 32, true);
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
