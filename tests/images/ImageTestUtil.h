// Shared by the image tests: fixture files, BMP and TGA writers, and a reader of DIB
// pixels that is independent of the decoders. (Guarded buffers: GuardedBuffer.h.)
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ImageFrames.h"

namespace kxtest {

inline std::string FixturePath(const char* name) {
#ifdef _WIN32
  return std::string("Z:") + KX_FIXTURE_DIR + "/" + name;
#else
  return std::string(KX_FIXTURE_DIR) + "/" + name;
#endif
}

inline std::vector<uint8_t> ReadFixture(const char* name) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(FixturePath(name).c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

// A binary PPM (P6) or PGM (P5) as djpeg writes it.
struct Pnm {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> data;
  // 0xRRGGBB of pixel (x, y), y from the top.
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = data.data() + (static_cast<size_t>(y) * width + x) * channels;
    return channels == 1 ? (p[0] << 16 | p[0] << 8 | p[0]) : (p[0] << 16 | p[1] << 8 | p[2]);
  }
};

inline Pnm ReadPnm(const char* name) {
  Pnm pnm;
  std::vector<uint8_t> b = ReadFixture(name);
  if (b.size() < 3 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return pnm;
  pnm.channels = b[1] == '5' ? 1 : 3;
  size_t pos = 2;
  int values[3] = {};
  for (int& v : values) {
    while (pos < b.size() && (b[pos] == ' ' || b[pos] == '\n' || b[pos] == '\r' || b[pos] == '\t')) ++pos;
    while (pos < b.size() && b[pos] >= '0' && b[pos] <= '9') v = v * 10 + (b[pos++] - '0');
  }
  ++pos;  // the one whitespace after the maximum value
  pnm.width = values[0];
  pnm.height = values[1];
  const size_t need = static_cast<size_t>(pnm.width) * pnm.height * pnm.channels;
  if (pos + need > b.size()) return Pnm();
  pnm.data.assign(b.begin() + pos, b.begin() + pos + need);
  return pnm;
}

inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// A BMP file: file header, an info header of `infoSize` bytes (12 for an OS/2 core header;
// 40, 52, 56, 108 or 124; for longer headers `masks` go inside it), then `table` (palette,
// or masks after a 40-byte header), `gap` zero bytes and the pixel rows exactly as given.
// The bits offset points at the pixels unless `bitsOffset` says otherwise.
struct BmpSpec {
  int32_t width = 1, height = 1;
  uint16_t planes = 1, bitCount = 24;
  uint32_t compression = 0;
  uint32_t infoSize = 40;
  uint32_t clrUsed = 0;
  std::vector<uint8_t> table;
  uint32_t masks[3] = {0, 0, 0};
  std::vector<uint8_t> pixels;
  uint32_t gap = 0;
  int64_t bitsOffset = -1;
};

inline std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
  std::vector<uint8_t> v = {'B', 'M'};
  const uint32_t offset = 14 + s.infoSize + static_cast<uint32_t>(s.table.size()) + s.gap;
  Put32(v, offset + static_cast<uint32_t>(s.pixels.size()));
  Put32(v, 0);
  Put32(v, s.bitsOffset >= 0 ? static_cast<uint32_t>(s.bitsOffset) : offset);
  Put32(v, s.infoSize);
  if (s.infoSize == 12) {
    Put16(v, static_cast<uint32_t>(s.width));
    Put16(v, static_cast<uint32_t>(s.height));
    Put16(v, s.planes);
    Put16(v, s.bitCount);
  } else {
    Put32(v, static_cast<uint32_t>(s.width));
    Put32(v, static_cast<uint32_t>(s.height));
    Put16(v, s.planes);
    Put16(v, s.bitCount);
    Put32(v, s.compression);
    Put32(v, static_cast<uint32_t>(s.pixels.size()));
    Put32(v, 2835);
    Put32(v, 2835);
    Put32(v, s.clrUsed);
    Put32(v, 0);
  }
  if (s.infoSize > 40) {
    for (uint32_t m : s.masks) Put32(v, m);
    while (v.size() < 14 + s.infoSize) v.push_back(0);
  }
  v.insert(v.end(), s.table.begin(), s.table.end());
  v.insert(v.end(), s.gap, 0);
  v.insert(v.end(), s.pixels.begin(), s.pixels.end());
  return v;
}

// An 8-bit file (palette of 256 entries of `fill` bytes) with pixel data as given;
// compression 1 is run-length.
inline BmpSpec Bmp8Spec(int32_t w, int32_t h, uint32_t compression, std::vector<uint8_t> pixels, uint8_t fill = 0) {
  BmpSpec s;
  s.bitCount = 8;
  s.compression = compression;
  s.width = w;
  s.height = h;
  s.table.assign(1024, fill);
  s.pixels = std::move(pixels);
  return s;
}

// An uncompressed TGA file of `type` (2 or 3) with the pixel bytes as given.
inline std::vector<uint8_t> MakeTga(uint32_t w, uint32_t h, uint8_t depth, uint8_t type,
                                    const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> v(18, 0);
  v[2] = type;
  v[12] = uint8_t(w);
  v[13] = uint8_t(w >> 8);
  v[14] = uint8_t(h);
  v[15] = uint8_t(h >> 8);
  v[16] = depth;
  v.insert(v.end(), pixels.begin(), pixels.end());
  return v;
}

// A 24-bit BMP whose pixel (x, y), y from the top, is colour(x, y) as 0xRRGGBB.
template <typename Colour>
std::vector<uint8_t> MakeBmp24(int32_t w, int32_t h, Colour colour, bool topDown = false) {
  BmpSpec s;
  s.width = w;
  s.height = topDown ? -h : h;
  const uint32_t stride = DibStride(24, static_cast<uint32_t>(w));
  s.pixels.assign(static_cast<size_t>(stride) * h, 0);
  for (int32_t y = 0; y < h; ++y) {
    const int32_t row = topDown ? y : h - 1 - y;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* p = s.pixels.data() + static_cast<size_t>(row) * stride + x * 3;
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c >> 16);
    }
  }
  return MakeBmp(s);
}

