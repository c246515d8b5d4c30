// Painting of CEditColorT: WM_PAINT, the line painter with its chunk walk, selection shown
// by inverted colours, the italic carry, images, the paragraph and end marks, and the
// invalidation operations. Every pixel of the region being painted is painted.
#include <algorithm>
#include <vector>

#include "EditColorImpl.h"
#include "LineWalk.h"

namespace {

// Character classes whose last unit alone is carried over the chunks after an italic one.
inline bool CarriesLastUnitOnly(uint8_t c) {
  return c == 2 || c == 3 || c == 4 || c == 6 || c == 7 || c == 12 || c == 18;
}

// The italic carry: the text of the last italic chunk of the line, drawn again over what
// is painted after it so that its overhang is not cut.
struct ItalicCarry {
  int pending = 0;
  StyleRecord style;
  std::vector<KxChar> text;
  RECT rect = {0, 0, 0, 0};
};

}  // namespace

KX_EDIT_TEMPLATE
COLORREF KX_EDIT_CLASS::GetTextColorOf(const StyleRecord& style) const {
  KxColor c = 0;
  if (style.GetTextColor(&c)) return c;  // its own, or blue for a link
  return GetDefaultTextColor();
}

KX_EDIT_TEMPLATE
COLORREF KX_EDIT_CLASS::GetBackColorOf(const StyleRecord& style) const {
  KxColor c = 0;
  if (style.GetBackColor(&c)) return c;
  return GetDefaultBackColor();
}

// With the DC's own brush: a PatBlt costs a third of an opaque ExtTextOutW without text
// under Wine, and a paint fills a rectangle or two on every line.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::FillSolid(HDC dc, const RECT& rect, COLORREF color) {
  if (!dc) return;
  const COLORREF old = ::SetDCBrushColor(dc, color);
  if (old == CLR_INVALID) return;
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(DC_BRUSH));
  ::PatBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, PATCOPY);
  ::SelectObject(dc, oldBrush);
  ::SetDCBrushColor(dc, old);
}

// Every pixel XOR white, in one call that makes no object: a screen of selected chunks
// inverts one rectangle per chunk.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::InvertSelectionRect(HDC dc, const RECT& rect) {
  ::PatBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, DSTINVERT);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::FillMargins(HDC dc) {
  const COLORREF back = GetDefaultBackColor();
  FillSolid(dc, {0, 0, m_nLeftMargin, m_nClientHeight}, back);
  if (!(m_dwOptions & OptionFixedWidth))
    FillSolid(dc, {m_nClientWidth - m_nRightMargin, 0, m_nClientWidth, m_nClientHeight}, back);
}

namespace {

// The arrow cell of the two marks: c from the base line height, the inner box placed as
// text of height c.
struct MarkBox {
  int32_t left, right, innerTop, innerBottom, mid, half;
};

inline MarkBox MakeMarkBox(const RECT& rect, int32_t lineHeight, int32_t spacing, int32_t descent) {
  MarkBox b;
  const int32_t c = lineHeight / 4 * 4;
  const int32_t h = rect.bottom - rect.top;
  b.left = rect.left;
  b.right = rect.left + c / 2 + 1;
  const int32_t off = c == h - spacing ? 0 : c / 6 + h - spacing - c - descent;
  b.innerTop = rect.top + off + c / 4;
  b.innerBottom = rect.top + off + c - c / 4;
  b.mid = b.innerTop + (b.innerBottom - b.innerTop) / 2;
  b.half = (b.right - b.left - 1) / 2;
  return b;
}

// The strokes of the two arrows in the marks' pen, RGB(0, 128, 255): the DC's own pen in
// that colour, so that a screen of marks makes no pens. PaintLines selects it once for all
// the marks of a paint.
class MarkPen {
 public:
  explicit MarkPen(HDC dc) : m_dc(dc) {}
  ~MarkPen() { Restore(); }
  // Puts the DC's own pen back (an image's outline is drawn with it).
  void Restore() {
    if (!m_selected) return;
    m_selected = false;
    ::SetDCPenColor(m_dc, m_oldColor);
    ::SelectObject(m_dc, m_oldPen);
  }
  // A downward arrow: its stem and its two wings.
  void ParagraphMark(const MarkBox& b) {
    Select();
    const POINT points[5] = {{b.left, b.mid}, {b.left + b.half, b.innerBottom}, {b.left + b.half, b.innerTop - 1},
                             {b.right - 1, b.mid}, {b.left + b.half, b.innerBottom}};
    static const DWORD counts[2] = {3, 2};
    ::PolyPolyline(m_dc, points, counts, 2);
  }
  // An arrow pointing left.
  void EndOfTextMark(const MarkBox& b) {
    Select();
    const POINT points[5] = {{b.left + b.half, b.innerTop}, {b.left, b.mid}, {b.right, b.mid},
                             {b.left + b.half, b.innerBottom}, {b.left, b.mid}};
    static const DWORD counts[2] = {3, 2};
    ::PolyPolyline(m_dc, points, counts, 2);
  }

