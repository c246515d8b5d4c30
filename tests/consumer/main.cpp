// Creates the control in a window of its own and exits with a status: 0 when the control
// was made as the README shows and lives in the window, otherwise the step that failed.
#include <windows.h>

#include "EditColor.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"KxConsumerParent";
  if (!RegisterClassW(&wc)) return 2;
  HWND parentHwnd = CreateWindowExW(0, wc.lpszClassName, L"consumer", WS_POPUP, 0, 0, 420, 320, nullptr, nullptr,
                                    instance, nullptr);
  if (!parentHwnd) return 3;
  int status = 0;
  {
    CKxGlobalDataManage shared;  // outlives every control that uses it
    CEditColor edit;
    RECT rc = {8, 8, 408, 308};  // in the parent's client coordinates
    if (edit.Create(parentHwnd, rc, &shared, OptionMultiLine | OptionDetectUrls, 128 /* undo steps */, -1,
                    3000 /* fixed layout width */) != 1)
      status = 4;
    else if (!IsWindow(edit.m_hWnd) || GetParent(edit.m_hWnd) != parentHwnd)
      status = 5;
  }
  DestroyWindow(parentHwnd);
  return status;
}
