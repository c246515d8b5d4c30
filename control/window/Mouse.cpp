// The mouse: placing the caret and dragging a selection by characters, selecting a word,
// link or image on a double-click and dragging by such items, Ctrl+click to open a link
// or an image, and the cursor shape.
#include <string>

#include "EditColorImpl.h"
#include "OpenLink.h"

namespace {

int32_t ClientX(LPARAM lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
int32_t ClientY(LPARAM lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

}  // namespace

KX_EDIT_TEMPLATE
int32_t KX_EDIT_CLASS::ScrollOffset() const {
  return static_cast<int32_t>(m_nFirstRow * (static_cast<uint32_t>(m_nLineHeight) + m_nLineSpacing));
}

// The position under a client point; a failed hit counts as position 0 on line 0, at
// (left margin, 0) with the default font's caret size. 1 when there was a hit.
KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::HitOrOrigin(int32_t x, int32_t y, int rounding, uint32_t* position, uint8_t* lineStart,
                               uint32_t* line, POINT* point, SIZE* size) {
  if (PositionFromPoint(x, y, rounding, position, lineStart, line, point, size)) return 1;
  *position = 0;
  *lineStart = 0;
  *line = 0;
  *point = {m_nLeftMargin, 0};
  *size = {m_nAveCharWidth, m_nLineHeight};
  return 0;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ItemRangeAt(uint32_t position, uint32_t* start, uint32_t* end) {
  uint32_t remaining = 0, runStart = 0;
  const KxChar* target = nullptr;
  if (position <= m_nLength && LinkAt(position, &remaining, &target, &runStart)) {
    *start = runStart;
    *end = position + remaining;
    return;
  }
  int32_t kind = 0, value = 0;
  if (position < m_nLength && m_objectRuns.GetObjectAt(position, &kind, &value, &remaining, &runStart)) {
    *start = runStart;
    *end = position + remaining;
    return;
  }
  *start = WordStart(position);
  *end = WordEnd(position);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::SelectItemAt(uint32_t position) {
  if (position >= m_nLength) {
    // Past the text the dragged item is the empty one at its end, so that nothing of an
    // earlier item is left to drag by.
    m_nItemStart = m_nItemEnd = m_nAnchor = m_nLength;
    SetSelection(m_nLength, 0, 1);
    return;
  }
  ItemRangeAt(position, &m_nItemStart, &m_nItemEnd);
  m_nAnchor = position;
  SetSelection(m_nItemStart, m_nItemEnd - m_nItemStart, 1);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ExtendItemSelection(uint32_t position) {
  uint32_t start = 0, end = 0;
  if (m_nSelLength == 0) {
    ItemRangeAt(position, &start, &end);
    if (end > start) SetSelection(start, end - start, 1);
    return;
  }
  if (position > m_nItemStart && position < m_nItemEnd) {
    if (m_nSelStart != m_nItemStart || m_nSelLength != m_nItemEnd - m_nItemStart) {
      SetSelection(m_nItemStart, m_nItemEnd - m_nItemStart, 1);
    }
    return;
  }
  if (position > m_nAnchor) {
    start = m_nItemStart;
    end = WordEnd(position);
  } else {
    start = WordStart(position);
    end = m_nItemEnd;
  }
  if (end < start) return;
  if (start == m_nSelStart && end - start == m_nSelLength) return;
  SetSelection(start, end - start, 1);
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&) {
  if (!m_bCreated) return 0;
  const int32_t x = ClientX(lParam), y = ClientY(lParam);
  if (::GetFocus() != this->m_hWnd) ::SetFocus(this->m_hWnd);
  if (m_nLength == 0) {
    PlaceCaret(m_nLeftMargin, 0, 1, static_cast<int32_t>(m_nLineHeight) + m_nLineSpacing);
    return 0;
  }
  if (!m_lock.TryLockForHandler()) return 0;
  uint32_t position = 0, line = 0;
  uint8_t lineStart = 0;
  POINT point;
  SIZE size;
  const int hit = HitOrOrigin(x, y, m_bCtrlDown ? 0 : 1, &position, &lineStart, &line, &point, &size);
  if (m_bCtrlDown) {
    // Opening a link or an image leaves the caret as it was, its line side included.
    std::wstring text;
    int open = 0;  // 1 a link, 2 an image
    if (line < m_lines.LineCount() && x > static_cast<int32_t>(m_nLeftMargin + m_lines.LineWidth(line)) &&
        y > static_cast<int32_t>(m_lines.LineBottom(line)) - ScrollOffset()) {
      if (hit) m_bCaretLineStart = lineStart;
      m_bItemDrag = 1;
      SelectItemAt(position);
      HideOwnCaret();
      TakeCapture();
    } else if (LinkTextAt(position, text)) {
      open = 1;
    } else if (ImagePathAt(position, text)) {
      open = 2;
    }
    // The program is started with the lock released, and the control does not wait for it.
    m_lock.Unlock();
    if (open == 1 && m_bNotifyLinkClick) {
      ::SendMessageW(::GetParent(this->m_hWnd), LinkClickNotify, reinterpret_cast<WPARAM>(text.c_str()), 0);
    } else if (open == 1) {
      OpenWithAssociatedProgram(L".htm", text.c_str());
    } else if (open == 2 && m_bNotifyImageClick) {
      ::SendMessageW(::GetParent(this->m_hWnd), ImageClickNotify, reinterpret_cast<WPARAM>(text.c_str()), 0);
    } else if (open == 2) {
      OpenWithAssociatedProgram(L".bmp", text.c_str());
    }
    return 0;
  }
  // A plain press drags by characters, even when the capture of an item drag was taken
  // away before its button-up came.
  m_bItemDrag = 0;
  if (hit) m_bCaretLineStart = lineStart;
  m_nCaret = position;
  if (m_nSelLength == 0 && !m_bShiftDown) m_nAnchor = position;
  PlaceCaret(point.x, point.y, size.cx, size.cy);
  HideOwnCaret();
  UpdateSelection();
  TakeCapture();
  m_lock.Unlock();
  return 0;
}

// The text a link at `position` opens: its target, or for a detected link its own text.
KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::LinkTextAt(uint32_t position, std::wstring& out) {
  uint32_t remaining = 0, runStart = 0;
  const KxChar* target = nullptr;
  if (position > m_nLength || !LinkAt(position, &remaining, &target, &runStart)) return 0;
  if (target) {
    out.assign(target);
    return 1;
  }
  const uint32_t end = position + remaining;
  if (end <= runStart || end > m_nLength) return 0;
  std::vector<KxChar> units(end - runStart);
  uint32_t got = m_text.GetText(runStart, units.data(), end - runStart);
  out.assign(units.data(), units.data() + got);
  return got ? 1 : 0;
}

// The path of an image at `position` (an object of kind 0x1001).
KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::ImagePathAt(uint32_t position, std::wstring& out) {
  int32_t kind = 0, value = 0;
  uint32_t remaining = 0;
  if (!ObjectAtPosition(position, &remaining, &kind, &value) || kind != ObjectImage || !m_pGlobalData) return 0;
  const KxChar* path = m_pGlobalData->m_imageTable.GetImagePath(value);
  if (!path) return 0;
  out.assign(path);
  return 1;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnLButtonDblClk(UINT, WPARAM, LPARAM lParam, BOOL&) {
  if (!m_bCreated || !m_lock.TryLockForHandler()) return 0;
  uint32_t position = 0, line = 0;
  uint8_t lineStart = 0;
  POINT point;
  SIZE size;
  HitOrOrigin(ClientX(lParam), ClientY(lParam), 0, &position, &lineStart, &line, &point, &size);
  m_bItemDrag = 1;
  SelectItemAt(position);
  HideOwnCaret();
  TakeCapture();
  m_lock.Unlock();
  return 0;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&) {
  if (!m_bCreated || !m_bMouseCaptured) return 0;
  if (!m_lock.TryLockForHandler()) return 0;
  const int32_t x = ClientX(lParam), y = ClientY(lParam);
  const int32_t docY = ScrollOffset() + y;
  if (docY >= 0) {
    LayoutToY(static_cast<uint32_t>(docY));
    UpdateScrollBar();
  }
  uint32_t position = 0, line = 0;
  uint8_t lineStart = 0;
  POINT point;
  SIZE size;
  if (HitOrOrigin(x, y, 1, &position, &lineStart, &line, &point, &size)) m_bCaretLineStart = lineStart;
  if (m_bItemDrag) {
    ExtendItemSelection(position);
    ScrollPositionIntoView(position);
  } else if (position != m_nCaret) {
    m_nCaret = position;
    if (IsCaretLineHidden(position)) EnsureCaretVisible();
    UpdateSelection();
  }
  m_lock.Unlock();
  return 0;
}

// The capture is noted rather than asked for (GetCapture is a call to the wineserver), for
// every mouse move and every typed character.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::TakeCapture() {
  ::SetCapture(this->m_hWnd);
  m_bMouseCaptured = 1;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnCaptureChanged(UINT, WPARAM, LPARAM lParam, BOOL&) {
  if (reinterpret_cast<HWND>(lParam) == this->m_hWnd || !m_bMouseCaptured) return 0;
  // Taken away in a drag (another window, a menu): the drag ends as with the button-up that
  // will not come here, and the caret hidden for it shows again once the lock is free.
  m_bMouseCaptured = 0;
  m_bItemDrag = 0;
  if (m_bCreated) ::PostMessageW(this->m_hWnd, kCaretMessage, 1, 0);
  return 0;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&) {
  // The capture and the drag end with the button even when another thread holds the
  // lock: a dropped button-up would otherwise keep the mouse captured for good.
  m_bMouseCaptured = 0;
  m_bItemDrag = 0;
  if (this->m_hWnd && ::GetCapture() == this->m_hWnd) ::ReleaseCapture();
  if (!m_bCreated) return 0;
  if (!m_lock.TryLockForHandler()) {
    // The caret shows again once the lock is free.
    ::PostMessageW(this->m_hWnd, kCaretMessage, 1, 0);
    return 0;
  }
  UpdateCaret(1);
  m_lock.Unlock();
  return 0;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnSetCursor(UINT, WPARAM, LPARAM, BOOL&) {
  DWORD pos = ::GetMessagePos();
  POINT pt = {static_cast<int16_t>(LOWORD(pos)), static_cast<int16_t>(HIWORD(pos))};
  ::ScreenToClient(this->m_hWnd, &pt);
  LPCWSTR cursor = IDC_IBEAM;
  if (pt.x < 0 || pt.y < 0 || pt.x > m_nClientWidth || pt.y > m_nClientHeight) {
    cursor = IDC_ARROW;
  } else if (m_bCtrlDown) {
    if (!m_lock.TryLockForHandler()) return 0;
    uint32_t position = 0, line = 0;
    uint8_t lineStart = 0;
    POINT point;
    SIZE size;
    HitOrOrigin(pt.x, pt.y, 0, &position, &lineStart, &line, &point, &size);
    uint32_t remaining = 0, runStart = 0;
    const KxChar* target = nullptr;
    int32_t kind = 0, value = 0;
    if (line < m_lines.LineCount() && pt.x < static_cast<int32_t>(m_nLeftMargin + m_lines.LineWidth(line)) &&
        pt.y < static_cast<int32_t>(m_lines.LineBottom(line)) - ScrollOffset() &&
        (LinkAt(position, &remaining, &target, &runStart) || (ObjectAtPosition(position, &remaining, &kind, &value) && kind))) {
      cursor = IDC_HAND;
    }
    m_lock.Unlock();
  }
  ::SetCursor(::LoadCursorW(nullptr, cursor));
  return 0;
}

template int32_t KX_EDIT_INSTANCE::ScrollOffset() const;
template int KX_EDIT_INSTANCE::HitOrOrigin(int32_t, int32_t, int, uint32_t*, uint8_t*, uint32_t*, POINT*, SIZE*);
template void KX_EDIT_INSTANCE::ItemRangeAt(uint32_t, uint32_t*, uint32_t*);
template void KX_EDIT_INSTANCE::SelectItemAt(uint32_t);
template void KX_EDIT_INSTANCE::ExtendItemSelection(uint32_t);
template int KX_EDIT_INSTANCE::LinkTextAt(uint32_t, std::wstring&);
template int KX_EDIT_INSTANCE::ImagePathAt(uint32_t, std::wstring&);
template LRESULT KX_EDIT_INSTANCE::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
template void KX_EDIT_INSTANCE::TakeCapture();
template LRESULT KX_EDIT_INSTANCE::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);
