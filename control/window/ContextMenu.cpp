// The right-click menu of the control (the shared menu of CKxGlobalDataManage, greyed for
// this control's undo history) and the commands it sends back as WM_COMMAND.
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

// The commands: each tries the control lock and drops the command when another thread
// holds it.
#define KX_EDIT_COMMAND(Name, Work)                        \
  KX_EDIT_TEMPLATE                                         \
  LRESULT KX_EDIT_CLASS::Name(WORD, WORD, HWND, BOOL&) {   \
    if (!m_lock.TryLock()) return 0;                       \
    if (m_bCreated) {                                      \
      Work;                                                \
    }                                                      \
    m_lock.Unlock();                                       \
    return 0;                                              \
  }

KX_EDIT_COMMAND(OnEditUndo, Undo())
KX_EDIT_COMMAND(OnEditRedo, Redo())
KX_EDIT_COMMAND(OnEditCopy, ClipboardCommand(EditCommandCopy))
KX_EDIT_COMMAND(OnEditPaste, ClipboardCommand(EditCommandPaste))
KX_EDIT_COMMAND(OnEditCut, ClipboardCommand(EditCommandCut))
// Deletes the selection or the character after the caret in a step of its own; the caret
// is neither placed nor scrolled.
KX_EDIT_COMMAND(OnEditDelete, Delete(true, true))
KX_EDIT_COMMAND(OnEditSelectAll, SelectAll())

#undef KX_EDIT_COMMAND

// The clipboard commands of the keys and the menu.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ClipboardCommand(uint32_t command) {
  switch (command) {
    case EditCommandCopy:
      Copy();
      break;
    case EditCommandCut:
      Cut();
      break;
    case EditCommandPaste:
      Paste();
      break;
    default:
      break;
  }
}

template LRESULT KX_EDIT_INSTANCE::OnRButtonUp(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditUndo(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditRedo(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditCopy(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditPaste(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditCut(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditDelete(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditSelectAll(WORD, WORD, HWND, BOOL&);
template void KX_EDIT_INSTANCE::ClipboardCommand(uint32_t);
