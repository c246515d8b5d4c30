// The layout mixin on a dialog of its own made in memory: a list box scrolled to its far
// right is repainted when it widens, a centred-image static always, and a WM_SIZE before
// any child is registered moves nothing.
#include <gtest/gtest.h>

#include <vector>

#include "DialogLayout.h"
#include "KxApp.h"

namespace {

class CLayoutDlg : public CDialogImpl<CLayoutDlg>, public DialogLayout<CLayoutDlg> {
 public:
  enum { IDD = 0 };
  BEGIN_MSG_MAP(CLayoutDlg)
    MESSAGE_HANDLER(WM_SIZE, OnLayoutSize)
    MESSAGE_HANDLER(WM_INITDIALOG, OnLayoutInitDialog)
  END_MSG_MAP()
};

// A dialog template in memory: a list box with a horizontal bar and a static with
// SS_CENTERIMAGE.
std::vector<WORD> Template() {
  std::vector<WORD> t;
  auto dword = [&](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  dword(WS_POPUP | WS_THICKFRAME | WS_CAPTION);
  dword(0);
  t.push_back(2);  // items
  t.insert(t.end(), {0, 0, 200, 120});
  t.insert(t.end(), {0, 0, 0});  // no menu, default class, no title
  struct Item {
    DWORD style;
    short x, y, cx, cy;
    WORD id, cls;
  } items[] = {{WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_BORDER, 5, 5, 80, 60, 100, 0x83},
               {WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, 100, 5, 50, 20, 101, 0x82}};
  for (const Item& it : items) {
    if (t.size() % 2) t.push_back(0);  // DWORD alignment
    dword(it.style);
    dword(0);
    t.insert(t.end(), {static_cast<WORD>(it.x), static_cast<WORD>(it.y), static_cast<WORD>(it.cx),
                       static_cast<WORD>(it.cy), it.id, 0xFFFF, it.cls, 0, 0});
  }
  return t;
}

TEST(DialogLayoutTest, ListBoxAtFarRightAndCentredStaticAreRepainted) {
  std::vector<WORD> t = Template();
  CLayoutDlg dlg;
  ASSERT_TRUE(dlg.CreateIndirect(reinterpret_cast<const DLGTEMPLATE*>(t.data()), nullptr));
  // A WM_SIZE with nothing registered moves nothing (and does not fail).
  ::SendMessageW(dlg.m_hWnd, WM_SIZE, SIZE_RESTORED, 0);
  HWND list = ::GetDlgItem(dlg.m_hWnd, 100);
  HWND image = ::GetDlgItem(dlg.m_hWnd, 101);
  ASSERT_TRUE(list && image);
  ::SendMessageW(list, LB_SETHORIZONTALEXTENT, 2000, 0);
  ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"a wide line"));
  ::SendMessageW(list, WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), 0);
  ASSERT_GT(::GetScrollPos(list, SB_HORZ), 0);
  EXPECT_TRUE(dlg.AddChild(list, {0, 0}, {256, 0}));
  EXPECT_TRUE(dlg.AddChild(image, {256, 0}, {256, 0}));
  EXPECT_FALSE(dlg.AddChild(nullptr, {0, 0}, {0, 0}));
  ASSERT_EQ(dlg.m_layoutChildren.size(), 2u);
  EXPECT_EQ(dlg.m_layoutChildren[0].isListBox, 1);
  EXPECT_EQ(dlg.m_layoutChildren[1].alwaysRedraw, 1);
  RECT rc;
  ::GetWindowRect(dlg.m_hWnd, &rc);
  ::SetWindowPos(dlg.m_hWnd, nullptr, 0, 0, rc.right - rc.left + 60, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(dlg.m_layoutChildren[0].redraw, 1);
  // Narrower again: no repaint is needed for the list box.
  ::SetWindowPos(dlg.m_hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(dlg.m_layoutChildren[0].redraw, 0);
  dlg.DestroyWindow();
}

// A batch of moves that fails: at the second child (the handle goes, with the move of the
// first) or at its end (nothing moves). Every child ends where the layout says, and the
// layout records no child as moved that was not.
int g_deferCalls = 0;
HDWP WINAPI DeferFailingAtSecond(HDWP defer, HWND w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (++g_deferCalls == 2) return nullptr;
  return ::DeferWindowPos(defer, w, after, x, y, cx, cy, flags);
}
BOOL WINAPI EndDeferFailing(HDWP) { return FALSE; }

TEST(DialogLayoutTest, ChildrenAreRecordedAsMovedOnlyWhenTheBatchEnds) {
  struct Case {
    const char* name;
    DeferWindowPosFunction defer;
    EndDeferWindowPosFunction end;
  } cases[] = {{"a move fails in the batch", DeferFailingAtSecond, ::EndDeferWindowPos},
               {"the batch fails at its end", ::DeferWindowPos, EndDeferFailing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WORD> t = Template();
    CLayoutDlg dlg;
    ASSERT_TRUE(dlg.CreateIndirect(reinterpret_cast<const DLGTEMPLATE*>(t.data()), nullptr));
    std::vector<HWND> children;
    for (int i = 0; i < 3; ++i) {
      HWND w = ::CreateWindowW(L"STATIC", L"", WS_CHILD | WS_VISIBLE, 5 + 60 * i, 90, 40, 20, dlg.m_hWnd, nullptr,
                               nullptr, nullptr);
      ASSERT_TRUE(w);
      ASSERT_TRUE(dlg.AddChild(w, {256, 0}, {256, 0}));
      children.push_back(w);
    }
    dlg.m_pfnDeferWindowPos = c.defer;
    dlg.m_pfnEndDeferWindowPos = c.end;
    g_deferCalls = 0;
    RECT rc;
    ::GetWindowRect(dlg.m_hWnd, &rc);
    ::SetWindowPos(dlg.m_hWnd, nullptr, 0, 0, rc.right - rc.left + 60, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
    for (size_t i = 0; i < children.size(); ++i) {
      const LayoutChild& lc = dlg.m_layoutChildren[i];
      RECT want = AnchoredRect(lc.base, 256, 0, 256, 0, 60, 0), got;
      ::GetWindowRect(children[i], &got);
      ::MapWindowPoints(nullptr, dlg.m_hWnd, reinterpret_cast<POINT*>(&got), 2);
      EXPECT_TRUE(::EqualRect(&got, &want)) << "child " << i << " at " << got.left;
      EXPECT_TRUE(::EqualRect(&lc.current, &got)) << "child " << i << " recorded at " << lc.current.left;
    }
    dlg.DestroyWindow();
  }
}

}  // namespace
