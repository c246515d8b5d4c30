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

}  // namespace
