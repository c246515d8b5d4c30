// The image store's GDI side under Wine: fitting into the bound, drawing into a memory
// DC, the image table with files and the test program's resources, and the full load
// (decode and fit) of hostile input.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "../images/DecoderSweep.h"
#include "../images/GifWriter.h"
#include "../images/ImageTestUtil.h"
#include "../images/PngWriter.h"
#include "ImageLoad.h"
#include "ImageTable.h"
#include "MemoryCanvas.h"

using namespace kxtest;

namespace {

// Both sides are 100. The tests that go through ImageTable pass no bound, yet they expect sizes
// worked out from the same 100 x 100 (300 x 200 gives 100 x 66), so a change here must go with the
// table's own limit.
const KxSize kBound = {100, 100};

// A fresh directory under the temporary path, removed with its files afterwards.
class TempDir {
 public:
  // GetTempPathW gives a path that ends in a backslash, so the name is appended directly. The
  // process id keeps two running copies of the test program apart.
  TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    m_path = std::wstring(base) + L"kximg" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::to_wstring(GetTickCount());
    CreateDirectoryW(m_path.c_str(), nullptr);
  }
  // The files go first because RemoveDirectoryW removes only an empty directory. Deleting a name
  // that was never created, or that a test has deleted already, just fails and does no harm, so
  // File() may register names without a file behind them.
  ~TempDir() {
    for (const std::wstring& f : m_files) DeleteFileW(f.c_str());
    RemoveDirectoryW(m_path.c_str());
  }
  // Registers the name for removal but creates nothing, which is how a test gets the path of a
  // missing file. The result is a copy, since a reference into m_files would dangle once the
  // vector grows.
  std::wstring File(const wchar_t* name) {
    m_files.push_back(m_path + L"\\" + name);
    return m_files.back();
  }
  // CREATE_ALWAYS replaces a file of the same name, and an empty vector leaves a file of zero
  // bytes. The share mode is 0, so the handle has to be closed before the path is handed to a
  // loader, which could not open the file otherwise.
  std::wstring Write(const wchar_t* name, const std::vector<uint8_t>& bytes) {
    std::wstring p = File(name);
    HANDLE f = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (f != INVALID_HANDLE_VALUE) {
      if (!bytes.empty()) WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      CloseHandle(f);
    }
    return p;
  }
  const std::wstring& Path() const { return m_path; }

 private:
  std::wstring m_path;
  std::vector<std::wstring> m_files;
};

// A 24-bit BMP whose pixels start at byte 54: 14 bytes of file header and 40 of info header. Tests
// rely on that offset when they compare or pass on the raw rows. y counts from the top of the
// picture in either row order.
std::vector<uint8_t> Quads24(int w, int h, bool topDown = false) {
  return MakeBmp24(w, h, [w, h](int x, int y) { return QuadColour(x, y, w, h); }, topDown);
}

// The 1 asks for fitting, so tests that call this see the frame as it is after shrinking to
// kBound, not as the decoder made it. The result is 1 for a usable image; a refused one gives 0.
int Load(ImageFrames& frames, const std::vector<uint8_t>& bytes) {
  return LoadImageFromMemory(frames, bytes.data(), bytes.size(), 1, &kBound);
}

// Compares the three low bytes one by one and ignores the top byte. The tolerance is inclusive:
// with 4, 0xFF0000 matches 0xFB0000 but not 0xFA0000.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8) {
    const int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// Samples the middle of each quadrant, away from the edges that scaling may shift. A 100 x 66
// frame is read at x 25 or 75 and y 16 or 49. The height is used as a plain count, so the frame
// must be bottom-up; a negative biHeight would give negative rows.
void ExpectQuadrants(const ImageFrame& f, int tolerance) {
  const int w = f.Header()->biWidth, h = f.Header()->biHeight;
  for (int q = 0; q < 4; ++q) {
    const int x = (q & 1) ? 3 * w / 4 : w / 4, y = (q & 2) ? 3 * h / 4 : h / 4;
    EXPECT_TRUE(Near(QuadColour(x, y, w, h), FramePixel(f, x, y), tolerance))
        << "quadrant " << q << ": " << std::hex << FramePixel(f, x, y);
  }
}

}  // namespace

// ---- Fitting ------------------------------------------------------------------------

TEST(ImageFit, FramesShrinkIntoTheBoundUpright) {
  // The longer side becomes 100 and the other is scaled by the same ratio and cut to a whole
  // number: 300 x 200 gives 66.7, so 66, and 101 x 50 gives 49.5, so 49. For 1000 x 5 the result
  // is 0.5, so 0, and the load still counts as a success.
  struct Case {
    int w, h;
    bool topDown;
    int fw, fh;
  } cases[] = {
      {300, 200, false, 100, 66}, {200, 300, false, 66, 100}, {1024, 768, false, 100, 75},
      {101, 50, false, 100, 49},  {101, 100, false, 100, 99}, {100, 101, false, 99, 100},
      {80, 400, true, 20, 100},   {200, 300, true, 66, 100},  {1000, 5, false, 100, 0},
      {5, 1000, true, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.topDown ? " top-down" : ""));
    ImageFrames frames;
    ASSERT_EQ(1, Load(frames, Quads24(c.w, c.h, c.topDown)));
    const ImageFrame& f = frames.m_frames[0];
    EXPECT_EQ(c.fw, f.Header()->biWidth);
    EXPECT_EQ(c.fh, f.Header()->biHeight);  // positive: bottom-up
    // Rows are padded to four bytes. At 66 pixels a row holds 198 bytes and takes 200, so the 66 x
    // 100 frames have 20000 bytes; a frame with an empty side has none.
    EXPECT_EQ(static_cast<size_t>(DibStride(24, c.fw)) * c.fh, f.bits.size());
    EXPECT_EQ(1u, f.delay);
    // The frames of 100 x 0 and 0 x 100 have no pixel to sample, so reading quadrants from them
    // would go outside their rows.
    if (c.fw > 1 && c.fh > 1) ExpectQuadrants(f, 0);
  }
}

TEST(ImageFit, FramesWithinTheBoundAreLeftAlone) {
  const std::vector<uint8_t> file = Quads24(100, 100, true);
  ImageFrames frames;
  ASSERT_EQ(1, Load(frames, file));
  // A side equal to the bound still fits. The negative height shows that the frame was not
  // redrawn, since fitting would have turned it bottom-up, and the rows must then be the file's
  // bytes from offset 54 on, unchanged.
  EXPECT_EQ(-100, frames.m_frames[0].Header()->biHeight);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.end()), frames.m_frames[0].bits);
  // Without the fit flag or with a bound of side 1 nothing is fitted.
  const std::vector<uint8_t> big = Quads24(300, 200);
  const KxSize tiny = {1, 50};
  ASSERT_EQ(1, LoadImageFromMemory(frames, big.data(), big.size(), 0, &kBound));
  EXPECT_EQ(300, frames.m_frames[0].Header()->biWidth);
  ASSERT_EQ(1, LoadImageFromMemory(frames, big.data(), big.size(), 1, &tiny));
  EXPECT_EQ(300, frames.m_frames[0].Header()->biWidth);
  EXPECT_EQ(1u, frames.Count());  // the earlier frames were cleared first
}

TEST(ImageFit, OtherDecodersAndDepthsKeepTheirPicture) {
  // Top-down JPEG frames of four quadrants.
  for (const char* name : {"quads_80x400.jpg", "quads_200x300.jpg"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = ReadFixture(name);
    ImageFrames frames;
    ASSERT_EQ(1, Load(frames, file));
    const KxBitmapInfoHeader* h = frames.m_frames[0].Header();
    EXPECT_EQ(100, h->biHeight);
    // The character at index 6 is the first digit of the width in the file name: '8' for 80 x 400,
    // which becomes 20 x 100, and '2' for 200 x 300, which becomes 66 x 100. Both end up 100 high.
    EXPECT_EQ(name[6] == '8' ? 20 : 66, h->biWidth);
    // JPEG is lossy, so the colours are compared with a margin of 24 per channel, where the
    // uncompressed formats must match exactly.
    ExpectQuadrants(frames.m_frames[0], 24);
  }
  // A 32-bit TGA, stored bottom row first.
  const int w = 240, h = 120;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Row y of the buffer is picture row h - 1 - y, because the file stores the bottom row
      // first. Asking QuadColour for row y would turn the expected picture upside down.
      const uint32_t c = QuadColour(x, h - 1 - y, w, h);
      uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
      // The colour is 0xRRGGBB, so its low byte is blue, and the bytes go out as blue, green, red,
      // alpha.
      p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = 0xFF;
    }
  ImageFrames frames;
  ASSERT_EQ(1, Load(frames, MakeTga(w, h, 32, 2, px)));
  EXPECT_EQ(100, frames.m_frames[0].Header()->biWidth);
  EXPECT_EQ(50, frames.m_frames[0].Header()->biHeight);
  ExpectQuadrants(frames.m_frames[0], 0);
}

