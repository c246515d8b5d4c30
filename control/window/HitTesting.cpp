// Hit testing and the caret of CEditColorT: where a position is drawn, which position lies
// under a point, and the system caret that stands at the caret position.
#include <algorithm>

#include "EditColorImpl.h"
#include "LineWalk.h"

namespace {

// One line walked for measuring: the control's measuring device (its memory context and
// fonts kept from call to call) put back to the default base style, and the walk over the
// line.
template <class TEdit, class TDevice>
struct MeasureContext {
  MeasureContext(TEdit& edit, const LineRecord& record, uint32_t start)
      : device(*edit.m_hitMeasure.Begin(edit.m_pGlobalData, edit.m_defaultStyle)),
        current(),
        walk(edit, device, current, record, start) {
    edit.AttachWithStyle(device.GetDC(), &device, nullptr);
  }
  TDevice& device;
  StyleRecord current;
  LineChunkWalk<TEdit, TDevice> walk;
};

}  // namespace

KX_EDIT_TEMPLATE
int32_t KX_EDIT_CLASS::BaselineOffset(int32_t fontHeight, int32_t descent, int32_t lineHeight) const {
  const int32_t spacing = m_nLineSpacing;
  if (fontHeight == lineHeight - spacing) return 0;
  return fontHeight / 6 + lineHeight - spacing - fontHeight - descent;
}

// An image stands on the line's baseline, or at the line's top when it is taller than the
// room above the baseline: painting draws it there and its caret stands there.
KX_EDIT_TEMPLATE
int32_t KX_EDIT_CLASS::ImageOffset(int32_t imageHeight, int32_t descent, int32_t lineHeight) const {
  return std::max<int32_t>(0, lineHeight - m_nLineSpacing - descent - imageHeight);
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::PositionToPoint(uint32_t position, int affinity, uint32_t* lineOut, POINT* pointOut,
                                   SIZE* sizeOut) {
  KxLockGuard guard(m_lock);
  if (!m_bCreated || m_nLength == 0) {
    if (lineOut) *lineOut = 0;
    if (pointOut) *pointOut = {m_nLeftMargin, 0};
    if (sizeOut) *sizeOut = {m_nAveCharWidth, m_nLineHeight};
    return m_bCreated ? 1 : 0;
  }
  const uint32_t line = m_lines.LineFromPosition(position, affinity);
  LineRecord record;
  uint32_t start = 0, top = 0;
  if (!m_lines.GetLine(line, &record, &start, &top)) return 0;
  const int64_t scroll = static_cast<int64_t>(m_nFirstRow) * (m_nLineHeight + m_nLineSpacing);
  const int32_t lineTop = static_cast<int32_t>(static_cast<int64_t>(top) - scroll);
  const int32_t lineHeight = static_cast<int32_t>(record.bottom - top);
  MeasureContext<KX_EDIT_CLASS, TFontDevice> m(*this, record, start);
  LineChunkWalk<KX_EDIT_CLASS, TFontDevice>& walk = m.walk;
  int32_t x = m_nLeftMargin;
  POINT point = {x, 0};
  SIZE size = {0, 0};
  bool done = false;
  LinePiece piece;
  while (!done && walk.Position() < position && walk.Next(&piece) != LinePieceEnd) {
    if (piece.kind != LinePieceText) {
      if (position <= piece.start + piece.length) {
        point.x = x + piece.width;
        point.y = lineTop + ImageOffset(piece.height, record.descent, lineHeight);
        size = {piece.width, piece.height};
        done = true;
      }
      x += piece.width;
      continue;
    }
    if (piece.start + piece.length > position) {
      int32_t cx = 0;
      m.device.GetCharX(walk.Text(), walk.TextLength(), position - piece.start, &cx);
      x += cx;
      break;
    }
    SIZE extent = {0, 0};
    m.device.GetTextExtent(walk.Text(), walk.TextLength(), &extent, 1);
    x += extent.cx;
  }
  if (!done) {
    const int32_t h = m.device.GetTextHeight();
    point = {x, lineTop + BaselineOffset(h, record.descent, lineHeight)};
    size = {m.device.m_aveCharWidth, h};
  }
  if (lineOut) *lineOut = line;
  if (pointOut) *pointOut = point;
  if (sizeOut) *sizeOut = size;
  return 1;
}

// The line under a client y is picked as painting picks it: the line that holds the pixel
// row y (document y + 1, since a y equal to a line's bottom belongs to that line). A point
// above the client area asks about the rows scrolled out above it.
KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::PositionFromPoint(int32_t px, int32_t py, int rounding, uint32_t* positionOut,
                                     uint8_t* lineStartOut, uint32_t* lineOut, POINT* pointOut, SIZE* sizeOut) {
  KxLockGuard guard(m_lock);
  if (!m_bCreated || m_nLength == 0 || m_lines.LineCount() == 0) {
    if (lineStartOut) *lineStartOut = 0;
    if (lineOut) *lineOut = 0;
    if (pointOut) *pointOut = {m_nLeftMargin, 0};
    if (sizeOut) *sizeOut = {m_nAveCharWidth, m_nLineHeight};
    return 0;
  }
  const int64_t scroll = static_cast<int64_t>(m_nFirstRow) * (m_nLineHeight + m_nLineSpacing);
  const int64_t docY = scroll + py + 1;
  const uint32_t line =
      m_lines.LineFromY(docY <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(docY, 0xFFFFFFFFll)));
  LineRecord record;
  uint32_t start = 0, top = 0;
  if (!m_lines.GetLine(line, &record, &start, &top)) return 0;
  const int32_t lineTop = static_cast<int32_t>(static_cast<int64_t>(top) - scroll);
  const int32_t lineHeight = static_cast<int32_t>(record.bottom - top);
  MeasureContext<KX_EDIT_CLASS, TFontDevice> m(*this, record, start);
  LineChunkWalk<KX_EDIT_CLASS, TFontDevice>& walk = m.walk;
  int32_t x = m_nLeftMargin;
  uint32_t position = start;
  POINT point = {x, 0};
  SIZE size = {0, 0};
  bool hit = false;
  LinePiece piece;
  while (!hit && walk.Next(&piece) != LinePieceEnd) {
    if (piece.kind != LinePieceText) {
      const bool last = piece.start + piece.length >= walk.LineEnd();
      if (x + piece.width > px || last) {
        const bool after = rounding && px - x > piece.width / 2;
        position = after ? piece.start + piece.length : piece.start;
        point.x = after ? x + piece.width : x;
        point.y = lineTop + ImageOffset(piece.height, record.descent, lineHeight);
        size = {piece.width, piece.height};
        hit = true;
        break;
      }
      x += piece.width;
      position = piece.start + piece.length;
      continue;
    }
    SIZE extent = {0, 0};
    m.device.GetTextExtent(walk.Text(), walk.TextLength(), &extent, 1);
    if (x + extent.cx > px) {
      uint32_t index = 0;
      int32_t cx = 0;
      if (piece.start == start && IsComplexScriptChar(walk.Text()[0]) && px <= m_nLeftMargin)
        m.device.GetCharX(walk.Text(), walk.TextLength(), 0, &cx);
      else
        m.device.CharFromX(walk.Text(), walk.TextLength(), px - x, &index, &cx, 1);
      position = piece.start + index;
      const int32_t h = m.device.GetTextHeight();
      point = {x + cx, lineTop + BaselineOffset(h, record.descent, lineHeight)};
      size = {m.device.m_aveCharWidth, h};
      hit = true;
      break;
    }
    // Right of this chunk: the position after it, which for the line's last chunk is the
    // line's end before its break.
    x += extent.cx;
    position = piece.start + piece.length;
  }
  if (!hit) {
    position = std::max(position, std::min(walk.LineEnd(), record.end));
    const int32_t h = m.device.GetTextHeight();
    point = {x, lineTop + BaselineOffset(h, record.descent, lineHeight)};
    size = {m.device.m_aveCharWidth, h};
  }
  if (positionOut) *positionOut = position;
  if (lineStartOut) *lineStartOut = position == start ? 1 : 0;
  if (lineOut) *lineOut = line;
  if (pointOut) *pointOut = point;
  if (sizeOut) *sizeOut = size;
  return 1;
}

