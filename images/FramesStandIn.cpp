// Stand-in for the frame-list operations the GIF and PNG decoders call (AddFrame and
// SetPaletteEntry), so that the decoders build and run before the image-loading code that
// owns them is in this tree. Same behaviour as that code; this file goes when it arrives.
#include <cstring>

#include "ImageFrames.h"

int ImageFrames::AddFrame(const KxBitmapInfoHeader* header, const void* colorTable, const void* bits, uint32_t size,
                          uint32_t delay, int adopt, std::vector<uint8_t>* ownedBits) {
  if (!header || !bits) return 0;
  ImageFrame frame;
  const uint32_t tableBytes = ColorTableBytes(header->biBitCount);
  frame.header.resize(sizeof(KxBitmapInfoHeader) + tableBytes);
  std::memcpy(frame.header.data(), header, sizeof(KxBitmapInfoHeader));
  if (tableBytes) {
    if (colorTable)
      std::memcpy(frame.header.data() + sizeof(KxBitmapInfoHeader), colorTable, tableBytes);
  }
  if (adopt && ownedBits) {
    frame.bits = std::move(*ownedBits);
  } else {
    const uint8_t* p = static_cast<const uint8_t*>(bits);
    frame.bits.assign(p, p + size);
  }
  frame.size = size;
  frame.delay = delay;
  m_frames.push_back(std::move(frame));
  return 1;
}

KxRgbQuad* SetPaletteEntry(KxRgbQuad* palette, uint32_t index, uint8_t blue, uint8_t green, uint8_t red,
                           uint8_t reserved) {
  if (!palette) return nullptr;
  KxRgbQuad* entry = palette + (index & 0xFF);
  entry->rgbBlue = blue;
  entry->rgbGreen = green;
  entry->rgbRed = red;
  entry->rgbReserved = reserved;
  return entry;
}
