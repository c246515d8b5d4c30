// PNG decoder: one bottom-up DIB frame through libpng 1.6, reading straight from memory.
// Makes no window or GDI calls.
//
// libpng reports fatal errors by longjmp to the read structure's jump buffer. The two
// functions that set that jump target hold only plain data; everything with a destructor
// (the frame's buffers, the row buffer) lives in their caller, which the jump never crosses.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

#include "ImageFrames.h"

namespace {

static_assert(sizeof(png_color) == 3, "PLTE entries are red, green, blue byte triples");

struct PngMemorySource {
  const uint8_t* data;
  size_t position;  // bytes already handed out, never above size
  size_t size;
};

void PngReadCallback(png_structp png, png_bytep destination, png_size_t length) {
  PngMemorySource* source = static_cast<PngMemorySource*>(png_get_io_ptr(png));
  if (!source || !source->data || length > source->size - source->position) png_error(png, "Read Error");
  std::memcpy(destination, source->data + source->position, length);
  source->position += length;
}

// Errors end the decode without a word; warnings are dropped.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Largest side libpng is allowed to accept; the pixel count is checked on its own.
constexpr png_uint_32 kMaxPngSide = static_cast<png_uint_32>(kMaxImagePixels);
// Largest chunk libpng may allocate or inflate.
constexpr png_alloc_size_t kMaxPngChunkBytes = 8u << 20;

// Everything the decode keeps between the libpng calls; plain data only.
struct PngReadState {
  png_structp png;
  png_infop info;
  PngMemorySource source;
  png_uint_32 width, height;
  int bitDepth, colorType, interlaceType;
  size_t rowBytes;
  png_colorp palette;
  int paletteCount;
};

// How the frame is laid out for the image's colour type and bit depth.
struct DibLayout {
  uint32_t bitCount;
  uint32_t samplesPerPixel;  // as libpng delivers them
  uint32_t tableEntries;
  uint32_t stride;
  size_t pixelBytes;         // bytes of a DIB row that hold pixels
};

int ReadPngInfo(PngReadState* s) {
  if (setjmp(png_jmpbuf(s->png))) return 0;
  png_set_read_fn(s->png, &s->source, PngReadCallback);
  png_set_user_limits(s->png, kMaxPngSide, kMaxPngSide);
  png_set_chunk_malloc_max(s->png, kMaxPngChunkBytes);
  // Only IHDR, PLTE, tRNS, IDAT and IEND are read; every other chunk (text, profiles,
  // metadata, unknown kinds) is skipped unread in small pieces. libpng would otherwise
  // allocate a text chunk at its declared length: its length check against the cap above
  // is only a benign error, which a read structure reports as a warning and goes on.
  png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(s->png, s->info);
  if (!png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->bitDepth, &s->colorType, &s->interlaceType,
                    nullptr, nullptr))
    return 0;
  s->rowBytes = png_get_rowbytes(s->png, s->info);
  s->palette = nullptr;
  s->paletteCount = 0;
  if (!png_get_PLTE(s->png, s->info, &s->palette, &s->paletteCount)) s->paletteCount = 0;
  return 1;
}

int ReadPngRows(PngReadState* s, const DibLayout* layout, uint8_t* dib, uint8_t* row) {
  if (setjmp(png_jmpbuf(s->png))) return 0;
  if (s->colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(s->png);
  const int passes = png_set_interlace_handling(s->png);
  const uint32_t width = s->width, height = s->height;
  const uint32_t samples = width * layout->samplesPerPixel;
  const bool wide = s->bitDepth == 16;
  const bool greyAlpha = s->colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
  const size_t keep = layout->pixelBytes;

  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t r = 0; r < height; ++r) {
      uint8_t* dibRow = dib + static_cast<size_t>(height - 1 - r) * layout->stride;
      if (passes > 1 && pass > 0) {
        // Give libpng back what the earlier passes left in this row, each kept byte at
        // the place where the read delivers its sample.
        std::memcpy(row, dibRow, keep);
        if (greyAlpha) {
          const uint32_t step = wide ? 4 : 2;
          for (uint32_t i = width; i-- > 0;) row[step * i] = row[i];
        } else if (wide) {
          for (uint32_t i = samples; i-- > 0;) row[2 * i] = row[i];
        }
      }
      png_read_row(s->png, row, nullptr);
      if (wide)  // samples arrive most significant byte first
        for (uint32_t i = 0; i < samples; ++i) row[i] = row[2 * i];
      if (greyAlpha)
        for (uint32_t i = 0; i < width; ++i) row[i] = row[2 * i];
      std::memcpy(dibRow, row, keep);
      if (s->bitDepth == 2 && pass == passes - 1) {
        // Widen the 2-bit pixels to nibbles, last byte first so nothing is read after it
        // has been written.
        for (uint32_t b = (width + 1) / 2; b-- > 0;) {
          const uint32_t n = 2 * b;
          const uint32_t hi = (dibRow[n / 4] >> (6 - 2 * (n % 4))) & 3;
          const uint32_t lo = n + 1 < width ? (dibRow[(n + 1) / 4] >> (6 - 2 * ((n + 1) % 4))) & 3 : 0;
          dibRow[b] = static_cast<uint8_t>((hi << 4) | lo);
        }
      }
    }
  }
  png_read_end(s->png, s->info);
  return 1;
}

