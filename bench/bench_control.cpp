// Times the control on a shown window under its real fonts and real window messages.
//   typing: WM_CHAR in the middle of a 10 MB document, each key followed by the repaint
//   it asks for (UpdateWindow), per key over 1,000 keys.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "EditColor.h"

namespace {

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

class CParent : public CWindowImpl<CParent, CWindow, CFrameWinTraits> {
 public:
  BEGIN_MSG_MAP(CParent)
  END_MSG_MAP()
};

// Lines of words up to 78 columns, ending in CR LF.
std::vector<KxChar> MakeText(size_t units) {
  static const char* words[] = {"typing", "in", "the", "middle", "of", "a", "long", "document", "lays", "out",
                                "one", "line", "and", "repaints", "what", "changed", "below"};
  std::vector<KxChar> t;
  t.reserve(units + 100);
  size_t column = 0, w = 0;
  while (t.size() < units) {
    const char* word = words[(w * 7 + w / 3) % 17];
    ++w;
    size_t n = std::strlen(word);
    if (column + n + 1 > 78) {
      t.push_back('\r');
      t.push_back('\n');
      column = 0;
    }
    for (size_t i = 0; i < n; ++i) t.push_back(static_cast<KxChar>(word[i]));
    t.push_back(' ');
    column += n + 1;
  }
  t.resize(units);
  return t;
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The per-key time of WM_CHAR with its repaint, in the middle of a 10 MB document.
void TypingInTheMiddle(CKxGlobalDataManage& data, HWND parent) {
  CEditColor edit;
  RECT rc = {0, 0, 800, 600};
  edit.Create(parent, rc, &data, 0x201, 128, -1, 3000);
  const size_t units = 10u * 1024 * 1024 / sizeof(KxChar);
  std::vector<KxChar> text = MakeText(units);
  {
    KxLockGuard g(edit.m_lock);
    edit.m_text.Insert(0, text.data(), static_cast<uint32_t>(text.size()));
    edit.m_nLength = static_cast<uint32_t>(text.size());
  }
  // The caret in the middle, scrolled into view (this lays the text out up to there).
  double t0 = Now();
  edit.SetSelection(edit.m_nLength / 2, 0, 1);
  edit.UpdateWindow();
  PumpMessages();
  double reach = Now() - t0;
  const uint32_t startLength = edit.m_nLength;

  const int keys = 1000;
  std::vector<double> each(keys);
  double inChar = 0, inPaint = 0;
  t0 = Now();
  for (int i = 0; i < keys; ++i) {
    double k = Now();
    // Words and blanks, so that typing merge opens a step now and then as it would.
    WPARAM c = (i % 6 == 5) ? L' ' : static_cast<WPARAM>(L'a' + i % 26);
    edit.SendMessage(WM_CHAR, c, 1);
    double p = Now();
    edit.UpdateWindow();
    double e = Now();
    inChar += p - k;
    inPaint += e - p;
    each[static_cast<size_t>(i)] = e - k;
  }
  double total = Now() - t0;
  PumpMessages();
  double worst = 0;
  for (double e : each) worst = e > worst ? e : worst;
  std::printf("typing: %u units, caret reached in %.1f ms; %d keys in %.1f ms: %.3f ms per key (worst %.3f ms); "
              "length grew by %u\n",
              startLength, reach, keys, total, total / keys, worst, edit.m_nLength - startLength);
  std::printf("typing: per key %.3f ms in WM_CHAR, %.3f ms in the repaint\n", inChar / keys, inPaint / keys);
  std::printf("typing: bar 1 ms per key: %s\n", total / keys <= 1.0 ? "met" : "NOT met");
  edit.DestroyWindow();
}

}  // namespace

int wmain() {
  CKxGlobalDataManage data;
  CParent parent;
  RECT rc = {0, 0, 820, 640};
  if (!parent.Create(nullptr, rc, L"bench control", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0)) return 1;
  parent.UpdateWindow();
  PumpMessages();
  TypingInTheMiddle(data, parent);
  parent.DestroyWindow();
  return 0;
}
