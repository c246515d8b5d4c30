#include "GifDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The data sub-blocks of an extension from `pos` on, up to and with the zero-length one:
// 0 with the offset after it in `end`, or -2 when the input ends first.
int SkipSubBlocks(const uint8_t* p, size_t left, size_t pos, size_t& end) {
  for (;;) {
    if (pos >= left) return -2;
    const size_t n = p[pos];
    if (n == 0) {
      end = pos + 1;
      return 0;
    }
    // `pos` is below `left` here, so the subtraction cannot wrap.
    if (left - pos - 1 < n) return -2;
    pos += 1 + n;
  }
}

// An extension whose contents are not used: introducer, label, sub-blocks.
int SkipExtension(const uint8_t* p, size_t left, size_t& consumed) {
  consumed = 0;
  size_t end = 0;
  // The sub-blocks begin at offset 2, after the introducer and the label.
  const int result = SkipSubBlocks(p, left, 2, end);
  if (result == 0) consumed = end;
  return result;
}

// The frame's cost besides its pixels: 40 + 256 * 4 = 1064 bytes.
constexpr uint32_t kFrameHeaderBytes = sizeof(KxBitmapInfoHeader) + 256 * sizeof(KxRgbQuad);

// Ignores the reserved byte, which has no part in the visible colour.
bool SameColour(const KxRgbQuad& a, const KxRgbQuad& b) {
  return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
}

// Packs a colour as 0x00RRGGBB, the form StoreColour writes out low byte first. Pure red becomes
// 0xFF0000 and then the bytes 0, 0, 255, 0, the order of a 32-bit DIB pixel.
uint32_t ColourValue(const KxRgbQuad& c) {
  return static_cast<uint32_t>(c.rgbBlue) | static_cast<uint32_t>(c.rgbGreen) << 8 |
         static_cast<uint32_t>(c.rgbRed) << 16;
}

void StoreColour(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = 0;
}

}  // namespace

int GifDecoder::ReadHeader(const uint8_t* p, size_t left, size_t& consumed) {
  consumed = 0;
  // Six bytes of signature and seven of screen description.
  if (left < 13) return -2;
  if (std::memcmp(p, "GIF87a", 6) != 0 && std::memcmp(p, "GIF89a", 6) != 0) return -1;
  m_screenWidth = ReadLe16(p + 6);
  m_screenHeight = ReadLe16(p + 8);
  const uint8_t packed = p[10];
  m_backgroundIndex = p[11];
  // The low three bits give the table size as a power of two: 0 means 2 entries, 7 means 256.
  m_colorCount = static_cast<uint16_t>(2u << (packed & 7));
  // Every frame is the whole screen: refuse one too large to hold before anything is made.
  if (static_cast<uint64_t>(m_screenWidth) * m_screenHeight > kMaxImagePixels) return -3;
  size_t pos = 13;
  m_hasGlobalTable = (packed & 0x80) != 0;
  if (m_hasGlobalTable) {
    if ((left - pos) / 3 < m_colorCount) return -2;
    SetPaletteFromRgb(m_global, p + pos, m_colorCount);
    pos += 3u * m_colorCount;
  }
  std::memcpy(m_palette, m_global, sizeof(m_palette));
  consumed = pos;
  return 0;
}

// SkipExtension runs first and proves that the sub-blocks lie wholly inside the input; only then
// is it certain that p[3] to p[6] may be read. A packed byte of 0x09, for example, gives a
// transparent colour and disposal 2.
int GifDecoder::ReadGraphicControl(const uint8_t* p, size_t left, size_t& consumed) {
  const int result = SkipExtension(p, left, consumed);
  if (result < 0) return result;
  // The first sub-block: packed byte (bit 0 transparent colour, bits 2 to 4 disposal),
  // delay, transparent index.
  if (p[2] >= 4) {
    // Held in 16 signed bits so that -1, meaning none, stays distinct from the indices 0 to 255.
    m_transparentIndex = (p[3] & 1) ? static_cast<int16_t>(p[6]) : static_cast<int16_t>(-1);
    m_delay = ReadLe16(p + 4);
    m_disposal = static_cast<uint8_t>((p[3] >> 2) & 7);
  }
  return 0;
}

