// Keys and typed characters: the key table of WM_KEYDOWN (modifiers, arrows with the
// remembered column, Insert, Delete and the Ctrl shortcuts), WM_CHAR with Backspace and
// the joining of surrogate pairs, and typing itself with its merge into the undo history.
#include "EditColorImpl.h"

namespace {

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Whether two neighbouring units may make one character: a CR LF or LF CR pair, or a
// surrogate pair.
bool MayFormOneCharacter(uint32_t before, uint32_t after) {
  return (before == 13 && after == 10) || (before == 10 && after == 13) ||
         (IsHighSurrogate(before) && IsLowSurrogate(after));
}

}  // namespace

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL&) {
  const uint32_t key = static_cast<uint32_t>(wParam);
  // The modifier flags follow the keys even when another thread holds the lock: a
  // dropped key-down would leave them behind the keyboard for good.
  if (key == VK_SHIFT) {
    if (m_bShiftDown) return 0;  // auto-repeat
    m_bShiftDown = 1;
    if (m_lock.TryLockForHandler()) {
      if (m_nSelLength == 0) m_nAnchor = m_nCaret;
      m_lock.Unlock();
    }
    return 0;
  }
  if (key == VK_CONTROL) {
    m_bCtrlDown = 1;
    // The cursor takes the hand shape over links and images at once.
    POINT pt = {0, 0};
    ::GetCursorPos(&pt);
    ::SendMessageW(this->m_hWnd, WM_SETCURSOR, 0,
                   static_cast<LPARAM>((static_cast<uint32_t>(pt.y & 0xFFFF) << 16) | (pt.x & 0xFFFF)));
    return 0;
  }
  if (key < 0x10 || key > 0x5A) return 0;
  if (!m_lock.TryLockForHandler()) return 0;
  if (m_bCreated) HandleKey(key);
  m_lock.Unlock();
  return 0;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::HandleKey(uint32_t key) {
  // AltGr is Ctrl+Alt: with Alt held a letter is a character to type (ą, ć, ź, ż on a
  // Polish keyboard), not a shortcut that would select all, cut or undo before it.
  const int shortcut = m_bCtrlDown && !(::GetKeyState(VK_MENU) & 0x8000);
  switch (key) {
    case VK_LEFT:
      if (!m_bShiftDown && m_nSelLength) {
        m_nCaret = m_nSelStart;
        SelectRange(m_nCaret, 0, 1);
        m_nAnchor = m_nCaret;
      } else {
        m_nCaret = PrevCharPosition(m_nCaret);
        EnsureCaretVisible();
        UpdateSelection();
      }
      UpdateCaret(1);
      break;
    case VK_RIGHT:
      if (!m_bShiftDown && m_nSelLength) {
        m_nCaret = m_nSelStart + m_nSelLength;
        SelectRange(m_nCaret, 0, 1);
        m_nAnchor = m_nCaret;
      } else {
        m_nCaret = NextCharPosition(m_nCaret);
        EnsureCaretVisible();
        UpdateSelection();
      }
      UpdateCaret(1);
      break;
    case VK_UP:
    case VK_DOWN: {
      const uint32_t pitch = static_cast<uint32_t>(m_nLineHeight) + m_nLineSpacing;
      const int32_t offset = static_cast<int32_t>(m_nFirstRow * pitch);
      uint32_t line = m_lines.LineOfPosition(m_nCaret, m_bCaretLineStart);
      if (key == VK_UP) {
        if (line == 0 || m_lines.LineCount() == 0) break;
        // One pixel above the bottom of the line above: a y equal to a line's bottom
        // belongs to that line, and hit testing that reads y as a pixel row (the row
        // below y) finds it there too.
        VerticalMove(static_cast<int32_t>(m_lines.LineBottom(line - 1)) - 1 - offset);
      } else {
        // The line after the caret's may not be laid out yet.
        if (line + 1 >= m_lines.LineCount() && !m_lines.IsLayoutComplete()) {
          EnsureLayout(m_lines.LastLineEnd() + 1);
          line = m_lines.LineOfPosition(m_nCaret, m_bCaretLineStart);
        }
        if (line + 1 >= m_lines.LineCount()) break;
        VerticalMove(static_cast<int32_t>(m_lines.LineBottom(line)) + 1 - offset);
      }
      break;
    }
    case VK_INSERT:
      if (!m_bInsertKeyDown) {
        m_bOverwrite = m_bOverwrite ? 0 : 1;
        m_bInsertKeyDown = 1;
      }
      break;
    case VK_DELETE:
      Delete(true, true);
      EnsureCaretVisible();
      UpdateCaret(1);
      break;
    case 'A':
      if (shortcut) SelectAll();
      break;
    case 'C':
      if (shortcut) Copy();
      break;
    case 'V':
      if (shortcut) Paste();
      break;
    case 'X':
      if (shortcut) Cut();
      break;
    case 'Z':
      if (shortcut) {
        if (m_bShiftDown) {
          Redo();
        } else {
          Undo();
        }
      }
      break;
    default:
      break;
  }
}

// Up and Down: the caret goes to the remembered x on the line at client y; the
// remembered x itself stays, so that a column survives shorter lines on the way.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::VerticalMove(int32_t y) {
  uint32_t position = 0, line = 0;
  uint8_t lineStart = 0;
  POINT point;
  SIZE size;
  if (HitOrOrigin(m_nCaretX, y, 0, &position, &lineStart, &line, &point, &size)) m_bCaretLineStart = lineStart;
  m_nCaret = position;
  if (IsCaretLineHidden(m_nCaret)) {
    EnsureCaretVisible();
    UpdateCaret(0);
  } else {
    PlaceCaret(point.x, point.y, size.cx, size.cy);
  }
  UpdateSelection();
}

