// CKxWinFontDevice: a device context with the control's current font, for measuring and
// drawing text. Built on the stack wherever text is measured or drawn.
#pragma once

#include "GlobalData.h"
#include "KxPlatform.h"
#include "StyleRecord.h"

class CKxWinFontDevice {
 public:
  CKxWinFontDevice() = default;
  ~CKxWinFontDevice() { Restore(); }
  CKxWinFontDevice(const CKxWinFontDevice&) = delete;
  CKxWinFontDevice& operator=(const CKxWinFontDevice&) = delete;

  // Attaches a device context and the shared data; 1 on success.
  int Attach(HDC dc, CKxGlobalDataManage* data) {
    if (!dc || !data) return 0;
    m_dc = dc;
    m_data = data;
    return 1;
  }

  // Creates and selects a font of `face` at `points`; the device's metrics follow it.
  int SetFont(const KxChar* face, int points, int bold, int italic, int underline, int strikeOut) {
    if (!m_dc) return 0;
    LOGFONTW lf = {};
    lf.lfHeight = -MulDiv(points, GetDeviceCaps(m_dc, LOGPIXELSY), 72);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfStrikeOut = strikeOut ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    for (int i = 0; i < 31 && face && face[i]; ++i) lf.lfFaceName[i] = face[i];
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) return 0;
    HGDIOBJ old = SelectObject(m_dc, font);
    if (!m_oldFont) m_oldFont = old;
    if (m_font) DeleteObject(m_font);
    m_font = font;
    GetTextMetricsW(m_dc, &m_metrics);
    return 1;
  }

  const TEXTMETRICW& GetMetrics() const { return m_metrics; }
  HDC GetDC() const { return m_dc; }

  // Puts back the font the device context held before and deletes the created one.
  void Restore() {
    if (m_dc && m_oldFont) SelectObject(m_dc, m_oldFont);
    if (m_font) DeleteObject(m_font);
    m_font = nullptr;
    m_oldFont = nullptr;
  }

 private:
  HDC m_dc = nullptr;
  CKxGlobalDataManage* m_data = nullptr;
  HFONT m_font = nullptr;
  HGDIOBJ m_oldFont = nullptr;
  TEXTMETRICW m_metrics = {};
};