// The text is not drawn, and a pending graphic control stays in force for the next image.
int GifDecoder::ReadPlainTextExtension(const uint8_t* p, size_t left, size_t& consumed) {
  return SkipExtension(p, left, consumed);
}

int GifDecoder::ReadApplicationExtension(const uint8_t* p, size_t left, size_t& consumed) {
  return SkipExtension(p, left, consumed);
}

int GifDecoder::ReadCommentExtension(const uint8_t* p, size_t left, size_t& consumed) {
  return SkipExtension(p, left, consumed);
}

int GifDecoder::ReadOtherExtension(const uint8_t* p, size_t left, size_t& consumed) {
  return SkipExtension(p, left, consumed);
}

// Maps a row's place in the data to its place in the picture. Interlaced rows come in four passes:
// every 8th from 0, every 8th from 4, every 4th from 2, then the odd ones. With a height of 10 the
// passes hold 2, 1, 2 and 5 rows, so stored row 4 is the second of the third pass and shows at row
// 6.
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

// Places the next `count` indices at m_outCount, which counts in stored order over the unclipped
// image, and drops what falls outside the clip. A null `indices` moves the position without
// writing.
void GifDecoder::Put(const uint8_t* indices, uint32_t count) {
  const uint32_t width = m_imageWidth;
  while (count > 0) {
    const uint32_t row = static_cast<uint32_t>(m_outCount / width);
    const uint32_t col = static_cast<uint32_t>(m_outCount % width);
    // A run is split where a row ends: at width 10, 7 indices from position 8 become 2 in one row
    // and 5 in the next.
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

// Unpacks the LZW codes through Put, relying on the code size, clip and output limit that
// ReadImage has set. Each table entry is stored as a prefix code plus one last index, with its
// first index and length kept beside it. Returns the number of indices passed over, hidden ones
// included.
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
  // Reading past the end gives zeros, so the three-byte window needs no special case at the last
  // bytes.
  auto byteAt = [&](uint64_t i) -> uint32_t { return i < length ? data[i] : 0; };

  uint32_t width = m_firstCodeWidth;
  uint32_t next = clear + 2;
  uint32_t prev = 0;
  bool havePrev = false;
  uint64_t bitPos = 0;
  for (;;) {
    const uint64_t byte = bitPos >> 3;
    // Three bytes always suffice: a code has at most 12 bits and starts at most 7 bits into the
    // first byte, 19 in all.
    const uint32_t window = byteAt(byte) | (byteAt(byte + 1) << 8) | (byteAt(byte + 2) << 16);
    const uint32_t code = (window >> (bitPos & 7)) & ((1u << width) - 1);
    bitPos += width;

    // A clear empties the table by resetting `next` alone; old entries are overwritten before a
    // valid code can name them.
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
      // `next` runs one ahead of the entry being completed, as the first code after a clear
      // completes none. When the table is full, codes are still read but add nothing until the
      // next clear.
      if (havePrev && next - 1 < kMaxCodes) {
        // The string that `code` completes: the previous string and the first index of
        // `code`, which is known even when `code` is this very string.
        const uint32_t e = next - 1;
        m_prefix[e] = static_cast<uint16_t>(prev);
        // Must be set before the suffix: when `code` is the entry being made, m_first[code] on the
        // next line is this very value.
        m_first[e] = m_first[prev];
        m_suffix[e] = m_first[code];
        m_length[e] = static_cast<uint16_t>(m_length[prev] + 1);
      }

      // Write the string of `code`, no further than the last index that can be shown.
      const uint32_t len = m_length[code];
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(len, m_outLimit - m_outCount));
      const uint32_t col = static_cast<uint32_t>(m_outCount % m_imageWidth);
      // A string that lies within one row and wholly outside the clip need not be expanded; moving
      // the position is enough. One that crosses a row end is always expanded.
      const bool hidden = len <= m_imageWidth - col &&
                          (col >= m_clipWidth || DisplayRow(static_cast<uint32_t>(m_outCount / m_imageWidth)) >=
                                                     m_clipHeight);
      if (hidden) {
        Put(nullptr, n);
      } else {
        uint32_t c = code;
        // The prefix chain yields a string from its end, so the stack is filled backwards. After
        // len - 1 steps `c` is a single-index code, whose value is the index itself.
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
      // The code width grows when the next code may need another bit. With a clear code of 4,
      // codes start at 3 bits and go to 4 once `defined` is 8, since the next code may then be 8.
      // The bound of 2048 holds the width at 12 bits.
      if (defined >= 2 && defined <= 2048 && (defined & (defined - 1)) == 0) {
        uint32_t bits = 0;
        while ((1u << bits) < defined) ++bits;
        width = bits + 1;
      }
    }
    // Ends the loop when the data runs out without an end code; otherwise the zeros from byteAt
    // would be decoded on and on.
    if ((bitPos >> 3) > length) break;
  }
  return m_outCount;
}

