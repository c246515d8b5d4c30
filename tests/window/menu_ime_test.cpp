// The context menu on a real control (greying for the control's undo history while it is
// tracked, and its commands by WM_COMMAND), and an input method composition through the
// IME messages as far as Wine's built-in input method goes.
#include <windows.h>
#include <imm.h>

#include "InputFixture.h"

namespace {

// What the menu showed while it was tracked: read from a timer inside the menu's own
// loop, which then closes it.
struct MenuSeen {
  int tracked = 0;
  UINT undoState = 0, redoState = 0, copyState = 0;
};
MenuSeen g_seen;
HMENU g_menu = nullptr;

void CALLBACK ReadMenuAndClose(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_seen.tracked = 1;
  g_seen.undoState = GetMenuState(g_menu, 0xE12B, MF_BYCOMMAND);
  g_seen.redoState = GetMenuState(g_menu, 0xE12C, MF_BYCOMMAND);
  g_seen.copyState = GetMenuState(g_menu, 0xE122, MF_BYCOMMAND);
  EndMenu();
}

void CALLBACK CloseMenu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  EndMenu();
}

class MenuTest : public InputTest {
 protected:
  MenuSeen RightClick() {
    g_seen = MenuSeen();
    g_menu = data.m_hContextMenu;
    SetTimer(nullptr, 0, 100, ReadMenuAndClose);
    // Closed from the timer; a watchdog in case it never fires.
    UINT_PTR watchdog = SetTimer(nullptr, 0, 5000, CloseMenu);
    const uint32_t caret = Caret();
    const auto sel = Sel();
    Post(WM_RBUTTONUP, 0, Point(40, 10));
    KillTimer(nullptr, watchdog);
    EXPECT_EQ(Caret(), caret) << "a right-click moves nothing";
    EXPECT_EQ(Sel(), sel);
    return g_seen;
  }
};

TEST_F(MenuTest, UndoAndRedoGreyedForThisControl) {
  parent.Show();
  MenuSeen s = RightClick();
  ASSERT_EQ(s.tracked, 1) << "the menu was not tracked";
  EXPECT_TRUE(s.undoState & MF_GRAYED) << "nothing to undo";
  EXPECT_TRUE(s.redoState & MF_GRAYED);
  EXPECT_FALSE(s.copyState & MF_GRAYED);

  Type(L"word");
  s = RightClick();
  EXPECT_FALSE(s.undoState & MF_GRAYED);
  EXPECT_TRUE(s.redoState & MF_GRAYED);

  Post(WM_COMMAND, MAKEWPARAM(0xE12B, 0), 0);  // Undo
  EXPECT_EQ(Text(), L"");
  s = RightClick();
  EXPECT_TRUE(s.undoState & MF_GRAYED);
  EXPECT_FALSE(s.redoState & MF_GRAYED);

  // A second control on the same shared menu greys it for its own history.
  CEditColor other;
  RECT rc = {10, 320, 410, 400};
  ASSERT_EQ(other.Create(parent, rc, &data, OptionMultiLine, 16, -1, 3000), 1);
  other.SendMessage(WM_CHAR, 'z', 1);
  g_seen = MenuSeen();
  SetTimer(nullptr, 0, 100, ReadMenuAndClose);
  other.SendMessage(WM_RBUTTONUP, 0, Point(5, 5));
  EXPECT_FALSE(g_seen.undoState & MF_GRAYED);
  EXPECT_TRUE(g_seen.redoState & MF_GRAYED);
}

