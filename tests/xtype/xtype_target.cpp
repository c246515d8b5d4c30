// The window that the X server test types into: a top-level window holding one control
// with the focus. It waits until the control holds the text given on its command line
// (exit 0) or 30 seconds have passed (exit 1, printing what arrived).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EditColor.h"

namespace {

class CTargetWindow : public CWindowImpl<CTargetWindow, CWindow, CFrameWinTraits> {
 public:
  BEGIN_MSG_MAP(CTargetWindow)
  END_MSG_MAP()
};

std::wstring ControlText(CEditColor& edit) {
  KxLockGuard g(edit.m_lock);
  std::vector<KxChar> units(edit.m_nLength + 1);
  uint32_t got = edit.m_text.GetText(0, units.data(), edit.m_nLength);
  return std::wstring(units.data(), units.data() + got);
}

// The text as C escapes, for the failure report.
std::string Shown(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) {
    char buf[16];
    if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof(buf), "\\u%04X", static_cast<unsigned>(c));
      s += buf;
    }
  }
  return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  // The expected text: "\n" in the argument stands for the CR LF that Enter types.
  std::wstring expected;
  for (const wchar_t* p = argv[1]; *p; ++p) {
    if (p[0] == L'\\' && p[1] == L'n') {
      expected += L"\r\n";
      ++p;
    } else {
      expected += *p;
    }
  }
  CKxGlobalDataManage data;
  CTargetWindow frame;
  RECT rc = {0, 0, 480, 240};
  if (!frame.Create(nullptr, rc, L"kx typing target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0)) return 2;
  CEditColor edit;
  RECT inner = {0, 0, 460, 200};
  if (!edit.Create(frame, inner, &data, OptionMultiLine | OptionDetectUrls, 128, -1, 3000)) return 2;
  ::SetForegroundWindow(frame);
  ::SetFocus(edit);
  std::printf("ready\n");
  std::fflush(stdout);
  DWORD start = ::GetTickCount();
  std::wstring text;
  while (::GetTickCount() - start < 30000) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    // The focus may have been taken while the window was mapped; the typing goes to the
    // control in any case.
    if (::GetFocus() != edit.m_hWnd && ::GetActiveWindow() == frame.m_hWnd) ::SetFocus(edit);
    text = ControlText(edit);
    if (text == expected) break;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  std::printf("typed: \"%s\"\n", Shown(text).c_str());
  std::printf("expected: \"%s\"\n", Shown(expected).c_str());
  edit.DestroyWindow();
  frame.DestroyWindow();
  return text == expected ? 0 : 1;
}