// Everything selected, the caret at the end and the anchor at 0, so that Shift with an
// arrow or a click goes on from the start; laid out to the caret first, which the caret
// and the keys after it (Up, Down) need.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::SelectAll() {
  KxLockGuard g(m_lock);
  ApplySelection(0, m_nLength);
  UpdateCaret(0);
}

KX_EDIT_TEMPLATE
LRESULT KX_EDIT_CLASS::OnChar(UINT, WPARAM wParam, LPARAM, BOOL&) {
  const uint32_t unit = static_cast<uint32_t>(wParam) & 0xFFFF;
  if (!m_lock.TryLockForHandler()) return 0;
  if (!m_bCreated || IsIgnoredChar(unit)) {
    m_lock.Unlock();
    return 0;
  }
  if (unit == 8) {
    Delete(false, true);
  } else if (!m_chPendingHigh) {
    if (IsHighSurrogate(unit)) {
      m_chPendingHigh = static_cast<uint16_t>(unit);
    } else {
      InsertTypedChar(unit);
    }
  } else if (IsLowSurrogate(unit)) {
    InsertTypedChar(m_chPendingHigh | (unit << 16));
    m_chPendingHigh = 0;
  } else {
    InsertTypedChar(unit);
  }
  m_undo.FitBudget();
  EnsureCaretVisible();
  UpdateCaret(1);
  m_lock.Unlock();
  return 0;
}