// The colour is what matters to FillCanvas; the index is kept as the entry to try first.
GifDecoder::Background GifDecoder::BackgroundOfImage() const {
  Background b;
  if (m_transparentIndex >= 0) {
    b.index = static_cast<uint8_t>(m_transparentIndex);
    b.colour = m_palette[b.index];
  } else {
    // Without a global colour table the background index names nothing; it is then taken
    // in the image's own table.
    b.index = m_backgroundIndex;
    b.colour = m_hasGlobalTable ? m_global[b.index] : m_palette[b.index];
  }
  return b;
}

// A table may hold a colour twice, so the preferred entry is tried before the search. -1 when the
// canvas table lacks the colour.
int GifDecoder::CanvasIndexOf(const KxRgbQuad& colour, uint8_t preferred) const {
  if (SameColour(m_canvasPalette[preferred], colour)) return preferred;
  for (int i = 0; i < 256; ++i)
    if (SameColour(m_canvasPalette[i], colour)) return i;
  return -1;
}

// Rewrites the 8-bit canvas as 32-bit pixels through m_canvasPalette, which must still be the
// table its indices refer to. Rows keep their bottom-up order; at width 5 a row grows from 8 to 20
// bytes.
int GifDecoder::CanvasToColour() {
  const uint32_t w = m_screenWidth, h = m_screenHeight;
  const uint32_t from = DibStride(8, w), to = DibStride(32, w);
  // Checked before allocating: if a 32-bit frame could not be kept, converting is pointless, and 1
  // ends the animation here.
  if (m_frameBytes + static_cast<uint64_t>(to) * h + sizeof(KxBitmapInfoHeader) > m_frameBudget) return 1;
  std::vector<uint8_t> colour;
  if (!ResizeBuffer(colour, static_cast<size_t>(to) * h)) return -7;
  uint32_t values[256];
  for (int i = 0; i < 256; ++i) values[i] = ColourValue(m_canvasPalette[i]);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = m_canvas.data() + static_cast<size_t>(y) * from;
    uint8_t* dst = colour.data() + static_cast<size_t>(y) * to;
    for (uint32_t x = 0; x < w; ++x) StoreColour(dst + 4 * x, values[src[x]]);
  }
  m_canvas.swap(colour);
  m_colour = true;
  return 0;
}

// Fills a rectangle, given in top-down screen coordinates, with the exact background colour. If
// the 8-bit canvas has no entry for that colour, the canvas is turned to 32-bit first rather than
// take a near match.
int GifDecoder::FillCanvas(uint32_t left, uint32_t top, uint32_t width, uint32_t height, const Background& b) {
  if (width == 0 || height == 0) return 0;
  int index = -1;
  if (!m_colour) {
    index = CanvasIndexOf(b.colour, b.index);
    if (index < 0) {
      const int turned = CanvasToColour();
      if (turned != 0) return turned;
    }
  }
  // Taken after the possible conversion, which changes both the stride and the pixel size.
  const uint32_t stride = DibStride(m_colour ? 32 : 8, m_screenWidth);
  const uint32_t value = ColourValue(b.colour);
  for (uint32_t i = 0; i < height; ++i) {
    // The canvas is stored bottom-up: on a screen 10 high, top row 0 is stored row 9.
    uint8_t* row = m_canvas.data() + static_cast<size_t>(m_screenHeight - 1 - (top + i)) * stride;
    if (!m_colour) {
      std::memset(row + left, index, width);
    } else {
      for (uint32_t x = left; x < left + width; ++x) StoreColour(row + 4 * x, value);
    }
  }
  return 0;
}