TEST(ImageFit, PaletteFramesKeepTheirColours) {
  // Quadrants through a colour table of 4 (then 2^n) entries at 8 and 4 bits.
  for (uint16_t bits : {uint16_t(8), uint16_t(4)}) {
    SCOPED_TRACE(bits);
    const int w = 210, h = 140;
    BmpSpec s;
    s.bitCount = bits;
    s.width = w;
    s.height = h;
    // Four bytes for each of the 2^bits entries: 1024 bytes at 8 bits and 64 at 4 bits. Entries
    // past the first four stay black, so a pixel that got a wrong index would most likely show up
    // as a wrong colour.
    s.table.assign(4u << bits, 0);
    const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    for (int i = 0; i < 4; ++i) {
      s.table[4 * i] = uint8_t(colours[i]);
      s.table[4 * i + 1] = uint8_t(colours[i] >> 8);
      s.table[4 * i + 2] = uint8_t(colours[i] >> 16);
    }
    const uint32_t stride = DibStride(bits, w);
    s.pixels.assign(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t index = (x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0);
        const uint32_t bit = static_cast<uint32_t>(x) * bits;
        // Rows are stored bottom-up, and within a byte the leftmost pixel takes the high bits. At
        // 4 bits, x = 2 starts at bit 8 and is shifted by 4, and x = 3 starts at bit 12 and is
        // shifted by 0, both in byte 1. The OR needs the buffer to start out as zeros.
        s.pixels[static_cast<size_t>(h - 1 - y) * stride + bit / 8] |= uint8_t(index << (8 - bits - bit % 8));
      }
    ImageFrames frames;
    ASSERT_EQ(1, Load(frames, MakeBmp(s)));
    EXPECT_EQ(100, frames.m_frames[0].Header()->biWidth);
    EXPECT_EQ(66, frames.m_frames[0].Header()->biHeight);
    // Fitting must keep the depth and not turn a palette frame into true colour. The colours are
    // then compared with tolerance 0, so blended or remapped entries would fail as well.
    EXPECT_EQ(bits, frames.m_frames[0].Header()->biBitCount);
    ExpectQuadrants(frames.m_frames[0], 0);
  }
}

TEST(ImageFit, EveryFrameIsFittedOnItsOwn) {
  const std::vector<uint8_t> file = Quads24(300, 200);
  KxBitmapInfoHeader h;
  // The info header follows the 14-byte file header. It is copied out because that offset is not
  // aligned for the struct.
  std::memcpy(&h, file.data() + 14, sizeof(h));
  ImageFrames frames;
  // Two copies of one picture that differ in their delays, 10 and 20, so that the check after
  // fitting can tell whether each frame kept its own.
  ASSERT_EQ(1, frames.AddFrame(&h, nullptr, file.data() + 54, static_cast<uint32_t>(file.size() - 54), 10, 0));
  ASSERT_EQ(1, frames.AddFrame(&h, nullptr, file.data() + 54, static_cast<uint32_t>(file.size() - 54), 20, 0));
  frames.FitToBound(1, &kBound);
  for (const ImageFrame& f : frames.m_frames) {
    EXPECT_EQ(100, f.Header()->biWidth);
    EXPECT_EQ(66, f.Header()->biHeight);
    // The field still says 180000 (200 rows of 900 bytes) although a fitted frame of this kind
    // holds 66 rows of 300. Code that needs the number of stored bytes must take it from
    // bits.size().
    EXPECT_EQ(file.size() - 54, f.size);  // the size field is left as it was
    ExpectQuadrants(f, 0);
  }
  EXPECT_EQ(20u, frames.m_frames[1].delay);
}

TEST(ImageFit, FramesThatCannotBeFittedAreRefused) {
  // Run-length rows cannot go into a DIB section: a small one is kept as it is, a large
  // one would keep a width beyond the bound and is refused.
  auto rle = [](int w) {
    // Compression 1 is BI_RLE8. Its data is a stream of byte pairs, not rows of fixed length, so
    // the four rows below are encoded by hand.
    BmpSpec s = Bmp8Spec(w, 4, 1, {});
    s.table[4 + 2] = 0xFF;  // entry 1 red
    for (int row = 0; row < 4; ++row) {
      // A run is a count byte and an index byte, and a count cannot go past 255, so wide rows are
      // split: 400 goes out as 200 and 200, while 60 is a single run.
      for (int left = w; left > 0; left -= 200) {
        s.pixels.push_back(uint8_t(left < 200 ? left : 200));
        s.pixels.push_back(1);
      }
      s.pixels.insert(s.pixels.end(), {0, 0});  // end of line
    }
    s.pixels.insert(s.pixels.end(), {0, 1});  // end of bitmap
    return MakeBmp(s);
  };
  ImageFrames frames;
  EXPECT_EQ(1, Load(frames, rle(60)));
  EXPECT_EQ(60, frames.m_frames[0].Header()->biWidth);
  // The canvas is 20 pixels wider than the picture, so column 59 must be the last red one and
  // column 60 still white. The run-length data is stored undecoded, and the drawing call is what
  // expands it.
  MemoryCanvas canvas(80, 4);
  EXPECT_EQ(1, frames.DrawFrame(canvas.Dc(), 0, 0, 0, SRCCOPY, 0));
  EXPECT_EQ(0xFF0000u, canvas.At(59, 3));
  EXPECT_EQ(0xFFFFFFu, canvas.At(60, 3));
  // The same ImageFrames object still holds the 60-pixel image here. The refused load must leave
  // it empty, with neither the old frame nor the oversized one.
  EXPECT_EQ(0, Load(frames, rle(400)));
  EXPECT_EQ(0u, frames.Count());
}

// ---- Drawing ------------------------------------------------------------------------

TEST(ImageDraw, DrawnOneToOneAtThePlaceAndInverted) {
  ImageTable table;
  TempDir dir;
  const int id = table.AddImage(dir.Write(L"q.bmp", Quads24(300, 200)).c_str());
  ASSERT_EQ(0, id);
  ImageFrames* frames = table.m_byId[0]->frames;
  // The table's stored frame is already fitted to 100 x 66, and the expected pixels are read from
  // it. The test therefore checks placing and the raster operation, not the scaling.
  const ImageFrame& f = frames->m_frames[0];
  const int w = 100, h = 66, x0 = 7, y0 = 5;
  for (DWORD rop : {DWORD(SRCCOPY), DWORD(NOTSRCCOPY)}) {
    MemoryCanvas canvas(120, 80);
    ASSERT_EQ(1, table.DrawImage(id, canvas.Dc(), x0, y0, rop, 0));
    int wrong = 0;
    for (int y = 0; y < canvas.H(); ++y)
      for (int x = 0; x < canvas.W(); ++x) {
        const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
        uint32_t want = inside ? FramePixel(f, x - x0, y - y0) : 0xFFFFFFu;
        // NOTSRCCOPY writes the inverse of the source, and the canvas around the picture must stay
        // white in both modes.
        if (inside && rop == NOTSRCCOPY) want ^= 0xFFFFFF;
        // Counts each wrong pixel but prints just the first three, so that a picture shifted by
        // one pixel does not flood the log.
        if (canvas.At(x, y) != want && ++wrong < 4)
          ADD_FAILURE() << "rop " << rop << " at " << x << "," << y << std::hex << ": " << canvas.At(x, y);
      }
    EXPECT_EQ(0, wrong);
  }
  // The outline in the DC's pen (black by default) around the picture.
  MemoryCanvas canvas(120, 80);
  // With the last argument 1 the outline covers the picture's own edge pixels and does not lie
  // around them. For a picture at (7, 5) of 100 x 66 the far corner is (106, 70), column 107 stays
  // white and (8, 6) still shows the image.
  ASSERT_EQ(1, table.DrawImage(id, canvas.Dc(), x0, y0, SRCCOPY, 1));
  for (auto [x, y] : {std::pair<int, int>{x0, y0}, {x0 + w - 1, y0}, {x0 + w - 1, y0 + h - 1}, {x0, y0 + h - 1},
                      {x0 + 50, y0}, {x0, y0 + 30}})
    EXPECT_EQ(0u, canvas.At(x, y)) << x << "," << y;
  EXPECT_EQ(FramePixel(f, 1, 1), canvas.At(x0 + 1, y0 + 1));
  EXPECT_EQ(0xFFFFFFu, canvas.At(x0 + w, y0));
  POINT pos;
  // Drawing lines moves the DC's current position. Finding it at the picture's top left corner
  // shows that the outline ended where it began.
  GetCurrentPositionEx(canvas.Dc(), &pos);
  EXPECT_EQ(x0, pos.x);
  EXPECT_EQ(y0, pos.y);
}

