// Editing commands of CEditColorT: deleting the selection or a character, inserting text
// and images, the attribute setters, and the undo record builders. Each takes the control
// lock, records what it changes, changes the document (DocumentEdit.h), re-lays out and
// repaints what it touched.
#include <algorithm>
#include <cstring>
#include <new>

#include "DocumentEdit.h"
#include "EditColorImpl.h"
#include "ImageTable.h"

KX_EDIT_TEMPLATE
UndoDocument KX_EDIT_CLASS::Document() {
  return UndoDocument{&m_text, &m_styleRuns, &m_objectRuns, &m_nLength};
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::EnsureLayoutBefore(uint32_t position) {
  // The lines that an edit re-lays must exist, so that the edit's end is inside the table.
  if (m_nLength == 0) return;
  uint32_t last = 0, complete = 0;
  {
    KxLockGuard g(m_lines.m_lock);
    last = m_lines.LastLineEnd();
    complete = m_lines.IsLayoutComplete();
  }
  if (!complete && position >= last) EnsureLayout(std::min(position, m_nLength));
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::RelayoutEdit(uint32_t start, uint32_t removed, uint32_t inserted, int preferNextAtEnd) {
  if (m_nLength == 0) {
    m_lines.TruncateLines(0);
    InvalidateLine(0, 1);
    UpdateScrollBar();
    return;
  }
  uint32_t first = 0, last = 0;
  {
    KxLockGuard g(m_lines.m_lock);
    first = m_lines.LineFromPosition(start, 0);
    last = m_lines.LineFromPosition(start + removed, preferNextAtEnd);
  }
  // From the line before: it may take back a word that fits now.
  if (first > 0) --first;
  const int32_t delta = static_cast<int32_t>(static_cast<int64_t>(inserted) - removed);
  try {
    const EditRepaint before = LinesBeforeEdit(first, start);
    RelayoutAfterEdit(first, last, delta, start);
    InvalidateEdited(before, start + inserted, delta);
  } catch (const std::bad_alloc&) {
    LayOutAfresh();
  }
  // The bar shows the document as laid out after every edit, also one that scrolls nothing.
  UpdateScrollBar();
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::LayOutAfresh() {
  KxLockGuard guard(m_lock);
  // An edit or replay cut short may have left the caret and the selection past the text.
  m_nCaret = std::min(m_nCaret, m_nLength);
  m_nSelStart = std::min(m_nSelStart, m_nLength);
  m_nSelLength = std::min(m_nSelLength, m_nLength - m_nSelStart);
  m_nAnchor = std::min(m_nAnchor, m_nLength);
  m_lines.ResetLines();
  m_nFirstRow = 0;
  try {
    EnsureCaretVisible();
  } catch (const std::bad_alloc&) {
    m_lines.ResetLines();
  }
  UpdateScrollBar();
  InvalidateClient(nullptr);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::AbandonEdit(UndoStep* step, const EditStart& start) {
  KxLockGuard guard(m_lock);
  UndoDocument doc = Document();
  bool restored = m_nLength == start.length && (!step || step->empty());
  if (step) {
    try {
      RevertUndoStep(doc, *step);
      m_undo.TruncateFrom(step);
      restored = true;
    } catch (const std::bad_alloc&) {
      // What is left of the edit cannot be told from the step any more.
      m_undo.Clear();
    }
  }
  m_nCaret = std::min(start.caret, m_nLength);
  m_nSelStart = std::min(start.selStart, m_nLength);
  m_nSelLength = std::min(start.selLength, m_nLength - m_nSelStart);
  m_nAnchor = std::min(start.anchor, m_nLength);
  // The edits that abandon themselves have not laid the lines out yet: they still hold for
  // the text as it was.
  if (!restored) LayOutAfresh();
}

KX_EDIT_TEMPLATE
typename KX_EDIT_CLASS::EditRepaint KX_EDIT_CLASS::LinesBeforeEdit(uint32_t first, uint32_t editStart) {
  EditRepaint r;
  KxLockGuard g(m_lines.m_lock);
  const LineRecords& recs = m_lines.m_records;
  r.first = first;
  r.editStart = editStart;
  r.count = static_cast<uint32_t>(recs.size());
  r.bottom = m_lines.LastLineBottom();
  // The lines from the edit down to the bottom of the view, and a few more.
  const int64_t viewBottom = static_cast<int64_t>(m_nFirstRow) * (m_nLineHeight + m_nLineSpacing) +
                             std::max<int32_t>(m_nClientHeight, 0);
  for (uint32_t k = first; k < recs.size() && r.old.size() < 400; ++k) {
    r.old.push_back(recs[k]);
    if (static_cast<int64_t>(recs[k].bottom) > viewBottom + 4 * (m_nLineHeight + m_nLineSpacing)) break;
  }
  r.links = LinkSpans(first < recs.size() ? m_lines.LineStart(first) : 0, r.old.empty() ? 0 : r.old.back().end, 0);
  return r;
}

KX_EDIT_TEMPLATE
std::vector<std::pair<uint32_t, uint32_t>> KX_EDIT_CLASS::LinkSpans(uint32_t from, uint32_t to, int32_t shift) {
  // The link runs that meet [from, to), moved back by `shift`.
  std::vector<std::pair<uint32_t, uint32_t>> out = m_lines.m_links.SpansMeeting(from, to);
  for (auto& run : out) run.first = static_cast<uint32_t>(static_cast<int64_t>(run.first) - shift);
  return out;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::InvalidateEdited(const EditRepaint& before, uint32_t editEnd, int32_t delta) {
  // Only the lines that changed are painted again, so that a keystroke repaints its line
  // and not the rest of the window: from the first re-laid line that is not as it was
  // before the edit, down to the line before the first line after the edit that is a
  // line of the old layout met again (the same start and end, moved by the edit, height
  // and width), when every line after it in view is as it was too. Otherwise, or when an
  // estimated line is in view (layout may change it), everything from there down.
  uint32_t first = before.first;
  uint32_t last = 0;
  bool narrow = false;
  {
    KxLockGuard g(m_lines.m_lock);
    const LineRecords& recs = m_lines.m_records;
    const uint32_t n = static_cast<uint32_t>(recs.size());
    const int64_t pitch = m_nLineHeight + m_nLineSpacing;
    const int64_t viewBottom = static_cast<int64_t>(m_nFirstRow) * pitch + std::max<int32_t>(m_nClientHeight, 0);
    // Lines that the layout only added at the table's end are below the view when the old
    // table already reached past it.
    const bool sameTable = n == before.count && m_lines.LastLineBottom() == before.bottom;
    if (n != 0 && before.first < n && (sameTable || static_cast<int64_t>(before.bottom) >= viewBottom)) {
      // Re-laid lines that end before the edit and kept their records are as they were.
      for (uint32_t k = before.first; k < n && k - before.first < before.old.size(); ++k) {
        const LineRecord& r = recs[k];
        if (r.end > before.editStart || std::memcmp(&r, &before.old[k - before.first], sizeof(r)) != 0) break;
        first = k + 1;
      }
      // The old line that a new one stands for: the same start and end (moved by the
      // edit), height and width.
      size_t o = 0;
      auto sameAsOld = [&](uint32_t k) {
        const LineRecord& r = recs[k];
        const uint32_t start = k == 0 ? 0 : recs[k - 1].end;
        const int64_t oldEnd = static_cast<int64_t>(r.end) - delta;
        while (o < before.old.size() && before.old[o].end < oldEnd) ++o;
        return o > 0 && o < before.old.size() && before.old[o].end == oldEnd &&
               before.old[o - 1].end == static_cast<int64_t>(start) - delta && before.old[o].bottom == r.bottom &&
               before.old[o].width == r.width && before.old[o].descent == r.descent && before.old[o].flags == r.flags;
      };
      uint32_t k = before.first;
      for (; k < n; ++k) {
        const uint32_t start = k == 0 ? 0 : recs[k - 1].end;
        if (static_cast<int64_t>(k == 0 ? 0 : recs[k - 1].bottom) >= viewBottom) break;
        if (recs[k].flags & LineEstimated) break;
        const KxChar* target = nullptr;
        uint32_t runStart = 0;
        const bool linkCrosses = m_lines.m_links.GetLinkAt(start, &target, nullptr, &runStart) && runStart < start;
        if (start >= editEnd && !linkCrosses && sameAsOld(k)) break;
      }
      if (k >= n || static_cast<int64_t>(k == 0 ? 0 : recs[k - 1].bottom) >= viewBottom) {
        // Every line in view was looked at: they are the ones to paint, and below them the
        // rows that the old last lines covered when the table's bottom came up into view.
        const int64_t bottom = m_lines.LastLineBottom();
        const bool bottomRose = k >= n && bottom < viewBottom && bottom < static_cast<int64_t>(before.bottom);
        narrow = !(k < n && (recs[k].flags & LineEstimated)) && !bottomRose;
        last = k > 0 ? k - 1 : 0;
      } else if (!(recs[k].flags & LineEstimated)) {
        // Line k is met again; the lines after it down to the bottom of the view must all
        // be as they were.
        last = k > 0 ? k - 1 : 0;
        // The links there must be the old ones too: the re-layout may have found them again
        // further on than the lines it changed.
        const uint32_t kStart = k == 0 ? 0 : recs[k - 1].end;
        const uint32_t oldTo = before.old.empty() ? 0 : before.old.back().end;
        const uint32_t to = static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(oldTo) + delta));
        std::vector<std::pair<uint32_t, uint32_t>> now = LinkSpans(kStart, to, delta), then;
        const int64_t oldFrom = static_cast<int64_t>(kStart) - delta;
        for (const auto& l : before.links)
          if (static_cast<int64_t>(l.first) < oldTo && static_cast<int64_t>(l.first) + l.second > oldFrom)
            then.push_back(l);
        narrow = now == then;
        for (uint32_t j = k + 1; j < n && narrow; ++j) {
          if (static_cast<int64_t>(recs[j - 1].bottom) >= viewBottom) break;
          narrow = !(recs[j].flags & LineEstimated) && sameAsOld(j);
        }
      }
    }
  }
  if (narrow && last < first) return;  // nothing in view changed
  if (narrow)
    InvalidateLines(first, last - first);
  else
    InvalidateLine(first, 1);
}

KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::DeleteSelectionOrChar(bool forward, bool relayout, UndoStep*& step) {
  KxLockGuard guard(m_lock);
  uint32_t start = 0, length = 0;
  const bool hadSelection = m_nSelLength != 0;
  if (hadSelection) {
    // A selection left over after the text shrank is clipped to what is there.
    start = std::min(m_nSelStart, m_nLength);
    length = std::min(m_nSelLength, m_nLength - start);
  } else {
    m_bCaretLineStart = 0;
    const uint32_t caret = std::min(m_nCaret, m_nLength);
    if (forward) {
      if (caret >= m_nLength) return 0;
      uint32_t end = caret + 1;
      SnapToCharBoundary(end, 1);
      start = caret;
      length = std::min(end, m_nLength) - caret;
    } else {
      if (caret == 0) return 0;
      uint32_t s = caret - 1;
      SnapToCharBoundary(s, 0);
      start = s;
      length = caret - s;
    }
  }
  if (length == 0) {
    if (hadSelection) SelectRange(start, 0, 1);
    m_nCaret = std::min(m_nCaret, m_nLength);
    return 0;
  }
  if (relayout) EnsureLayoutBefore(start + length);
  if (!step) m_undo.NewStep(&step);
  UndoDocument doc = Document();
  const uint32_t removed = DeleteRecorded(doc, step, start, length);
  uint32_t caret = start;
  if (relayout) {
    RelayoutEdit(start, removed, 0, 0);
    // The units on either side of the gap may form a pair now ("\r" and "\n", or the two
    // halves of a surrogate pair): the caret goes before it, never inside.
    SnapToCharBoundary(caret, 0);
  }
  // Without relayout the caller inserts at the start at once (typing, an image, a paste
  // over the selection), which parts the units again: the caret stays there.
  m_nCaret = caret;
  if (start > m_nLength) {
    m_nSelLength = 0;
  } else if (hadSelection) {
    SelectRange(caret, 0, 0);
  }
  if (m_nSelLength == 0) m_nSelStart = m_nCaret;
  m_nAnchor = m_nCaret;
  return removed;
}

// A deletion whose memory cannot be had (its record holds the whole selection) is not
// made: the document, the selection and the history stay as they were.
KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::Delete(bool forward, bool relayout) {
  KxLockGuard guard(m_lock);
  const EditStart start = NoteEditStart();
  UndoStep* step = nullptr;
  uint32_t removed = 0;
  try {
    removed = DeleteSelectionOrChar(forward, relayout, step);
  } catch (const std::bad_alloc&) {
    // The lines may have begun to follow a deletion that is now taken back.
    const bool changed = m_nLength != start.length;
    AbandonEdit(step, start);
    if (changed) LayOutAfresh();
    return 0;
  }
  m_undo.FitBudget();
  return removed;
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::InsertTextAt(uint32_t position, const KxChar* text, bool scroll, bool select) {
  KxLockGuard guard(m_lock);
  if (!text || position > m_nLength) return 0;
  const size_t units = KxStrLen(text);
  if (units == 0 || units > UINT32_MAX - m_nLength) return 0;
  const uint32_t n = static_cast<uint32_t>(units);
  const EditStart start = NoteEditStart();
  // The selection collapses at the position; the caret is placed once, at the end.
  ApplySelection(position, 0);
  const uint32_t p = m_nCaret;
  EnsureLayoutBefore(p);
  UndoStep* step = nullptr;
  try {
    m_undo.NewStep(&step);
    UndoDocument doc = Document();
    InsertRecorded(doc, step, p, text, n);
  } catch (const std::bad_alloc&) {
    AbandonEdit(step, start);
    return 0;
  }
  m_nCaret = p + n;
  RelayoutEdit(p, 0, n, 0);
  LayOutAfterEdit([&] {
    if (scroll) EnsureCaretVisible();
    if (select) SetSelection(p, n, 1);
    m_nAnchor = m_nSelLength ? m_nSelStart : m_nCaret;
    UpdateCaret(0);
  });
  m_undo.FitBudget();
  return 1;
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::InsertImage(int32_t imageId) {
  KxLockGuard guard(m_lock);
  uint32_t index = 0;
  if (!m_pGlobalData || !m_pGlobalData->m_imageTable.FindById(imageId, &index)) return 0;
  UndoStep* step = nullptr;
  uint32_t d = 0;
  const uint32_t caretBefore = m_nCaret;
  if (m_nSelLength) {
    EnsureLayoutBefore(std::min(m_nSelStart + m_nSelLength, m_nLength));
    d = DeleteSelectionOrChar(true, false, step);
  }
  m_nCaret = std::min(d ? m_nCaret : caretBefore, m_nLength);
  const uint32_t at = m_nCaret;
  if (!d) EnsureLayoutBefore(at);
  if (!step) m_undo.NewStep(&step);
  UndoDocument doc = Document();
  InsertImageRecorded(doc, step, at, imageId);
  RelayoutEdit(at, d, 1, 0);
  m_nCaret = at + 1;
  m_nAnchor = m_nCaret;
  UpdateCaret(0);
  m_undo.FitBudget();
  return 1;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ChangeAttribute(uint32_t start, uint32_t length, uint32_t mask, uint32_t recordValue,
                                    uint32_t value, int relayout) {
  KxLockGuard guard(m_lock);
  // An empty or misplaced range opens no step: that would drop the redo tail for nothing.
  if (start >= m_nLength || length == 0) return;
  length = std::min(length, m_nLength - start);
  if (relayout) EnsureLayoutBefore(start + length);
  UndoStep* step = nullptr;
  m_undo.NewStep(&step);
  UndoDocument doc = Document();
  ChangeAttributeRecorded(doc, step, start, length, mask, recordValue, value);
  if (relayout)
    RelayoutEdit(start, length, length, 0);
  else
    RedrawRange(start, length);
  m_undo.FitBudget();
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::SetFontSize(uint32_t start, uint32_t length, int32_t size) {
  uint32_t b = static_cast<uint32_t>(size) & 0xFF;
  const uint32_t applied = b < 9 ? 9 : (b > 36 ? 36 : b);
  ChangeAttribute(start, length, AttrSize, b, applied, 1);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::SetTextBackColor(uint32_t start, uint32_t length, COLORREF color) {
  ChangeAttribute(start, length, AttrBackColor, color, color, 0);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::SetTextColor(uint32_t start, uint32_t length, COLORREF color) {
  ChangeAttribute(start, length, AttrTextColor, color, color, 0);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::SetUnderline(uint32_t start, uint32_t length, bool on) {
  ChangeAttribute(start, length, AttrUnderline, on ? 1 : 0, on ? 1 : 0, 0);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::SetBold(uint32_t start, uint32_t length, bool on) {
  ChangeAttribute(start, length, AttrBold, on ? 1 : 0, on ? 1 : 0, 1);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::SetItalic(uint32_t start, uint32_t length, bool on) {
  ChangeAttribute(start, length, AttrItalic, on ? 1 : 0, on ? 1 : 0, 1);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::MakeInsertUndo(uint32_t position, const KxChar* units, uint32_t count, UndoRecord* record) {
  KxLockGuard guard(m_lock);
  FillInsertUndo(record, m_nLength, position, units, count);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::MakeInsertStringUndo(uint32_t position, const KxChar* text, UndoRecord* record) {
  if (!text) return;
  uint32_t n = 0;
  while (text[n]) ++n;
  MakeInsertUndo(position, text, n, record);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::MakeDeleteUndo(uint32_t position, uint32_t count, UndoRecord* record) {
  KxLockGuard guard(m_lock);
  FillDeleteUndo(record, m_text, m_nLength, position, count);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::MakeObjectUndo(uint32_t position, int32_t imageId, UndoRecord* record, uint32_t length) {
  KxLockGuard guard(m_lock);
  FillObjectUndo(record, m_nLength, position, imageId, length);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::MakeAttributeUndo(uint32_t position, uint32_t count, uint32_t mask, uint32_t value,
                                      UndoRecord* record) {
  KxLockGuard guard(m_lock);
  FillAttributeUndo(record, m_styleRuns, m_nLength, position, count, mask, value);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::MakeStyleUndo(uint32_t position, uint32_t count, const StyleRecord* style, UndoRecord* record) {
  KxLockGuard guard(m_lock);
  FillStyleUndo(record, m_styleRuns, m_nLength, position, count, style);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::RecordTyping(uint32_t position, const KxChar* units, uint32_t count, int32_t key,
                                 UndoStep*& step) {
  KxLockGuard guard(m_lock);
  if (position > m_nLength) return;
  m_undo.AppendTyping(position, units, count, key, &step);
}

template UndoDocument KX_EDIT_INSTANCE::Document();
template void KX_EDIT_INSTANCE::EnsureLayoutBefore(uint32_t);
template void KX_EDIT_INSTANCE::RelayoutEdit(uint32_t, uint32_t, uint32_t, int);
template void KX_EDIT_INSTANCE::InvalidateEdited(const EditRepaint&, uint32_t, int32_t);
template KX_EDIT_INSTANCE::EditRepaint KX_EDIT_INSTANCE::LinesBeforeEdit(uint32_t, uint32_t);
template std::vector<std::pair<uint32_t, uint32_t>> KX_EDIT_INSTANCE::LinkSpans(uint32_t, uint32_t, int32_t);
template uint32_t KX_EDIT_INSTANCE::DeleteSelectionOrChar(bool, bool, UndoStep*&);
template uint32_t KX_EDIT_INSTANCE::Delete(bool, bool);
template int KX_EDIT_INSTANCE::InsertTextAt(uint32_t, const KxChar*, bool, bool);
template void KX_EDIT_INSTANCE::AbandonEdit(UndoStep*, const EditStart&);
template void KX_EDIT_INSTANCE::LayOutAfresh();
template int KX_EDIT_INSTANCE::InsertImage(int32_t);
template void KX_EDIT_INSTANCE::ChangeAttribute(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int);
template void KX_EDIT_INSTANCE::SetFontSize(uint32_t, uint32_t, int32_t);
template void KX_EDIT_INSTANCE::SetTextBackColor(uint32_t, uint32_t, COLORREF);
template void KX_EDIT_INSTANCE::SetTextColor(uint32_t, uint32_t, COLORREF);
template void KX_EDIT_INSTANCE::SetUnderline(uint32_t, uint32_t, bool);
template void KX_EDIT_INSTANCE::SetBold(uint32_t, uint32_t, bool);
template void KX_EDIT_INSTANCE::SetItalic(uint32_t, uint32_t, bool);
template void KX_EDIT_INSTANCE::MakeInsertUndo(uint32_t, const KxChar*, uint32_t, UndoRecord*);
template void KX_EDIT_INSTANCE::MakeInsertStringUndo(uint32_t, const KxChar*, UndoRecord*);
template void KX_EDIT_INSTANCE::MakeDeleteUndo(uint32_t, uint32_t, UndoRecord*);
template void KX_EDIT_INSTANCE::MakeObjectUndo(uint32_t, int32_t, UndoRecord*, uint32_t);
template void KX_EDIT_INSTANCE::MakeAttributeUndo(uint32_t, uint32_t, uint32_t, uint32_t, UndoRecord*);
template void KX_EDIT_INSTANCE::MakeStyleUndo(uint32_t, uint32_t, const StyleRecord*, UndoRecord*);
template void KX_EDIT_INSTANCE::RecordTyping(uint32_t, const KxChar*, uint32_t, int32_t, UndoStep*&);
