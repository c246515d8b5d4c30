// Fitting frames into the size bound with GDI's COLORONCOLOR scaling, and drawing them.
#include <cstring>

#include "ImageLoad.h"

// Every way out gives 1, so callers learn the outcome from the header: when the DC, the DIB
// section or the buffer cannot be made, the header keeps its old size.
int FitFrame(KxBitmapInfoHeader* header, const uint8_t* bits, const KxSize* bound, std::vector<uint8_t>* outBits,
             int keepAspect) {
  if (outBits) outBits->clear();
  if (!header || !bound) return 1;
  const int32_t w = header->biWidth;
  const int32_t h = static_cast<int32_t>(FrameRows(*header));
  if (w <= bound->cx && h <= bound->cy) return 1;

  int32_t newW, newH;
  if (keepAspect) {
    // The bound as a square; the ratio survives in whole percent.
    const int64_t side = bound->cx < bound->cy ? bound->cx : bound->cy;
    // The longer side takes the square's side, the other a whole percentage of it, rounded down:
    // 300 x 200 in 100 x 100 gives 200 * 100 / 300 = 66 percent, so 100 x 66. A 1000 x 5 strip
    // gives 0 percent and a height of 0.
    if (w > h) {
      newW = static_cast<int32_t>(side);
      newH = static_cast<int32_t>(side * (static_cast<int64_t>(h) * 100 / w) / 100);
    } else {
      newH = static_cast<int32_t>(side);
      newW = static_cast<int32_t>(side * (static_cast<int64_t>(w) * 100 / h) / 100);
    }
  } else {
    newW = w < bound->cx ? w : bound->cx;
    newH = h < bound->cy ? h : bound->cy;
  }
  if (newW <= 0 || newH <= 0) {
    // Nothing left to show: an empty frame of that size.
    header->biWidth = newW < 0 ? 0 : newW;
    header->biHeight = newH < 0 ? 0 : newH;
    return 1;
  }

  // Only plain rows go into a DIB section; a run-length frame stays as it is.
  if (header->biCompression != BI_RGB && header->biCompression != BI_BITFIELDS) return 1;

  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!mem) return 1;

  const int32_t oldW = header->biWidth, oldH = header->biHeight;
  const uint32_t oldSizeImage = header->biSizeImage;
  // The header is lent to CreateDIBSection with the new size and then restored, because
  // StretchDIBits reads the source rows through it. The positive height makes the section
  // bottom-up, whatever the source's order.
  header->biWidth = newW;
  header->biHeight = newH;
  header->biSizeImage = 0;
  void* dstBits = nullptr;
  HBITMAP dib = CreateDIBSection(mem, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, &dstBits, nullptr, 0);
  header->biWidth = oldW;
  header->biHeight = oldH;
  header->biSizeImage = oldSizeImage;
  if (dib && dstBits) {
    HGDIOBJ old = SelectObject(mem, dib);
    const int oldMode = SetStretchBltMode(mem, COLORONCOLOR);
    StretchDIBits(mem, 0, 0, newW, newH, 0, 0, w, h, bits, reinterpret_cast<const BITMAPINFO*>(header),
                  DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(mem, oldMode);
    // GDI may batch the drawing, so it is flushed before the section's memory is read directly.
    GdiFlush();
    const size_t bytes = static_cast<size_t>(DibImageBytes(header->biBitCount, static_cast<uint32_t>(newW), static_cast<uint32_t>(newH)));
    std::vector<uint8_t> scaled;
    if (outBits && ResizeBuffer(scaled, bytes)) {
      std::memcpy(scaled.data(), dstBits, bytes);
      // The new size is set only once the copy has its memory, so header and rows stay matched.
      header->biWidth = newW;
      header->biHeight = newH;
      *outBits = std::move(scaled);
    }
    SelectObject(mem, old);
  }
  if (dib) DeleteObject(dib);
  DeleteDC(mem);
  return 1;
}

void ImageFrames::FitToBound(int fit, const KxSize* bound) {
  if (!fit || !bound || bound->cx <= 1 || bound->cy <= 1) return;
  for (ImageFrame& frame : m_frames) {
    KxBitmapInfoHeader* h = frame.Header();
    if (!h) continue;
    const int32_t oldW = h->biWidth, oldH = h->biHeight;
    std::vector<uint8_t> scaled;
    FitFrame(h, frame.bits.data(), bound, &scaled, 1);
    // A changed size is the sign that FitFrame acted. With a side of 0 the empty vector replaces
    // the rows; an untouched frame keeps its own.
    if (h->biWidth != oldW || h->biHeight != oldH) frame.bits = std::move(scaled);
  }
}

int ImageFrames::DrawFrame(HDC dc, uint32_t index, int x, int y, DWORD rop, int outline) {
  KxBitmapInfoHeader* h = nullptr;
  if (m_frames.empty() || index >= m_frames.size() || !GetFrameInfo(index, &h)) return 0;
  const int w = h->biWidth;
  const int ht = static_cast<int>(FrameRows(*h));
  if (w <= 0 || ht <= 0) return 1;  // a side fitted to 0: nothing to show
  StretchDIBits(dc, x, y, w, ht, 0, 0, w, ht, m_frames[index].bits.data(), reinterpret_cast<const BITMAPINFO*>(h),
                DIB_RGB_COLORS, rop);
  if (outline) {
    // LineTo leaves out its end point, where the next line then starts. The -1 keeps the outline
    // on the frame's edge pixels: 100 x 66 at 0, 0 has its far corner at 99, 65.
    MoveToEx(dc, x, y, nullptr);
    LineTo(dc, x + w - 1, y);
    LineTo(dc, x + w - 1, y + ht - 1);
    LineTo(dc, x, y + ht - 1);
    LineTo(dc, x, y);
  }
  return 1;
}