int DecodeWithState(PngReadState& s, ImageFrames& frames) {
  if (!ReadPngInfo(&s)) return 0;
  if (s.width == 0 || s.height == 0) return 0;
  if (static_cast<uint64_t>(s.width) * s.height > kMaxImagePixels) return 0;

  DibLayout layout = {};
  const uint32_t depth = static_cast<uint32_t>(s.bitDepth);
  switch (s.colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      layout.samplesPerPixel = 1;
      layout.bitCount = depth == 2 ? 4 : depth == 16 ? 8 : depth;
      layout.tableEntries = 1u << layout.bitCount;
      break;
    case PNG_COLOR_TYPE_RGB:
      layout.samplesPerPixel = 3;
      layout.bitCount = 24;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      layout.samplesPerPixel = 2;
      layout.bitCount = 8;
      layout.tableEntries = 256;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      layout.samplesPerPixel = 4;
      layout.bitCount = 32;
      break;
    default:
      return 0;
  }
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return 0;
  if (layout.bitCount > 8 && depth < 8) return 0;

  // Every size is worked out in 64 bits and checked before anything is allocated.
  const uint64_t deliveredBits = static_cast<uint64_t>(s.width) * layout.samplesPerPixel * depth;
  if (s.rowBytes != (deliveredBits + 7) / 8) return 0;
  layout.stride = DibStride(layout.bitCount, s.width);
  const uint64_t dibBytes = static_cast<uint64_t>(layout.stride) * s.height;
  if (layout.stride == 0 || dibBytes > 0xFFFFFFFFull || dibBytes > SIZE_MAX || s.rowBytes > SIZE_MAX - 8) return 0;
  if (depth == 16)
    layout.pixelBytes = static_cast<size_t>(s.width) * (s.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 1 : layout.samplesPerPixel);
  else if (s.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    layout.pixelBytes = s.width;
  else
    layout.pixelBytes = s.rowBytes;  // at 2 bits the row stays packed until the last pass

  // The PLTE colours; else greys: 0x00, 0x55, 0xAA, 0xFF at 2 bits (the rest 0), an even
  // ramp over the whole table otherwise.
  KxRgbQuad table[256] = {};
  if (s.paletteCount > 0 && s.palette) {
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(s.paletteCount), layout.tableEntries);
    SetPaletteFromRgb(table, reinterpret_cast<const uint8_t*>(s.palette), n);
  } else if (layout.tableEntries > 1) {
    SetGreyPalette(table, depth == 2 ? 4 : layout.tableEntries);
  }

  std::vector<uint8_t> dib, row;
  if (!ResizeBuffer(dib, static_cast<size_t>(dibBytes)) || !ResizeBuffer(row, s.rowBytes + 8)) return 0;
  if (!ReadPngRows(&s, &layout, dib.data(), row.data())) return 0;

  KxBitmapInfoHeader header = {};
  header.biSize = sizeof(KxBitmapInfoHeader);
  header.biWidth = static_cast<int32_t>(s.width);
  header.biHeight = static_cast<int32_t>(s.height);
  header.biPlanes = 1;
  header.biBitCount = static_cast<uint16_t>(layout.bitCount);
  header.biSizeImage = static_cast<uint32_t>(dibBytes);
  header.biClrUsed = layout.tableEntries;
  try {
    return frames.AddFrame(&header, table, dib.data(), 0, 0, 1, &dib) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace

int DecodePng(ImageFrames& frames, const uint8_t* data, size_t size) {
  if (!data) return 0;
  PngReadState s = {};
  s.source.data = data;
  s.source.position = 0;
  s.source.size = size;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!s.png) return 0;
  s.info = png_create_info_struct(s.png);
  if (!s.info) {
    png_destroy_read_struct(&s.png, nullptr, nullptr);
    return 0;
  }
  const int result = DecodeWithState(s, frames);
  png_destroy_read_struct(&s.png, &s.info, nullptr);
  return result;
}
