// Uncompressed true-colour and grey TGA files: the image-ID field skipped, rows placed by
// the origin bits of the image descriptor into a bottom-up DIB.
#include <cstring>

#include "ImageFrames.h"

int DecodeTga(ImageFrames& frames, const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 18;
  if (!data || size < kHeader) return 0;
  if (data[1] != 0 || (data[2] != 2 && data[2] != 3)) return 0;
  const size_t idLength = data[0];
  const uint32_t w = ReadLe16(data + 12);
  const uint32_t h = ReadLe16(data + 14);
  const uint32_t depth = data[16];
  if (depth != 8 && depth != 24 && depth != 32) return 0;
  if (w == 0 || h == 0 || static_cast<uint64_t>(w) * h > kMaxImagePixels) return 0;
  // Image descriptor: bit 5 set, the first row is the top one; bit 4 set, each row runs
  // from right to left.
  const bool topFirst = (data[17] & 0x20) != 0;
  const bool rightToLeft = (data[17] & 0x10) != 0;
  const uint32_t pixelBytes = depth / 8;
  const uint64_t rowBytes = static_cast<uint64_t>(w) * pixelBytes;
  if (size - kHeader < idLength || size - kHeader - idLength < rowBytes * h) return 0;

  const uint32_t stride = DibStride(depth, w);
  ImageFrame frame;
  const size_t table = depth == 8 ? 256 * sizeof(KxRgbQuad) : 0;
  if (!ResizeBuffer(frame.header, sizeof(KxBitmapInfoHeader) + table)) return 0;
  KxBitmapInfoHeader* hdr = frame.Header();
  hdr->biSize = sizeof(KxBitmapInfoHeader);
  hdr->biWidth = static_cast<int32_t>(w);
  hdr->biHeight = static_cast<int32_t>(h);
  hdr->biPlanes = 1;
  hdr->biBitCount = static_cast<uint16_t>(depth);
  hdr->biSizeImage = depth == 8 ? 0 : stride * h;
  if (depth == 8) SetGreyPalette(reinterpret_cast<KxRgbQuad*>(frame.header.data() + sizeof(KxBitmapInfoHeader)), 256);
  if (!ResizeBuffer(frame.bits, static_cast<size_t>(stride) * h)) return 0;
  const uint8_t* src = data + kHeader + idLength;
  for (uint32_t r = 0; r < h; ++r, src += rowBytes) {
    uint8_t* dst = frame.bits.data() + static_cast<size_t>(topFirst ? h - 1 - r : r) * stride;
    if (!rightToLeft) {
      std::memcpy(dst, src, static_cast<size_t>(rowBytes));
      continue;
    }
    for (uint32_t x = 0; x < w; ++x)
      std::memcpy(dst + static_cast<size_t>(w - 1 - x) * pixelBytes, src + static_cast<size_t>(x) * pixelBytes,
                  pixelBytes);
  }
  return frames.PushFrame(frame);
}
