// Message handlers of CEditColorT whose work is still to be written: the six edit
// commands. Each already obeys the lock rule of
// its message (a busy control drops the message) and otherwise changes nothing. When a
// handler's concern file is written, its definition and its instantiation line move there.
#include "EditColorImpl.h"

// One helper for the commands below: they try the control lock and do nothing else yet.
#define KX_PENDING_COMMAND(Name)                             \
  KX_EDIT_TEMPLATE                                           \
  LRESULT KX_EDIT_CLASS::Name(WORD, WORD, HWND, BOOL&) {     \
    if (!m_lock.TryLock()) return 0;                         \
    m_lock.Unlock();                                         \
    return 0;                                                \
  }

KX_PENDING_COMMAND(OnEditUndo)    // Undo
KX_PENDING_COMMAND(OnEditRedo)    // Redo
KX_PENDING_COMMAND(OnEditCopy)    // Copy
KX_PENDING_COMMAND(OnEditPaste)   // Paste
KX_PENDING_COMMAND(OnEditCut)     // Cut
KX_PENDING_COMMAND(OnEditDelete)  // DeleteSelectionOrChar forward

#undef KX_PENDING_COMMAND

template LRESULT KX_EDIT_INSTANCE::OnEditUndo(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditRedo(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditCopy(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditPaste(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditCut(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditDelete(WORD, WORD, HWND, BOOL&);
