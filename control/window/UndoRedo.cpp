// Undo and redo of CEditColorT: the step at the history's cursor is replayed against the
// document (DocumentEdit.h), then the touched lines are laid out again once, repainted and
// the span the step brought back is selected.
#include <algorithm>
#include <new>

#include "DocumentEdit.h"
#include "EditColorImpl.h"

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::EnsureLayoutForStep(const UndoStep& step) {
  // Every position a record names must lie inside the laid-out lines before the replay,
  // so that the re-layout after it starts and ends inside the table.
  uint32_t reach = 0;
  for (const std::unique_ptr<UndoRecord>& r : step)
    reach = std::max<uint32_t>(reach, static_cast<uint32_t>(std::min<uint64_t>(
                                          static_cast<uint64_t>(r->position) + r->length, m_nLength)));
  EnsureLayoutBefore(reach);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::FinishReplay(const ReplaySpan& span, int undo) {
  const uint32_t b = std::min(span.low, m_nLength);
  const uint64_t removed64 = span.change < 0 ? static_cast<uint64_t>(-span.change) : 0;
  if (m_nLength == 0) {
    m_lines.TruncateLines(0);
    InvalidateLine(0, 1);
  } else {
    uint32_t first = 0, last = 0;
    {
      KxLockGuard g(m_lines.m_lock);
      first = m_lines.LineFromPosition(b, 0);
      // The lines still hold the positions from before the replay: the old end of the span.
      const uint64_t oldEnd = static_cast<uint64_t>(b) + std::max<uint64_t>(span.extent, removed64);
      last = m_lines.LineFromPosition(static_cast<uint32_t>(std::min<uint64_t>(oldEnd, 0xFFFFFFFFu)), undo);
    }
    if (first > 0) --first;
    const EditRepaint before = LinesBeforeEdit(first, b);
    RelayoutAfterEdit(first, last, static_cast<int32_t>(span.change), b);
    const int64_t end = static_cast<int64_t>(b) + std::max<int64_t>(span.change, 0) + span.extent;
    InvalidateEdited(before, static_cast<uint32_t>(std::min<int64_t>(end, m_nLength)), static_cast<int32_t>(span.change));
  }
  const uint32_t f = std::min(span.selStart, m_nLength);
  const uint32_t e = std::min(span.selLength, m_nLength - f);
  SelectRange(f, e, 1);
  if (m_nSelLength) {
    m_nCaret = m_nSelStart + m_nSelLength;
  } else {
    // An empty span collapses where SelectRange puts it: before a pair that the units on
    // either side of a removed insertion form again.
    uint32_t caret = f;
    SnapToCharBoundary(caret, 0);
    m_nCaret = m_nSelStart = caret;
  }
  m_nCaret = std::min(m_nCaret, m_nLength);
  // The fixed end of what is selected, so that extending the selection goes on from it.
  m_nAnchor = m_nSelLength ? m_nSelStart : m_nCaret;
  if (undo) {
    EnsureCaretVisible();
  } else {
    EnsureLayout(m_nCaret);
    uint32_t line = 0;
    {
      KxLockGuard g(m_lines.m_lock);
      line = m_lines.LineFromPosition(m_nCaret, 0);
    }
    EnsureLineVisible(line);
  }
  UpdateCaret(1);
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::ReplayStep(const UndoStep& step, int undo, ReplaySpan& span) {
  try {
    EnsureLayoutForStep(step);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  UndoDocument doc = Document();
  try {
    span = undo ? RevertUndoStep(doc, step) : ReplayUndoStep(doc, step);
  } catch (const std::bad_alloc&) {
    // How much of the step was made cannot be told: the document keeps it, and no step is
    // left that would be replayed against a text it was not made for.
    m_undo.Clear();
    LayOutAfresh();
    return 0;
  }
  return 1;
}

// A replay made whose lines cannot have their memory is laid out afresh.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::Undo() {
  KxLockGuard guard(m_lock);
  if (m_undo.IsAtStart()) return;
  UndoStep* step = m_undo.GetCurrentStep();
  if (!step || step->empty()) return;
  ReplaySpan span;
  if (!ReplayStep(*step, 1, span)) return;
  LayOutAfterEdit([&] { FinishReplay(span, 1); });
  m_undo.StepBack();
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::Redo() {
  KxLockGuard guard(m_lock);
  if (!m_undo.CanRedo()) return;
  m_undo.StepForward();
  UndoStep* step = m_undo.GetCurrentStep();
  if (!step || step->empty()) return;
  ReplaySpan span;
  if (!ReplayStep(*step, 0, span)) {
    // Refused before the document changed, the step is still to be redone (after a replay
    // that stopped part-way the history is empty).
    m_undo.StepBack();
    return;
  }
  LayOutAfterEdit([&] { FinishReplay(span, 0); });
}

template void KX_EDIT_INSTANCE::EnsureLayoutForStep(const UndoStep&);
template int KX_EDIT_INSTANCE::ReplayStep(const UndoStep&, int, ReplaySpan&);
template void KX_EDIT_INSTANCE::FinishReplay(const ReplaySpan&, int);
template void KX_EDIT_INSTANCE::Undo();
template void KX_EDIT_INSTANCE::Redo();
