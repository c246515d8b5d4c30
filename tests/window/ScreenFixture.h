// A control shown on screen for painting, hit-testing and scrolling checks: text and
// styles are put in through the model's own operations and laid out as an edit would,
// and the painted client area is read back pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EditColor.h"
#include "TestImages.h"
#include "WindowFixture.h"

// The client area of a window as 0x00RRGGBB pixels, row by row.
struct Pixels {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> data;
  uint32_t At(int32_t x, int32_t y) const { return data[static_cast<size_t>(y) * width + x]; }
  // Number of pixels of a colour inside [x0, x1) x [y0, y1).
  int Count(uint32_t color, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    int n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) n += At(x, y) == color;
    return n;
  }
};

// 0x00BBGGRR as the capture stores it (0x00RRGGBB).
inline uint32_t Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

inline Pixels CaptureClient(HWND hwnd) {
  Pixels p;
  RECT rc;
  ::GetClientRect(hwnd, &rc);
  p.width = rc.right;
  p.height = rc.bottom;
  HDC dc = ::GetDC(hwnd);
  HDC mem = ::CreateCompatibleDC(dc);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = p.width;
  bi.bmiHeader.biHeight = -p.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(mem, dib);
  ::BitBlt(mem, 0, 0, p.width, p.height, dc, 0, 0, SRCCOPY);
  ::GdiFlush();
  const uint32_t* px = static_cast<const uint32_t*>(bits);
  p.data.assign(px, px + static_cast<size_t>(p.width) * p.height);
  for (uint32_t& v : p.data) v &= 0xFFFFFF;
  ::SelectObject(mem, old);
  ::DeleteObject(dib);
  ::DeleteDC(mem);
  ::ReleaseDC(hwnd, dc);
  return p;
}

// One shown parent for all the tests of a program: showing a top-level window costs
// about two seconds under Wine without a window manager.
// Glyphs are drawn without anti-aliasing when FONTCONFIG_FILE names
// tests/window/fonts-aliased.conf (CTest sets it for window_tests).
inline CTestParent& ShownParent() {
  static CTestParent* parent = [] {
    auto* p = new CTestParent;
    p->CreateParent(900, 700);
    p->Show();
    return p;
  }();
  return *parent;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ShownParent().m_hWnd != nullptr); }

  // Creates the control and lets its first resize timer run.
  void Make(uint32_t options = OptionMultiLine | OptionDetectUrls, int32_t width = 400, int32_t height = 300) {
    RECT rc = {0, 0, width, height};
    ASSERT_EQ(edit.Create(ShownParent(), rc, &data, options, 16, -1, 3000), 1);
    Settle();
  }
  // Pumps messages until the resize timer has run.
  void Settle() {
    for (int i = 0; i < 400 && edit.m_bResizePending; ++i) {
      PumpMessages();
      ::Sleep(2);
    }
    PumpMessages();
  }
  // Replaces the text and lays it out from the top, as an edit does.
  void SetText(const std::wstring& s, bool bar = true) {
    KxLockGuard g(edit.m_lock);
    ReplaceText(edit, s);
    edit.m_nCaret = edit.m_nSelStart = edit.m_nSelLength = edit.m_nAnchor = 0;
    Relayout(bar);
  }
  // Lays the whole text out again after its runs changed; the scroll bar is brought up to
  // date unless `bar` is false (as an edit leaves it until it scrolls).
  void Relayout(bool bar = true) {
    KxLockGuard g(edit.m_lock);
    edit.m_lines.ResetLines();
    edit.EnsureLayout(0);
    if (bar) edit.UpdateScrollBar();
    ::InvalidateRect(edit, nullptr, FALSE);
  }
  void Style(uint32_t start, uint32_t length, const StyleRecord& st) {
    edit.m_styleRuns.SetStyleRange(start, length, &st, 0);
  }
  void Image(uint32_t position, int32_t id) { edit.m_objectRuns.SetObjectRange(position, 1, ObjectImage, id, 1); }
  // Paints the whole client area over a sentinel colour and reads it back.
  Pixels Paint(COLORREF sentinel = RGB(255, 0, 255)) {
    PumpMessages();
    HDC dc = ::GetDC(edit);
    RECT rc;
    ::GetClientRect(edit, &rc);
    HBRUSH brush = ::CreateSolidBrush(sentinel);
    ::FillRect(dc, &rc, brush);
    ::DeleteObject(brush);
    ::ReleaseDC(edit, dc);
    ::InvalidateRect(edit, nullptr, FALSE);
    ::UpdateWindow(edit);
    return CaptureClient(edit);
  }
  int32_t Pitch() const { return edit.m_nLineHeight + edit.m_nLineSpacing; }

  CKxGlobalDataManage data;
  CEditColor edit;
};

#ifdef KX_SCREEN_DUMP
// Writes a capture as a 32-bit BMP (for looking at a failing picture).
inline void SaveBmp(const Pixels& p, const char* path) {
  FILE* f = fopen(path, "wb");
  if (!f) return;
  BITMAPFILEHEADER fh = {};
  BITMAPINFOHEADER ih = {};
  ih.biSize = sizeof(ih);
  ih.biWidth = p.width;
  ih.biHeight = -p.height;
  ih.biPlanes = 1;
  ih.biBitCount = 32;
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(fh) + sizeof(ih);
  fh.bfSize = fh.bfOffBits + static_cast<DWORD>(p.data.size() * 4);
  fwrite(&fh, sizeof(fh), 1, f);
  fwrite(&ih, sizeof(ih), 1, f);
  fwrite(p.data.data(), 4, p.data.size(), f);
  fclose(f);
}
#endif