TEST(ImageDraw, MissingFramesAndEmptySidesDrawNothing) {
  MemoryCanvas canvas(120, 20);
  ImageFrames empty;
  EXPECT_EQ(0, empty.DrawFrame(canvas.Dc(), 0, 0, 0, SRCCOPY, 1));
  ImageFrames frames;
  ASSERT_EQ(1, Load(frames, Quads24(1000, 5)));
  // Frame 1 of a one-frame image is out of range and gives 0. Frame 0 below exists, so it gives 1
  // although its height is 0, and even with the outline asked for it must not leave a mark.
  EXPECT_EQ(0, frames.DrawFrame(canvas.Dc(), 1, 0, 0, SRCCOPY, 1));
  EXPECT_EQ(1, frames.DrawFrame(canvas.Dc(), 0, 3, 3, SRCCOPY, 1));  // 100 x 0
  for (int y = 0; y < canvas.H(); ++y)
    for (int x = 0; x < canvas.W(); ++x) ASSERT_EQ(0xFFFFFFu, canvas.At(x, y)) << x << "," << y;
  ImageTable table;
  EXPECT_EQ(0, table.DrawImage(0, canvas.Dc(), 0, 0, SRCCOPY, 1));
}

TEST(ImageDraw, GdiReadsEveryBmpVariantAsDecoded) {
  for (const BmpVariant& v : kBmpVariants) {
    std::vector<uint32_t> expected;
    ImageFrames frames;
    ASSERT_EQ(1, Load(frames, MakeBmpVariant(v, 7, 3, &expected))) << v.name;
    // The source is 7 pixels wide so that rows need padding: at 24 bits a row is 21 bytes and
    // takes 24. A wrong row length would shift the second and third rows. The canvas is one pixel
    // larger each way than the picture.
    MemoryCanvas canvas(8, 4);
    ASSERT_EQ(1, frames.DrawFrame(canvas.Dc(), 0, 0, 0, SRCCOPY, 0));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x)
        EXPECT_TRUE(Near(expected[y * 7 + x], canvas.At(x, y), v.bitCount == 16 ? 4 : 0))
            << v.name << " at " << x << "," << y << std::hex << ": " << canvas.At(x, y) << " != " << expected[y * 7 + x];
  }
}

// The system's own reader of BMP files (LoadImage from the file, as a DIB section) gives
// the very pixels that the decoder's frame has: bits offsets, short colour tables and 5-5-5
// without masks included. (Wine's reader refuses 56-byte headers, reads top-down files as
// black and takes some colours of OS/2 files from other table entries than the pixels
// name; GdiReadsEveryBmpVariantAsDecoded covers those kinds.)
TEST(ImageDraw, SystemBmpReaderAgreesWithTheDecoder) {
  TempDir dir;
  int n = 0, compared = 0;
  for (const BmpVariant& v : kBmpVariants) {
    if (v.topDown || v.infoSize == 56 || v.infoSize == 12) continue;
    SCOPED_TRACE(v.name);
    std::vector<uint32_t> expected;
    const std::vector<uint8_t> file = MakeBmpVariant(v, 7, 3, &expected);
    ImageFrames frames;
    // The decoder is called directly, without the step that fits the frame, so the comparison is
    // between two readers of the same bytes.
    ASSERT_EQ(1, DecodeBmp(frames, file.data(), file.size()));
    const std::wstring path = dir.Write((L"v" + std::to_wstring(n++) + L".bmp").c_str(), file);
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr);
    MemoryCanvas canvas(8, 4);
    HDC source = CreateCompatibleDC(canvas.Dc());
    HGDIOBJ old = SelectObject(source, bitmap);
    BitBlt(canvas.Dc(), 0, 0, 7, 3, source, 0, 0, SRCCOPY);
    // A bitmap must not be deleted while it is selected into a DC, so the old object goes back
    // before the DC and the bitmap are deleted.
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bitmap);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x)
        EXPECT_TRUE(Near(FramePixel(frames.m_frames[0], x, y), canvas.At(x, y), v.bitCount == 16 ? 4 : 0))
            << x << "," << y << std::hex << ": " << FramePixel(frames.m_frames[0], x, y) << " != " << canvas.At(x, y);
    ++compared;
  }
  // The loop skips several kinds of variant. Without a lower limit, a change to the variant list
  // or to the skip condition could leave the test passing with nothing compared.
  EXPECT_GE(compared, 14);
}

// ---- The image table ----------------------------------------------------------------

TEST(ImageTableTest, HashAndKeyOrder) {
  EXPECT_EQ(0u, HashPath(L""));
  EXPECT_EQ(97u, HashPath(L"a"));
  EXPECT_EQ(38273318u, HashPath(L"abc"));
  // The hash decides first: 1 sorts before 2 although "zzz" is greater than "a". The text is
  // compared only between equal hashes, as the pairs with hash 5 show.
  EXPECT_EQ(-1, ImageTable::CompareKey(1, L"zzz", 2, L"a"));
  EXPECT_EQ(1, ImageTable::CompareKey(0xFFFFFFFFu, L"a", 1, L"a"));  // unsigned hashes
  EXPECT_EQ(-1, ImageTable::CompareKey(5, L"ab", 5, L"abc"));
  EXPECT_EQ(1, ImageTable::CompareKey(5, L"abc", 5, L"ab"));
  // The comparison itself respects case, 'B' (66) coming before 'b' (98). Spellings of one path
  // meet only because the table turns names into lower-case keys before it compares them.
  EXPECT_EQ(-1, ImageTable::CompareKey(5, L"aB", 5, L"ab"));
  EXPECT_EQ(0, ImageTable::CompareKey(5, L"ab", 5, L"ab"));
  // Read as a signed 16-bit value, 0xFFFF would be -1 and sort before 'a'.
  EXPECT_EQ(1, ImageTable::CompareKey(5, L"\xFFFF", 5, L"a"));  // units as unsigned
}