 private:
  void Select() {
    if (m_selected) return;
    m_selected = true;
    m_oldPen = ::SelectObject(m_dc, ::GetStockObject(DC_PEN));
    m_oldColor = ::SetDCPenColor(m_dc, 0xFF8000);
  }
  HDC m_dc;
  bool m_selected = false;
  HGDIOBJ m_oldPen = nullptr;
  COLORREF m_oldColor = 0;
};

}  // namespace

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::DrawParagraphMark(HDC dc, const RECT& rect, uint32_t descent, int selected) {
  const MarkBox b = MakeMarkBox(rect, m_nLineHeight, m_nLineSpacing, static_cast<int32_t>(descent));
  const COLORREF back = GetDefaultBackColor();
  FillSolid(dc, {b.left, rect.top, b.right, rect.bottom}, selected ? back ^ 0xFFFFFF : back);
  MarkPen(dc).ParagraphMark(b);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::DrawEndOfTextMark(HDC dc, const RECT& rect, uint32_t descent) {
  MarkPen(dc).EndOfTextMark(MakeMarkBox(rect, m_nLineHeight, m_nLineSpacing, static_cast<int32_t>(descent)));
}

// A paint that finds the control busy paints nothing and asks for the whole client again
// once the lock is free (the retry timer), so the update is not lost: not only its own
// region, since the thread holding the lock may scroll the unpainted pixels elsewhere
// before it lets go. It does not touch the line table before its TryLock.
KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(this->m_hWnd, &ps);
  if (!dc) return 0;
  // BeginPaint has hidden the caret: moved now, it is drawn once, by EndPaint.
  PlaceCaretNow();
  if (!m_bCreated) {
    ::EndPaint(this->m_hWnd, &ps);
    return 0;
  }
  RECT clip = {0, 0, 0, 0};
  ::GetClipBox(dc, &clip);
  if (!m_lock.TryLockForHandler()) {
    m_bPaintMissed = 1;
    ::SetTimer(this->m_hWnd, kRetryTimer, kRetryDelay, nullptr);
    ::EndPaint(this->m_hWnd, &ps);
    return 0;
  }
  if (m_nLength == 0 || m_lines.LastLineEnd() == 0) {
    FillSolid(dc, {0, 0, m_nClientWidth, m_nClientHeight}, GetDefaultBackColor());
    DrawEndOfTextMark(dc, {m_nLeftMargin, 0, m_nClientWidth + m_nLeftMargin, m_nLineHeight + m_nLineSpacing},
                      m_nDescent);
  } else {
    FillMargins(dc);
    PaintLines(dc, {0, clip.top, m_nClientWidth, clip.bottom});
  }
  m_bPaintDue = 0;
  m_lock.Unlock();
  ::EndPaint(this->m_hWnd, &ps);
  return 0;
}

