/*
 * Checks the application layer under the controls: a copy-on-write string, the message loop with
 * its filters and idle handlers, the per-thread loop registry and the dialog base class. The
 * string tests watch SharesBufferWith to see when a write separates two strings. The loop tests
 * plug small handlers into a CMessageLoop and read what they logged or counted. The dialog test
 * builds its template in memory, so it needs no resource, and reads back what the handlers stored
 * in the dialog object.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "KxApp.h"
#include "WindowFixture.h"

namespace {

TEST(CString, SharesUntilWritten) {
  CString a(L"hello");
  CString b = a;
  EXPECT_TRUE(a.SharesBufferWith(b));
  b += L" world";
  EXPECT_FALSE(a.SharesBufferWith(b));
  EXPECT_TRUE(a == L"hello");
  EXPECT_TRUE(b == L"hello world");
  EXPECT_EQ(b.GetLength(), 11);

  CString c = b;
  wchar_t* p = c.GetBuffer(100);
  EXPECT_FALSE(c.SharesBufferWith(b));
  wcscpy(p, L"xy");
  c.ReleaseBuffer();
  EXPECT_EQ(c.GetLength(), 2);
  EXPECT_TRUE(b == L"hello world");

  c += c;  // appending itself
  EXPECT_TRUE(c == L"xyxy");
  c.Empty();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_TRUE(c == L"");
  // The length is 3 at first; ReleaseBuffer(-1) counts again up to the NUL at q[1], which gives 1.
  wchar_t* q = c.GetBufferSetLength(3);
  q[0] = 'a';
  q[1] = 0;
  c.ReleaseBuffer(-1);
  EXPECT_EQ(c.GetLength(), 1);
}

// A buffer that cannot be had is refused with the string as it was: a length whose size
// does not fit 32 bits (which once wrapped to a few bytes) and one the process has no room
// for; a length that fits is given as GetBufferSetLength gives it.
TEST(CString, TryGetBufferSetLengthRefusesWhatCannotBeHad) {
  CString s(L"keep");
  CString shared = s;
  // With two-byte units, 0x7FFFFFFF of them and a NUL take exactly 2^32 bytes, which is 0 in 32
  // bits.
  for (int length : {0x7FFFFFFF, 0x7FFFFFF0, -1}) {
    EXPECT_EQ(s.TryGetBufferSetLength(length), nullptr) << length;
    EXPECT_TRUE(s == L"keep") << length;
    EXPECT_EQ(s.GetLength(), 4) << length;
  }
  // A refused request must not have detached the string, so both still share one buffer.
  EXPECT_TRUE(s.SharesBufferWith(shared));
  wchar_t* p = s.TryGetBufferSetLength(6);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(s.SharesBufferWith(shared));
  // The old text is carried into the new buffer, so writing units 4 and 5 alone turns "keep" into
  // "keeper".
  EXPECT_EQ(p[0], L'k');
  p[4] = L'e';
  p[5] = L'r';
  EXPECT_TRUE(s == L"keeper");
  EXPECT_TRUE(shared == L"keep");
}

struct Filter : CMessageFilter {
  std::vector<int>* log;
  int id;
  BOOL consume;
  BOOL PreTranslateMessage(MSG*) override {
    log->push_back(id);
    return consume;
  }
};

TEST(MessageLoop, FiltersNewestFirstAndFirstConsumerWins) {
  std::vector<int> log;
  Filter f1{}, f2{}, f3{};
  f1.log = f2.log = f3.log = &log;
  f1.id = 1;
  f2.id = 2;
  f3.id = 3;
  f1.consume = TRUE;
  f2.consume = TRUE;
  f3.consume = FALSE;
  CMessageLoop loop;
  loop.AddMessageFilter(&f1);
  loop.AddMessageFilter(&f2);
  loop.AddMessageFilter(&f3);
  MSG m = {};
  // Filter 3 runs first and declines, filter 2 consumes, and filter 1 is not asked until filter 2
  // is removed.
  EXPECT_TRUE(loop.PreTranslateMessage(&m));
  EXPECT_EQ(log, std::vector<int>({3, 2}));
  loop.RemoveMessageFilter(&f2);
  log.clear();
  EXPECT_TRUE(loop.PreTranslateMessage(&m));
  EXPECT_EQ(log, std::vector<int>({3, 1}));
}

// Keeps Run() going without a window: calls 1 and 2 post a message that wakes the loop, and call 3
// posts the quit whose code Run() returns.
struct Idle : CIdleHandler {
  int calls = 0;
  BOOL OnIdle() override {
    if (++calls == 3) ::PostQuitMessage(7);
    else ::PostThreadMessageW(::GetCurrentThreadId(), WM_USER, 0, 0);
    return FALSE;
  }
};

TEST(MessageLoop, IdleOncePerPhaseAndQuitCode) {
  CMessageLoop loop;
  Idle idle;
  loop.AddIdleHandler(&idle);
  EXPECT_EQ(loop.Run(), 7);
  // One call per idle phase: each posted WM_USER re-arms idle processing once.
  EXPECT_EQ(idle.calls, 3);
  MSG paint = {};
  paint.message = WM_PAINT;
  EXPECT_FALSE(CMessageLoop::IsIdleMessage(&paint));
  paint.message = WM_KEYDOWN;
  EXPECT_TRUE(CMessageLoop::IsIdleMessage(&paint));
}

TEST(AppModule, OneLoopPerThread) {
  CAppModule module;
  module.Init(nullptr, ::GetModuleHandleW(nullptr));
  CMessageLoop a, b;
  EXPECT_TRUE(module.AddMessageLoop(&a));
  EXPECT_FALSE(module.AddMessageLoop(&b));
  // Starts non-null, so the null seen later must come from the other thread's lookup.
  CMessageLoop* seenOther = &a;
  std::thread([&] {
    seenOther = module.GetMessageLoop();
    module.AddMessageLoop(&b);
  }).join();
  EXPECT_EQ(seenOther, nullptr);
  EXPECT_EQ(module.GetMessageLoop(), &a);
  EXPECT_TRUE(module.RemoveMessageLoop());
  EXPECT_EQ(module.GetMessageLoop(), nullptr);
  module.Term();
}

// A dialog template with no controls, built in memory.
struct EmptyTemplate {
  DLGTEMPLATE t;
  // These zero words must directly follow the DLGTEMPLATE: no menu, the default dialog class and
  // an empty title.
  WORD menu, cls, title;
};

class CTestDlg : public CDialogImpl<CTestDlg> {
 public:
  bool boundAtInit = false;
  LPARAM initParam = 0;
  int finalCalls = 0;

  BEGIN_MSG_MAP(CTestDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_APP, OnApp)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM l, BOOL&) {
    // Runs while CreateIndirect is still executing, so m_hWnd must be set before its return value
    // exists.
    boundAtInit = m_hWnd != nullptr && ::IsWindow(m_hWnd);
    initParam = l;
    return TRUE;
  }
  LRESULT OnApp(UINT, WPARAM w, LPARAM, BOOL&) { return static_cast<LRESULT>(w + 1); }
  void OnFinalMessage(HWND) override { ++finalCalls; }
};

TEST(DialogImpl, BoundBeforeInitDialogAndResultsDelivered) {
  EmptyTemplate tmpl = {};
  tmpl.t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  tmpl.t.cx = 100;
  tmpl.t.cy = 60;
  CTestDlg dlg;
  HWND h = dlg.CreateIndirect(&tmpl.t, nullptr, 1234);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(dlg.m_hWnd, h);
  EXPECT_TRUE(dlg.boundAtInit);
  EXPECT_EQ(dlg.initParam, 1234);
  EXPECT_EQ(::SendMessageW(h, WM_APP, 41, 0), 42);  // through DWLP_MSGRESULT
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.finalCalls, 1);
}

}  // namespace
