// BMP files: one frame, the file's pixel rows copied as they are. The frame gets a plain
// 40-byte header whatever header the file carries (OS/2 core headers are shorter, V2 to
// V5 headers longer), and a colour table of exactly the length GDI will read for that
// header. The pixels start where the file header's bits offset says.
#include <climits>
#include <cstring>

#include "ImageFrames.h"

namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;
constexpr size_t kFileHeader = 14;
constexpr size_t kCoreHeader = 12;  // OS/2 1.x BITMAPCOREHEADER: 16-bit sides, 3-byte palette entries
constexpr size_t kMaskBytes = 12;

// The masks that GDI uses for a 16-bit BI_RGB DIB (5-5-5).
constexpr uint32_t kMasks555[3] = {0x7C00, 0x03E0, 0x001F};

// The file's header as a BITMAPINFOHEADER; 0 for a header kind that is not read.
int ReadInfoHeader(const uint8_t* p, uint32_t infoSize, KxBitmapInfoHeader& h) {
  h = {};
  if (infoSize == kCoreHeader) {
    h.biWidth = ReadLe16(p + 4);
    h.biHeight = ReadLe16(p + 6);
    h.biPlanes = ReadLe16(p + 8);
    h.biBitCount = ReadLe16(p + 10);
    h.biCompression = kBiRgb;
  } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124) {
    // BITMAPINFOHEADER and its longer successors (52 and 56 bytes: masks inside the
    // header; 108: V4; 124: V5). All begin with the same 40 bytes.
    std::memcpy(&h, p, sizeof(h));
  } else {
    return 0;
  }
  h.biSize = sizeof(KxBitmapInfoHeader);
  return 1;
}

}  // namespace

int DecodeBmp(ImageFrames& frames, const uint8_t* data, size_t size) {
  if (!data || size < kFileHeader + kCoreHeader) return 0;
  if (data[0] != 'B' || data[1] != 'M') return 0;
  const uint32_t bitsOffset = ReadLe32(data + 10);
  const uint32_t infoSize = ReadLe32(data + kFileHeader);
  if (size - kFileHeader < infoSize) return 0;

  KxBitmapInfoHeader h;
  if (!ReadInfoHeader(data + kFileHeader, infoSize, h)) return 0;
  const bool core = infoSize == kCoreHeader;
  const uint32_t bitCount = h.biBitCount;
  if (h.biPlanes != 1) return 0;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return 0;
  if (core && (bitCount == 16 || bitCount == 32)) return 0;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT_MIN) return 0;
  const uint64_t width = static_cast<uint64_t>(h.biWidth);
  const uint64_t height = FrameRows(h);
  if (width * height > kMaxImagePixels) return 0;

  const uint32_t compression = h.biCompression;
  const bool rle = compression == kBiRle8 || compression == kBiRle4;
  if (compression == kBiRle8 && bitCount != 8) return 0;
  if (compression == kBiRle4 && bitCount != 4) return 0;
  if (rle && h.biHeight < 0) return 0;  // run-length data is always stored bottom-up
  if (compression == kBiBitfields && bitCount != 16 && bitCount != 32) return 0;
  if (compression != kBiRgb && !rle && compression != kBiBitfields) return 0;

  // What follows the header in the file, up to the pixels: below 16 bits the colour
  // table, biClrUsed entries when that is set and 2^n otherwise (4 bytes each; in an OS/2
  // file 3 bytes each, as many as lie before the pixels, at most 2^n); the three masks after a 40-byte BI_BITFIELDS header. The frame always
  // carries the table length GDI reads for its bit count: 2^n entries, the ones the file
  // leaves out 0, or three masks at 16 bits (5-5-5 for BI_RGB).
  size_t pos = kFileHeader + infoSize;
  uint8_t table[1024] = {};
  size_t frameTable = 0;
  if (bitCount <= 8) {
    const uint32_t most = 1u << bitCount;
    uint32_t entries = h.biClrUsed != 0 && h.biClrUsed < most ? h.biClrUsed : most;
    const size_t entryBytes = core ? 3 : 4;
    // A core header has no colour count: a shorter table shows in the bits offset.
    if (core && bitsOffset > pos && (bitsOffset - pos) / entryBytes < entries)
      entries = static_cast<uint32_t>((bitsOffset - pos) / entryBytes);
    if ((size - pos) / entryBytes < entries) return 0;
    for (uint32_t i = 0; i < entries; ++i, pos += entryBytes)
      SetPaletteEntry(reinterpret_cast<KxRgbQuad*>(table), i, data[pos], data[pos + 1], data[pos + 2], 0);
    frameTable = ColorTableBytes(bitCount);
  } else if (compression == kBiBitfields) {
    frameTable = kMaskBytes;
    if (infoSize == sizeof(KxBitmapInfoHeader)) {
      if (size - pos < kMaskBytes) return 0;
      std::memcpy(table, data + pos, kMaskBytes);
      pos += kMaskBytes;
    } else {
      std::memcpy(table, data + kFileHeader + sizeof(KxBitmapInfoHeader), kMaskBytes);
    }
  } else if (bitCount == 16) {
    frameTable = kMaskBytes;
    for (int i = 0; i < 3; ++i)
      for (int b = 0; b < 4; ++b) table[4 * i + b] = static_cast<uint8_t>(kMasks555[i] >> (8 * b));
  }
  // The pixels lie at the bits offset: after the headers and the table, inside the file.
  if (bitsOffset < pos || bitsOffset >= size) return 0;
  pos = bitsOffset;

  // GDI reads biClrUsed entries when it is set: never more than the frame holds.
  if (bitCount > 8 || h.biClrUsed > (1u << bitCount)) h.biClrUsed = 0;
  if (h.biClrImportant > h.biClrUsed) h.biClrImportant = 0;

  const size_t pixelBytes = size - pos;
  if (pixelBytes > 0xFFFFFFFFu) return 0;
  if (!rle) {
    const uint64_t need = DibImageBytes(bitCount, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (pixelBytes < need) return 0;
  }

  ImageFrame frame;
  frame.delay = 1;
  frame.size = static_cast<uint32_t>(pixelBytes);
  if (!ResizeBuffer(frame.header, sizeof(h) + frameTable)) return 0;
  std::memcpy(frame.header.data(), &h, sizeof(h));
  std::memcpy(frame.header.data() + sizeof(h), table, frameTable);
  if (!ResizeBuffer(frame.bits, pixelBytes)) return 0;
  std::memcpy(frame.bits.data(), data + pos, pixelBytes);
  return frames.PushFrame(frame);
}