// Switching the redraw off drops the update region: no paint comes until the host asks for
// one, so a caret move that waits for a paint is made now.
KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnSetRedraw(UINT msg, WPARAM wParam, LPARAM lParam, BOOL&) {
  const LRESULT result = this->DefWindowProc(msg, wParam, lParam);
  if (!wParam) {
    PlaceCaretNow();
    // Another thread's edit notes a due paint under the lock.
    if (m_lock.TryLockForHandler()) {
      m_bPaintDue = 0;
      m_lock.Unlock();
    }
  }
  return result;
}

namespace {

// One paint's lines, painted one after the other by a short sequence of steps: a line is
// its pieces (an image, a text chunk) and then its row end with the mark; a text chunk is
// drawn plain, with the italic carry, or off screen with its selection. What the steps
// share is here: the DC, its device and pen, the view, the selection, the line being
// painted and the italic carry over it.
template <class TEdit, class TDevice>
struct LinePainter {
  typedef LineChunkWalk<TEdit, TDevice> Walk;

  TEdit& edit;
  HDC dc;
  TDevice& device;
  MarkPen& pen;
  CharClassTable& classes;
  int64_t scroll = 0;
  int32_t left = 0;      // where each line's text starts
  int32_t rowRight = 0;  // the text area's right edge
  COLORREF defaultBack = 0;
  uint32_t selStart = 0, selEnd = 0;
  bool hasSelection = false;
  // The line being painted: its record, its rows in client y, where the next piece goes.
  LineRecord record;
  int32_t top = 0, bottom = 0, height = 0;
  int32_t x = 0;
  ItalicCarry carry;
  // Scratch of the selected chunks.
  std::vector<int32_t> positions;
  std::vector<DirectionRun> runs;

  LinePainter(TEdit& e, HDC d, TDevice& dev, MarkPen& p)
      : edit(e), dc(d), device(dev), pen(p), classes(e.m_pGlobalData->m_charClasses) {}

  // Paints line i; false when the table has no such line. `current` is the style whose
  // font the device holds, carried from line to line.
  bool PaintLine(uint32_t i, StyleRecord& current) {
    uint32_t start = 0, lineTop = 0;
    if (!edit.m_lines.GetLine(i, &record, &start, &lineTop)) return false;
    top = static_cast<int32_t>(static_cast<int64_t>(lineTop) - scroll);
    bottom = static_cast<int32_t>(static_cast<int64_t>(record.bottom) - scroll);
    height = bottom - top;
    x = left;
    carry = ItalicCarry();
    Walk walk(edit, device, current, record, start);
    LinePiece piece;
    while (walk.Next(&piece) != LinePieceEnd) {
      if (piece.kind == LinePieceImage)
        PaintImage(piece);
      else if (piece.kind == LinePieceText)
        PaintChunk(walk, piece);
    }
    PaintRowEnd(walk);
    return true;
  }

  // An image where its caret stands, inverted when wholly selected; the rest of its column
  // of the line's band in the default background. It ends the italic carry.
  void PaintImage(const LinePiece& piece) {
    const bool selected = hasSelection && selStart <= piece.start && selEnd >= piece.start + piece.length;
    const int32_t imageTop = top + edit.ImageOffset(piece.height, record.descent, height);
    pen.Restore();
    if (piece.width > 0 && edit.m_pGlobalData->m_imageTable.DrawImage(piece.imageId, dc, x, imageTop,
                                                                        selected ? NOTSRCCOPY : SRCCOPY, 1)) {
      if (imageTop > top) edit.FillSolid(dc, {x, top, x + piece.width, imageTop}, defaultBack);
      if (imageTop + piece.height < bottom)
        edit.FillSolid(dc, {x, imageTop + piece.height, x + piece.width, bottom}, defaultBack);
    } else {
      edit.FillSolid(dc, {x, top, x + piece.width, bottom}, defaultBack);
    }
    x += piece.width;
    carry.pending = 0;
  }