// Four quadrants: red top left, green top right, blue bottom left, yellow bottom right.
inline uint32_t QuadColour(int x, int y, int w, int h) {
  static const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  return colours[(x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0)];
}

// The accepted kinds of uncompressed BMP, written from one picture.
struct BmpVariant {
  const char* name;
  uint16_t bitCount;
  uint32_t compression;  // 0 BI_RGB, 3 BI_BITFIELDS
  uint32_t infoSize;     // 12: OS/2 core header, 3-byte palette entries
  bool topDown;
  uint32_t clrUsed = 0;  // colour table entries in the file (0: 2^n)
  uint32_t gap = 0;      // bytes between the table and the pixels
};

inline const BmpVariant kBmpVariants[] = {
    {"1-bit", 1, 0, 40, false},           {"4-bit", 4, 0, 40, false},
    {"8-bit", 8, 0, 40, false},           {"16-bit 555", 16, 0, 40, false},
    {"24-bit", 24, 0, 40, false},         {"32-bit", 32, 0, 40, false},
    {"16-bit 565 bitfields", 16, 3, 40, false}, {"32-bit bitfields", 32, 3, 40, false},
    {"24-bit top-down", 24, 0, 40, true}, {"8-bit V5", 8, 0, 124, false},
    {"24-bit V5", 24, 0, 124, false},     {"32-bit bitfields V5", 32, 3, 124, false},
    {"16-bit 565 V4 top-down", 16, 3, 108, true}, {"4-bit V3 top-down", 4, 0, 56, true},
    {"8-bit, 5 colours", 8, 0, 40, false, 5},      {"4-bit, 3 colours, gap", 4, 0, 40, false, 3, 10},
    {"24-bit, gap", 24, 0, 40, false, 0, 7},       {"16-bit 555 V5, gap", 16, 0, 124, true, 0, 2},
    {"1-bit OS/2", 1, 0, 12, false},      {"4-bit OS/2", 4, 0, 12, false},
    {"8-bit OS/2", 8, 0, 12, false},      {"24-bit OS/2", 24, 0, 12, false},
    {"8-bit OS/2, 20 colours, gap", 8, 0, 12, false, 20, 3},
};

