// Message handlers of CEditColorT whose work is still to be written: the keyboard, the
// mouse and the context menu. Each already obeys the lock rule of
// its message (a busy control drops the message) and otherwise changes nothing. When a
// handler's concern file is written, its definition and its instantiation line move there.
#include "EditColorImpl.h"

// One helper for the handlers below that try the control lock and do nothing else yet.
#define KX_PENDING_TRYLOCK_HANDLER(Name)                      \
  KX_EDIT_TEMPLATE                                            \
  LRESULT KX_EDIT_CLASS::Name(UINT, WPARAM, LPARAM, BOOL&) {  \
    if (!m_lock.TryLock()) return 0;                          \
    m_lock.Unlock();                                          \
    return 0;                                                 \
  }
KX_PENDING_TRYLOCK_HANDLER(OnKeyDown)        // keyboard input
KX_PENDING_TRYLOCK_HANDLER(OnChar)           // typing
KX_PENDING_TRYLOCK_HANDLER(OnLButtonDown)    // mouse input
KX_PENDING_TRYLOCK_HANDLER(OnLButtonDblClk)  // mouse input
KX_PENDING_TRYLOCK_HANDLER(OnLButtonUp)      // mouse input
KX_PENDING_TRYLOCK_HANDLER(OnMouseMove)      // mouse input

// The context menu takes only the undo history's lock.
KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnRButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
  return 0;
}

// The cursor takes the control lock only while Ctrl is held; until the mouse work is
// written the default cursor of the window class stands.
KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnSetCursor(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

#undef KX_PENDING_TRYLOCK_HANDLER

template LRESULT KX_EDIT_INSTANCE::OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnChar(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnRButtonUp(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);