// Caret calls act on the calling thread's caret, so off the window thread the work is
// posted to the window thread instead (kCaretMessage), which also reads the focus there.
// Every caret call reaches the wineserver and most draw on the screen, so the caret is
// told only what changed: a move of the same height is one SetCaretPos, a caret that
// stays keeps its height (and is only shown again when this control hid it). A move of
// the shown caret while a paint is due waits for that paint (m_bCaretAtPaint): moved
// between BeginPaint and EndPaint, where it is hidden, it is drawn once instead of being
// drawn away, drawn at its new place, hidden by BeginPaint and drawn again by EndPaint.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::PlaceCaret(int32_t x, int32_t y, int32_t width, int32_t height) {
  (void)width;
  if (!this->m_hWnd) return;
  if (!IsWindowThread()) {
    ::PostMessageW(this->m_hWnd, kCaretMessage, 0, 0);
    return;
  }
  if (!HasFocus()) {
    ::PostMessageW(this->m_hWnd, WM_KILLFOCUS, 0, 0);
    return;
  }
  if (m_bCaretOwned && m_nCaretPlacedHeight == height && !m_nCaretHides && m_bPaintDue) {
    if (m_nCaretPlacedX != x || m_nCaretPlacedY != y) {
      m_nCaretPlacedX = x;
      m_nCaretPlacedY = y;
      m_bCaretAtPaint = 1;
    }
    return;
  }
  // A move that was waiting has not been made: the system caret is not yet at the place noted.
  const int waiting = m_bCaretAtPaint;
  m_bCaretAtPaint = 0;
  if (!m_bCaretOwned || waiting || m_nCaretPlacedX != x || m_nCaretPlacedY != y) {
    if (!m_bCaretOwned || m_nCaretPlacedHeight != height) {
      ::DestroyCaret();
      ::CreateCaret(this->m_hWnd, nullptr, 1, height);
      m_bCaretOwned = 1;
      m_nCaretPlacedHeight = height;
      m_nCaretHides = 1;  // a new caret is hidden until shown
    } else {
      // A new caret would be shown: so is the moved one.
      while (m_nCaretHides > 1) {
        ::ShowCaret(this->m_hWnd);
        --m_nCaretHides;
      }
    }
    ::SetCaretPos(x, y);
    m_nCaretPlacedX = x;
    m_nCaretPlacedY = y;
  }
  if (m_nCaretHides) {
    ::ShowCaret(this->m_hWnd);
    --m_nCaretHides;
  }
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::UpdateCaret(int rememberX) {
  if (!m_bCreated || !this->m_hWnd) return;
  if (!IsWindowThread()) {
    ::PostMessageW(this->m_hWnd, kCaretMessage, rememberX ? 1 : 0, 0);
    return;
  }
  KxLockGuard guard(m_lock);
  if (!HasFocus()) {
    ::PostMessageW(this->m_hWnd, WM_KILLFOCUS, 0, 0);
    return;
  }
  POINT point = {0, 0};
  SIZE size = {0, 0};
  if (PositionToPoint(m_nCaret, m_bCaretLineStart, nullptr, &point, &size)) {
    PlaceCaret(point.x, point.y, size.cx, size.cy);
  } else {
    m_bCaretAtPaint = 0;
    ::SetCaretPos(0, 0);
    m_nCaretPlacedX = m_nCaretPlacedY = 0;
    HideOwnCaret();
  }
  if (rememberX) m_nCaretX = point.x;
}

