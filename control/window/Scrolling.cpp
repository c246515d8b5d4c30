// Scrolling and resizing of CEditColorT: the vertical scroll bar in rows of one pitch,
// scrolling by pixels and to a line, WM_VSCROLL, the wheel, WM_SIZE and the timers.
// m_nFirstRow is the one record of the scroll position: the bar is written from it and
// never read back as the position. The range follows the document height (ScrollRange).
// Row and pixel arithmetic is done in 64 bits.
#include <algorithm>
#include <cstring>

#include "EditColorImpl.h"

namespace {

inline int64_t CeilDiv(int64_t a, int64_t b) { return a <= 0 ? 0 : (a + b - 1) / b; }

}  // namespace

// Writes the scroll bar. Wine paints the bar on every write that asks for it (20 ms and
// more, also when nothing in it changes), while a range of many thousand rows moves the
// thumb by less than a pixel when a row comes or goes: so the values are written without
// a redraw, and the bar is drawn again only when its thumb or its state now differ.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::WriteScrollBar(SCROLLINFO& si) {
  SCROLLBARINFO before = {}, after = {};
  before.cbSize = after.cbSize = sizeof(SCROLLBARINFO);
  const BOOL had = ::GetScrollBarInfo(this->m_hWnd, OBJID_VSCROLL, &before);
  ::SetScrollInfo(this->m_hWnd, SB_VERT, &si, FALSE);
  if (had && ::GetScrollBarInfo(this->m_hWnd, OBJID_VSCROLL, &after) && before.xyThumbTop == after.xyThumbTop &&
      before.xyThumbBottom == after.xyThumbBottom && std::memcmp(&before.rcScrollBar, &after.rcScrollBar, sizeof(RECT)) == 0 &&
      std::memcmp(before.rgstate, after.rgstate, sizeof(before.rgstate)) == 0)
    return;
  ::SetScrollInfo(this->m_hWnd, SB_VERT, &si, TRUE);
}

KX_EDIT_TEMPLATE
typename KX_EDIT_CLASS::ScrollRows KX_EDIT_CLASS::ScrollRange() {
  const int64_t pitch = std::max<int64_t>(1, m_nLineHeight + m_nLineSpacing);
  const int64_t height = m_lines.GetDocumentHeight();
  const int64_t client = std::max<int32_t>(m_nClientHeight, 0);
  ScrollRows rows;
  rows.page = CeilDiv(client, pitch);
  rows.fits = height <= client ? 1 : 0;
  rows.max = rows.fits ? rows.page : CeilDiv(height, pitch);
  return rows;
}

// Off the window thread the bar is not touched: the write that first gives it a range shows
// it, which changes the window's frame, and the frame's messages go to the window thread
// and wait for its answer. The window thread brings the bar up to date instead, from the
// document as it stands when it gets to it.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::WriteScrollRows(const ScrollRows& rows) {
  if (!IsWindowThread()) {
    PostScrollBar();
    return;
  }
  m_bScrollBarPending = 0;
  SCROLLINFO si = {};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  if (!::GetScrollInfo(this->m_hWnd, SB_VERT, &si)) si.nMax = si.nPage = si.nPos = 0;
  const int nMax = static_cast<int>(std::min<int64_t>(rows.max, 0x7FFFFFFF));
  const UINT nPage = static_cast<UINT>(std::min<int64_t>(rows.page, 0x7FFFFFFF));
  const int nPos = static_cast<int>(std::min<uint32_t>(m_nFirstRow, 0x7FFFFFFF));
  if (si.nMax == nMax && si.nMin == 0 && si.nPage == nPage && si.nPos == nPos) return;
  SCROLLINFO w = {};
  w.cbSize = sizeof(w);
  w.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  w.nMin = 0;
  w.nMax = nMax;
  w.nPage = nPage;
  w.nPos = nPos;
  WriteScrollBar(w);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::WriteFirstRow() {
  if (!IsWindowThread()) {
    PostScrollBar();
    return;
  }
  SCROLLINFO si = {};
  si.cbSize = sizeof(si);
  si.fMask = SIF_POS;
  si.nPos = static_cast<int>(std::min<uint32_t>(m_nFirstRow, 0x7FFFFFFF));
  WriteScrollBar(si);
}

