// Test-side GIF writing: an LZW encoder of our own and a builder for the blocks of a GIF
// file, so that fixtures are made from known pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ImageFrames.h"
#include "ImageTestUtil.h"

namespace gifw {

// Screen index at (x, y) of a decoded 8-bit frame.
inline uint8_t At(const ImageFrame& f, uint32_t x, uint32_t y) {
  return static_cast<uint8_t>(kxtest::FrameSample(f, static_cast<int>(x), static_cast<int>(y)));
}

// Packs codes least significant bit first, as a GIF code stream is stored.
class BitPacker {
 public:
  void Put(uint32_t code, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) {
      if (m_bit == 0) m_bytes.push_back(0);
      if (code & (1u << i)) m_bytes.back() |= static_cast<uint8_t>(1u << m_bit);
      m_bit = (m_bit + 1) & 7;
    }
  }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
  uint32_t m_bit = 0;
};

inline std::vector<uint8_t> PackCodes(const std::vector<std::pair<uint32_t, uint32_t>>& codesAndWidths) {
  BitPacker packer;
  for (const auto& cw : codesAndWidths) packer.Put(cw.first, cw.second);
  return packer.Bytes();
}

struct LzwOptions {
  uint32_t minCodeSize = 8;
  bool clearAtStart = true;
  bool clearWhenFull = true;  // false: keep sending 12-bit codes with a full dictionary
  uint32_t clearEvery = 0;    // also clear after this many codes (0: never)
  bool endCode = true;
};

struct LzwStats {
  uint32_t codes = 0;                  // data codes written
  uint32_t clears = 0;
  uint32_t longestRun = 0;             // most data codes between two clears
  uint32_t codesNamingNewest = 0;      // codes naming the string defined by the code before
};

// Standard GIF LZW: the width grows once the next code to be assigned no longer fits,
// the dictionary holds the 4096 codes of 12 bits.
inline std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& indices, const LzwOptions& o,
                                      LzwStats* stats = nullptr) {
  LzwStats s;
  const uint32_t clear = 1u << o.minCodeSize, end = clear + 1;
  BitPacker out;
  uint32_t width = o.minCodeSize + 1, nextFree = clear + 2;
  std::unordered_map<uint32_t, uint32_t> dict;
  uint32_t run = 0, newest = UINT32_MAX;
  auto emit = [&](uint32_t code) {
    out.Put(code, width);
    if (nextFree >= (1u << width) && width < 12) ++width;
  };
  auto emitClear = [&]() {
    emit(clear);
    width = o.minCodeSize + 1;
    nextFree = clear + 2;
    dict.clear();
    ++s.clears;
    run = 0;
    newest = UINT32_MAX;
  };
  auto emitData = [&](uint32_t code) {
    if (code == newest) ++s.codesNamingNewest;
    emit(code);
    ++s.codes;
    ++run;
    if (run > s.longestRun) s.longestRun = run;
  };
  if (o.clearAtStart) emitClear();
  bool have = false;
  uint32_t cur = 0;
  for (uint8_t k : indices) {
    if (!have) {
      cur = k;
      have = true;
      continue;
    }
    const uint32_t key = (cur << 8) | k;
    auto it = dict.find(key);
    if (it != dict.end()) {
      cur = it->second;
      continue;
    }
    emitData(cur);
    if (o.clearEvery && run >= o.clearEvery) {
      emitClear();
    } else if (nextFree < 4096) {
      dict[key] = nextFree;
      newest = nextFree;
      ++nextFree;
    } else if (o.clearWhenFull) {
      emitClear();
    } else {
      newest = UINT32_MAX;
    }
    cur = k;
  }
  if (have) emitData(cur);
  if (o.endCode) emit(end);
  if (stats) *stats = s;
  return out.Bytes();
}

// Data sub-blocks of at most `blockSize` bytes, then the zero-length terminator.
inline std::vector<uint8_t> SubBlocks(const std::vector<uint8_t>& data, size_t blockSize = 255,
                                      bool terminator = true) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < data.size(); i += blockSize) {
    const size_t n = std::min(blockSize, data.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + i, data.begin() + i + n);
  }
  if (terminator) out.push_back(0);
  return out;
}

struct Rgb {
  uint8_t r, g, b;
};

