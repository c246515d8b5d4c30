#include "GifDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// An extension of `headerBytes` bytes followed by exactly one data sub-block and the
// terminator. Its contents are not used.
int SkipSingleBlockExtension(const uint8_t* p, size_t left, size_t headerBytes, int noTerminatorCode,
                             size_t& consumed) {
  consumed = 0;
  if (left < headerBytes + 1) return -2;
  const size_t length = p[headerBytes];
  if (left - headerBytes - 1 < length + 1) return -2;
  if (p[headerBytes + 1 + length] != 0) return noTerminatorCode;
  consumed = headerBytes + 2 + length;
  return 0;
}

constexpr uint32_t kFrameHeaderBytes = sizeof(KxBitmapInfoHeader) + 256 * sizeof(KxRgbQuad);

}  // namespace

int GifDecoder::ReadHeader(const uint8_t* p, size_t left, size_t& consumed) {
  consumed = 0;
  if (left < 13) return -2;
  if (std::memcmp(p, "GIF87a", 6) != 0 && std::memcmp(p, "GIF89a", 6) != 0) return -1;
  m_screenWidth = ReadLe16(p + 6);
  m_screenHeight = ReadLe16(p + 8);
  const uint8_t packed = p[10];
  m_colorCount = static_cast<uint16_t>(2u << (packed & 7));
  // Every frame is the whole screen: refuse one too large to hold before anything is made.
  if (static_cast<uint64_t>(m_screenWidth) * m_screenHeight > kMaxImagePixels) return -3;
  size_t pos = 13;
  if (packed & 0x80) {
    if ((left - pos) / 3 < m_colorCount) return -2;
    SetPaletteFromRgb(m_palette, p + pos, m_colorCount);
    pos += 3u * m_colorCount;
  }
  consumed = pos;
  return 0;
}

int GifDecoder::ReadGraphicControl(const uint8_t* p, size_t left, size_t& consumed) {
  consumed = 0;
  if (left < 8) return -2;
  m_transparentIndex = (p[3] & 1) ? static_cast<int16_t>(p[6]) : static_cast<int16_t>(-1);
  m_delay = ReadLe16(p + 4);
  consumed = 8;
  return 0;
}

int GifDecoder::ReadPlainTextExtension(const uint8_t* p, size_t left, size_t& consumed) {
  return SkipSingleBlockExtension(p, left, 15, -4, consumed);
}

int GifDecoder::ReadApplicationExtension(const uint8_t* p, size_t left, size_t& consumed) {
  return SkipSingleBlockExtension(p, left, 14, -6, consumed);
}

int GifDecoder::ReadCommentExtension(const uint8_t* p, size_t left, size_t& consumed) {
  return SkipSingleBlockExtension(p, left, 2, -5, consumed);
}

uint32_t GifDecoder::DisplayRow(uint32_t storedRow) const {
  if (!m_interlaced) return storedRow;
  const uint32_t h = m_imageHeight;
  uint32_t s = storedRow;
  const uint32_t pass1 = (h + 7) / 8, pass2 = (h + 3) / 8, pass3 = (h + 1) / 4;
  if (s < pass1) return 8 * s;
  s -= pass1;
  if (s < pass2) return 4 + 8 * s;
  s -= pass2;
  if (s < pass3) return 2 + 4 * s;
  s -= pass3;
  return 1 + 2 * s;
}

void GifDecoder::Put(const uint8_t* indices, uint32_t count) {
  const uint32_t width = m_imageWidth;
  while (count > 0) {
    const uint32_t row = static_cast<uint32_t>(m_outCount / width);
    const uint32_t col = static_cast<uint32_t>(m_outCount % width);
    const uint32_t n = std::min(count, width - col);
    if (indices && col < m_clipWidth) {
      const uint32_t shown = DisplayRow(row);
      if (shown < m_clipHeight)
        std::memcpy(m_out + static_cast<size_t>(shown) * m_clipWidth + col, indices,
                    std::min(n, m_clipWidth - col));
    }
    if (indices) indices += n;
    count -= n;
    m_outCount += n;
  }
}