// An 8-bit frame carries one table, so before an image with another table is drawn, the pixels
// already there must keep their colours under the new one. If a pixel's index 3 is red and red is
// entry 7 of the new table, 3 becomes 7. When each pixel is about to be overwritten, the table is
// simply replaced.
int GifDecoder::AdoptImagePalette(bool everyPixelReplaced) {
  if (std::memcmp(m_palette, m_canvasPalette, sizeof(m_palette)) == 0) return 0;
  if (!everyPixelReplaced) {
    // Every colour on the canvas must be in the image's table, else the canvas goes to
    // colour; renumber the pixels whose entry holds another colour there.
    const uint32_t w = m_screenWidth, h = m_screenHeight, stride = DibStride(8, w);
    // Only entries that some pixel uses have to survive; differences in the rest do not matter.
    bool used[256] = {};
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = m_canvas.data() + static_cast<size_t>(y) * stride;
      for (uint32_t x = 0; x < w; ++x) used[row[x]] = true;
    }
    uint8_t to[256];
    bool renumber = false;
    for (int i = 0; i < 256; ++i) {
      to[i] = static_cast<uint8_t>(i);
      if (!used[i] || SameColour(m_palette[i], m_canvasPalette[i])) continue;
      int j = 0;
      while (j < 256 && !SameColour(m_palette[j], m_canvasPalette[i])) ++j;
      if (j == 256) return CanvasToColour();
      to[i] = static_cast<uint8_t>(j);
      renumber = true;
    }
    // Pixels are changed only after each used colour has been found, because CanvasToColour,
    // called above on a miss, needs the old numbering intact.
    if (renumber)
      for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = m_canvas.data() + static_cast<size_t>(y) * stride;
        for (uint32_t x = 0; x < w; ++x) row[x] = to[row[x]];
      }
  }
  std::memcpy(m_canvasPalette, m_palette, sizeof(m_palette));
  return 0;
}

// Copies a rectangle from the canvas to m_saved, or back when `save` is false. m_saved holds the
// rows packed, without the canvas's padding. Both directions need the same pixel format;
// ComposeFrame restores before anything can convert the canvas.
void GifDecoder::CopyRect(uint32_t left, uint32_t top, uint32_t width, uint32_t height, bool save) {
  const uint32_t pixel = m_colour ? 4 : 1;
  const uint32_t stride = DibStride(8 * pixel, m_screenWidth);
  const size_t rowBytes = static_cast<size_t>(width) * pixel;
  for (uint32_t i = 0; i < height; ++i) {
    uint8_t* row = m_canvas.data() + static_cast<size_t>(m_screenHeight - 1 - (top + i)) * stride + left * pixel;
    uint8_t* keep = m_saved.data() + i * rowBytes;
    if (save)
      std::memcpy(keep, row, rowBytes);
    else
      std::memcpy(row, keep, rowBytes);
  }
}