  // A text chunk in the current style, by the path its selection and italics ask for.
  void PaintChunk(Walk& walk, const LinePiece& piece) {
    const bool italic = (walk.Current().flags & StyleItalic) != 0;
    int wholly = 0, partly = 0;
    if (hasSelection) {
      const int c = ClassifyRangeOverlap(piece.start, piece.start + piece.length, selStart, selEnd);
      wholly = c == OverlapWhole || c == OverlapSame;
      partly = c == OverlapHead || c == OverlapTail || c == OverlapInside;
    }
    SIZE extent = {0, 0};
    device.GetTextExtent(walk.Text(), walk.TextLength(), &extent, 1);
    const RECT rect = {x, top, x + extent.cx, bottom};
    // Selected text is drawn in its own colours and then inverted, wholly or span by span,
    // so that a selection over several lines shows its glyphs alike on each, anti-aliased
    // edges included.
    if (partly) {
      PaintSelectedChunk(walk, piece, rect);
    } else {
      if (italic || carry.pending)
        PaintItalicChunk(walk, rect);
      else
        PaintPlainChunk(walk, rect);
      if (wholly) edit.InvertSelectionRect(dc, rect);
    }
    if (italic) TakeCarry(walk, rect);
    x = rect.right;
  }

  int32_t TextY() const { return top + edit.BaselineOffset(device.GetTextHeight(), record.descent, height); }

  // Text and the spaces between its pieces on the style's background, in one pass.
  void PaintPlainChunk(Walk& walk, const RECT& rect) {
    const StyleRecord& style = walk.Current();
    const COLORREF oldBack = ::SetBkColor(dc, edit.GetBackColorOf(style));
    const COLORREF oldText = ::SetTextColor(dc, edit.GetTextColorOf(style));
    device.DrawTextRunClamped(dc, rect.left, TextY(), ETO_OPAQUE, &rect, walk.Text(), walk.TextLength());
    ::SetBkColor(dc, oldBack);
    ::SetTextColor(dc, oldText);
  }

  // Italic text, or text under the carry: the background first, the text clipped to the
  // chunk, and the carried italic text again over it.
  void PaintItalicChunk(Walk& walk, const RECT& rect) {
    const StyleRecord& style = walk.Current();
    const COLORREF back = edit.GetBackColorOf(style);
    edit.FillSolid(dc, rect, back);
    const COLORREF oldBack = ::SetBkColor(dc, back);
    const COLORREF oldText = ::SetTextColor(dc, edit.GetTextColorOf(style));
    device.DrawTextRun(dc, rect.left, TextY(), ETO_CLIPPED, &rect, walk.Text(), walk.TextLength());
    ::SetBkColor(dc, oldBack);
    ::SetTextColor(dc, oldText);
    if (carry.pending) DrawCarry(walk, rect, false);
  }