// Characters that type nothing. With Ctrl held only the control units are dropped: AltGr
// is Ctrl+Alt, and @ { \ [ and more arrive that way on many keyboards. Ctrl+Backspace
// gives 0x7F, which is no character to type either.
KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::IsIgnoredChar(uint32_t unit) {
  if (m_bCtrlDown && (unit < 0x20 || unit == 0x7F)) return 1;
  if (unit == 0x1B || unit == 0x13) return 1;
  if (unit == 0x10 && (m_dwOptions & OptionMultiLine)) return 1;
  if (m_bMouseCaptured) return 1;
  return 0;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::InsertTypedChar(uint32_t value) {
  KxLockGuard g(m_lock);
  uint32_t d = 0;
  UndoStep* step = nullptr;
  if (m_nSelLength || m_bOverwrite) {
    const EditStart start = NoteEditStart();
    try {
      d = DeleteSelectionOrChar(true, false, step);
    } catch (const std::bad_alloc&) {
      // A selection too large to record is not typed over: nothing changes.
      AbandonEdit(step, start);
      return;
    }
  }
  // The lines that the relayout below starts from must be in the table.
  EnsureLayoutBefore(m_nCaret);
  const uint32_t b = m_nCaret;
  m_bCaretLineStart = 1;
  const KxChar first = static_cast<KxChar>(value & 0xFFFF);
  const KxChar second = static_cast<KxChar>(value >> 16);
  if (first == 13) {
    if (!(m_dwOptions & OptionMultiLine)) {
      // Nothing is inserted; what the deletion removed is laid out and repainted.
      if (d) {
        if (m_nLength == 0) {
          m_lines.TruncateLines(0);
          InvalidateLine(0, 1);
        } else {
          uint32_t firstLine = m_lines.LineFromPosition(b, 0);
          if (firstLine > 0) --firstLine;
          uint32_t lastLine = m_lines.LineFromPosition(b + d, 0);
          RelayoutAfterEdit(firstLine, lastLine, -static_cast<int32_t>(d), b);
          InvalidateLine(firstLine, 1);
          // Nothing parts the units beside the gap: the caret goes before a pair they form.
          SnapToCharBoundary(m_nCaret, 0);
          m_nSelStart = m_nAnchor = m_nCaret;
        }
      }
      return;
    }
    static const KxChar crlf[3] = {13, 10, 0};
    if (!step) m_undo.NewStep(&step);
    if (step) MakeInsertStringUndo(m_nCaret, crlf, UndoHistory::NewRecord(step));
    InsertUnitsAtCaret(crlf, 2);
    RelayoutAfterTyping(b, d, 2);
    return;
  }
  const KxChar units[3] = {first, second, 0};
  const uint32_t n = (IsHighSurrogate(first) && IsLowSurrogate(second)) ? 2 : 1;
  const int32_t key = m_pGlobalData ? m_pGlobalData->m_charClasses.GetCharClass(first) : 0;
  // Recorded before the text changes: merged with the typing before it, or a record of
  // its own in the step of the deleted selection.
  if (!step) {
    RecordTyping(m_nCaret, units, n, key, step);
  } else {
    UndoRecord* typed = UndoHistory::NewRecord(step);
    MakeInsertUndo(m_nCaret, units, n, typed);
    if (typed) typed->value = key;
  }
  InsertUnitsAtCaret(units, n);
  RelayoutAfterTyping(b, d, n);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::InsertUnitsAtCaret(const KxChar* units, uint32_t n) {
  m_text.Insert(m_nCaret, units, n);
  m_nLength += n;
  m_styleRuns.OnInsert(m_nCaret, n);
  m_objectRuns.OnInsert(m_nCaret, n);
  m_nCaret += n;
  // Typing leaves no selection: the anchor follows the caret, as after the other edits,
  // so that Shift+arrow after characters typed with Shift held extends from here.
  m_nAnchor = m_nCaret;
}

// One relayout for what the deletion removed at b (d units) and the n units typed there;
// then only the lines that changed are painted again, as after the other edits.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::RelayoutAfterTyping(uint32_t b, uint32_t d, uint32_t n) {
  uint32_t firstLine = m_lines.LineFromPosition(b, 0);
  uint32_t lastLine = m_lines.LineFromPosition(b + d, 0);
  // From the line before when the deletion may let it take back a word, or when the first
  // unit typed may join the unit before it into one character: the line that ended between
  // them (after a lone CR or LF, or a high surrogate alone on its line) then ends later.
  KxChar around[2] = {0, 0};
  const bool joins = b > 0 && m_text.GetText(b - 1, around, 2) == 2 && MayFormOneCharacter(around[0], around[1]);
  if ((d > 0 || joins) && firstLine > 0) --firstLine;
  const int32_t delta = static_cast<int32_t>(n) - static_cast<int32_t>(d);
  const EditRepaint before = LinesBeforeEdit(firstLine, b);
  RelayoutAfterEdit(firstLine, lastLine, delta, b);
  InvalidateEdited(before, b + n, delta);
}

template LRESULT KX_EDIT_INSTANCE::OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
template LRESULT KX_EDIT_INSTANCE::OnChar(UINT, WPARAM, LPARAM, BOOL&);
template void KX_EDIT_INSTANCE::HandleKey(uint32_t);
template void KX_EDIT_INSTANCE::VerticalMove(int32_t);
template void KX_EDIT_INSTANCE::SelectAll();
template int KX_EDIT_INSTANCE::IsIgnoredChar(uint32_t);
template void KX_EDIT_INSTANCE::InsertTypedChar(uint32_t);
template void KX_EDIT_INSTANCE::InsertUnitsAtCaret(const KxChar*, uint32_t);
template void KX_EDIT_INSTANCE::RelayoutAfterTyping(uint32_t, uint32_t, uint32_t);
