/*
 * Follows a small child window through creation, message dispatch and destruction to check what
 * the window base class and the message map guarantee. CRecorder notes each message that enters
 * its map, together with whether the object already knew its handle, and answers two messages
 * itself. The tests read these notes from the object, which outlives its window.
 */
#include <gtest/gtest.h>

#include <vector>

#include "WindowFixture.h"

namespace {

struct Seen {
  UINT msg;
  bool bound;  // m_hWnd was the window's handle when the message arrived
};

class CRecorder : public CWindowImpl<CRecorder, CWindow, CControlWinTraits> {
 public:
  std::vector<Seen> seen;
  int finalCalls = 0;
  HWND finalWnd = nullptr;
  bool passSetText = false;

  // The macro opens ProcessWindowMessage, so the statement placed first in the map runs before any
  // handler is tried and also records messages that no handler takes.
  BEGIN_MSG_MAP(CRecorder)
    seen.push_back({uMsg, m_hWnd == hWnd});
    MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
    MESSAGE_HANDLER(WM_APP, OnApp)
  END_MSG_MAP()

  LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = passSetText ? FALSE : TRUE;  // FALSE: the default procedure stores the text
    return 1;
  }
  // Leaves the handled flag as the macro set it, TRUE, so the doubled value becomes the result of
  // the message.
  LRESULT OnApp(UINT, WPARAM w, LPARAM, BOOL&) { return static_cast<LRESULT>(w * 2); }
  // The handle has to come as the argument, because m_hWnd is already cleared when this runs.
  void OnFinalMessage(HWND h) override {
    ++finalCalls;
    finalWnd = h;
  }

  // Reports the first arrival only, and leaves *bound untouched when the message never came.
  bool Saw(UINT m, bool* bound) const {
    for (const auto& s : seen)
      if (s.msg == m) {
        *bound = s.bound;
        return true;
      }
    return false;
  }
};

TEST(WindowLayer, ObjectIsBoundBeforeCreationMessages) {
  CTestParent parent;
  ASSERT_TRUE(parent.CreateParent());
  CRecorder w;
  RECT rc = {0, 0, 100, 50};
  HWND h = w.Create(parent, rc);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(w.m_hWnd, h);
  ASSERT_FALSE(w.seen.empty());
  // These messages arrive while the window is still being created, before Create can return a
  // handle, so m_hWnd must have been set from inside the window procedure.
  for (UINT m : {static_cast<UINT>(WM_NCCREATE), static_cast<UINT>(WM_CREATE), static_cast<UINT>(WM_SIZE)}) {
    bool bound = false;
    ASSERT_TRUE(w.Saw(m, &bound)) << "message " << m;
    EXPECT_TRUE(bound) << "message " << m;
  }
  for (const auto& s : w.seen) EXPECT_TRUE(s.bound);
  // 21 comes back as 42 only if the handler's result passes through the window procedure to the
  // sender.
  EXPECT_EQ(::SendMessageW(h, WM_APP, 21, 0), 42);
}

TEST(WindowLayer, HandledFlagDecidesDefaultProcessing) {
  CTestParent parent;
  ASSERT_TRUE(parent.CreateParent());
  CRecorder w;
  RECT rc = {0, 0, 100, 50};
  ASSERT_TRUE(w.Create(parent, rc));
  ::SetWindowTextW(w, L"kept");
  wchar_t buf[16] = {};
  ::GetWindowTextW(w, buf, 16);
  EXPECT_STREQ(buf, L"");  // handled: the default procedure never saw it
  // The same call now falls through to the default procedure, which stores the text that the next
  // read returns.
  w.passSetText = true;
  ::SetWindowTextW(w, L"kept");
  ::GetWindowTextW(w, buf, 16);
  EXPECT_STREQ(buf, L"kept");
}

TEST(WindowLayer, HandleClearedAtNcDestroy) {
  CTestParent parent;
  ASSERT_TRUE(parent.CreateParent());
  CRecorder w;
  RECT rc = {0, 0, 100, 50};
  HWND h = w.Create(parent, rc);
  ASSERT_TRUE(h);
  ::DestroyWindow(h);
  // The object lives on after its window, so a handle kept here would name a window that no longer
  // exists.
  EXPECT_EQ(w.m_hWnd, nullptr);
  EXPECT_EQ(w.finalCalls, 1);
  EXPECT_EQ(w.finalWnd, h);
}

TEST(WindowLayer, ClassRegisteredOnceWithControlStyles) {
  CTestParent parent;
  ASSERT_TRUE(parent.CreateParent());
  CRecorder a, b;
  RECT rc = {0, 0, 10, 10};
  ASSERT_TRUE(a.Create(parent, rc));
  ASSERT_TRUE(b.Create(parent, rc));
  // Equal atoms show that the second Create reused the class registered by the first.
  EXPECT_EQ(GetClassLongPtrW(a, GCW_ATOM), GetClassLongPtrW(b, GCW_ATOM));
  EXPECT_EQ(GetClassLongPtrW(a, GCL_STYLE), static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS));
  // Windows takes a system colour index plus 1 in place of a brush handle.
  EXPECT_EQ(GetClassLongPtrW(a, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
}

TEST(WindowLayer, MapIdOtherThanZeroIsNotHandled) {
  CRecorder w;
  LRESULT r = 0;
  // The map is called directly, without a window. Its handlers belong to map id 0, so id 1 finds
  // none, while id 0 reaches OnApp, which turns 1 into 2.
  EXPECT_FALSE(w.ProcessWindowMessage(nullptr, WM_APP, 1, 0, r, 1));
  EXPECT_TRUE(w.ProcessWindowMessage(nullptr, WM_APP, 1, 0, r, 0));
  EXPECT_EQ(r, 2);
}

}  // namespace