  // A chunk the selection covers in part: composed off screen (the carry and the text in
  // their own colours), its selected spans inverted there, and copied to the DC.
  void PaintSelectedChunk(Walk& walk, const LinePiece& piece, const RECT& rect) {
    const int32_t w = std::max<int32_t>(rect.right - rect.left, 1), h = std::max<int32_t>(height, 1);
    HDC mem = ::CreateCompatibleDC(dc);
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBitmap = ::SelectObject(mem, bitmap);
    TDevice second;
    edit.AttachWithStyle(mem, &second, nullptr);
    const int mode = ::SetBkMode(mem, TRANSPARENT);
    const COLORREF oldText = ::GetTextColor(mem);
    const StyleRecord& style = walk.Current();
    edit.FillSolid(mem, {0, 0, w, h}, edit.GetBackColorOf(style));
    const RECT none = {0, 0, 0, 0};
    if (carry.pending) {
      edit.SelectStyle(&second, &carry.style);
      ::SetTextColor(mem, edit.GetTextColorOf(carry.style));
      second.DrawTextRunClamped(mem, carry.rect.left - rect.left,
                                edit.BaselineOffset(second.GetTextHeight(), record.descent, height), 0, &none,
                                carry.text.data(), static_cast<uint32_t>(carry.text.size()));
    }
    edit.SelectStyle(&second, &style);
    ::SetTextColor(mem, edit.GetTextColorOf(style));
    second.DrawTextRun(mem, 0, edit.BaselineOffset(second.GetTextHeight(), record.descent, height), 0, &none,
                       walk.Text(), walk.TextLength());
    InvertSelectedSpans(mem, second, walk, piece, h);
    ::BitBlt(dc, rect.left, rect.top, w, rect.bottom - rect.top, mem, 0, 0, SRCCOPY);
    ::SetBkMode(mem, mode);
    ::SetTextColor(mem, oldText);
    second.Release();
    ::SelectObject(mem, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
  }

  // The selected part of a chunk drawn at 0 in mem, inverted span by span along the
  // chunk's direction runs.
  void InvertSelectedSpans(HDC mem, TDevice& second, Walk& walk, const LinePiece& piece, int32_t h) {
    const uint32_t n = walk.TextLength();
    positions.assign(n + 1, 0);
    runs.clear();
    second.MeasureRun(walk.Text(), n, 0, positions.data(), &runs);
    uint32_t s = selStart > piece.start ? selStart - piece.start : 0;
    const uint32_t e = selEnd > piece.start ? std::min(selEnd - piece.start, n) : 0;
    int32_t prevX = 0;
    for (const DirectionRun& run : runs) {
      const uint32_t a = run.start, b = run.start + run.length;
      const int c = ClassifyRangeOverlap(a, b, s, e);
      if (c != OverlapNone) {
        int32_t l, r;
        if (!run.rightToLeft) {
          l = s <= a ? prevX : positions[s - 1];
          r = positions[std::min(e, b) - 1];
        } else {
          l = e < b ? positions[e] : prevX;
          r = positions[std::max(s, a)];
        }
        if (l > r) std::swap(l, r);
        edit.InvertSelectionRect(mem, {l, 0, r, h});
        if (c == OverlapHead || c == OverlapInside || c == OverlapSame) break;
        s = b;
      }
      prevX = run.rightToLeft ? positions[a] : positions[b - 1];
    }
  }

  // After the line's pieces: the rest of the row in the default background, the
  // paragraph mark (its cell inverted when the selection takes the line's break) or the
  // end-of-text mark, and the carried italic text over them.
  void PaintRowEnd(Walk& walk) {
    const RECT rowEnd = {x, top, rowRight, bottom};
    if (x < rowRight) edit.FillSolid(dc, rowEnd, defaultBack);
    const uint32_t e = record.end;
    const int markSelected = hasSelection && selStart <= e - walk.Stripped() && selEnd >= e ? 1 : 0;
    const MarkBox box = MakeMarkBox(rowEnd, edit.m_nLineHeight, edit.m_nLineSpacing, record.descent);
    if (record.flags & LineParagraphEnd) {
      // The paragraph mark's cell: the row end just filled holds an unselected one already.
      if (markSelected || x >= rowRight)
        edit.FillSolid(dc, {box.left, top, box.right, bottom}, markSelected ? defaultBack ^ 0xFFFFFF : defaultBack);
      pen.ParagraphMark(box);
    } else if (e == edit.m_nLength) {
      pen.EndOfTextMark(box);
    }
    if (carry.pending) DrawCarry(walk, rowEnd, (record.flags & LineParagraphEnd) && markSelected);
  }

  // Draws the carried italic text again, clipped to `rect`, and puts the current font back.
  void DrawCarry(Walk& walk, const RECT& rect, bool inverted) {
    if (edit.StylesNeedFontChange(&walk.Current(), &carry.style)) edit.SelectStyle(&device, &carry.style);
    const int mode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldText = ::SetTextColor(dc, edit.GetTextColorOf(carry.style) ^ (inverted ? 0xFFFFFF : 0));
    const int32_t y = carry.rect.top + edit.BaselineOffset(device.GetTextHeight(), record.descent, height);
    device.DrawTextRun(dc, carry.rect.left, y, ETO_CLIPPED, &rect, carry.text.data(),
                       static_cast<uint32_t>(carry.text.size()));
    ::SetTextColor(dc, oldText);
    ::SetBkMode(dc, mode);
    walk.Reselect(carry.style);
  }

  // An italic chunk becomes the carry: its last unit alone when that is of a class whose
  // overhang stays within itself, else the whole chunk.
  void TakeCarry(Walk& walk, const RECT& rect) {
    const KxChar* text = walk.Text();
    const uint32_t n = walk.TextLength();
    carry.pending = 1;
    carry.style = walk.Current();
    carry.rect = rect;
    if (CarriesLastUnitOnly(classes.GetCharClass(static_cast<uint16_t>(text[n - 1])))) {
      SIZE ext = {0, 0};
      if (n > 1) device.GetTextExtent(text, n - 1, &ext, 1);
      carry.rect.left = rect.left + ext.cx;
      carry.text.assign(text + n - 1, text + n);
    } else {
      carry.text.assign(text, text + n);
    }
  }
};

}  // namespace

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::PaintLines(HDC dc, const RECT& clip) {
  if (!m_bCreated || m_nLength == 0) return;
  KxLockGuard table(m_lines.m_lock);
  if (m_lines.LineCount() == 0) return;
  const int64_t pitch = m_nLineHeight + m_nLineSpacing;
  const int64_t scroll = static_cast<int64_t>(m_nFirstRow) * pitch;
  auto docY = [](int64_t y) { return static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(y, 0), 0xFFFFFFFFll)); };
  const uint32_t first = m_lines.LineFromY(docY(scroll + clip.top + 1));
  const uint32_t last = m_lines.LineFromY(docY(scroll + std::min<int32_t>(m_nClientHeight, clip.bottom)));

  // The paint's own device, whose fonts outlive the paint: a repaint makes no font.
  TFontDevice& device = m_paintDevice;
  AttachWithStyle(dc, &device, nullptr);
  MarkPen pen(dc);
  LinePainter<KX_EDIT_CLASS, TFontDevice> painter(*this, dc, device, pen);
  painter.scroll = scroll;
  painter.left = m_nLeftMargin + clip.left;
  painter.rowRight = (m_dwOptions & OptionFixedWidth) ? m_nClientWidth : m_nClientWidth - m_nRightMargin;
  painter.defaultBack = GetDefaultBackColor();
  painter.selStart = m_nSelStart;
  painter.selEnd = m_nSelStart + m_nSelLength;
  painter.hasSelection = m_nSelLength != 0;
  // The style whose font the device holds, carried from line to line.
  StyleRecord current;
  current.Zero();
  bool stopped = false;
  int32_t paintedBottom = 0;
  for (uint32_t i = first; i <= last && !stopped; ++i) {
    stopped = !painter.PaintLine(i, current);
    if (!stopped) paintedBottom = painter.bottom;
  }
  if (!stopped && paintedBottom < clip.bottom)
    FillSolid(dc, {clip.left, paintedBottom, std::max<int32_t>(clip.right, m_nClientWidth), clip.bottom},
              painter.defaultBack);
  device.Detach();
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::InvalidateClient(const RECT* rect) {
  ::InvalidateRect(this->m_hWnd, rect, FALSE);
  // A window that is not shown is not painted until it is, and then wholly.
  if ((!rect || (rect->left < rect->right && rect->top < rect->bottom)) && ::IsWindowVisible(this->m_hWnd))
    m_bPaintDue = 1;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::InvalidateLine(uint32_t line, int toBottom) {
  if (!this->m_hWnd) return;
  LineRecord record;
  uint32_t top = 0;
  if (!m_lines.GetLine(line, &record, nullptr, &top)) {
    InvalidateClient(nullptr);
    return;
  }
  const int64_t scroll = static_cast<int64_t>(m_nFirstRow) * (m_nLineHeight + m_nLineSpacing);
  const int64_t t = static_cast<int64_t>(top) - scroll, b = static_cast<int64_t>(record.bottom) - scroll;
  if (b <= 0 && !toBottom) return;
  if (t >= m_nClientHeight) return;
  RECT rc = {0, static_cast<LONG>(std::max<int64_t>(t, -1)), m_nClientWidth,
             toBottom ? m_nClientHeight : static_cast<LONG>(std::min<int64_t>(b, m_nClientHeight))};
  InvalidateClient(&rc);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::InvalidateLines(uint32_t first, uint32_t count) {
  if (!this->m_hWnd) return;
  uint32_t top = 0, bottom = 0;
  {
    KxLockGuard table(m_lines.m_lock);
    const uint32_t n = static_cast<uint32_t>(m_lines.m_records.size());
    if (n == 0 || first >= n) {
      InvalidateClient(nullptr);
      return;
    }
    const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(first) + count, n - 1));
    top = first == 0 ? 0 : m_lines.m_records[first - 1].bottom;
    bottom = m_lines.m_records[last].bottom;
  }
  const int64_t scroll = static_cast<int64_t>(m_nFirstRow) * (m_nLineHeight + m_nLineSpacing);
  const int64_t t = static_cast<int64_t>(top) - scroll, b = static_cast<int64_t>(bottom) - scroll;
  // Only a band that meets the client rows is asked for.
  if (b <= 0 || t >= m_nClientHeight) return;
  RECT rc = {0, static_cast<LONG>(std::max<int64_t>(t, 0)), m_nClientWidth,
             static_cast<LONG>(std::min<int64_t>(b, m_nClientHeight))};
  InvalidateClient(&rc);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::RedrawRange(uint32_t start, uint32_t length) {
  if (start > m_nLength) return;
  const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(start) + length, m_nLength));
  uint32_t a, b;
  {
    KxLockGuard table(m_lines.m_lock);
    a = m_lines.LineFromPosition(start, 0);
    b = m_lines.LineFromPosition(end, 1);
  }
  if (a == b)
    InvalidateLine(a, 0);
  else
    InvalidateLines(a, b - a);
}

