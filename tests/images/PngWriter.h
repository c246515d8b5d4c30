// Test-side PNG writing with zlib: exact files from known samples, every colour type and
// bit depth, plain or Adam7-interlaced, with varied row filters and IDAT splits.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace pngw {

struct PngImage {
  uint32_t width = 0, height = 0;
  uint8_t colorType = 0, bitDepth = 8;
  bool interlaced = false;
  std::vector<uint16_t> samples;                  // row-major, Channels() per pixel
  std::vector<std::array<uint8_t, 3>> palette;    // red, green, blue (colour type 3)
};

inline uint32_t Channels(uint8_t colorType) {
  switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  Put32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return out;
}

inline std::vector<uint8_t> Ihdr(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType, bool interlaced) {
  std::vector<uint8_t> d;
  Put32(d, width);
  Put32(d, height);
  d.push_back(bitDepth);
  d.push_back(colorType);
  d.push_back(0);
  d.push_back(0);
  d.push_back(interlaced ? 1 : 0);
  return Chunk("IHDR", d);
}

inline const std::vector<uint8_t>& Signature() {
  static const std::vector<uint8_t> sig = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return sig;
}

// One row of pixels packed as PNG stores it: sub-byte samples high bits first, 16-bit
// samples most significant byte first.
inline std::vector<uint8_t> PackRow(const PngImage& img, const std::vector<uint16_t>& rowSamples) {
  std::vector<uint8_t> out;
  const uint32_t depth = img.bitDepth;
  if (depth >= 8) {
    for (uint16_t s : rowSamples) {
      if (depth == 16) out.push_back(static_cast<uint8_t>(s >> 8));
      out.push_back(static_cast<uint8_t>(s & 0xFF));
    }
    return out;
  }
  uint32_t bit = 0;
  for (uint16_t s : rowSamples) {
    if (bit % 8 == 0) out.push_back(0);
    out.back() |= static_cast<uint8_t>(s << (8 - depth - bit % 8));
    bit += depth;
  }
  return out;
}

inline uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Filtered scanlines of one (sub)image given as packed rows; the filter of each row is
// picked at random.
inline void AppendFiltered(std::vector<uint8_t>& out, const std::vector<std::vector<uint8_t>>& rows, uint32_t bpp,
                           std::mt19937& rng) {
  std::vector<uint8_t> prev;
  for (const auto& raw : rows) {
    if (prev.empty()) prev.assign(raw.size(), 0);
    const uint8_t type = static_cast<uint8_t>(rng() % 5);
    out.push_back(type);
    for (size_t i = 0; i < raw.size(); ++i) {
      const int a = i >= bpp ? raw[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      int pred = 0;
      switch (type) {
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) / 2; break;
        case 4: pred = Paeth(a, b, c); break;
      }
      out.push_back(static_cast<uint8_t>(raw[i] - pred));
    }
    prev = raw;
  }
}

// The image data before compression: one pass, or the seven Adam7 passes.
inline std::vector<uint8_t> Scanlines(const PngImage& img, std::mt19937& rng) {
  const uint32_t ch = Channels(img.colorType);
  const uint32_t bpp = std::max<uint32_t>(1, ch * img.bitDepth / 8);
  auto rowOf = [&](uint32_t y, uint32_t x0, uint32_t dx) {
    std::vector<uint16_t> s;
    for (uint32_t x = x0; x < img.width; x += dx)
      for (uint32_t c = 0; c < ch; ++c) s.push_back(img.samples[(static_cast<size_t>(y) * img.width + x) * ch + c]);
    return PackRow(img, s);
  };
  std::vector<uint8_t> out;
  if (!img.interlaced) {
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < img.height; ++y) rows.push_back(rowOf(y, 0, 1));
    AppendFiltered(out, rows, bpp, rng);
    return out;
  }
  const uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
  const uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
  for (int p = 0; p < 7; ++p) {
    if (img.width <= x0[p] || img.height <= y0[p]) continue;  // an empty pass has no rows
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = y0[p]; y < img.height; y += dy[p]) rows.push_back(rowOf(y, x0[p], dx[p]));
    AppendFiltered(out, rows, bpp, rng);
  }
  return out;
}

inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw) {
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(len);
  if (compress2(out.data(), &len, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
  out.resize(len);
  return out;
}

// A whole PNG file. `seed` picks the row filters; the compressed data is split over IDAT
// chunks of `idatSplit` bytes (0: one chunk).
inline std::vector<uint8_t> WritePng(const PngImage& img, uint32_t seed = 1, size_t idatSplit = 0) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out = Signature();
  const auto ihdr = Ihdr(img.width, img.height, img.bitDepth, img.colorType, img.interlaced);
  out.insert(out.end(), ihdr.begin(), ihdr.end());
  if (!img.palette.empty()) {
    std::vector<uint8_t> plte;
    for (const auto& c : img.palette) plte.insert(plte.end(), c.begin(), c.end());
    const auto chunk = Chunk("PLTE", plte);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  const std::vector<uint8_t> z = Compress(Scanlines(img, rng));
  const size_t step = idatSplit ? idatSplit : std::max<size_t>(z.size(), 1);
  for (size_t i = 0; i < z.size(); i += step) {
    const auto chunk = Chunk("IDAT", std::vector<uint8_t>(z.begin() + i, z.begin() + std::min(z.size(), i + step)));
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  const auto iend = Chunk("IEND", {});
  out.insert(out.end(), iend.begin(), iend.end());
  return out;
}

// Recomputes the CRC of every whole chunk, so that damage inside chunk data reaches the
// decoder's deeper stages instead of failing the checksum.
inline void FixCrcs(std::vector<uint8_t>& png) {
  size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const uint32_t len = (uint32_t(png[pos]) << 24) | (png[pos + 1] << 16) | (png[pos + 2] << 8) | png[pos + 3];
    if (len > png.size() - pos - 12) break;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + pos + 4, len + 4));
    for (int i = 0; i < 4; ++i) png[pos + 8 + len + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    pos += 12 + len;
  }
}

// Offset of the first chunk of this type, or 0.
inline size_t FindChunk(const std::vector<uint8_t>& png, const char* type) {
  size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const uint32_t len = (uint32_t(png[pos]) << 24) | (png[pos + 1] << 16) | (png[pos + 2] << 8) | png[pos + 3];
    if (std::string(png.begin() + pos + 4, png.begin() + pos + 8) == type) return pos;
    if (len > png.size() - pos - 12) break;
    pos += 12 + len;
  }
  return 0;
}

}  // namespace pngw
