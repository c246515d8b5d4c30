/*
 * Builds frames as a header block plus pixel rows, either copied from the caller or taken over
 * from its vectors. A frame is assembled in a local object and joins the list only through
 * PushFrame at the end, so a failed call leaves the list unchanged. Running out of memory is
 * turned into a 0 return here. The palette helpers write blue, green, red entries in place.
 */
#include "ImageFrames.h"

#include <cstring>
#include <new>
#include <stdexcept>

int ResizeBuffer(std::vector<uint8_t>& buffer, size_t size) {
  try {
    buffer.resize(size);
    return 1;
  } catch (const std::bad_alloc&) {
    // Swapping with a temporary releases the old storage as well, which clear() would keep.
    std::vector<uint8_t>().swap(buffer);
    return 0;
  } catch (const std::length_error&) {
    std::vector<uint8_t>().swap(buffer);
    return 0;
  }
}

namespace {

// Copies `size` bytes, or, when adopting, takes the owned buffer whole as it is (a frame's
// size field may be 0 while its buffer holds all its rows).
int TakeBytes(std::vector<uint8_t>& dst, const void* src, size_t size, int adopt, std::vector<uint8_t>* owned) {
  // Without an owned buffer, adopt has no effect and the bytes are copied.
  if (adopt && owned) {
    dst = std::move(*owned);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    owned->clear();
    return 1;
  }
  if (!ResizeBuffer(dst, size)) return 0;
  if (size) std::memcpy(dst.data(), src, size);
  return 1;
}

}  // namespace

int ImageFrames::AddFrame(const KxBitmapInfoHeader* header, const void* colorTable, const void* bits, uint32_t size,
                          uint32_t delay, int adopt, std::vector<uint8_t>* ownedBits) {
  if (!header || !bits) return 0;
  ImageFrame frame;
  // At 8 bits the table is 4 << 8 = 1024 bytes, making a 1064-byte block; at 24 bits the block is
  // the header alone.
  const uint32_t table = ColorTableBytes(header->biBitCount);
  if (!ResizeBuffer(frame.header, sizeof(KxBitmapInfoHeader) + table)) return 0;
  std::memcpy(frame.header.data(), header, sizeof(KxBitmapInfoHeader));
  // With no table given, the entries stay zero from the resize.
  if (table && colorTable) std::memcpy(frame.header.data() + sizeof(KxBitmapInfoHeader), colorTable, table);
  if (!TakeBytes(frame.bits, bits, size, adopt, ownedBits)) return 0;
  frame.size = size;
  frame.delay = delay;
  return PushFrame(frame);
}

int ImageFrames::AttachFrame(const void* headerBlock, const void* bits, uint32_t size, int adopt,
                             std::vector<uint8_t>* ownedHeader, std::vector<uint8_t>* ownedBits) {
  if (!headerBlock || !bits) return 0;
  ImageFrame frame;
  const auto* header = static_cast<const KxBitmapInfoHeader*>(headerBlock);
  const size_t blockSize = sizeof(KxBitmapInfoHeader) + ColorTableBytes(header->biBitCount);
  if (!TakeBytes(frame.header, headerBlock, blockSize, adopt, ownedHeader)) return 0;
  if (!TakeBytes(frame.bits, bits, size, adopt, ownedBits)) return 0;
  return PushFrame(frame);
}

int ImageFrames::PushFrame(ImageFrame& frame) {
  try {
    m_frames.push_back(std::move(frame));
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int ImageFrames::GetFrameInfo(uint32_t index, KxBitmapInfoHeader** header) {
  if (index >= m_frames.size()) return 0;
  ImageFrame& frame = m_frames[index];
  KxBitmapInfoHeader* h = frame.Header();
  if (!h) return 0;
  h->biSizeImage = frame.size;
  if (header) *header = h;
  return 1;
}

KxRgbQuad* SetPaletteEntry(KxRgbQuad* palette, uint32_t index, uint8_t blue, uint8_t green, uint8_t red,
                           uint8_t reserved) {
  if (!palette) return nullptr;
  // The mask keeps the write within 256 entries: index 256 lands on entry 0.
  KxRgbQuad* entry = palette + (index & 0xFF);
  entry->rgbBlue = blue;
  entry->rgbGreen = green;
  entry->rgbRed = red;
  entry->rgbReserved = reserved;
  return entry;
}

void SetPaletteFromRgb(KxRgbQuad* palette, const uint8_t* rgb, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i, rgb += 3) SetPaletteEntry(palette, i, rgb[2], rgb[1], rgb[0], 0);
}

void SetGreyPalette(KxRgbQuad* palette, uint32_t count) {
  // A count of 1 would divide by zero. 16 greys step by 17 and end at 255; 100 step by 2 and end
  // at 198.
  const uint32_t step = count > 1 ? 255 / (count - 1) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t grey = static_cast<uint8_t>(i * step);
    SetPaletteEntry(palette, i, grey, grey, grey, 0);
  }
}

void ClearFrames(ImageFrames& frames) { std::vector<ImageFrame>().swap(frames.m_frames); }

void DeleteFrames(ImageFrames* frames) { delete frames; }