int GifDecoder::ComposeFrame(const uint8_t* indices, ImageFrames& frames) {
  const uint32_t w = m_screenWidth, h = m_screenHeight;
  const bool first = !m_started;
  const bool everyPixelReplaced =
      m_imageLeft == 0 && m_imageTop == 0 && m_clipWidth == w && m_clipHeight == h && m_transparentIndex < 0;
  if (first) {
    // The canvas starts as the background, in the first image's colour table.
    if (!ResizeBuffer(m_canvas, static_cast<size_t>(DibStride(8, w)) * h)) return -7;
    std::memcpy(m_canvasPalette, m_palette, sizeof(m_palette));
    m_colour = false;
    m_started = true;
    // An image that covers every pixel needs no background under it, unless it asks for
    // what was there before it to be put back (disposal 3).
    if (!everyPixelReplaced || m_disposal == 3) {
      const int filled = FillCanvas(0, 0, w, h, BackgroundOfImage());
      if (filled != 0) return filled;
    }
  } else {
    // What the image before this one leaves behind.
    if (m_lastDisposal == 2) {
      const int filled = FillCanvas(m_lastLeft, m_lastTop, m_lastWidth, m_lastHeight, m_lastBackground);
      if (filled != 0) return filled;
    }
    if (m_lastDisposal == 3) CopyRect(m_lastLeft, m_lastTop, m_lastWidth, m_lastHeight, false);
    if (!m_colour) {
      // An image that covers every pixel still leaves the canvas under it to be put back
      // (disposal 3), so the canvas is then renumbered into its table like any other.
      const int adopted = AdoptImagePalette(everyPixelReplaced && m_disposal != 3);
      if (adopted != 0) return adopted;
    }
  }
  m_lastDisposal = m_disposal == 2 || m_disposal == 3 ? m_disposal : 0;
  m_lastLeft = m_imageLeft;
  m_lastTop = m_imageTop;
  m_lastWidth = m_clipWidth;
  m_lastHeight = m_clipHeight;
  m_lastBackground = BackgroundOfImage();
  if (m_lastDisposal == 3) {
    if (!ResizeBuffer(m_saved, static_cast<size_t>(m_clipWidth) * m_clipHeight * (m_colour ? 4 : 1))) return -7;
    CopyRect(m_lastLeft, m_lastTop, m_lastWidth, m_lastHeight, true);
  }

  // The image: in the first one every pixel is written, the transparent index included;
  // in a later one a pixel of the transparent index leaves what is there.
  const bool keepTransparent = !first && m_transparentIndex >= 0;
  const uint32_t stride = DibStride(m_colour ? 32 : 8, w);
  uint32_t values[256];
  if (m_colour)
    for (int i = 0; i < 256; ++i) values[i] = ColourValue(m_palette[i]);
  for (uint32_t i = 0; i < m_clipHeight; ++i) {
    const uint32_t y = m_imageTop + i;
    uint8_t* row = m_canvas.data() + static_cast<size_t>(h - 1 - y) * stride;
    const uint8_t* src = indices + static_cast<size_t>(i) * m_clipWidth;
    if (m_colour) {
      uint8_t* dst = row + 4 * static_cast<size_t>(m_imageLeft);
      for (uint32_t j = 0; j < m_clipWidth; ++j)
        if (!keepTransparent || src[j] != m_transparentIndex) StoreColour(dst + 4 * j, values[src[j]]);
    } else if (!keepTransparent) {
      std::memcpy(row + m_imageLeft, src, m_clipWidth);
    } else {
      uint8_t* dst = row + m_imageLeft;
      for (uint32_t j = 0; j < m_clipWidth; ++j)
        if (src[j] != m_transparentIndex) dst[j] = src[j];
    }
  }

  // Long animations: the frames of one file stay within the budget.
  const size_t bytes = m_canvas.size();
  const uint64_t cost = bytes + sizeof(KxBitmapInfoHeader) + (m_colour ? 0 : 256 * sizeof(KxRgbQuad));
  if (m_frameBytes + cost > m_frameBudget) return 1;

  KxBitmapInfoHeader header = {};
  header.biSize = sizeof(KxBitmapInfoHeader);
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = m_colour ? 32 : 8;
  static const uint8_t kNoPixels = 0;
  const void* bits = m_canvas.empty() ? &kNoPixels : m_canvas.data();
  if (!frames.AddFrame(&header, m_canvasPalette, bits, static_cast<uint32_t>(bytes), m_delay, 0)) return -7;
  m_frameBytes += cost;
  return 0;
}