// A w x h picture in `v`'s format; `expected` receives the colour of each pixel
// (0xRRGGBB, rows from the top) as the format can hold it.
inline std::vector<uint8_t> MakeBmpVariant(const BmpVariant& v, int w, int h, std::vector<uint32_t>* expected) {
  auto colourOf = [](uint32_t i) {
    return ((i * 37) & 0xFF) << 16 | ((i * 91 + 20) & 0xFF) << 8 | ((i * 53 + 7) & 0xFF);
  };
  const uint32_t colours = v.clrUsed ? v.clrUsed : v.bitCount <= 8 ? (1u << v.bitCount) : 256;
  BmpSpec s;
  s.gap = v.gap;
  s.width = w;
  s.height = v.topDown ? -h : h;
  s.bitCount = v.bitCount;
  s.compression = v.compression;
  s.infoSize = v.infoSize;
  // Masks of 16-bit 565, or of 32 bits in red-green-blue byte order (not the usual one).
  const uint32_t masks16[3] = {0xF800, 0x07E0, 0x001F}, masks32[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  const uint32_t* masks = v.bitCount == 16 ? masks16 : masks32;
  if (v.bitCount <= 8) {
    // An OS/2 core header has no colour count: its table always has 2^n entries.
    if (v.infoSize != 12) s.clrUsed = v.clrUsed;
    for (uint32_t i = 0; i < colours; ++i) {
      const uint32_t c = colourOf(i);
      const uint8_t q[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
      s.table.insert(s.table.end(), q, q + (v.infoSize == 12 ? 3 : 4));
    }
  } else if (v.compression == 3) {
    std::memcpy(s.masks, masks, sizeof(s.masks));
    if (v.infoSize == 40)
      for (int i = 0; i < 3; ++i) Put32(s.table, masks[i]);
  }
  const uint32_t stride = DibStride(v.bitCount, static_cast<uint32_t>(w));
  s.pixels.assign(static_cast<size_t>(stride) * h, 0);
  expected->assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = s.pixels.data() + static_cast<size_t>(v.topDown ? y : h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      const uint32_t index = static_cast<uint32_t>(x * 5 + y * 3) % colours;
      uint32_t c = colourOf(index);
      const uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (v.bitCount <= 8) {
        const uint32_t bit = static_cast<uint32_t>(x) * v.bitCount;
        row[bit / 8] |= static_cast<uint8_t>(index << (8 - v.bitCount - bit % 8));
      } else if (v.bitCount == 16) {
        const bool six = v.compression == 3;  // 565, else 555
        const uint32_t r5 = r >> 3, g6 = six ? g >> 2 : g >> 3, b5 = b >> 3;
        const uint32_t value = six ? (r5 << 11 | g6 << 5 | b5) : (r5 << 10 | g6 << 5 | b5);
        row[2 * x] = uint8_t(value);
        row[2 * x + 1] = uint8_t(value >> 8);
        const uint32_t gmax = six ? 63 : 31;
        c = ((r5 * 255 + 15) / 31) << 16 | ((g6 * 255 + gmax / 2) / gmax) << 8 | ((b5 * 255 + 15) / 31);
      } else if (v.bitCount == 24) {
        row[3 * x] = uint8_t(b), row[3 * x + 1] = uint8_t(g), row[3 * x + 2] = uint8_t(r);
      } else if (v.compression == 3) {
        row[4 * x] = uint8_t(r), row[4 * x + 1] = uint8_t(g), row[4 * x + 2] = uint8_t(b);
      } else {
        row[4 * x] = uint8_t(b), row[4 * x + 1] = uint8_t(g), row[4 * x + 2] = uint8_t(r);
      }
      (*expected)[static_cast<size_t>(y) * w + x] = c;
    }
  }
  return MakeBmp(s);
}

// The stored value of pixel (x, y), y from the top, of a frame: its colour-table index at
// 8 bits or fewer, else its bytes as a little-endian number.
inline uint32_t FrameSample(const ImageFrame& frame, int x, int y) {
  const KxBitmapInfoHeader* h = frame.Header();
  const int height = static_cast<int>(FrameRows(*h));
  const int row = h->biHeight < 0 ? y : height - 1 - y;
  const uint32_t bpp = h->biBitCount;
  const uint8_t* r = frame.bits.data() + static_cast<size_t>(row) * DibStride(bpp, static_cast<uint32_t>(h->biWidth));
  if (bpp <= 8) {
    const uint32_t bit = static_cast<uint32_t>(x) * bpp;
    return (r[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
  }
  uint32_t v = 0;
  for (uint32_t i = 0; i < bpp / 8; ++i) v |= static_cast<uint32_t>(r[x * (bpp / 8) + i]) << (8 * i);
  return v;
}

// The colour of pixel (x, y), y from the top, of a frame as 0xRRGGBB, read from the
// header, the colour table or masks and the rows.
inline uint32_t FramePixel(const ImageFrame& frame, int x, int y) {
  const KxBitmapInfoHeader* h = frame.Header();
  const uint32_t v = FrameSample(frame, x, y);
  const uint8_t* table = frame.header.data() + sizeof(KxBitmapInfoHeader);
  auto fromMasks = [&](const uint32_t* m) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
      uint32_t mask = m[c], shift = 0;
      while (mask && !(mask & 1)) mask >>= 1, ++shift;
      uint32_t bits = 0;
      while (bits < 32 && (mask & (1u << bits))) ++bits;
      uint32_t value = bits ? ((v >> shift) & mask) : 0;
      if (bits && bits < 8) value = (value * 255 + mask / 2) / mask;
      if (bits > 8) value >>= bits - 8;
      out |= value << (16 - 8 * c);
    }
    return out;
  };
  if (h->biBitCount <= 8) {
    const uint8_t* q = table + 4 * v;
    return q[2] << 16 | q[1] << 8 | q[0];
  }
  uint32_t m[3] = {0x7C00, 0x03E0, 0x001F};
  if (h->biCompression == 3) {
    std::memcpy(m, table, 12);
    return fromMasks(m);
  }
  return h->biBitCount == 16 ? fromMasks(m) : v & 0xFFFFFF;
}

// An APP1 "Exif" segment with an empty little-endian TIFF header put right after the
// start of image (in place of a JFIF APP0 segment when there is one): a file that
// starts FF D8 FF E1.
inline std::vector<uint8_t> ExifFirst(const std::vector<uint8_t>& jpeg) {
  if (jpeg.size() < 6 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[2] != 0xFF) return {};
  const size_t rest = jpeg[3] == 0xE0 ? 2 + 2 + (jpeg[4] << 8 | jpeg[5]) : 2;
  const uint8_t exif[] = {0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0x00, 8, 0, 0, 0};
  std::vector<uint8_t> out = {0xFF, 0xD8};
  out.insert(out.end(), exif, exif + sizeof(exif));
  out.insert(out.end(), jpeg.begin() + rest, jpeg.end());
  return out;
}

// The same JPEG with its first segment after the start of image (a JFIF APP0 segment when
// there is one) replaced by a segment of `marker` holding `payload`, or removed when
// `marker` is 0: files that start FF D8 FF EC, FF D8 FF DB and so on.
inline std::vector<uint8_t> FirstSegment(const std::vector<uint8_t>& jpeg, uint8_t marker,
                                         const std::vector<uint8_t>& payload = {}) {
  if (jpeg.size() < 6 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[2] != 0xFF) return {};
  const size_t rest = jpeg[3] == 0xE0 ? 2 + 2 + (jpeg[4] << 8 | jpeg[5]) : 2;
  std::vector<uint8_t> out = {0xFF, 0xD8};
  if (marker) {
    const size_t length = payload.size() + 2;
    out.insert(out.end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), payload.begin(), payload.end());
  }
  out.insert(out.end(), jpeg.begin() + rest, jpeg.end());
  return out;
}

// Offset of the first byte after the first start-of-scan segment of a JPEG (the first
// byte of its entropy-coded data), or 0.
inline size_t ScanDataStart(const std::vector<uint8_t>& jpeg) {
  size_t pos = 2;
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
    const size_t length = static_cast<size_t>(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
    if (jpeg[pos + 1] == 0xDA) return pos + 2 + length;
    pos += 2 + length;
  }
  return 0;
}

}  // namespace kxtest
