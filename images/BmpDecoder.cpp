// BMP files: one frame, the file's pixel rows copied as they are. The frame gets a plain
// 40-byte header whatever header the file carries (V2 to V5 headers are longer), and a
// colour table of exactly the length GDI will read for that header.
#include <climits>
#include <cstring>

#include "ImageFrames.h"

namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;
constexpr size_t kFileHeader = 14;
constexpr size_t kMaskBytes = 12;

}  // namespace

int DecodeBmp(ImageFrames& frames, const uint8_t* data, size_t size) {
  if (!data || size < kFileHeader) return 0;
  if (data[0] != 'B' || data[1] != 'M') return 0;
  if (size < kFileHeader + sizeof(KxBitmapInfoHeader)) return 0;

  // BITMAPINFOHEADER and its longer successors (52 and 56 bytes: masks inside the header;
  // 108: V4; 124: V5). All begin with the same 40 bytes.
  const uint32_t infoSize = ReadLe32(data + kFileHeader);
  if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124) return 0;
  if (size - kFileHeader < infoSize) return 0;

  KxBitmapInfoHeader h;
  std::memcpy(&h, data + kFileHeader, sizeof(h));
  h.biSize = sizeof(KxBitmapInfoHeader);
  const uint32_t bitCount = h.biBitCount;
  if (h.biPlanes != 1) return 0;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return 0;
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

  // Colour table in the file and in the frame. Below 16 bits: 2^n entries, whatever
  // biClrUsed says. BI_BITFIELDS: three masks, after a 40-byte header or inside a longer
  // one. 16 bits without masks: a 40-byte header is followed by 12 bytes taken as masks.
  size_t pos = kFileHeader + infoSize;
  uint8_t table[1024] = {};
  size_t fileTable = 0, frameTable = 0;
  if (bitCount <= 8) {
    fileTable = frameTable = ColorTableBytes(bitCount);
  } else if (compression == kBiBitfields || bitCount == 16) {
    frameTable = kMaskBytes;
    if (infoSize == sizeof(KxBitmapInfoHeader))
      fileTable = kMaskBytes;
    else if (compression == kBiBitfields)
      std::memcpy(table, data + kFileHeader + sizeof(KxBitmapInfoHeader), kMaskBytes);
  }
  if (size - pos < fileTable) return 0;
  std::memcpy(table, data + pos, fileTable);
  pos += fileTable;

  // GDI reads biClrUsed entries when it is set: never more than the frame holds.
  if (bitCount > 8 || h.biClrUsed > (1u << bitCount)) h.biClrUsed = 0;
  if (h.biClrImportant > h.biClrUsed) h.biClrImportant = 0;

  const size_t pixelBytes = size - pos;
  if (pixelBytes > 0xFFFFFFFFu) return 0;
  if (rle) {
    if (pixelBytes == 0) return 0;
  } else {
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
