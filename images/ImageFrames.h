// ImageType, ImageFrame and ImageFrames: decoded images as device-independent bitmaps.
// The decoders append frames through AddFrame/AttachFrame; this header makes no window or
// GDI calls, so the decoders also build natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KxPlatform.h"

// Layout-identical to BITMAPINFOHEADER (40 bytes) and RGBQUAD.
#pragma pack(push, 1)
struct KxBitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct KxRgbQuad {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
#pragma pack(pop)
static_assert(sizeof(KxBitmapInfoHeader) == 40, "BITMAPINFOHEADER is 40 bytes");
#ifdef _WIN32
static_assert(sizeof(KxBitmapInfoHeader) == sizeof(BITMAPINFOHEADER), "layout of BITMAPINFOHEADER");
#endif

enum ImageType : uint8_t {
  ImageUnknown = 0,
  ImageBmp = 1,
  ImageJpeg = 2,
  ImageGif = 3,
  ImagePng = 4,
  ImageTga = 5,
  ImageDds = 6
};

// Largest frame a decoder accepts, in pixels (this is a 32-bit process).
constexpr uint64_t kMaxImagePixels = 1ull << 26;

// Bytes of the colour table that follows a header of this bit count: 12 at 16 bits (the
// three masks), 4 x 2^n below 16, none above.
inline uint32_t ColorTableBytes(uint32_t bitCount) {
  if (bitCount == 16) return 12;
  if (bitCount < 16) return 4u << bitCount;
  return 0;
}

// DIB row stride in bytes, or 0 when it does not fit in 32 bits.
inline uint32_t DibStride(uint32_t bitCount, uint32_t width) {
  uint64_t s = ((static_cast<uint64_t>(bitCount) * width + 31) / 32) * 4;
  return s > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(s);
}

// Rows of a frame: the absolute value of its height, whatever its orientation.
inline uint32_t FrameRows(const KxBitmapInfoHeader& h) {
  return h.biHeight < 0 ? 0u - static_cast<uint32_t>(h.biHeight) : static_cast<uint32_t>(h.biHeight);
}

// Bytes of `rows` rows of a DIB (0 when a row does not fit in 32 bits).
inline uint64_t DibImageBytes(uint32_t bitCount, uint32_t width, uint32_t rows) {
  return static_cast<uint64_t>(DibStride(bitCount, width)) * rows;
}

// Little-endian numbers of a file.
inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// A width and a height, laid out as SIZE.
struct KxSize {
  int32_t cx;
  int32_t cy;
};

struct ImageFrame {
  uint32_t delay = 0;                // hundredths of a second (GIF); BMP 1; others 0
  std::vector<uint8_t> header;       // KxBitmapInfoHeader followed by the colour table
  uint32_t size = 0;                 // bytes of pixel data as the decoder stored it
  std::vector<uint8_t> bits;         // rows, each padded to a multiple of 4 bytes

  KxBitmapInfoHeader* Header() {
    return header.size() >= sizeof(KxBitmapInfoHeader) ? reinterpret_cast<KxBitmapInfoHeader*>(header.data())
                                                       : nullptr;
  }
  const KxBitmapInfoHeader* Header() const {
    return header.size() >= sizeof(KxBitmapInfoHeader)
               ? reinterpret_cast<const KxBitmapInfoHeader*>(header.data())
               : nullptr;
  }
};

class ImageFrames {
 public:
  // Appends a frame: a fresh header block of the 40 header bytes and the colour table
  // (length by ColorTableBytes), the size field `size` and the delay. The first `size`
  // bytes of bits are copied; with adopt and `ownedBits` the frame takes that buffer whole
  // instead, whatever `size` says (PNG frames carry size 0). 0 when header or bits is absent.
  int AddFrame(const KxBitmapInfoHeader* header, const void* colorTable, const void* bits, uint32_t size,
               uint32_t delay, int adopt, std::vector<uint8_t>* ownedBits = nullptr);
  // Appends a frame whose header block is one contiguous header-plus-table block; its size
  // and delay fields are 0. The block (40 bytes and its table) and `size` bytes of bits
  // are copied, or, with adopt, `ownedHeader` and `ownedBits` are taken whole where given.
  int AttachFrame(const void* headerBlock, const void* bits, uint32_t size, int adopt,
                  std::vector<uint8_t>* ownedHeader = nullptr, std::vector<uint8_t>* ownedBits = nullptr);
  // 0 for an index outside the list; else copies the size field into biSizeImage and
  // hands out the frame's header.
  int GetFrameInfo(uint32_t index, KxBitmapInfoHeader** header);
  // Moves a finished frame to the end of the list; 0 when there is no memory for it.
  int PushFrame(ImageFrame& frame);
  void Clear() { m_frames.clear(); }
  size_t Count() const { return m_frames.size(); }

  // Shrinks every frame larger than the bound into it, keeping the aspect ratio (GDI side).
  // Nothing happens when fit is 0, the bound is absent or a side of it is 1 or less.
  void FitToBound(int fit, const KxSize* bound);
#ifdef _WIN32
  // Draws frame `index` 1:1 with its top-left corner at (x, y), then, with `outline`, a
  // one-pixel rectangle around it in the DC's current pen. 0 when the frame does not exist.
  int DrawFrame(HDC dc, uint32_t index, int x, int y, DWORD rop, int outline);
#endif

  std::vector<ImageFrame> m_frames;
};

// Sizes the buffer to `size` bytes; 0, leaving it empty, when the memory cannot be had.
int ResizeBuffer(std::vector<uint8_t>& buffer, size_t size);

// Writes entry `index` (taken as a byte) of a colour table; returns the entry, or null
// when the table is absent.
KxRgbQuad* SetPaletteEntry(KxRgbQuad* palette, uint32_t index, uint8_t blue, uint8_t green, uint8_t red,
                           uint8_t reserved);
// Entries 0 to count - 1 of a colour table from red, green, blue byte triples.
void SetPaletteFromRgb(KxRgbQuad* palette, const uint8_t* rgb, uint32_t count);
// Entries 0 to count - 1 of a colour table as greys in even steps from 0: entry i is
// i x (255 / (count - 1)).
void SetGreyPalette(KxRgbQuad* palette, uint32_t count);

// The decoders: each appends its frames and returns 1, or 0 for a file it refuses.
int DecodeBmp(ImageFrames& frames, const uint8_t* data, size_t size);
int DecodeJpeg(ImageFrames& frames, const uint8_t* data, size_t size);
int DecodePng(ImageFrames& frames, const uint8_t* data, size_t size);
int DecodeTga(ImageFrames& frames, const uint8_t* data, size_t size);
int DecodeGif(ImageFrames& frames, const uint8_t* data, size_t size);  // runs a fresh GifDecoder

ImageType GetImageType(const uint8_t* data, size_t size);
// Runs the decoder of `type`; 0 for ImageUnknown and ImageDds.
int DecodeImage(ImageFrames& frames, ImageType type, const uint8_t* data, size_t size);
// Frees every frame; DeleteFrames also destroys the object (accepts null).
void ClearFrames(ImageFrames& frames);
void DeleteFrames(ImageFrames* frames);