TEST_F(MenuTest, CommandsByWmCommand) {
  SetText(L"one two");
  Post(WM_COMMAND, MAKEWPARAM(0xE12A, 0), 0);  // Select all
  EXPECT_EQ(Sel(), std::make_pair(0u, 7u));
  EXPECT_EQ(Caret(), 7u);
  Post(WM_COMMAND, MAKEWPARAM(0xE12D, 0), 0);  // Delete
  EXPECT_EQ(Text(), L"");
  Post(WM_COMMAND, MAKEWPARAM(0xE12B, 0), 0);  // Undo
  EXPECT_EQ(Text(), L"one two");
  Post(WM_COMMAND, MAKEWPARAM(0xE12C, 0), 0);  // Redo
  EXPECT_EQ(Text(), L"");
  // An id outside the menu's is not handled.
  BOOL handled = TRUE;
  LRESULT result = 0;
  EXPECT_EQ(edit.ProcessWindowMessage(edit.m_hWnd, WM_COMMAND, MAKEWPARAM(0xE124, 0), 0, result, 0), FALSE);
  (void)handled;
  // While another thread holds the lock every command of the menu is dropped, not kept
  // for later: with something to undo and to redo, and a selection to cut or delete.
  SetText(L"");
  Type(L"ab ");
  Press('Z', 1);  // "ab", the blank to redo
  edit.SetSelection(0, 1, 0);
  ASSERT_FALSE(edit.m_undo.IsAtStart());
  ASSERT_TRUE(edit.m_undo.CanRedo());
  {
    LockHolder busy(edit.m_lock);
    for (UINT id : {0xE12A, 0xE12D, 0xE12B, 0xE12C, 0xE123, 0xE125, 0xE122}) {
      Post(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    }
  }
  PumpMessages();
  EXPECT_EQ(Text(), L"ab");
  EXPECT_EQ(Sel(), std::make_pair(0u, 1u));
  EXPECT_FALSE(edit.m_undo.IsAtStart());
  EXPECT_TRUE(edit.m_undo.CanRedo());
}

TEST_F(InputTest, InputMethodCompositionTypesTheResult) {
  parent.Show();
  SetForegroundWindow(parent);
  SetFocus(edit);
  Type(L"ab");
  HIMC context = ImmGetContext(edit);
  ASSERT_NE(context, nullptr) << "no input context";
  POINT caret = {0, 0};
  GetCaretPos(&caret);
  // Wine's built-in input method composes what it is given and, on completion, sends the
  // result as WM_IME_COMPOSITION; the default processing turns it into WM_IME_CHAR and
  // then WM_CHAR, which types it.
  ASSERT_TRUE(ImmSetCompositionStringW(context, SCS_SETSTR, const_cast<wchar_t*>(L"\u4E2D\u6587"), 4, nullptr, 0));
  COMPOSITIONFORM form = {};
  ASSERT_TRUE(ImmGetCompositionWindow(context, &form));
  EXPECT_EQ(form.dwStyle, static_cast<DWORD>(CFS_POINT));
  EXPECT_EQ(form.ptCurrentPos.x, caret.x) << "the composition window follows the caret";
  EXPECT_EQ(form.ptCurrentPos.y, caret.y);
  ASSERT_TRUE(ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0));
  ImmReleaseContext(edit, context);
  PumpMessages();
  EXPECT_EQ(Text(), L"ab\u4E2D\u6587");
  EXPECT_EQ(Caret(), 4u);
  // One class, one step: Undo takes both ideographs back.
  Press('Z', 1);
  EXPECT_EQ(Text(), L"ab");
}

TEST_F(InputTest, InputMethodThatDrawsAtTheCaretIsLeftAlone) {
  parent.Show();
  SetFocus(edit);
  HIMC context = ImmGetContext(edit);
  ASSERT_NE(context, nullptr);
  COMPOSITIONFORM form = {};
  form.dwStyle = CFS_POINT;
  form.ptCurrentPos.x = 123;
  form.ptCurrentPos.y = 45;
  ASSERT_TRUE(ImmSetCompositionWindow(context, &form));
  edit.m_dwImeProperty = IME_PROP_AT_CARET;
  LRESULT result = 0;
  EXPECT_FALSE(edit.ProcessWindowMessage(edit.m_hWnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR, result, 0))
      << "default processing goes on";
  COMPOSITIONFORM after = {};
  ASSERT_TRUE(ImmGetCompositionWindow(context, &after));
  EXPECT_EQ(after.ptCurrentPos.x, 123);
  EXPECT_EQ(after.ptCurrentPos.y, 45);
  ImmReleaseContext(edit, context);
}

// A change of input language reads the new layout's input-method property and lets default
// processing go on; the composition window is then moved only when that input method does
// not draw at the caret itself.
TEST_F(InputTest, InputLanguageChangeReadsTheImeProperty) {
  parent.Show();
  SetFocus(edit);
  HKL layout = GetKeyboardLayout(0);
  const DWORD property = ImmGetProperty(layout, IGP_PROPERTY);
  edit.m_dwImeProperty = ~property;
  LRESULT result = 0;
  EXPECT_FALSE(edit.ProcessWindowMessage(edit.m_hWnd, WM_INPUTLANGCHANGE, 0, reinterpret_cast<LPARAM>(layout),
                                         result, 0))
      << "default processing goes on";
  EXPECT_EQ(edit.m_dwImeProperty, property);

  Type(L"abc");
  HIMC context = ImmGetContext(edit);
  ASSERT_NE(context, nullptr);
  COMPOSITIONFORM form = {};
  form.dwStyle = CFS_POINT;
  form.ptCurrentPos = {1, 2};
  ASSERT_TRUE(ImmSetCompositionWindow(context, &form));
  POINT caret = {0, 0};
  GetCaretPos(&caret);
  ASSERT_NE(caret.x, 1);
  edit.ProcessWindowMessage(edit.m_hWnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR, result, 0);
  COMPOSITIONFORM after = {};
  ASSERT_TRUE(ImmGetCompositionWindow(context, &after));
  const bool atCaret = (property & IME_PROP_AT_CARET) != 0;
  EXPECT_EQ(after.ptCurrentPos.x, atCaret ? 1 : caret.x);
  EXPECT_EQ(after.ptCurrentPos.y, atCaret ? 2 : caret.y);
  ImmReleaseContext(edit, context);
}

}  // namespace