TEST(ImageTableTest, IdsKeysAndSizes) {
  TempDir dir;
  ImageTable table;
  const std::wstring a = dir.Write(L"Quads.BMP", Quads24(300, 200));
  // Four inputs must be refused: bytes without the BMP signature, a DDS signature with no image
  // behind it, a file of zero bytes, and a path where nothing exists. They are added between two
  // good images so that an id wasted on a failure would show in the second one.
  const std::wstring bad = dir.Write(L"bad.bmp", std::vector<uint8_t>(60, 'B'));
  const std::wstring dds = dir.Write(L"x.dds", {'D', 'D', 'S', ' ', 0, 0, 0, 0, 0, 0, 0, 0});
  const std::wstring empty = dir.Write(L"empty.bmp", {});
  const std::wstring tga = dir.Write(L"t.tga", MakeTga(2, 2, 24, 2, std::vector<uint8_t>(12, 9)));
  const std::wstring missing = dir.File(L"missing.bmp");

  EXPECT_EQ(0, table.AddImage(a.c_str()));
  EXPECT_EQ(-1, table.AddImage(bad.c_str()));
  EXPECT_EQ(-1, table.AddImage(dds.c_str()));
  EXPECT_EQ(-1, table.AddImage(empty.c_str()));
  EXPECT_EQ(-1, table.AddImage(missing.c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(missing.c_str()));  // not created
  EXPECT_EQ(1, table.AddImage(tga.c_str()));  // failures consumed no id
  EXPECT_EQ(2u, table.m_byId.size());

  // The key: lower case with backslashes.
  std::wstring key = a;
  // Expects only the letters A to Z to be folded, by adding 32. Separators need no change here,
  // because the path was built with backslashes.
  for (wchar_t& c : key) c = (c >= L'A' && c <= L'Z') ? wchar_t(c + 32) : c;
  EXPECT_EQ(key, std::wstring(table.GetImagePath(0)));
  // Another case and "/" separators give the same id without decoding: the file is gone.
  DeleteFileW(a.c_str());
  std::wstring other = a;
  for (wchar_t& c : other) c = c == L'\\' ? L'/' : static_cast<wchar_t>(towupper(c));
  EXPECT_EQ(0, table.AddImage(other.c_str()));
  EXPECT_EQ(0, table.AddImage(a.c_str()));  // the original spelling too
  EXPECT_EQ(2u, table.m_byId.size());

  KxSize size = {};
  ASSERT_EQ(1, table.GetImageSize(0, &size));
  // The table reports the size of the fitted frame, 100 x 66, not the 300 x 200 of the file.
  // Layout and drawing by id therefore agree on the same size.
  EXPECT_EQ(100, size.cx);
  EXPECT_EQ(66, size.cy);
  ASSERT_EQ(1, table.GetImageSize(1, &size));
  EXPECT_EQ(2, size.cx);
  EXPECT_EQ(0, table.GetImageSize(0, nullptr));
  EXPECT_EQ(0, table.GetImageSize(5, &size));
  EXPECT_EQ(nullptr, table.GetImagePath(-1));
  EXPECT_EQ(1, table.EnsureImageLoaded(1));
  // Ids 0 and 1 are taken, so 2 is the first unknown one. Unknown ids, a null size pointer and a
  // negative id must all be answered without a crash: 0 from the calls that return a flag, null
  // from GetImagePath.
  EXPECT_EQ(0, table.EnsureImageLoaded(2));
  int id = -1;
  EXPECT_EQ(1, table.FindIdByName(tga.c_str(), &id));
  EXPECT_EQ(1, id);
  // A refused file leaves no entry under its name either, so a later search does not find an image
  // that could not be loaded.
  EXPECT_EQ(0, table.FindIdByName(bad.c_str(), &id));
}

TEST(ImageTableTest, SearchesAndEmptyImages) {
  ImageTable table;
  uint32_t index = 99;
  EXPECT_EQ(0, table.FindById(-1, &index));
  // After a failed search the index is the place where the entry would belong. In an empty table
  // that is 0, and the 99 set above proves that it is written even on failure.
  EXPECT_EQ(0u, index);
  EXPECT_EQ(0, table.FindByName(L"x", &index));
  EXPECT_EQ(0u, index);
  const wchar_t* names[] = {L"C:\\e", L"c:/D", L"c:\\b", L"c:\\a", L"c:\\c"};
  // The names mix case and separators and arrive out of order, while the ids rise from 0 to 4.
  // That makes the order by id and the order by name differ. The test hands over the new
  // ImageFrames and does not delete them itself.
  for (int i = 0; i < 5; ++i) table.RegisterImage(i, names[i], new ImageFrames);
  EXPECT_EQ(0, table.FindById(7, &index));
  // Id 7 would go after the five entries, at index 5, and id -1 before them, at 0.
  EXPECT_EQ(5u, index);
  EXPECT_EQ(0, table.FindById(-1, &index));
  EXPECT_EQ(0u, index);
  EXPECT_EQ(1, table.FindById(3, &index));
  EXPECT_EQ(3u, index);
  // Neighbours must be strictly increasing, which shows both that the list is sorted and that no
  // key occurs twice.
  for (size_t i = 1; i < table.m_byName.size(); ++i)
    EXPECT_LT(ImageTable::CompareKey(table.m_byName[i - 1]->hash, table.m_byName[i - 1]->path.data(),
                                     table.m_byName[i]->hash, table.m_byName[i]->path.data()),
              0);
  EXPECT_EQ(1, table.FindByName(L"C:/d", &index));
  // The index is a position in m_byName and not an id. "C:/d" and the registered "c:/D" both
  // become c:\d, which is the image with id 1.
  EXPECT_EQ(1, table.m_byName[index]->id);
  EXPECT_EQ(std::wstring(L"c:\\d"), table.GetImagePath(1));
  // An image whose decoder gave no frame measures 0 x 0.
  KxSize size = {7, 7};
  EXPECT_EQ(1, table.GetImageSize(2, &size));
  EXPECT_EQ(0, size.cx);
  EXPECT_EQ(0, size.cy);
}

TEST(ImageTableTest, ResourceImagesByKey) {
  ImageTable table;
  // The key names a resource in the form prefix, name, type. AddImageFromResource with the same
  // name and type must therefore find this image again and not load a second one.
  const int id = table.AddImage(L"Res:\\\\quads\\kximage");
  ASSERT_EQ(0, id);
  EXPECT_EQ(std::wstring(L"res:\\\\quads\\kximage"), table.GetImagePath(id));
  KxSize size = {};
  ASSERT_EQ(1, table.GetImageSize(id, &size));
  EXPECT_EQ(100, size.cx);
  EXPECT_EQ(66, size.cy);
  ExpectQuadrants(table.m_byId[0]->frames->m_frames[0], 0);
  EXPECT_EQ(id, table.AddImage(L"RES:\\\\QUADS\\KXIMAGE"));
  EXPECT_EQ(id, table.AddImage(L"Res://quads/kximage"));  // as RTF gives keys back
  EXPECT_EQ(id, table.AddImageFromResource(L"QUADS", L"KXIMAGE"));
  // A key without a type cannot name a resource, and a name or type that the program does not
  // contain is refused in the same way.
  EXPECT_EQ(-1, table.AddImage(L"Res:\\\\quads"));
  EXPECT_EQ(-1, table.AddImage(L"Res:\\\\nothing\\kximage"));
  EXPECT_EQ(-1, table.AddImageFromResource(L"quads", L"other"));
  // Written with "/" the first time, a key still finds its resource.
  EXPECT_EQ(1, table.AddImage(L"res:/\\prog/KXIMAGE"));
  ASSERT_EQ(1, table.GetImageSize(1, &size));
  // This resource is 48 x 40, within the bound, so it keeps its size, while the one above was
  // fitted.
  EXPECT_EQ(48, size.cx);
  EXPECT_EQ(40, size.cy);
  EXPECT_EQ(2u, table.m_byId.size());
}

TEST(ImageTableTest, FilesOfFourGigabytesAreRefused) {
  TempDir dir;
  const std::wstring path = dir.Write(L"huge.bmp", Quads24(4, 4));
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  LARGE_INTEGER end;
  // The 102 is the length of the small BMP written above: 54 bytes of headers and four rows of 12
  // bytes. A size cut to 32 bits would therefore describe a complete, valid image.
  end.QuadPart = (1LL << 32) + 102;  // the low 32 bits alone would read as a small BMP
  // SetEndOfFile moves the end to the file pointer without writing data, so the test need not fill
  // 4 GB. The handle has no sharing and must be closed before the table tries to open the file.
  const bool grown = SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f);
  CloseHandle(f);
  if (!grown) GTEST_SKIP() << "no sparse file of 4 GB here";
  ImageTable table;
  EXPECT_EQ(-1, table.AddImage(path.c_str()));
  ImageFrames frames;
  EXPECT_EQ(0, LoadImageFile(frames, path.c_str(), 1, &kBound));
}

TEST(ImageTableTest, TwoThreadsAddingOnePathGetOneId) {
  TempDir dir;
  const std::wstring a = dir.Write(L"a.bmp", Quads24(300, 200));
  const std::wstring b = dir.Write(L"b.bmp", Quads24(30, 20));
  ImageTable table;
  int ids[4] = {};
  // Each thread writes its own two elements of ids, so the array needs no lock; the joins below
  // come before the values are read.
  std::thread t1([&] { ids[0] = table.AddImage(a.c_str()), ids[1] = table.AddImage(b.c_str()); });
  std::thread t2([&] { ids[2] = table.AddImage(a.c_str()), ids[3] = table.AddImage(b.c_str()); });
  t1.join();
  t2.join();
  EXPECT_EQ(ids[0], ids[2]);
  EXPECT_EQ(ids[1], ids[3]);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(2u, table.m_byId.size());
  // Both threads may get as far as decoding the same file. The one that comes second must take the
  // id already registered, so the counter stands at 2 and no id is lost.
  EXPECT_EQ(2, table.m_nextId);
}

