// Window messages of CEditColorT: creation, destruction.
#include "EditColorImpl.h"

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  m_bCreated = 1;
  HDC dc = ::GetDC(this->m_hWnd);
  {
    TFontDevice device;
    if (dc && device.Attach(dc, m_pGlobalData)) {
      uint32_t size = (m_defaultStyle.flags & StyleSize) ? m_defaultStyle.size : 9;
      uint32_t index = (m_defaultStyle.flags & StyleFont)
                           ? (static_cast<uint32_t>(m_defaultStyle.fontHigh) << 8 | m_defaultStyle.fontLow)
                           : 0;
      KxChar face[32];
      m_pGlobalData->m_fontNames.GetName(index, face);
      if (device.SetFont(face, static_cast<int>(size), 0, 0, 0, 0)) {
        const TEXTMETRICW& tm = device.GetMetrics();
        m_nAveCharWidth = static_cast<uint16_t>(tm.tmAveCharWidth);
        m_nMaxCharWidth = static_cast<uint16_t>(tm.tmMaxCharWidth);
        m_nLineHeight = static_cast<uint16_t>(tm.tmHeight + tm.tmExternalLeading);
        m_nDescent = static_cast<uint16_t>(tm.tmDescent);
      }
    }
  }
  m_uRtfFormat = ::RegisterClipboardFormatW(L"Rich Text Format");
  m_uStyledFormat = ::RegisterClipboardFormatW(L"KXEDIT_STYLE_FORMAT");
  if (dc) ::ReleaseDC(this->m_hWnd, dc);
  return 0;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  m_bCreated = 0;
  return 0;
}

template LRESULT KX_EDIT_INSTANCE::OnCreate(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
