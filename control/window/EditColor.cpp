// Construction, creation and destruction of CEditColorT.
#include "EditColorImpl.h"

KX_EDIT_TEMPLATE
KX_EDIT_CLASS::~CEditColorT() {
  // A window must not outlive the object its procedure calls into.
  if (this->m_hWnd && ::IsWindow(this->m_hWnd)) {
    if (::GetWindowThreadProcessId(this->m_hWnd, nullptr) == ::GetCurrentThreadId()) ::DestroyWindow(this->m_hWnd);
  }
  ClearDocument();
}


KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::Create(HWND parent, RECT rect, TGlobalData* globalData, uint32_t options, uint32_t undoDepth,
                           int32_t reserved, int32_t fixedWidth) {
  (void)reserved;
  if (m_bCreated) return 0;
  if (!parent || !globalData) return 0;
  // The style runs stay wired to the StyleTable they were first given; another shared
  // data object would leave them releasing into the wrong table.
  if (m_styleRuns.IsEnabled() && m_styleRuns.GetStyleTable() != &globalData->m_styleTable) return 0;
  m_pGlobalData = globalData;
  if (!m_styleRuns.IsEnabled()) m_styleRuns.Enable(&m_nLength, &globalData->m_styleTable);
  if (!m_objectRuns.IsEnabled()) m_objectRuns.Enable(&m_nLength);
  HWND h = CWindowImpl<T, TBase, TWinTraits>::Create(
      parent, rect, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP,
      WS_EX_STATICEDGE, 0, nullptr);
  if (!h) return 0;
  ::SetWindowLongW(parent, GWL_STYLE, ::GetWindowLongW(parent, GWL_STYLE) | WS_CLIPCHILDREN);
  m_dwOptions = options;
  m_defaultStyle.flags = static_cast<uint16_t>(m_defaultStyle.flags | StyleBackColor | StyleTextColor | StyleSize);
  m_defaultStyle.backR = m_defaultStyle.backG = m_defaultStyle.backB = 255;
  m_defaultStyle.textR = m_defaultStyle.textG = m_defaultStyle.textB = 0;
  m_defaultStyle.size = 9;
  m_nFixedWidth = fixedWidth;
  m_undo.SetCapacity(undoDepth);
  m_lines.AttachControl(this);
  return 1;
}

template KX_EDIT_INSTANCE::~CEditColorT();
template int KX_EDIT_INSTANCE::Create(HWND, RECT, CKxGlobalDataManage*, uint32_t, uint32_t, int32_t, int32_t);
