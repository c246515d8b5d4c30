// A memory DC with a 32-bit top-down DIB section selected, for tests that draw off screen
// and read the pixels back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// A 32-bit top-down DIB section in a memory DC, filled with one colour.
class MemoryCanvas {
 public:
  MemoryCanvas(int w, int h, uint32_t fill = 0xFFFFFF) : m_w(w), m_h(h) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
    m_old = SelectObject(m_dc, m_bitmap);
    for (int i = 0; i < w * h; ++i) m_bits[i] = fill;
  }
  ~MemoryCanvas() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  HDC Dc() const { return m_dc; }
  void Fill(uint32_t color) {
    GdiFlush();
    for (int i = 0; i < m_w * m_h; ++i) m_bits[i] = color;
  }
  // Every pixel, row by row, as 0x00RRGGBB.
  std::vector<uint32_t> Picture() const {
    GdiFlush();
    std::vector<uint32_t> out(m_bits, m_bits + m_w * m_h);
    for (uint32_t& v : out) v &= 0xFFFFFF;
    return out;
  }
  uint32_t At(int x, int y) const {
    GdiFlush();
    return m_bits[y * m_w + x] & 0xFFFFFF;
  }
  int W() const { return m_w; }
  int H() const { return m_h; }

 private:
  int m_w, m_h;
  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
  uint32_t* m_bits = nullptr;
};
