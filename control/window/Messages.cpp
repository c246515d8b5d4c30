// Window messages of CEditColorT that belong to no other concern: creation, destruction,
// background, dialog codes, focus, key release, the input method, the six edit commands,
// and the caret work posted from other threads.
#include "EditColorImpl.h"

#include <imm.h>

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  m_bCreated = 1;
  HDC dc = ::GetDC(this->m_hWnd);
  {
    TFontDevice device;
    if (dc && device.Attach(dc, m_pGlobalData)) {
      uint32_t size = (m_defaultStyle.flags & StyleSize) ? m_defaultStyle.size : 9;
      uint32_t index = (m_defaultStyle.flags & StyleFont)
                           ? (static_cast<uint32_t>(m_defaultStyle.fontHigh) << 8 | m_defaultStyle.fontLow)
                           : 0;
      KxChar face[32];
      m_pGlobalData->m_fontNames.GetName(index, face);
      if (device.SetFont(face, static_cast<int>(size), 0, 0, 0, 0)) {
        const TEXTMETRICW& tm = device.GetMetrics();
        m_nAveCharWidth = static_cast<uint16_t>(tm.tmAveCharWidth);
        m_nMaxCharWidth = static_cast<uint16_t>(tm.tmMaxCharWidth);
        m_nLineHeight = static_cast<uint16_t>(tm.tmHeight + tm.tmExternalLeading);
        m_nDescent = static_cast<uint16_t>(tm.tmDescent);
      }
    }
  }
  m_uRtfFormat = ::RegisterClipboardFormatW(L"Rich Text Format");
  m_uStyledFormat = ::RegisterClipboardFormatW(L"KXEDIT_STYLE_FORMAT");
  if (dc) ::ReleaseDC(this->m_hWnd, dc);
  return 0;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  m_bCreated = 0;
  // The caret and the focus go with the window; so does the mouse capture, which it loses
  // without a WM_CAPTURECHANGED.
  m_bHasFocus = 0;
  m_bCaretOwned = 0;
  m_bMouseCaptured = 0;
  return 0;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) {
  return 1;  // WM_PAINT paints every pixel
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&) {
  return DLGC_WANTALLKEYS;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL&) {
  switch (wParam) {
    case VK_SHIFT:
      m_bShiftDown = 0;
      break;
    case VK_CONTROL:
      m_bCtrlDown = 0;
      ::SendMessageW(this->m_hWnd, WM_SETCURSOR, 0, 0);
      break;
    case VK_INSERT:
      m_bInsertKeyDown = 0;
      break;
    default:
      break;
  }
  return 0;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnSetFocus(UINT, WPARAM, LPARAM, BOOL&) {
  m_bHasFocus = 1;
  if (!m_lock.TryLockForHandler()) {
    // The caret of a focused control must appear and a modifier held meanwhile must count:
    // both once the lock is free.
    m_bCaretPending = 1;
    m_bFocusKeysPending = 1;
    ::SetTimer(this->m_hWnd, kRetryTimer, kRetryDelay, nullptr);
    return 0;
  }
  ReadModifierKeys();
  UpdateCaret(0);
  m_lock.Unlock();
  return 0;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnKillFocus(UINT, WPARAM, LPARAM, BOOL&) {
  m_bCtrlDown = 0;
  m_bShiftDown = 0;
  m_bFocusKeysPending = 0;
  // An Insert released in another window sends this control no key-up: the next press
  // here must toggle.
  m_bInsertKeyDown = 0;
  m_bHasFocus = 0;
  m_bCaretOwned = 0;
  m_bCaretAtPaint = 0;
  ::SetCaretPos(0, 0);
  ::HideCaret(this->m_hWnd);
  return 0;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnInputLangChange(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
  m_dwImeProperty = ::ImmGetProperty(reinterpret_cast<HKL>(lParam), IGP_PROPERTY);
  handled = FALSE;
  return 0;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnImeComposition(UINT, WPARAM, LPARAM, BOOL& handled) {
  // The caret's place is read here, by this handler or by an input method that draws at
  // the caret itself: a move that waits for the paint is made first.
  PlaceCaretNow();
  if (!(m_dwImeProperty & IME_PROP_AT_CARET)) {
    HIMC context = ::ImmGetContext(this->m_hWnd);
    if (context) {
      POINT caret = {0, 0};
      ::GetCaretPos(&caret);
      COMPOSITIONFORM form = {};
      form.dwStyle = CFS_POINT;
      form.ptCurrentPos = caret;
      ::ImmSetCompositionWindow(context, &form);
      ::ImmReleaseContext(this->m_hWnd, context);
    }
  }
  handled = FALSE;
  return 0;
}

namespace {

// An edit command runs its operation when the control lock is free; a busy control drops it.
template <class TEdit, class F>
LRESULT RunEditCommand(TEdit& edit, F operation) {
  if (!edit.m_lock.TryLockForHandler()) return 0;
  operation();
  edit.m_lock.Unlock();
  return 0;
}

}  // namespace

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnEditUndo(WORD, WORD, HWND, BOOL&) {
  return RunEditCommand(*this, [this] { Undo(); });
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnEditRedo(WORD, WORD, HWND, BOOL&) {
  return RunEditCommand(*this, [this] { Redo(); });
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnEditCopy(WORD, WORD, HWND, BOOL&) {
  return RunEditCommand(*this, [this] { Copy(); });
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnEditPaste(WORD, WORD, HWND, BOOL&) {
  return RunEditCommand(*this, [this] { Paste(); });
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnEditCut(WORD, WORD, HWND, BOOL&) {
  return RunEditCommand(*this, [this] { Cut(); });
}

// Forward, laid out again, in a step of its own, as the Delete key.
KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnEditDelete(WORD, WORD, HWND, BOOL&) {
  return RunEditCommand(*this, [this] { Delete(true, true); });
}

// Caret work asked for on another thread: done here, on the window thread, when the lock
// is free; else once it is (the retry timer).
KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnCaretMessage(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (wParam) m_bCaretRememberX = 1;
  if (!m_lock.TryLockForHandler()) {
    m_bCaretPending = 1;
    ::SetTimer(this->m_hWnd, kRetryTimer, kRetryDelay, nullptr);
    return 0;
  }
  RunPendingCaret();
  m_lock.Unlock();
  return 0;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ReadModifierKeys() {
  m_bFocusKeysPending = 0;
  m_bCtrlDown = (::GetAsyncKeyState(VK_CONTROL) & 0x8000) ? 1 : 0;
  m_bShiftDown = (::GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::RunPendingCaret() {
  if (m_bFocusKeysPending) ReadModifierKeys();
  m_bCaretPending = 0;
  const int remember = m_bCaretRememberX;
  m_bCaretRememberX = 0;
  UpdateCaret(remember);
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::IsWindowThread() const {
  return this->m_hWnd && ::GetWindowThreadProcessId(this->m_hWnd, nullptr) == ::GetCurrentThreadId() ? 1 : 0;
}

template LRESULT KX_EDIT_INSTANCE::OnCreate(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnKeyUp(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnSetFocus(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnKillFocus(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnInputLangChange(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnImeComposition(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnCaretMessage(UINT, WPARAM, LPARAM, BOOL&);
template int KX_EDIT_INSTANCE::IsWindowThread() const;
template void KX_EDIT_INSTANCE::RunPendingCaret();
template void KX_EDIT_INSTANCE::ReadModifierKeys();
template LRESULT KX_EDIT_INSTANCE::OnEditUndo(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditRedo(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditCopy(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditPaste(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditCut(WORD, WORD, HWND, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnEditDelete(WORD, WORD, HWND, BOOL&);
