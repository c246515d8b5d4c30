// Quelvin's entry point.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "MainDlg.h"

// Setup and teardown nest: COM is opened first and closed last, with _Module's lifetime inside it,
// and Run's result becomes the exit code.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show) {
  ::CoInitialize(nullptr);
  ::DefWindowProcW(nullptr, 0, 0, 0);
  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_BAR_CLASSES | ICC_COOL_CLASSES};
  ::InitCommonControlsEx(&icc);
  _Module.Init(nullptr, instance);
  int result = Run(commandLine, show);
  _Module.Term();
  ::CoUninitialize();
  return result;
}