// ---- GIF and PNG through the whole load -------------------------------------------

namespace {

// The colour a PNG sample set stands for, worked out from the file's samples alone.
uint32_t PngColour(const pngw::PngImage& img, uint32_t x, uint32_t y) {
  // Samples are stored row by row from the top, with all channels of a pixel together, so the
  // pixel number is multiplied by the channel count.
  const uint16_t* s = &img.samples[(static_cast<size_t>(y) * img.width + x) * pngw::Channels(img.colorType)];
  // Spreads a sample over 0 to 255 so that the highest level becomes 255: 3 x 85 at two bits, 15 x
  // 17 at four. Sixteen-bit samples keep their high byte.
  auto level = [&](uint16_t v) -> uint32_t {
    switch (img.bitDepth) {
      case 1: return v * 255u;
      case 2: return v * 85u;
      case 4: return v * 17u;
      case 16: return v >> 8;
      default: return v;
    }
  };
  if (img.colorType == 3) {
    const auto& p = img.palette[s[0]];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
  // Multiplying by 0x010101 copies the grey level into the three channels. The alpha sample of
  // types 4 and 6 is not used, so the tests expect images to be drawn without blending.
  if (img.colorType == 0 || img.colorType == 4) return level(s[0]) * 0x010101u;
  return level(s[0]) << 16 | level(s[1]) << 8 | level(s[2]);
}

// Bits per pixel of the frame a PNG of this colour type and depth must give.
uint16_t PngFrameBits(uint8_t colorType, uint8_t depth) {
  if (colorType == 2) return 24;
  if (colorType == 6) return 32;
  // The checks for types 2 and 6 must come first, or their 16-bit images would land here. What
  // remains is grey with alpha, which keeps its grey channel alone, and grey at 16 bits, which is
  // cut to 8.
  if (colorType == 4 || depth == 16) return 8;
  // The frames have no 2-bit format, so depth 2 is widened to 4 bits per pixel; 1, 4 and 8 stay as
  // they are.
  return depth == 2 ? 4 : depth;
}

// Rounds a row up to whole 32-bit words: 13 pixels of 8 bits are 104 bits, which take 4 words or
// 16 bytes. It is worked out here so that the checks do not lean on the code under test.
uint32_t Stride(uint32_t bits, uint32_t width) { return (bits * width + 31) / 32 * 4; }

// Samples of a PNG; `colour` (0xRRGGBB) gives the pixels of true-colour images, `index`
// the palette index (or grey level) of the others.
pngw::PngImage MakePng(uint32_t w, uint32_t h, uint8_t colorType, uint8_t depth, bool interlaced,
                       const std::function<uint32_t(uint32_t, uint32_t)>& value) {
  pngw::PngImage img;
  img.width = w;
  img.height = h;
  img.colorType = colorType;
  img.bitDepth = depth;
  img.interlaced = interlaced;
  const uint32_t ch = pngw::Channels(colorType);
  img.samples.resize(static_cast<size_t>(w) * h * ch);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint16_t* s = &img.samples[(static_cast<size_t>(y) * w + x) * ch];
      const uint32_t v = value(x, y);
      if (colorType == 2 || colorType == 6) {
        // 257 turns 0xFF into 0xFFFF, and the high byte of the product is the original value
        // again: 200 x 257 is 51400, whose high byte is 200. PngColour therefore gets back the
        // very colour that was put in.
        const uint32_t scale = depth == 16 ? 257 : 1;
        s[0] = static_cast<uint16_t>((v >> 16 & 0xFF) * scale);
        s[1] = static_cast<uint16_t>((v >> 8 & 0xFF) * scale);
        s[2] = static_cast<uint16_t>((v & 0xFF) * scale);
        // Alpha changes from pixel to pixel, so a loader that blended or premultiplied with it
        // would give colours that differ from the samples.
        if (colorType == 6) s[3] = static_cast<uint16_t>((x * 7 + y) % 256 * scale);
      } else {
        s[0] = static_cast<uint16_t>(v);
        // The sum is stored without a modulus, so at depth 8 the width and height must add up to
        // no more than 257 for it to stay a valid sample.
        if (colorType == 4) s[1] = static_cast<uint16_t>(x + y);
      }
    }
  // The palette is left empty; for colour type 3 the caller has to fill it before the image is
  // written or passed to PngColour.
  return img;
}

// Draws image `id` at (3, 4) on a white canvas 6 pixels larger each way; every pixel of
// the picture must be colour(x, y) and every other one white.
template <typename Colour>
void ExpectDrawnById(ImageTable& table, int id, int w, int h, Colour colour) {
  // The margins are 3 left, 3 right, 4 above and 2 below. They differ above and below so that a
  // picture placed upside down or with its offsets swapped does not pass by chance.
  MemoryCanvas canvas(w + 6, h + 6);
  ASSERT_EQ(1, table.DrawImage(id, canvas.Dc(), 3, 4, SRCCOPY, 0));
  int wrong = 0;
  for (int y = 0; y < canvas.H(); ++y)
    for (int x = 0; x < canvas.W(); ++x) {
      const bool inside = x >= 3 && x < 3 + w && y >= 4 && y < 4 + h;
      const uint32_t want = inside ? colour(x - 3, y - 4) : 0xFFFFFFu;
      if (canvas.At(x, y) != want && ++wrong < 4)
        ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << canvas.At(x, y) << " != " << want;
    }
  EXPECT_EQ(0, wrong);
}

// The one frame of image `id` as the table holds it.
const ImageFrame& OnlyFrame(ImageTable& table, int id) {
  uint32_t index = 0;
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used in
  // a function that returns one. The reference points into the table's storage, so the table has
  // to outlive it.
  EXPECT_EQ(1, table.FindById(id, &index));
  const ImageFrames* frames = table.m_byId[index]->frames;
  EXPECT_EQ(1u, frames->Count());
  return frames->m_frames[0];
}

// Quadrants of a fitted frame, read from its rows and as drawn by id.
void ExpectFittedQuadrants(ImageTable& table, int id, const ImageFrame& f, int w, int h) {
  // The sizes are asserted before anything is sampled, since the sample points are computed from
  // them. The quadrants are then checked twice, in the stored bits and after GDI has drawn them,
  // so a wrong header or colour table is caught even when the rows are right.
  ASSERT_EQ(w, f.Header()->biWidth);
  ASSERT_EQ(h, f.Header()->biHeight);
  EXPECT_EQ(static_cast<size_t>(Stride(f.Header()->biBitCount, w)) * h, f.bits.size());
  ExpectQuadrants(f, 0);
  MemoryCanvas canvas(w, h);
  ASSERT_EQ(1, table.DrawImage(id, canvas.Dc(), 0, 0, SRCCOPY, 0));
  for (int q = 0; q < 4; ++q) {
    const int x = (q & 1) ? 3 * w / 4 : w / 4, y = (q & 2) ? 3 * h / 4 : h / 4;
    EXPECT_EQ(QuadColour(x, y, w, h), canvas.At(x, y)) << "quadrant " << q;
  }
}

// The order matches QuadIndex: top left, top right, bottom left, bottom right. An index is thus
// the number of its quadrant, and looking it up here gives the same colour as QuadColour.
const std::vector<gifw::Rgb> kQuadPalette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

// Adds 1 for the right half and 2 for the lower half: in a 320 x 180 image the pixel (200, 100)
// gives 3. A caller that passes y = 0 gets just 0 and 1, which is how the 1-bit palette image is
// made.
uint32_t QuadIndex(uint32_t x, uint32_t y, uint32_t w, uint32_t h) { return (x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0); }

// The indices of a w x h GIF image of four quadrants, and LZW with 2-bit roots.
std::vector<uint8_t> QuadIndices(uint32_t w, uint32_t h) {
  std::vector<uint8_t> indices(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) indices[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(QuadIndex(x, y, w, h));
  return indices;
}

gifw::LzwOptions Lzw2() {
  gifw::LzwOptions lzw;
  lzw.minCodeSize = 2;
  return lzw;
}

}  // namespace

TEST(ImageGifPng, SmallPngsLoadAndDrawTheirSamples) {
  // The sizes stay below the bound, so the frames must keep the size of the file and can be
  // compared pixel by pixel. Many widths are odd, so that rows of packed pixels end inside a byte.
  struct Case {
    uint8_t colorType, depth;
    bool interlaced;
    uint32_t w, h;
  } cases[] = {
      {0, 1, false, 13, 7}, {0, 2, true, 11, 9},  {0, 4, false, 7, 5},  {0, 8, true, 33, 20}, {0, 16, false, 9, 4},
      {3, 1, true, 17, 3},  {3, 2, false, 10, 6}, {3, 4, true, 21, 8},  {3, 8, false, 40, 30}, {2, 8, true, 37, 21},
      {2, 16, false, 5, 9}, {4, 8, false, 6, 6},  {4, 16, true, 8, 3},  {6, 8, false, 99, 2},  {6, 16, true, 14, 14},
  };
  // A fixed seed makes the random samples the same on every run. The cases draw from one generator
  // in turn, so adding a case in the middle changes the data of those after it.
  std::mt19937 rng(31);
  TempDir dir;
  ImageTable table;
  int nextId = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.colorType) << " depth " << int(c.depth) << " " << c.w << "x"
                                    << c.h << (c.interlaced ? " interlaced" : ""));
    // The number of values a sample can take, which keeps random indices within the palette: 4 at
    // depth 2, 65536 at depth 16.
    const uint32_t levels = c.depth == 16 ? 0x10000u : 1u << c.depth;
    std::vector<std::array<uint8_t, 3>> palette;
    if (c.colorType == 3) {
      palette.resize(levels);
      for (auto& p : palette) p = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    }
    pngw::PngImage img = MakePng(c.w, c.h, c.colorType, c.depth, c.interlaced, [&](uint32_t, uint32_t) {
      return c.colorType == 2 || c.colorType == 6 ? rng() & 0xFFFFFF : rng() % levels;
    });
    img.palette = palette;
    const std::wstring path = dir.Write((L"s" + std::to_wstring(nextId) + L".png").c_str(), pngw::WritePng(img, rng()));
    const int id = table.AddImage(path.c_str());
    // The ids must rise by one with each image. The checks below depend on it, as they use the id
    // directly as an index into m_byId.
    ASSERT_EQ(nextId++, id);

    const ImageFrame& f = OnlyFrame(table, id);
    const uint16_t bits = PngFrameBits(c.colorType, c.depth);
    // The colour table follows the depth of the frame, not that of the file. A 2-bit PNG becomes a
    // 4-bit frame with 16 entries, so its header takes 40 + 64 = 104 bytes.
    const uint32_t tableEntries = bits <= 8 ? 1u << bits : 0;
    KxBitmapInfoHeader* h = nullptr;
    ASSERT_EQ(1, table.m_byId[id]->frames->GetFrameInfo(0, &h));
    EXPECT_EQ(40u, h->biSize);
    EXPECT_EQ(static_cast<int32_t>(c.w), h->biWidth);
    EXPECT_EQ(static_cast<int32_t>(c.h), h->biHeight);  // bottom-up
    EXPECT_EQ(1, h->biPlanes);
    EXPECT_EQ(bits, h->biBitCount);
    EXPECT_EQ(0u, h->biCompression);
    EXPECT_EQ(tableEntries, h->biClrUsed);
    EXPECT_EQ(0u, h->biSizeImage);  // the frame's size field, 0 for PNG frames
    EXPECT_EQ(0u, f.size);
    EXPECT_EQ(0u, f.delay);
    EXPECT_EQ(40u + 4 * tableEntries, f.header.size());
    // For the 11 x 9 image of depth 2 the frame has 4 bits per pixel: 44 bits round up to 8 bytes
    // per row, which makes 72 bytes.
    EXPECT_EQ(static_cast<size_t>(Stride(bits, c.w)) * c.h, f.bits.size());
    KxSize size = {};
    ASSERT_EQ(1, table.GetImageSize(id, &size));
    EXPECT_EQ(static_cast<int32_t>(c.w), size.cx);
    EXPECT_EQ(static_cast<int32_t>(c.h), size.cy);
    ExpectDrawnById(table, id, c.w, c.h, [&](int x, int y) { return PngColour(img, x, y); });
  }
}

