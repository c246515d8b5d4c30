// The demo program: one top-level window hosting one CEditColor.
#include <windows.h>

#include "EditColor.h"
#include "KxWindow.h"

namespace {

class CDemoWindow : public CWindowImpl<CDemoWindow, CWindow, CFrameWinTraits> {
 public:
  CKxGlobalDataManage m_data;
  CEditColor m_edit;

  BEGIN_MSG_MAP(CDemoWindow)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    RECT rc = {8, 8, 600, 420};
    m_edit.Create(m_hWnd, rc, &m_data, OptionMultiLine | OptionDetectUrls, 128, -1, 3000);
    return 0;
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
    ::PostQuitMessage(2);
    return 0;
  }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int show) {
  CDemoWindow window;
  RECT rc = {40, 40, 660, 520};
  if (!window.Create(nullptr, rc, L"Quelvin")) return 0;
  window.ShowWindow(show);
  window.UpdateWindow();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