// Rows of an image in the order an interlaced GIF stores them.
inline std::vector<uint32_t> InterlacedRowOrder(uint32_t height) {
  std::vector<uint32_t> rows;
  const uint32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (uint32_t y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
  return rows;
}

class GifBuilder {
 public:
  GifBuilder& Header(uint16_t width, uint16_t height, const std::vector<Rgb>& global = {},
                     const char* signature = "GIF89a", uint8_t background = 0) {
    Text(std::string(signature, 6));
    Put16(width);
    Put16(height);
    uint8_t packed = 0;
    if (!global.empty()) packed = static_cast<uint8_t>(0x80 | TableBits(global.size()));
    m_bytes.push_back(packed);
    m_bytes.push_back(background);
    m_bytes.push_back(0);  // aspect
    ColorTable(global);
    return *this;
  }
  GifBuilder& GraphicControl(int transparent, uint16_t delay, uint8_t disposal = 0) {
    Raw({0x21, 0xF9, 0x04, static_cast<uint8_t>((transparent >= 0 ? 1 : 0) | disposal << 2)});
    Put16(delay);
    Raw({static_cast<uint8_t>(transparent >= 0 ? transparent : 0), 0});
    return *this;
  }
  GifBuilder& Comment(const std::string& text) {
    Raw({0x21, 0xFE});
    Raw(SubBlocks(std::vector<uint8_t>(text.begin(), text.end())));
    return *this;
  }
  GifBuilder& Application(const std::string& id11, const std::vector<uint8_t>& data) {
    Raw({0x21, 0xFF, 0x0B});
    Text(id11);
    Raw(SubBlocks(data));
    return *this;
  }
  GifBuilder& PlainText(const std::string& text) {
    Raw({0x21, 0x01, 0x0C});
    Raw(std::vector<uint8_t>(12, 1));
    Raw(SubBlocks(std::vector<uint8_t>(text.begin(), text.end())));
    return *this;
  }
  // Image descriptor, local table, code size and the coded data in sub-blocks. `indices`
  // are in display order, width x height of them; interlaced images are stored by passes.
  GifBuilder& Image(uint16_t left, uint16_t top, uint16_t width, uint16_t height, const std::vector<uint8_t>& indices,
                    const LzwOptions& lzw, bool interlaced = false, const std::vector<Rgb>& local = {},
                    LzwStats* stats = nullptr) {
    std::vector<uint8_t> stored;
    if (interlaced) {
      for (uint32_t y : InterlacedRowOrder(height))
        stored.insert(stored.end(), indices.begin() + static_cast<size_t>(y) * width,
                      indices.begin() + static_cast<size_t>(y + 1) * width);
    } else {
      stored = indices;
    }
    return ImageCoded(left, top, width, height, static_cast<uint8_t>(lzw.minCodeSize), LzwEncode(stored, lzw, stats),
                      interlaced, local);
  }
  GifBuilder& ImageCoded(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t minCodeSize,
                         const std::vector<uint8_t>& codeStream, bool interlaced = false,
                         const std::vector<Rgb>& local = {}) {
    ImageDescriptor(left, top, width, height, interlaced, local);
    m_bytes.push_back(minCodeSize);
    Raw(SubBlocks(codeStream));
    return *this;
  }
  GifBuilder& ImageDescriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height, bool interlaced,
                              const std::vector<Rgb>& local = {}) {
    m_bytes.push_back(0x2C);
    Put16(left);
    Put16(top);
    Put16(width);
    Put16(height);
    uint8_t packed = interlaced ? 0x40 : 0;
    if (!local.empty()) packed = static_cast<uint8_t>(packed | 0x80 | TableBits(local.size()));
    m_bytes.push_back(packed);
    ColorTable(local);
    return *this;
  }
  GifBuilder& Trailer() {
    m_bytes.push_back(0x3B);
    return *this;
  }
  GifBuilder& Raw(const std::vector<uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  GifBuilder& Text(const std::string& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  static uint8_t TableBits(size_t entries) {
    uint8_t n = 0;
    while ((2u << n) < entries) ++n;
    return n;
  }
  void ColorTable(const std::vector<Rgb>& table) {
    if (table.empty()) return;
    const size_t entries = 2u << TableBits(table.size());
    for (size_t i = 0; i < entries; ++i) {
      const Rgb c = i < table.size() ? table[i] : Rgb{0, 0, 0};
      Raw({c.r, c.g, c.b});
    }
  }
  void Put16(uint16_t v) {
    m_bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  std::vector<uint8_t> m_bytes;
};

}  // namespace gifw