TEST(ImageGifPng, SmallGifsLoadAndDrawTheirIndices) {
  struct Case {
    uint16_t w, h;
    uint32_t colours;
    bool interlaced, local;
    // The code size must be able to hold the largest index: 3 bits for 5 colours, 4 for 16, 8 for
    // 256. Two colours still take 2, the smallest size that GIF allows.
    uint32_t minCodeSize;
  } cases[] = {
      {23, 17, 5, false, false, 3}, {10, 10, 2, true, false, 2}, {1, 1, 2, false, true, 2},
      {99, 99, 256, true, true, 8}, {6, 40, 16, false, true, 4},
  };
  std::mt19937 rng(57);
  TempDir dir;
  ImageTable table;
  int nextId = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " of " << c.colours
                                    << (c.interlaced ? " interlaced" : "") << (c.local ? " local table" : ""));
    std::vector<gifw::Rgb> palette(c.colours);
    for (auto& p : palette) p = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    std::vector<uint8_t> indices(static_cast<size_t>(c.w) * c.h);
    for (auto& i : indices) i = static_cast<uint8_t>(rng() % c.colours);
    gifw::LzwOptions lzw;
    lzw.minCodeSize = c.minCodeSize;
    gifw::GifBuilder b;
    // The palette goes either into the global table here or into the image's local table below,
    // never into both, so a loader that looked in the wrong place would have no colours to show.
    b.Header(c.w, c.h, c.local ? std::vector<gifw::Rgb>{} : palette);
    b.GraphicControl(-1, 12).Image(0, 0, c.w, c.h, indices, lzw, c.interlaced, c.local ? palette : std::vector<gifw::Rgb>{});
    const std::wstring path = dir.Write((L"s" + std::to_wstring(nextId) + L".gif").c_str(), b.Trailer().Bytes());
    const int id = table.AddImage(path.c_str());
    ASSERT_EQ(nextId++, id);

    const ImageFrame& f = OnlyFrame(table, id);
    const uint32_t stride = Stride(8, c.w);
    KxBitmapInfoHeader* h = nullptr;
    ASSERT_EQ(1, table.m_byId[id]->frames->GetFrameInfo(0, &h));
    EXPECT_EQ(40u, h->biSize);
    EXPECT_EQ(c.w, h->biWidth);
    EXPECT_EQ(c.h, h->biHeight);  // bottom-up
    EXPECT_EQ(1, h->biPlanes);
    EXPECT_EQ(8, h->biBitCount);
    EXPECT_EQ(0u, h->biCompression);
    EXPECT_EQ(stride * c.h, h->biSizeImage);  // the frame's size field: the screen's rows
    EXPECT_EQ(stride * c.h, f.size);
    EXPECT_EQ(12u, f.delay);
    // The colour table has 256 entries even for an image of two colours, since GIF frames are
    // stored at 8 bits whatever the size of their palette.
    EXPECT_EQ(40u + 1024u, f.header.size());
    EXPECT_EQ(static_cast<size_t>(stride) * c.h, f.bits.size());
    ExpectDrawnById(table, id, c.w, c.h, [&](int x, int y) {
      const gifw::Rgb& p = palette[indices[static_cast<size_t>(y) * c.w + x]];
      return static_cast<uint32_t>(p.r) << 16 | p.g << 8 | p.b;
    });
  }
}