// One message however many edits a thread makes before the window thread handles it; the
// flag is read and written under the control lock.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::PostScrollBar() {
  if (m_bScrollBarPending) return;
  if (::PostMessageW(this->m_hWnd, kScrollBarMessage, 0, 0)) m_bScrollBarPending = 1;
}

// The bar left to this thread: brought up to date when the lock is free, else once it is
// (the retry timer).
KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnScrollBarMessage(UINT, WPARAM, LPARAM, BOOL&) {
  if (!m_lock.TryLockForHandler()) {
    ::SetTimer(this->m_hWnd, kRetryTimer, kRetryDelay, nullptr);
    return 0;
  }
  if (m_bScrollBarPending) UpdateScrollBar();
  m_lock.Unlock();
  return 0;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::UpdateScrollBar() {
  KxLockGuard guard(m_lock);
  if (!this->m_hWnd) return;
  const ScrollRows rows = ScrollRange();
  // Noted before either rule below moves it: the client shows the old row until repainted.
  const uint32_t oldRow = m_nFirstRow;
  if (rows.fits) m_nFirstRow = 0;
  const int64_t last = std::max<int64_t>(0, rows.max - rows.page + 1);
  if (m_nFirstRow > last) m_nFirstRow = static_cast<uint32_t>(last);
  WriteScrollRows(rows);
  // What the client shows depends on the first visible row only, not on the range.
  if (oldRow != m_nFirstRow) InvalidateClient(nullptr);
}

// The range is the one the document gives (the bar's own, once written; the one it is to
// get, while another thread has left it to the window thread).
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ScrollByPixels(int32_t dy) {
  KxLockGuard guard(m_lock);
  if (!this->m_hWnd || dy == 0) return;
  const ScrollRows range = ScrollRange();
  if (range.max == 0) return;
  const int64_t pitch = std::max<int64_t>(1, m_nLineHeight + m_nLineSpacing);
  const int64_t rows = dy > 0 ? CeilDiv(dy, pitch) : -CeilDiv(-static_cast<int64_t>(dy), pitch);
  const int64_t last = std::max<int64_t>(0, range.max - range.page + 1);
  const int64_t old = m_nFirstRow;
  const int64_t next = std::min(std::max<int64_t>(old + rows, 0), last);
  if (next == old) return;
  m_nFirstRow = static_cast<uint32_t>(next);
  WriteFirstRow();
  const int64_t d = (next - old) * pitch;
  if (d > m_nClientHeight || -d > m_nClientHeight)
    InvalidateClient(nullptr);
  else
    ScrollClient(static_cast<int32_t>(-d));
}

// ScrollWindowEx moves the pixels and, when it lies among them, this thread's system caret
// with them. The caret's noted place moves with the text, and the paint that the scroll
// asks for puts the caret there, wherever the system left it (a caret outside the client
// stays where it was).
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ScrollClient(int32_t dy) {
  ::ScrollWindowEx(this->m_hWnd, 0, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  if (IsWindowThread() && m_bCaretOwned) {
    m_nCaretPlacedY += dy;
    m_bCaretAtPaint = 1;
  }
}

// The range is brought up to date first, so that the scroll is never clamped to a
// maximum that the lines just laid out have outgrown.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::EnsureLineVisible(uint32_t line) {
  KxLockGuard guard(m_lock);
  uint32_t top = 0, bottom = 0;
  {
    KxLockGuard table(m_lines.m_lock);
    if (line >= m_lines.m_records.size()) {
      // Nothing to scroll to (a table emptied by the edit that asks): the bar follows all the same.
      UpdateScrollBar();
      return;
    }
    top = line == 0 ? 0 : m_lines.m_records[line - 1].bottom;
    bottom = m_lines.m_records[line].bottom;
  }
  UpdateScrollBar();
  const int64_t pitch = m_nLineHeight + m_nLineSpacing;
  const int64_t scroll = static_cast<int64_t>(m_nFirstRow) * pitch;
  const int64_t client = m_nClientHeight;
  int64_t dy = 0;
  if (top < scroll)
    dy = static_cast<int64_t>(top) - scroll;
  else if (bottom > scroll + client)
    dy = static_cast<int64_t>(bottom) - scroll - client;
  dy = std::max<int64_t>(std::min<int64_t>(dy, 0x7FFFFFFF), -0x7FFFFFFF);
  if (dy) ScrollByPixels(static_cast<int32_t>(dy));
  UpdateScrollBar();
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnVScroll(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (!m_lock.TryLockForHandler()) return 0;
  const int64_t pitch = std::max<int64_t>(1, m_nLineHeight + m_nLineSpacing);
  const int64_t page = m_nClientHeight / pitch;
  SCROLLINFO si = {};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  ::GetScrollInfo(this->m_hWnd, SB_VERT, &si);
  const int64_t pos = m_nFirstRow;
  int64_t target = pos;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: target = pos - 1; break;
    case SB_LINEDOWN: target = pos + 1; break;
    case SB_PAGEUP: target = pos <= page ? 0 : pos - page; break;
    case SB_PAGEDOWN: target = pos + page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: target = si.nTrackPos; break;  // 32-bit, where HIWORD(wParam) holds 16
    case SB_TOP: target = 0; break;
    case SB_BOTTOM: target = si.nMax; break;
    default: break;
  }
  target = std::min<int64_t>(std::max<int64_t>(target, 0), si.nMax);
  if (target != pos) {
    LayoutToY(static_cast<uint32_t>(std::min<int64_t>(target * pitch, 0xFFFFFFFFll)));
    UpdateScrollBar();
    si.fMask = SIF_RANGE | SIF_PAGE;
    ::GetScrollInfo(this->m_hWnd, SB_VERT, &si);
    // Nothing can scroll when the document fits the client (UpdateScrollBar's rule). A range
    // equal to the page alone does not say so: a document a few pixels taller than the
    // client rounds to the page and still has its last row to show.
    if (static_cast<int64_t>(m_lines.GetDocumentHeight()) > std::max<int32_t>(m_nClientHeight, 0)) {
      const int64_t last = std::max<int64_t>(si.nMin, static_cast<int64_t>(si.nMax) - si.nPage + 1);
      target = std::min<int64_t>(std::max<int64_t>(target, si.nMin), last);
      const int64_t old = m_nFirstRow;
      if (target != old) {
        m_nFirstRow = static_cast<uint32_t>(target);
        si.fMask = SIF_POS;
        si.nPos = static_cast<int>(target);
        WriteScrollBar(si);
        const int64_t d = pitch * (old - target);
        if (d > m_nClientHeight || -d > m_nClientHeight)
          InvalidateClient(nullptr);
        else
          ScrollClient(static_cast<int32_t>(d));
        UpdateCaret(0);
      }
    }
  }
  m_lock.Unlock();
  return 0;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL&) {
  const int delta = static_cast<short>(HIWORD(wParam));
  int steps = (delta / 120) * 2;
  if (steps < 0) steps = -steps;
  for (int i = 0; i < steps; ++i)
    ::SendMessageW(this->m_hWnd, WM_VSCROLL, delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
  return 0;
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&) {
  if (!m_bResizePending) {
    m_bResizePending = 1;
    m_nArmedWidth = m_nClientWidth;
    m_nArmedHeight = m_nClientHeight;
    ::SetTimer(this->m_hWnd, kResizeTimer, 100, nullptr);
  }
  m_nClientWidth = static_cast<int16_t>(LOWORD(lParam));
  m_nClientHeight = static_cast<int16_t>(HIWORD(lParam));
  return 0;
}

// Lines laid out while the control had another width, also one it only passed through
// between two sizes of one resize, are wrapped again even when the width is back.
KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::LinesWrappedAtAnotherWidth() {
  KxLockGuard table(m_lines.m_lock);
  return m_lines.LineCount() != 0 && m_nWrapWidth != GetTextAreaWidth();
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (wParam == kRetryTimer) {
    if (!m_lock.TryLockForHandler()) return 0;
    ::KillTimer(this->m_hWnd, kRetryTimer);
    if (m_bScrollBarPending) UpdateScrollBar();
    if (m_bPaintMissed) {
      m_bPaintMissed = 0;
      InvalidateClient(nullptr);
    }
    if (m_bCaretPending) RunPendingCaret();
    m_lock.Unlock();
    return 0;
  }
  if (wParam != kResizeTimer) return 0;
  if (::GetAsyncKeyState(VK_LBUTTON) != 0) return 0;
  if (!m_lock.TryLockForHandler()) return 0;
  const int64_t pitch = std::max<int64_t>(1, m_nLineHeight + m_nLineSpacing);
  if (m_nClientWidth != m_nArmedWidth || LinesWrappedAtAnotherWidth()) {
    m_nArmedWidth = m_nClientWidth;
    m_nArmedHeight = m_nClientHeight;
    if (m_nLength == 0) {
      if (m_lines.LineCount()) m_lines.TruncateLines(0);
      UpdateScrollBar();
    } else {
      uint32_t p0;
      {
        KxLockGuard table(m_lines.m_lock);
        const int64_t y = static_cast<int64_t>(m_nFirstRow) * pitch + 1;
        p0 = m_lines.LineStart(m_lines.LineFromY(static_cast<uint32_t>(std::min<int64_t>(y, 0xFFFFFFFFll))));
      }
      m_lines.ResetLines();
      EnsureLayout(p0);
      uint32_t top;
      {
        KxLockGuard table(m_lines.m_lock);
        top = m_lines.LineTop(m_lines.LineFromPosition(p0, 1));
      }
      m_nFirstRow = static_cast<uint32_t>(top / pitch);
      // The height changed with the wrap: the range is written anew from the row.
      UpdateScrollBar();
      SCROLLINFO si = {};
      si.cbSize = sizeof(si);
      si.fMask = SIF_POS;
      si.nPos = static_cast<int>(std::min<uint32_t>(m_nFirstRow, 0x7FFFFFFF));
      WriteScrollBar(si);
      InvalidateClient(nullptr);
      UpdateCaret(0);
    }
  } else if (m_nClientHeight != m_nArmedHeight) {
    // Taller or shorter only: nothing re-wraps, but the band that came into view is laid
    // out and the range follows the new page.
    m_nArmedHeight = m_nClientHeight;
    if (m_nLength) {
      const int64_t y = static_cast<int64_t>(m_nFirstRow) * pitch + std::max<int32_t>(m_nClientHeight, 0);
      LayoutToY(static_cast<uint32_t>(std::min<int64_t>(y, 0xFFFFFFFFll)));
    }
    UpdateScrollBar();
    InvalidateClient(nullptr);
  }
  m_bResizePending = 0;
  ::KillTimer(this->m_hWnd, kResizeTimer);
  m_lock.Unlock();
  return 0;
}

template void KX_EDIT_INSTANCE::WriteScrollBar(SCROLLINFO&);
template KX_EDIT_INSTANCE::ScrollRows KX_EDIT_INSTANCE::ScrollRange();
template void KX_EDIT_INSTANCE::WriteScrollRows(const ScrollRows&);
template void KX_EDIT_INSTANCE::WriteFirstRow();
template void KX_EDIT_INSTANCE::PostScrollBar();
template LRESULT KX_EDIT_INSTANCE::OnScrollBarMessage(UINT, WPARAM, LPARAM, BOOL&);
template void KX_EDIT_INSTANCE::UpdateScrollBar();
template void KX_EDIT_INSTANCE::ScrollByPixels(int32_t);
template void KX_EDIT_INSTANCE::ScrollClient(int32_t);
template void KX_EDIT_INSTANCE::EnsureLineVisible(uint32_t);
template LRESULT KX_EDIT_INSTANCE::OnVScroll(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnSize(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnTimer(UINT, WPARAM, LPARAM, BOOL&);