// WM_SETFOCUS and WM_KILLFOCUS keep m_bHasFocus; the system is asked only while it is
// clear (a focus that came before the window could be told, or after a posted kill).
KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::HasFocus() {
  if (m_bHasFocus) return 1;
  if (::GetFocus() != this->m_hWnd) return 0;
  m_bHasFocus = 1;
  return 1;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::PlaceCaretNow() {
  if (!m_bCaretAtPaint) return;
  m_bCaretAtPaint = 0;
  ::SetCaretPos(m_nCaretPlacedX, m_nCaretPlacedY);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::HideOwnCaret() {
  if (::HideCaret(this->m_hWnd) && m_bCaretOwned && m_nCaretHides < 0xFF) ++m_nCaretHides;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::EnsureCaretVisible() {
  ScrollPositionIntoView(m_nCaret);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ScrollPositionIntoView(uint32_t position) {
  KxLockGuard guard(m_lock);
  EnsureLayout(position);
  uint32_t line;
  {
    KxLockGuard table(m_lines.m_lock);
    line = m_lines.LineFromPosition(position, 0);
  }
  EnsureLineVisible(line);
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::IsCaretLineHidden(uint32_t position) {
  KxLockGuard guard(m_lock);
  uint32_t line;
  {
    KxLockGuard table(m_lines.m_lock);
    line = m_lines.LineFromPosition(position, 0);
  }
  const int64_t scroll = static_cast<int64_t>(m_nFirstRow) * (m_nLineHeight + m_nLineSpacing);
  const int64_t top = static_cast<int64_t>(m_lines.LineTop(line)) - scroll;
  if (top > 0) return top + m_lines.LineHeight(line) > m_nClientHeight ? 1 : 0;
  return top < 0 ? 1 : 0;
}

template int32_t KX_EDIT_INSTANCE::BaselineOffset(int32_t, int32_t, int32_t) const;
template int32_t KX_EDIT_INSTANCE::ImageOffset(int32_t, int32_t, int32_t) const;
template int KX_EDIT_INSTANCE::PositionToPoint(uint32_t, int, uint32_t*, POINT*, SIZE*);
template int KX_EDIT_INSTANCE::PositionFromPoint(int32_t, int32_t, int, uint32_t*, uint8_t*, uint32_t*, POINT*, SIZE*);
template void KX_EDIT_INSTANCE::PlaceCaret(int32_t, int32_t, int32_t, int32_t);
template void KX_EDIT_INSTANCE::UpdateCaret(int);
template int KX_EDIT_INSTANCE::HasFocus();
template void KX_EDIT_INSTANCE::HideOwnCaret();
template void KX_EDIT_INSTANCE::PlaceCaretNow();
template void KX_EDIT_INSTANCE::EnsureCaretVisible();
template void KX_EDIT_INSTANCE::ScrollPositionIntoView(uint32_t);
template int KX_EDIT_INSTANCE::IsCaretLineHidden(uint32_t);