template COLORREF KX_EDIT_INSTANCE::GetTextColorOf(const StyleRecord&) const;
template COLORREF KX_EDIT_INSTANCE::GetBackColorOf(const StyleRecord&) const;
template void KX_EDIT_INSTANCE::FillSolid(HDC, const RECT&, COLORREF);
template void KX_EDIT_INSTANCE::InvertSelectionRect(HDC, const RECT&);
template void KX_EDIT_INSTANCE::FillMargins(HDC);
template void KX_EDIT_INSTANCE::DrawParagraphMark(HDC, const RECT&, uint32_t, int);
template void KX_EDIT_INSTANCE::DrawEndOfTextMark(HDC, const RECT&, uint32_t);
template LRESULT KX_EDIT_INSTANCE::OnPaint(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnSetRedraw(UINT, WPARAM, LPARAM, BOOL&);
template void KX_EDIT_INSTANCE::PaintLines(HDC, const RECT&);
template void KX_EDIT_INSTANCE::InvalidateLine(uint32_t, int);
template void KX_EDIT_INSTANCE::InvalidateLines(uint32_t, uint32_t);
template void KX_EDIT_INSTANCE::InvalidateClient(const RECT*);
template void KX_EDIT_INSTANCE::RedrawRange(uint32_t, uint32_t);