// Reads the descriptor, the optional colour table and the compressed data, then hands the indices
// to ComposeFrame. `consumed` is set only on success. ReadHeader must have run, since the screen
// size and the global table come from it.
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
  // A local colour table applies to this image only, over the global one.
  std::memcpy(m_palette, m_global, sizeof(m_palette));
  if (packed & 0x80) {
    const uint32_t entries = 2u << (packed & 7);
    if ((left - pos) / 3 < entries) return -2;
    SetPaletteFromRgb(m_palette, p + pos, entries);
    pos += 3u * entries;
  }
  if (pos >= left) return -2;
  const uint32_t minCodeSize = p[pos++];
  if (minCodeSize < 1 || minCodeSize > 8) return -2;
  // A minimum code size of 2 gives clear code 4, end code 5 and first codes of 3 bits.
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
    // A last sub-block cut off by the end of the input counts with the bytes it has, so a
    // truncated image is still drawn as far as it goes.
    const size_t have = std::min(n, left - pos - 1);
    dataBytes += have;
    pos += 1 + have;
  }
  const size_t blockEnd = pos;

  // Only the part of the image on the screen is kept.
  m_clipWidth = m_imageLeft < m_screenWidth ? std::min<uint32_t>(m_imageWidth, m_screenWidth - m_imageLeft) : 0;
  // An image 20 rows high at row 90 of a 100-row screen keeps 10.
  m_clipHeight = m_imageTop < m_screenHeight ? std::min<uint32_t>(m_imageHeight, m_screenHeight - m_imageTop) : 0;
  // Both become 0 together, so later tests need to look at just one of them.
  if (m_clipWidth == 0 || m_clipHeight == 0) m_clipWidth = m_clipHeight = 0;
  m_outLimit = 0;
  if (m_clipWidth) {
    // Finds the last stored row that is visible, so that decoding can stop there. For an
    // interlaced image 10 rows high with 5 visible, that is stored row 6, shown at row 3, and 7
    // rows are decoded. The search ends at stored row 0 at the latest, which is shown at row 0.
    uint32_t lastStored = m_imageHeight - 1;
    while (DisplayRow(lastStored) >= m_clipHeight) --lastStored;
    m_outLimit = static_cast<uint64_t>(lastStored + 1) * m_imageWidth;
  }

  std::vector<uint8_t> indices;
  if (m_outLimit) {
    // Codes may run across sub-block borders, so the pieces are joined without their length bytes
    // before decoding.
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
  // Also called for an image wholly off the screen: nothing is drawn, but its frame and delay are
  // still added.
  const int composed = ComposeFrame(indices.data(), *m_frames);
  if (composed != 0) return composed;
  consumed = blockEnd;
  return 0;
}

// Resets the state of any earlier run, then handles blocks until the data ends. Returns 1 with the
// frames made so far at the end of the input, at a byte that starts no known block, which includes
// the trailer, or when the budget is used up; 0 when the header or a block is bad.
int GifDecoder::Decode(const uint8_t* data, size_t size, ImageFrames& frames) {
  m_frames = &frames;
  m_frameBytes = 0;
  m_started = false;
  m_lastDisposal = 0;
  size_t consumed = 0;
  if (!data || ReadHeader(data, size, consumed) < 0) return 0;
  size_t pos = consumed;
  m_transparentIndex = -1;
  m_delay = 0;
  m_disposal = 0;
  // The least a frame can cost, that of an 8-bit one; ComposeFrame checks the real cost again.
  const uint64_t frameCost = static_cast<uint64_t>(DibStride(8, m_screenWidth)) * m_screenHeight + kFrameHeaderBytes;

  for (;;) {
    if (pos >= size) return 1;
    const uint8_t* p = data + pos;
    const size_t left = size - pos;
    int result;
    if (p[0] == 0x21) {
      if (left < 3) return 1;
      if (p[1] == 0xF9)
        result = ReadGraphicControl(p, left, consumed);
      else if (p[1] == 0x01)
        result = ReadPlainTextExtension(p, left, consumed);
      else if (p[1] == 0xFF)
        result = ReadApplicationExtension(p, left, consumed);
      else if (p[1] == 0xFE)
        result = ReadCommentExtension(p, left, consumed);
      else
        result = ReadOtherExtension(p, left, consumed);
    } else if (p[0] == 0x2C) {
      // Long animations: no image is decoded whose frame could not be kept.
      if (m_frameBytes + frameCost > m_frameBudget) return 1;
      result = ReadImage(p, left, consumed);
      if (result > 0) return 1;
      // A graphic control extension applies to the next image only.
      m_transparentIndex = -1;
      m_delay = 0;
      m_disposal = 0;
    } else {
      return 1;
    }
    if (result < 0) return 0;
    // A block handled without error is at least 3 bytes long, so the loop always moves forward.
    pos += consumed;
  }
}

// Allocates without exceptions, so running out of memory gives 0 like other failures.
int DecodeGif(ImageFrames& frames, const uint8_t* data, size_t size) {
  std::unique_ptr<GifDecoder> decoder(new (std::nothrow) GifDecoder());
  if (!decoder) return 0;
  return decoder->Decode(data, size, frames);
}