TEST(ImageGifPng, LargePngsAndGifsAreFittedWithTheirQuadrants) {
  TempDir dir;
  ImageTable table;
  // fw and fh are the expected fitted sizes, with fractions cut off: 130 x 101 gives a height of
  // 77.7, so 77, and 250 x 120 gives exactly 48.
  struct PngCase {
    uint8_t colorType, depth;
    bool interlaced;
    uint32_t w, h;
    int fw, fh;
  } pngs[] = {
      {2, 8, true, 300, 200, 100, 66}, {3, 8, false, 200, 300, 66, 100}, {3, 2, true, 250, 120, 100, 48},
      {6, 16, false, 130, 101, 100, 77}, {3, 1, false, 101, 100, 100, 99},
  };
  int id = 0;
  for (const PngCase& c : pngs) {
    SCOPED_TRACE(testing::Message() << "PNG type " << int(c.colorType) << " depth " << int(c.depth) << " " << c.w
                                    << "x" << c.h);
    const uint32_t w = c.w, h = c.h;
    // A 1-bit palette has two colours: red left, green right.
    auto quad = [&](uint32_t x, uint32_t y) { return c.depth == 1 ? QuadIndex(x, 0, w, h) : QuadIndex(x, y, w, h); };
    pngw::PngImage img = MakePng(w, h, c.colorType, c.depth, c.interlaced, [&](uint32_t x, uint32_t y) {
      // Palette images take a quadrant index and the others the colour itself. Both describe the
      // same picture, so one check serves for the two kinds.
      return c.colorType == 3 ? quad(x, y) : QuadColour(x, y, w, h);
    });
    if (c.colorType == 3)
      for (const gifw::Rgb& q : kQuadPalette)
        if (img.palette.size() < (1u << c.depth)) img.palette.push_back({q.r, q.g, q.b});
    const std::wstring path = dir.Write((L"l" + std::to_wstring(id) + L".png").c_str(), pngw::WritePng(img, 5, 700));
    ASSERT_EQ(id, table.AddImage(path.c_str()));
    const ImageFrame& f = OnlyFrame(table, id);
    EXPECT_EQ(PngFrameBits(c.colorType, c.depth), f.Header()->biBitCount);
    // With two colours there are no four quadrants to look for. Each seventh row is checked
    // instead at columns 2, 25, 75 and 97, on both sides of the split at 50 and close to the outer
    // edges.
    if (c.depth == 1) {
      ASSERT_EQ(c.fw, f.Header()->biWidth);
      ASSERT_EQ(c.fh, f.Header()->biHeight);
      EXPECT_EQ(static_cast<size_t>(Stride(1, c.fw)) * c.fh, f.bits.size());
      for (int y = 0; y < c.fh; y += 7)
        for (int x : {2, c.fw / 4, 3 * c.fw / 4, c.fw - 3}) EXPECT_EQ(x < c.fw / 2 ? 0xFF0000u : 0x00FF00u, FramePixel(f, x, y));
    } else {
      ExpectFittedQuadrants(table, id, f, c.fw, c.fh);
    }
    ++id;
  }
  // A GIF of four quadrants, plain and interlaced.
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "GIF interlaced" : "GIF");
    const uint16_t w = 320, h = 180;
    const auto gif =
        gifw::GifBuilder().Header(w, h, kQuadPalette).Image(0, 0, w, h, QuadIndices(w, h), Lzw2(), interlaced).Trailer().Bytes();
    const std::wstring path = dir.Write((L"l" + std::to_wstring(id) + L".gif").c_str(), gif);
    ASSERT_EQ(id, table.AddImage(path.c_str()));
    const ImageFrame& f = OnlyFrame(table, id);
    EXPECT_EQ(Stride(8, w) * h, f.size);  // fitting leaves the size field alone
    // 320 x 180 scales to a height of 56.25, so 56.
    ExpectFittedQuadrants(table, id, f, 100, 56);
    ++id;
  }
}

TEST(ImageGifPng, EveryFrameOfAnAnimationIsFittedToOneSize) {
  // Frame 0 is four quadrants; each later image paints one quadrant in another colour
  // (index 3, then 0, then 1), each over the frame before.
  const uint16_t w = 240, h = 160;
  const gifw::LzwOptions lzw = Lzw2();
  gifw::GifBuilder b;
  b.Header(w, h, kQuadPalette).Application("NETSCAPE2.0", {1, 0, 0});
  b.GraphicControl(-1, 10).Image(0, 0, w, h, QuadIndices(w, h), lzw);
  const struct {
    uint16_t left, top;
    uint8_t index;
  } patches[] = {{0, 0, 3}, {120, 0, 0}, {0, 80, 1}};
  // Each patch is 120 x 80, exactly one quadrant of the screen. No edge of it falls inside another
  // quadrant, so the sample points see either the old colour or the new one.
  for (const auto& p : patches)
    b.GraphicControl(-1, 20).Image(p.left, p.top, w / 2, h / 2, std::vector<uint8_t>(size_t(w / 2) * (h / 2), p.index), lzw);
  TempDir dir;
  ImageTable table;
  const int id = table.AddImage(dir.Write(L"anim.gif", b.Trailer().Bytes()).c_str());
  ASSERT_EQ(0, id);
  const ImageFrames* frames = table.m_byId[0]->frames;
  ASSERT_EQ(4u, frames->Count());
  uint8_t quads[4] = {0, 1, 2, 3};  // the index in each quadrant of the current frame
  for (size_t i = 0; i < frames->Count(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    // Patch i - 1 belongs to frame i, as frame 0 is the full picture. The changes add up: {0, 1,
    // 2, 3} becomes {3, 1, 2, 3}, then {3, 0, 2, 3}, then {3, 0, 1, 3}. A loader that drew a patch
    // without the frame before it would fail in the other quadrants.
    if (i > 0) quads[(patches[i - 1].left ? 1 : 0) + (patches[i - 1].top ? 2 : 0)] = patches[i - 1].index;
    const ImageFrame& f = frames->m_frames[i];
    ASSERT_EQ(100, f.Header()->biWidth);
    ASSERT_EQ(66, f.Header()->biHeight);
    EXPECT_EQ(static_cast<size_t>(Stride(8, 100)) * 66, f.bits.size());
    EXPECT_EQ(Stride(8, w) * h, f.size);
    EXPECT_EQ(i == 0 ? 10u : 20u, f.delay);
    for (int q = 0; q < 4; ++q) {
      // The fitted height of 66 splits at row 33, so rows 16 and 50 lie well inside the upper and
      // lower halves, as columns 25 and 75 do to the left and right of 50.
      const int x = (q & 1) ? 75 : 25, y = (q & 2) ? 50 : 16;
      const gifw::Rgb& c = kQuadPalette[quads[q]];
      EXPECT_EQ(static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b, FramePixel(f, x, y)) << "quadrant " << q;
    }
  }
  KxSize size = {};
  ASSERT_EQ(1, table.GetImageSize(id, &size));
  EXPECT_EQ(100, size.cx);
  EXPECT_EQ(66, size.cy);
  ExpectFittedQuadrants(table, id, frames->m_frames[0], 100, 66);  // frame 0 is the one drawn
}

// An animation whose later frames are kept in colour (a local table without the colours
// on the screen) and disposed to the background: every frame is fitted, and drawn, with
// the colours it shows.
TEST(ImageGifPng, ColourFramesOfAnAnimationAreFittedAndDrawn) {
  const uint16_t w = 240, h = 160;
  const gifw::LzwOptions lzw = Lzw2();
  gifw::GifBuilder b;
  b.Header(w, h, kQuadPalette).Image(0, 0, w, h, QuadIndices(w, h), lzw);
  // Top left in cyan from a local table, then put back to the background (index 0, red).
  b.GraphicControl(-1, 0, 2).Image(0, 0, w / 2, h / 2, std::vector<uint8_t>(size_t(w / 2) * (h / 2), 0), lzw, false,
                                    {{0, 255, 255}});
  // This image has its own quadrant in blue. The top left corner must already show red again in
  // its frame, as the cyan patch was to be cleared after being shown.
  b.Image(w / 2, h / 2, w / 2, h / 2, std::vector<uint8_t>(size_t(w / 2) * (h / 2), 2), lzw);  // bottom right blue
  TempDir dir;
  ImageTable table;
  const int id = table.AddImage(dir.Write(L"colour.gif", b.Trailer().Bytes()).c_str());
  ASSERT_EQ(0, id);
  ImageFrames* frames = table.m_byId[0]->frames;
  ASSERT_EQ(3u, frames->Count());
  const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, yellow = 0xFFFF00, cyan = 0x00FFFF;
  // One row per frame: the cyan patch appears in frame 1 and is gone in frame 2, where the
  // background colour has taken its place and the bottom right has turned from yellow to blue.
  const uint32_t quads[3][4] = {{red, green, blue, yellow}, {cyan, green, blue, yellow}, {red, green, blue, blue}};
  // Frame 0 fits the global palette and stays at 8 bits. Cyan is not in that palette, so frame 1
  // is held at 32 bits, and frame 2 stays at 32 although its own colours would fit the palette
  // again.
  const int bits[3] = {8, 32, 32};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    const ImageFrame& f = frames->m_frames[i];
    ASSERT_EQ(100, f.Header()->biWidth);
    ASSERT_EQ(66, f.Header()->biHeight);
    EXPECT_EQ(bits[i], f.Header()->biBitCount);
    EXPECT_EQ(static_cast<size_t>(Stride(bits[i], 100)) * 66, f.bits.size());
    MemoryCanvas canvas(100, 66);
    ASSERT_EQ(1, frames->DrawFrame(canvas.Dc(), i, 0, 0, SRCCOPY, 0));
    for (int q = 0; q < 4; ++q) {
      const int x = (q & 1) ? 75 : 25, y = (q & 2) ? 50 : 16;
      EXPECT_EQ(quads[i][q], FramePixel(f, x, y)) << "quadrant " << q;
      EXPECT_EQ(quads[i][q], canvas.At(x, y)) << "quadrant " << q << " drawn";
    }
  }
}