uint64_t GifDecoder::DecodeLzw(uint8_t* out, const uint8_t* data, size_t length) {
  m_out = out;
  m_outCount = 0;
  if (m_outLimit == 0 || m_imageWidth == 0) return 0;

  const uint32_t clear = m_clearCode;
  const uint32_t end = clear + 1;
  for (uint32_t c = 0; c < clear; ++c) {
    m_first[c] = static_cast<uint8_t>(c);
    m_length[c] = 1;
  }
  auto byteAt = [&](uint64_t i) -> uint32_t { return i < length ? data[i] : 0; };

  uint32_t width = m_firstCodeWidth;
  uint32_t next = clear + 2;
  uint32_t prev = 0;
  bool havePrev = false;
  uint64_t bitPos = 0;
  for (;;) {
    const uint64_t byte = bitPos >> 3;
    const uint32_t window = byteAt(byte) | (byteAt(byte + 1) << 8) | (byteAt(byte + 2) << 16);
    const uint32_t code = (window >> (bitPos & 7)) & ((1u << width) - 1);
    bitPos += width;

    if (code == clear) {
      next = clear + 2;
      width = m_firstCodeWidth;
      havePrev = false;
    } else if (code == end) {
      break;
    } else if (code > end && !havePrev) {
      // A table code with nothing before it since the clear: ignored.
    } else {
      if (code > end && code >= next) break;  // names a code not yet defined: damaged data
      if (havePrev && next - 1 < kMaxCodes) {
        // The string that `code` completes: the previous string and the first index of
        // `code`, which is known even when `code` is this very string.
        const uint32_t e = next - 1;
        m_prefix[e] = static_cast<uint16_t>(prev);
        m_first[e] = m_first[prev];
        m_suffix[e] = m_first[code];
        m_length[e] = static_cast<uint16_t>(m_length[prev] + 1);
      }

      // Write the string of `code`, no further than the last index that can be shown.
      const uint32_t len = m_length[code];
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(len, m_outLimit - m_outCount));
      const uint32_t col = static_cast<uint32_t>(m_outCount % m_imageWidth);
      const bool hidden = len <= m_imageWidth - col &&
                          (col >= m_clipWidth || DisplayRow(static_cast<uint32_t>(m_outCount / m_imageWidth)) >=
                                                     m_clipHeight);
      if (hidden) {
        Put(nullptr, n);
      } else {
        uint32_t c = code;
        for (uint32_t pos = len - 1; pos > 0; --pos) {
          m_stack[pos] = m_suffix[c];
          c = m_prefix[c];
        }
        m_stack[0] = static_cast<uint8_t>(c);
        Put(m_stack, n);
      }
      if (m_outCount >= m_outLimit) break;

      prev = code;
      havePrev = true;
      ++next;
      const uint32_t defined = next - 1;
      if (defined >= 2 && defined <= 2048 && (defined & (defined - 1)) == 0) {
        uint32_t bits = 0;
        while ((1u << bits) < defined) ++bits;
        width = bits + 1;
      }
    }
    if ((bitPos >> 3) > length) break;
  }
  return m_outCount;
}

int GifDecoder::ComposeFrame(const uint8_t* indices, ImageFrames& frames) {
  const uint32_t stride = DibStride(8, m_screenWidth);
  const size_t bytes = static_cast<size_t>(stride) * m_screenHeight;
  const bool first = frames.Count() == m_firstFrame;

  std::vector<uint8_t> canvas;
  if (first) {
    if (!ResizeBuffer(canvas, bytes)) return -7;
  } else {
    try {
      canvas = frames.m_frames.back().bits;
    } catch (const std::bad_alloc&) {
      return -7;
    }
    canvas.resize(bytes);  // already this size: every frame of the file is the screen
  }

  for (uint32_t i = 0; i < m_clipHeight; ++i) {
    const uint32_t y = m_imageTop + i;
    uint8_t* dst = canvas.data() + static_cast<size_t>(m_screenHeight - 1 - y) * stride + m_imageLeft;
    const uint8_t* src = indices + static_cast<size_t>(i) * m_clipWidth;
    if (first || m_transparentIndex < 0) {
      std::memcpy(dst, src, m_clipWidth);
    } else {
      for (uint32_t j = 0; j < m_clipWidth; ++j)
        if (src[j] != m_transparentIndex) dst[j] = src[j];
    }
  }

  KxBitmapInfoHeader header = {};
  header.biSize = sizeof(KxBitmapInfoHeader);
  header.biWidth = m_screenWidth;
  header.biHeight = m_screenHeight;
  header.biPlanes = 1;
  header.biBitCount = 8;
  static const uint8_t kNoPixels = 0;
  const void* bits = canvas.empty() ? &kNoPixels : canvas.data();
  int added;
  try {
    added = frames.AddFrame(&header, m_palette, bits, static_cast<uint32_t>(bytes), m_delay, 1, &canvas);
  } catch (const std::bad_alloc&) {
    return -7;
  }
  if (!added) return -7;
  m_frameBytes += bytes + kFrameHeaderBytes;
  return 0;
}

