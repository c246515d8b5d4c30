// A top-level window to parent the controls under test, and message pumping.
#pragma once

#include <windows.h>

#include <string>

#include "KxWindow.h"

class CTestParent : public CWindowImpl<CTestParent, CWindow, CFrameWinTraits> {
 public:
  BEGIN_MSG_MAP(CTestParent)
  END_MSG_MAP()

  // Hidden: under Wine without a window manager, showing and destroying a top-level
  // window costs about two seconds. Tests that read painted pixels call Show().
  HWND CreateParent(int w = 640, int h = 480) {
    RECT rc = {0, 0, w, h};
    return Create(nullptr, rc, L"test parent", WS_POPUP, 0);
  }
  void Show() {
    ShowWindow(SW_SHOWNA);
    UpdateWindow();
  }
  ~CTestParent() {
    if (m_hWnd) DestroyWindow();
  }
};

inline void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Puts `s` in the control in place of its text, with no styles, objects or lines left, and
// records nothing: the fixtures then place the caret and lay out as their tests need.
template <class TEdit>
void ReplaceText(TEdit& edit, const std::wstring& s) {
  edit.m_lines.ResetLines();
  edit.m_styleRuns.Clear();
  edit.m_objectRuns.Clear();
  edit.m_text.Clear();
  edit.m_text.Insert(0, s.data(), static_cast<uint32_t>(s.size()));
  edit.m_nLength = static_cast<uint32_t>(s.size());
}