// ---- Hostile input, decoded and fitted --------------------------------------------

TEST(ImageSweepFitted, LoadsGiveZeroOrOneAndFittedSoundFrames) {
  struct Input {
    std::string name;
    std::vector<uint8_t> bytes;
    // Called on damaged bytes to mend checksums before loading, or null for formats where that is
    // not needed. Without it a changed PNG would mostly be refused at its checksum and never reach
    // the deeper code.
    void (*repair)(std::vector<uint8_t>&);
  };
  std::vector<Input> inputs;
  for (const BmpVariant& v : kBmpVariants) {
    std::vector<uint32_t> expected;
    // 131 x 107 is beyond the bound on both sides, so an input that still decodes goes through
    // fitting too. The expected pixels are not used: the sweep damages the files and looks at the
    // soundness of the frames, not at their colours.
    inputs.push_back({v.name, MakeBmpVariant(v, 131, 107, &expected), nullptr});
  }
  inputs.push_back({"TGA 32", MakeTga(150, 30, 32, 2, std::vector<uint8_t>(150 * 30 * 4, 0x5A)), nullptr});
  inputs.push_back({"TGA 24", MakeTga(33, 140, 24, 2, std::vector<uint8_t>(33 * 140 * 3, 0xA5)), nullptr});
  for (const char* j : {"quads_200x300.jpg", "prog.jpg", "grey.jpg"}) inputs.push_back({j, ReadFixture(j), nullptr});
  inputs.push_back({"exif cmyk", ExifFirst(ReadFixture("cmyk.jpg")), nullptr});
  // GIF: an animation over a screen beyond the bound with every kind of block, one within
  // the bound, and a tall interlaced one with a local table.
  std::mt19937 rng(77);
  // Random indices below `colours` compress badly, so the LZW data is long and damage to it has
  // many places to land.
  auto noise = [&rng](size_t n, uint32_t colours) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng() % colours);
    return v;
  };
  const gifw::LzwOptions lzw2 = Lzw2(), lzw8;
  // The second image starts at (60, 40) and is 90 x 80, so it reaches to (150, 120), past the 131
  // x 107 screen. The loader must clip it there.
  inputs.push_back({"GIF animation",
                    gifw::GifBuilder()
                        .Header(131, 107, kQuadPalette)
                        .Application("NETSCAPE2.0", {1, 0, 0})
                        .Comment("fitted sweep")
                        .GraphicControl(2, 5)
                        .Image(0, 0, 131, 107, noise(131 * 107, 4), lzw2)
                        .PlainText("text")
                        .GraphicControl(1, 6)
                        .Image(60, 40, 90, 80, noise(90 * 80, 4), lzw2, true)
                        .Trailer()
                        .Bytes(),
                    nullptr});
  // The second image uses indices up to 3 while its local table is given two colours. The last
  // one, at (50, 30) with 81 x 77 pixels, ends exactly at the screen's corner.
  inputs.push_back({"GIF disposal and local tables",
                    gifw::GifBuilder()
                        .Header(131, 107, kQuadPalette, "GIF89a", 2)
                        .Image(10, 10, 100, 80, noise(100 * 80, 4), lzw2)
                        .GraphicControl(3, 5, 2)
                        .Image(0, 0, 131, 107, noise(131 * 107, 4), lzw2, false, {{1, 2, 3}, {4, 5, 6}})
                        .GraphicControl(-1, 5, 3)
                        .Image(50, 30, 81, 77, noise(81 * 77, 4), lzw2)
                        .Trailer()
                        .Bytes(),
                    nullptr});
  inputs.push_back({"GIF within the bound",
                    gifw::GifBuilder().Header(48, 30, kQuadPalette).Image(0, 0, 48, 30, noise(48 * 30, 4), lzw2).Trailer().Bytes(),
                    nullptr});
  // The header has no global table, so the colours can come just from the local one. Its 200
  // entries are the same colour, with random indices below 200.
  inputs.push_back({"GIF interlaced",
                    gifw::GifBuilder()
                        .Header(30, 140)
                        .Image(0, 0, 30, 140, noise(30 * 140, 200), lzw8, true, std::vector<gifw::Rgb>(200, {9, 99, 199}))
                        .Trailer()
                        .Bytes(),
                    nullptr});
  // PNG: colour types and depths beyond the bound, plain and Adam7, and one within it
  // (kept as decoded); flips get their checksums repaired so that they reach the image
  // data and the header fields.
  const struct {
    uint8_t colorType, depth;
    bool interlaced;
    uint32_t w, h;
  } pngs[] = {{2, 8, true, 120, 90}, {3, 4, false, 150, 40}, {0, 2, true, 101, 130},
              {6, 16, false, 110, 60}, {4, 8, true, 30, 140}, {3, 1, false, 200, 9},
              {3, 8, true, 64, 48}};
  for (const auto& p : pngs) {
    // Capped at 256 so that the palette and index values stay small; for depth 16 the shift would
    // otherwise give 65536.
    const uint32_t levels = 1u << std::min<uint32_t>(p.depth, 8);
    pngw::PngImage img = MakePng(p.w, p.h, p.colorType, p.depth, p.interlaced, [&](uint32_t x, uint32_t y) {
      // True-colour images get the smooth quadrants, and the rest a slanted pattern with a random
      // lowest step, so that the compressed data differs in kind between the inputs.
      return p.colorType == 2 || p.colorType == 6 ? QuadColour(x, y, p.w, p.h) : (x * 3 + y + rng() % 2) % levels;
    });
    if (p.colorType == 3)
      for (uint32_t i = 0; i < levels; ++i) img.palette.push_back({uint8_t(i * 40), uint8_t(255 - i), 7});
    inputs.push_back({"PNG type " + std::to_string(p.colorType) + " depth " + std::to_string(p.depth),
                      pngw::WritePng(img, rng(), p.interlaced ? 500 : 0), pngw::FixCrcs});
  }
  // Raised by one for each input, so the inputs are damaged in different places while a failing
  // run can still be repeated exactly.
  uint32_t seed = 7;
  auto load = [](ImageFrames& frames, const uint8_t* data, size_t size) {
    return LoadImageFromMemory(frames, data, size, 1, &kBound);
  };
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.name);
    ASSERT_FALSE(in.bytes.empty());
    sweep::Tally tally = sweep::Prefixes(load, in.bytes, 400, &kBound);
    // A fatal failure inside the sweep returns from that function only. Without this check the
    // test would go on and bury the first bad input under later ones.
    if (HasFatalFailure()) return;
    tally += sweep::Flips(load, in.bytes, seed++, 400, in.repair, &kBound);
    if (HasFatalFailure()) return;
    // If nothing had loaded, the checks on the resulting frames would never have run. At least one
    // success per input shows that the sweep reached the fitted frames as well as the refusals.
    EXPECT_GT(tally.ones, 0u);
  }
}
