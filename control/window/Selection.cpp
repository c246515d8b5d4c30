// The selection and character stepping of CEditColorT: positions snapped to whole
// characters (a CR LF or LF CR pair, a surrogate pair and an inline object are each one),
// the selection span with the repaint of what changed, and the public SetSelection.
#include <algorithm>

#include "EditColorImpl.h"
#include "LayoutSupport.h"

namespace {

inline int IsLineEndUnit(KxChar u) { return u == 13 || u == 10; }

// How far back a row of alternating CR and LF units is followed unit by unit; in a longer
// row the line table tells where a pairing begins, so that a step costs the same anywhere.
const uint32_t kRowLookBack = 64;

}  // namespace

// Line-break pairs are found as layout finds them: greedily from the first of a row of CR
// and LF units, a unit pairing with the next one when they differ. So "a\r\n\r\nb" breaks
// at 1, 3 and 5, and no CR LF pair is split. A high surrogate pairs only with a low one
// right after it; alone it is a character of its own.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::SnapToCharBoundary(uint32_t& position, int forward) {
  KxLockGuard guard(m_lock);
  const uint32_t length = std::min(m_nLength, m_text.GetLength());
  if (position >= length) {
    position = length;
    return;
  }
  if (position == 0) return;
  if (IsObjectUnit(position)) return;
  kxlayout::TextCursor cur(&m_text);
  const KxChar before = cur.At(position - 1), at = cur.At(position);
  bool inside = false;
  if (IsLineEndUnit(before) && IsLineEndUnit(at) && before != at) {
    // Inside a pair when the unit before starts one: pairs run from where the row of
    // alternating units begins (or from a line start within it), two units each.
    inside = ((position - 1 - PairingStart(position - 1)) % 2) == 0;
  } else if (before >= 0xD800 && before <= 0xDBFF && at >= 0xDC00 && at <= 0xDFFF) {
    inside = true;
  }
  if (inside) position = forward ? position + 1 : position - 1;
}

// The first unit of the row of alternating CR and LF units that ends with unit `last`,
// followed back to `floor` at most: where a pairing must begin, after a unit that is no
// line end, an object, or the same unit twice in a row.
KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::AlternatingRowStart(uint32_t last, uint32_t floor) {
  kxlayout::TextCursor cur(&m_text);
  // Without objects no unit needs looking up in the object runs.
  const bool objects = m_objectRuns.GetRunCount() != 0;
  uint32_t s = last;
  while (s > floor) {
    const KxChar u = cur.At(s - 1);
    if (!IsLineEndUnit(u) || u == cur.At(s) || (objects && IsObjectUnit(s - 1))) break;
    --s;
  }
  return s;
}

// The first unit of the row of alternating CR and LF units that holds unit `last` (a CR
// or LF), from which its pairing is read forward. A short row is followed back to its
// start. A longer one is followed back whole once; its start is kept and serves every
// later step in the row until the text or the object runs change. The line table cannot
// tell it: an edit that pairs a row anew (joins two rows, puts a unit before one) leaves
// the lines after it ending where the old pairing ended until layout reaches them.
KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::PairingStart(uint32_t last) {
  const uint32_t floor = last > kRowLookBack ? last - kRowLookBack : 0;
  const uint32_t s = AlternatingRowStart(last, floor);
  if (s > floor || floor == 0 || AlternatingRowStart(s, s - 1) == s) return s;
  LineEndRow& row = m_lineEndRow;
  const bool same = row.known && row.textChanges == m_text.Changes() && row.objectChanges == m_objectRuns.Changes();
  if (same && row.start <= floor) {
    if (last <= row.last) return row.start;
    // Further on in the row: followed back to where it was followed before.
    if (AlternatingRowStart(last, row.last) == row.last) {
      row.last = last;
      return row.start;
    }
  }
  row.start = AlternatingRowStart(floor, 0);
  row.last = last;
  row.textChanges = m_text.Changes();
  row.objectChanges = m_objectRuns.Changes();
  row.known = true;
  return row.start;
}

KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::NextCharPosition(uint32_t position) {
  KxLockGuard guard(m_lock);
  if (position >= m_nLength) return m_nLength;
  uint32_t p = position + 1;
  SnapToCharBoundary(p, 1);
  return p;
}

KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::PrevCharPosition(uint32_t position) {
  KxLockGuard guard(m_lock);
  if (position == 0) return 0;
  uint32_t p = std::min(position, m_nLength);
  if (p == 0) return 0;
  --p;
  SnapToCharBoundary(p, 0);
  return p;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::SelectRange(uint32_t start, uint32_t length, int snap) {
  if (start > m_nLength) {
    m_nSelLength = 0;
    return;
  }
  uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(start) + length, m_nLength));
  if (snap) {
    SnapToCharBoundary(start, 0);
    // A collapse stays one: an empty selection at the snapped start, also where the units
    // on either side of it now form a pair (after a deletion, or the undo of an insertion).
    if (length == 0)
      end = start;
    else if (start != end)
      SnapToCharBoundary(end, 1);
  }
  const uint32_t oldStart = m_nSelStart, oldEnd = m_nSelStart + m_nSelLength;
  uint32_t a = 0, b = 0;
  const bool oldEmpty = m_nSelLength == 0;
  if (length == 0 && oldEmpty) return;
  if (length == 0) {
    a = oldStart;
    b = oldEnd;
  } else if (oldEmpty) {
    a = start;
    b = end;
  } else {
    switch (ClassifyRangeOverlap(oldStart, oldEnd, start, end)) {
      case OverlapNone:
        a = std::min(oldStart, start);
        b = std::max(oldEnd, end);
        break;
      case OverlapHead:
        a = start;
        b = oldEnd;
        break;
      case OverlapTail:
        a = oldStart;
        b = end;
        break;
      case OverlapInside:
        if (start == oldStart) {
          a = end;
          b = oldEnd;
        } else if (end == oldEnd) {
          a = oldStart;
          b = start;
        } else {
          a = oldStart;
          b = oldEnd;
        }
        break;
      case OverlapWhole:
        if (end == oldEnd) {
          a = start;
          b = oldStart;
        } else {
          a = start;
          b = end;
        }
        break;
      default:
        return;  // the same selection
    }
  }
  m_nSelStart = start;
  m_nSelLength = end - start;
  RedrawRange(a, b - a);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::SetSelection(uint32_t start, uint32_t length, int scroll) {
  KxLockGuard guard(m_lock);
  if (start > m_nLength) return;
  ApplySelection(start, length);
  if (scroll) EnsureCaretVisible();
  UpdateCaret(0);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ApplySelection(uint32_t start, uint32_t length) {
  if (start > m_nLength) return;
  length = std::min(length, m_nLength - start);
  EnsureLayout(std::min(std::max(m_nSelStart + m_nSelLength, start + length) + 1, m_nLength));
  UpdateScrollBar();
  if (m_nSelLength == 0 && length == 0) {
    uint32_t p = start;
    SnapToCharBoundary(p, 0);
    m_nCaret = p;
  } else {
    SelectRange(start, length, 1);
    m_nCaret = m_nSelStart + m_nSelLength;
  }
  // The anchor is the fixed end of the selection just set, so that extending it goes on
  // from there.
  m_nAnchor = m_nSelLength ? m_nSelStart : m_nCaret;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::UpdateSelection() {
  const bool captured = m_bMouseCaptured && IsWindowThread();
  if (m_bShiftDown || captured) {
    const uint32_t a = std::min(m_nAnchor, m_nCaret), b = std::max(m_nAnchor, m_nCaret);
    SelectRange(a, b - a, 1);
    return;
  }
  if (m_nSelLength) {
    if (m_nCaret > m_nLength)
      m_nSelLength = 0;
    else
      SelectRange(m_nCaret, 0, 1);
  }
  m_nAnchor = m_nCaret;
}

template void KX_EDIT_INSTANCE::SnapToCharBoundary(uint32_t&, int);
template uint32_t KX_EDIT_INSTANCE::AlternatingRowStart(uint32_t, uint32_t);
template uint32_t KX_EDIT_INSTANCE::PairingStart(uint32_t);
template uint32_t KX_EDIT_INSTANCE::NextCharPosition(uint32_t);
template uint32_t KX_EDIT_INSTANCE::PrevCharPosition(uint32_t);
template void KX_EDIT_INSTANCE::SelectRange(uint32_t, uint32_t, int);
template void KX_EDIT_INSTANCE::SetSelection(uint32_t, uint32_t, int);
template void KX_EDIT_INSTANCE::ApplySelection(uint32_t, uint32_t);
template void KX_EDIT_INSTANCE::UpdateSelection();
