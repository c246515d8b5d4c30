// Uncompressed true-colour and grey TGA files: rows taken bottom row first into a
// bottom-up DIB.
#include <cstring>

#include "ImageFrames.h"

int DecodeTga(ImageFrames& frames, const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 18;
  if (!data || size < kHeader) return 0;
  if (data[1] != 0 || (data[2] != 2 && data[2] != 3)) return 0;
  const uint32_t w = ReadLe16(data + 12);
  const uint32_t h = ReadLe16(data + 14);
  const uint32_t depth = data[16];
  if (depth != 8 && depth != 24 && depth != 32) return 0;
  if (w == 0 || h == 0 || static_cast<uint64_t>(w) * h > kMaxImagePixels) return 0;
  const uint64_t rowBytes = static_cast<uint64_t>(w) * (depth / 8);
  if (size - kHeader < rowBytes * h) return 0;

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
  const uint8_t* src = data + kHeader;
  for (uint32_t r = 0; r < h; ++r)
    std::memcpy(frame.bits.data() + static_cast<size_t>(r) * stride, src + r * rowBytes, static_cast<size_t>(rowBytes));
  return frames.PushFrame(frame);
}
