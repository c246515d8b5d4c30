// The right-click menu of the control (the shared menu of CKxGlobalDataManage, greyed for
// this control's undo history) and its Select all command; the other commands it sends
// back as WM_COMMAND are in Messages.cpp.
#include "EditColorImpl.h"

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnRButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&) {
  if (!m_bCreated || !m_pGlobalData || !m_pGlobalData->m_hContextMenu) return 0;
  POINT pt = {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
  ::ClientToScreen(this->m_hWnd, &pt);
  HMENU menu = m_pGlobalData->m_hContextMenu;
  // The history's own lock guards what it reports; the control lock is not taken.
  int atStart, canRedo;
  {
    KxLockGuard g(m_undo.GetLock());
    atStart = m_undo.IsAtStart();
    canRedo = m_undo.CanRedo();
  }
  ::EnableMenuItem(menu, EditCommandUndo, MF_BYCOMMAND | (atStart ? MF_GRAYED : MF_ENABLED));
  ::EnableMenuItem(menu, EditCommandRedo, MF_BYCOMMAND | (canRedo ? MF_ENABLED : MF_GRAYED));
  ::TrackPopupMenu(menu, 0, pt.x, pt.y, 0, this->m_hWnd, nullptr);
  return 0;
}

// Select all, as Ctrl+A; dropped when another thread holds the lock.
KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnEditSelectAll(WORD, WORD, HWND, BOOL&) {
  if (!m_lock.TryLockForHandler()) return 0;
  if (m_bCreated) SelectAll();
  m_lock.Unlock();
  return 0;
}

template LRESULT KX_EDIT_INSTANCE::OnRButtonUp(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditSelectAll(WORD, WORD, HWND, BOOL&);