int GifDecoder::ReadImage(const uint8_t* p, size_t left, size_t& consumed) {
  consumed = 0;
  if (left < 10) return -2;
  m_imageLeft = ReadLe16(p + 1);
  m_imageTop = ReadLe16(p + 3);
  m_imageWidth = ReadLe16(p + 5);
  m_imageHeight = ReadLe16(p + 7);
  const uint8_t packed = p[9];
  m_interlaced = (packed & 0x40) ? 1 : 0;
  size_t pos = 10;
  if (packed & 0x80) {
    const uint32_t entries = 2u << (packed & 7);
    if ((left - pos) / 3 < entries) return -2;
    SetPaletteFromRgb(m_palette, p + pos, entries);
    pos += 3u * entries;
  }
  if (pos >= left) return -2;
  const uint32_t minCodeSize = p[pos++];
  if (minCodeSize < 1 || minCodeSize > 8) return -2;
  m_clearCode = static_cast<uint16_t>(1u << minCodeSize);
  m_firstCodeWidth = static_cast<uint8_t>(minCodeSize + 1);

  // The data sub-blocks, up to the zero-length one or the end of the input.
  const size_t dataStart = pos;
  size_t dataBytes = 0;
  while (pos < left) {
    const size_t n = p[pos];
    if (n == 0) {
      ++pos;
      break;
    }
    const size_t have = std::min(n, left - pos - 1);
    dataBytes += have;
    pos += 1 + have;
  }
  const size_t blockEnd = pos;

  // Only the part of the image on the screen is kept.
  m_clipWidth = m_imageLeft < m_screenWidth ? std::min<uint32_t>(m_imageWidth, m_screenWidth - m_imageLeft) : 0;
  m_clipHeight = m_imageTop < m_screenHeight ? std::min<uint32_t>(m_imageHeight, m_screenHeight - m_imageTop) : 0;
  if (m_clipWidth == 0 || m_clipHeight == 0) m_clipWidth = m_clipHeight = 0;
  m_outLimit = 0;
  if (m_clipWidth) {
    uint32_t lastStored = m_imageHeight - 1;
    while (DisplayRow(lastStored) >= m_clipHeight) --lastStored;
    m_outLimit = static_cast<uint64_t>(lastStored + 1) * m_imageWidth;
  }

  std::vector<uint8_t> indices;
  if (m_outLimit) {
    std::vector<uint8_t> joined;
    if (!ResizeBuffer(indices, static_cast<size_t>(m_clipWidth) * m_clipHeight) || !ResizeBuffer(joined, dataBytes))
      return -7;
    size_t q = dataStart, w = 0;
    while (w < dataBytes) {
      const size_t n = std::min<size_t>(p[q], dataBytes - w);
      std::memcpy(joined.data() + w, p + q + 1, n);
      w += n;
      q += 1 + p[q];
    }
    DecodeLzw(indices.data(), joined.data(), joined.size());
  }
  const int composed = ComposeFrame(indices.data(), *m_frames);
  if (composed < 0) return composed;
  consumed = blockEnd;
  return 0;
}

int GifDecoder::Decode(const uint8_t* data, size_t size, ImageFrames& frames) {
  m_frames = &frames;
  m_firstFrame = frames.Count();
  m_frameBytes = 0;
  size_t consumed = 0;
  if (!data || ReadHeader(data, size, consumed) < 0) return 0;
  size_t pos = consumed;
  m_transparentIndex = -1;
  m_delay = 0;
  const uint64_t frameCost = static_cast<uint64_t>(DibStride(8, m_screenWidth)) * m_screenHeight + kFrameHeaderBytes;

  for (;;) {
    if (pos >= size) return 1;
    const uint8_t* p = data + pos;
    const size_t left = size - pos;
    int result;
    if (p[0] == 0x21) {
      if (left < 3) return 1;
      if (p[1] == 0xF9 && p[2] == 0x04)
        result = ReadGraphicControl(p, left, consumed);
      else if (p[1] == 0x01 && p[2] == 0x0C)
        result = ReadPlainTextExtension(p, left, consumed);
      else if (p[1] == 0xFF && p[2] == 0x0B)
        result = ReadApplicationExtension(p, left, consumed);
      else if (p[1] == 0xFE)
        result = ReadCommentExtension(p, left, consumed);
      else
        return 1;
    } else if (p[0] == 0x2C) {
      // Long animations: the frames of one file stay within the budget.
      if (m_frameBytes + frameCost > m_frameBudget) return 1;
      result = ReadImage(p, left, consumed);
      m_transparentIndex = -1;
      m_delay = 0;
    } else {
      return 1;
    }
    if (result < 0) return 0;
    pos += consumed;
  }
}

int DecodeGif(ImageFrames& frames, const uint8_t* data, size_t size) {
  std::unique_ptr<GifDecoder> decoder(new (std::nothrow) GifDecoder());
  if (!decoder) return 0;
  return decoder->Decode(data, size, frames);
}
