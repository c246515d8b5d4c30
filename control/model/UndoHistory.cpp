/*
 * Keeps edits as steps of undo records, with a cursor on the step done last, and bounds them by a
 * step count and a byte budget. NewStep drops whatever could be redone and gives an empty step;
 * the Fill functions store in its records what an edit replaces or adds. When even the first step
 * is undone the cursor still rests on it, and m_atStart marks the difference. m_otherBytes sums
 * the steps other than the cursor's, so cursor moves and partial removals must go through
 * MoveCursor and EraseSteps.
 */
#include "UndoHistory.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "ObjectRuns.h"
#include "StyleRuns.h"
#include "TextBuffer.h"

UndoHistory::UndoHistory() : m_cursor(m_steps.begin()) {}

UndoHistory::~UndoHistory() { Clear(); }

void UndoHistory::Clear() {
  KxLockGuard g(m_lock);
  m_steps.clear();
  m_cursor = m_steps.begin();
  m_atStart = 1;
  m_otherBytes = 0;
}

// Drops the history in either case but only ever raises the limit: 50 after 100 leaves 100.
void UndoHistory::SetCapacity(uint32_t steps) {
  KxLockGuard g(m_lock);
  Clear();
  if (steps > m_capacity) m_capacity = steps;
}

uint32_t UndoHistory::GetCapacity() {
  KxLockGuard g(m_lock);
  return m_capacity;
}

int UndoHistory::NewStep(UndoStep** out) {
  KxLockGuard g(m_lock);
  if (m_capacity == 0) {
    if (out) *out = nullptr;
    return 0;
  }
  if (m_steps.empty() || m_atStart) {
    Clear();
    m_steps.emplace_back();
    m_cursor = m_steps.begin();
  } else if (std::next(m_cursor) == m_steps.end()) {
    m_steps.emplace_back();
    MoveCursor(std::prev(m_steps.end()));
    if (m_steps.size() > m_capacity) EraseSteps(m_steps.begin(), std::next(m_steps.begin()));
  } else {
    // With steps A, B and C and the cursor on A, B is emptied for reuse and C goes. MoveCursor
    // must precede ClearStep: it takes B's bytes off m_otherBytes, and an emptied B would give too
    // few.
    MoveCursor(std::next(m_cursor));
    ClearStep(&*m_cursor);
    TruncateFromIt(std::next(m_cursor));
  }
  m_atStart = 0;
  // The new step is empty: only the steps before it can go.
  FitBudget();
  if (out) *out = &*m_cursor;
  return 1;
}

void UndoHistory::SetByteBudget(size_t bytes) {
  KxLockGuard g(m_lock);
  m_byteBudget = bytes;
  FitBudget();
}

size_t UndoHistory::GetByteBudget() {
  KxLockGuard g(m_lock);
  return m_byteBudget;
}

size_t UndoHistory::StepBytes(const UndoStep& step) {
  size_t bytes = step.capacity() * sizeof(step[0]);
  for (const std::unique_ptr<UndoRecord>& r : step)
    if (r) bytes += sizeof(UndoRecord) + r->data.capacity();
  return bytes;
}

size_t UndoHistory::GetByteCount() {
  KxLockGuard g(m_lock);
  size_t total = 0;
  for (const UndoStep& step : m_steps) total += StepBytes(step);
  return total;
}

size_t UndoHistory::GetKeptByteCount() {
  KxLockGuard g(m_lock);
  return m_otherBytes + CursorStepBytes();
}

// Measured anew at each call, because records are added to this step without m_otherBytes being
// told.
size_t UndoHistory::CursorStepBytes() {
  return m_cursor == m_steps.end() ? 0 : StepBytes(*m_cursor);
}

// Adds the step being left to m_otherBytes and takes out the one entered. std::min keeps the
// unsigned sum from wrapping if a step has grown since it was counted.
void UndoHistory::MoveCursor(StepIt to) {
  if (to == m_cursor) return;
  m_otherBytes += CursorStepBytes();
  m_otherBytes -= std::min(m_otherBytes, StepBytes(*to));
  m_cursor = to;
}

void UndoHistory::EraseSteps(StepIt first, StepIt last) {
  for (StepIt k = first; k != last; ++k)
    if (k != m_cursor) m_otherBytes -= std::min(m_otherBytes, StepBytes(*k));
  m_steps.erase(first, last);
}

// Redoable steps go first, from the far end, then the oldest done ones. With a budget of 100 and
// steps of 60, 30 and 40 bytes, a cursor on the last step drops the 60 and leaves 70; a cursor on
// the second drops the 40 and leaves 90. NewStep calls this while its own step is empty, so what
// is later put there counts only at the next call.
void UndoHistory::FitBudget() {
  KxLockGuard g(m_lock);
  size_t total = GetKeptByteCount();
  while (total > m_byteBudget && !m_steps.empty()) {
    // A lone step over the budget goes as well, even though the cursor is on it.
    if (m_steps.size() == 1) {
      Clear();
      return;
    }
    const bool redoTail = m_atStart || std::next(m_cursor) != m_steps.end();
    if (redoTail) {
      // The step that would be redone last goes; the cursor is never on it (with atStart
      // the cursor rests on the first step, and more than one is left).
      total -= StepBytes(m_steps.back());
      EraseSteps(std::prev(m_steps.end()), m_steps.end());
    } else {
      // The cursor is on the last step, which stays.
      total -= StepBytes(m_steps.front());
      EraseSteps(m_steps.begin(), std::next(m_steps.begin()));
    }
  }
}

void UndoHistory::TruncateFromIt(StepIt it) {
  // The cursor never rests on a removed step: callers move it first.
  EraseSteps(it, m_steps.end());
}

// Finds the step by address; an unknown pointer changes nothing. If the cursor's step is among
// those removed, the cursor moves to the step before them, or the history is cleared when there is
// none.
void UndoHistory::TruncateFrom(UndoStep* step) {
  KxLockGuard g(m_lock);
  for (StepIt it = m_steps.begin(); it != m_steps.end(); ++it) {
    if (&*it != step) continue;
    bool cursorGoes = false;
    for (StepIt k = it; k != m_steps.end(); ++k)
      if (k == m_cursor) cursorGoes = true;
    if (cursorGoes) {
      if (it == m_steps.begin()) {
        Clear();
        return;
      }
      MoveCursor(std::prev(it));
    }
    TruncateFromIt(it);
    return;
  }
}

// From the start state the first step becomes current without a cursor move. The step to redo is
// therefore read after StepForward, the step to undo before StepBack.
void UndoHistory::StepForward() {
  KxLockGuard g(m_lock);
  if (m_atStart) {
    if (!m_steps.empty()) {
      m_atStart = 0;
      MoveCursor(m_steps.begin());
    }
    return;
  }
  if (m_cursor != m_steps.end() && std::next(m_cursor) != m_steps.end()) MoveCursor(std::next(m_cursor));
}

void UndoHistory::StepBack() {
  KxLockGuard g(m_lock);
  if (m_steps.empty()) return;
  if (m_cursor == m_steps.begin()) {
    m_atStart = 1;
    return;
  }
  MoveCursor(std::prev(m_cursor));
}

UndoStep* UndoHistory::GetCurrentStep() {
  KxLockGuard g(m_lock);
  if (m_atStart || m_cursor == m_steps.end()) return nullptr;
  return &*m_cursor;
}

int UndoHistory::CanRedo() {
  KxLockGuard g(m_lock);
  if (m_atStart) return m_steps.empty() ? 0 : 1;
  return (m_cursor != m_steps.end() && std::next(m_cursor) != m_steps.end()) ? 1 : 0;
}

int UndoHistory::IsAtStart() {
  KxLockGuard g(m_lock);
  return m_atStart;
}

uint32_t UndoHistory::GetStepCount() {
  KxLockGuard g(m_lock);
  return static_cast<uint32_t>(m_steps.size());
}

// The list of records goes too: a step reused by NewStep holds no bytes against the budget.
void UndoHistory::ClearStep(UndoStep* step) {
  if (step) UndoStep().swap(*step);
}

// The step owns the record. The pointer survives the adding of more records, as only the
// unique_ptrs move when the step grows.
UndoRecord* UndoHistory::NewRecord(UndoStep* step) {
  if (!step) return nullptr;
  step->push_back(std::unique_ptr<UndoRecord>(new UndoRecord()));
  return step->back().get();
}

UndoRecord* UndoHistory::GetLastRecord(UndoStep* step) {
  if (!step || step->empty()) return nullptr;
  return step->back().get();
}

// Accepts only units typed directly behind the record with the same key: position 10 and length 3
// take position 13 alone. FillInsertUndo stores value 0, so a nonzero key never joins its records.
int UndoHistory::CanMergeTyping(const UndoRecord* record, uint32_t position, int32_t key) {
  if (!record || record->kind != UndoInsert || record->value != key) return 0;
  return position == record->position + record->length ? 1 : 0;
}

// Grows `data` once by the units' bytes (a new record's data is allocated at its size).
static void AppendUnits(std::vector<uint8_t>& data, const KxChar* units, uint32_t count) {
  const size_t at = data.size();
  data.resize(at + 2 * size_t(count));
  uint8_t* out = data.data() + at;
  for (uint32_t i = 0; i < count; ++i) {
    // Low byte first on any machine: the unit 0x0041 becomes the bytes 41 00.
    const uint16_t u = static_cast<uint16_t>(units[i]);
    out[2 * i] = static_cast<uint8_t>(u & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(u >> 8);
  }
}

void UndoHistory::AppendTyping(uint32_t position, const KxChar* units, uint32_t count, int32_t key,
                               UndoStep** step) {
  // Two units are the most one UTF-16 character takes. A null *step stands for the current step,
  // and a step made below is written back to it.
  if (!units || count == 0 || count > 2 || !step) return;
  KxLockGuard g(m_lock);
  if (m_capacity == 0) return;
  if (!*step) *step = GetCurrentStep();
  UndoRecord* last = GetLastRecord(*step);
  if (last && CanMergeTyping(last, position, key)) {
    last->length += count;
    AppendUnits(last->data, units, count);
    // What was undone after the cursor's step can no longer be redone.
    if (!m_atStart && m_cursor != m_steps.end()) TruncateFromIt(std::next(m_cursor));
    return;
  }
  if (!NewStep(step)) return;
  UndoRecord* r = NewRecord(*step);
  r->kind = UndoInsert;
  r->value = key;
  r->position = position;
  r->length = count;
  AppendUnits(r->data, units, count);
}

void FillInsertUndo(UndoRecord* record, uint32_t length, uint32_t position, const KxChar* units, uint32_t count) {
  if (!record || position > length || !units || count == 0) return;
  record->kind = UndoInsert;
  record->value = 0;
  record->position = position;
  record->length = count;
  record->data.clear();
  AppendUnits(record->data, units, count);
}

// Has to run before the deletion, because it reads the units from `text`. The length stored is the
// count GetText returned, so it matches the data at two bytes a unit.
void FillDeleteUndo(UndoRecord* record, TextBuffer& text, uint32_t length, uint32_t position, uint32_t count) {
  if (!record || position > length || count == 0) return;
  count = std::min(count, length - position);
  if (count == 0) return;
  std::vector<KxChar> units(count);
  count = text.GetText(position, units.data(), count);
  if (count == 0) return;
  record->kind = UndoDelete;
  record->value = 0;
  record->position = position;
  record->length = count;
  record->data.clear();
  AppendUnits(record->data, units.data(), count);
}

void FillObjectUndo(UndoRecord* record, uint32_t length, uint32_t position, int32_t imageId, uint32_t count) {
  if (!record || position > length) return;
  record->kind = UndoImage;
  record->value = imageId;
  record->position = position;
  record->length = count;
  record->data.clear();
}

// The mask must equal one of these constants; anything else gives 0, and FillAttributeUndo then
// leaves the record untouched.
int32_t AttributeUndoKind(uint32_t mask) {
  switch (mask) {
    case AttrFont: return UndoFont;
    case AttrSize: return UndoSize;
    case AttrTextColor: return UndoTextColor;
    case AttrBackColor: return UndoBackColor;
    case AttrBold: return UndoBold;
    case AttrItalic: return UndoItalic;
    case AttrUnderline: return UndoUnderline;
    default: return 0;
  }
}

// Three underline kinds share one mask, so going from kind to mask and back turns UndoUnderline2
// into UndoUnderline.
uint32_t AttributeMaskOfKind(int32_t kind) {
  switch (kind) {
    case UndoFont: return AttrFont;
    case UndoSize: return AttrSize;
    case UndoTextColor: return AttrTextColor;
    case UndoBackColor: return AttrBackColor;
    case UndoBold: return AttrBold;
    case UndoItalic: return AttrItalic;
    case UndoUnderline:
    case UndoUnderline2:
    case UndoUnderline3: return AttrUnderline;
    default: return 0;
  }
}

// The runs are stored as raw bytes, so SavedStyleRun must stay trivially copyable.
static void AppendSavedRuns(std::vector<uint8_t>& data, const std::vector<SavedStyleRun>& runs) {
  const size_t at = data.size();
  data.resize(at + runs.size() * sizeof(SavedStyleRun));
  if (!runs.empty()) std::memcpy(data.data() + at, runs.data(), runs.size() * sizeof(SavedStyleRun));
}

// Has to run before the attribute is applied: `data` keeps the runs as they are now, `value` the
// new setting. At position == length the count becomes 0 and the record is still filled.
void FillAttributeUndo(UndoRecord* record, CKxEditStylePosManage& styles, uint32_t length, uint32_t position,
                       uint32_t count, uint32_t mask, uint32_t value) {
  if (!record || position > length || count == 0) return;
  const int32_t kind = AttributeUndoKind(mask);
  if (kind == 0) return;
  count = std::min(count, length - position);
  std::vector<SavedStyleRun> runs;
  styles.CollectStyleRuns(position, count, runs);
  record->kind = kind;
  record->value = static_cast<int32_t>(value);
  record->position = position;
  record->length = count;
  record->data.clear();
  AppendSavedRuns(record->data, runs);
}

// The data begins with one StyleRecord even when `applied` is null, so the saved runs start at
// sizeof(StyleRecord) in both cases.
void FillStyleUndo(UndoRecord* record, CKxEditStylePosManage& styles, uint32_t length, uint32_t position,
                   uint32_t count, const StyleRecord* applied) {
  if (!record || position > length || count == 0) return;
  count = std::min(count, length - position);
  StyleRecord head;
  head.Zero();
  if (applied) head = *applied;
  std::vector<SavedStyleRun> runs;
  styles.CollectStyleRuns(position, count, runs);
  record->kind = UndoStyle;
  record->value = 0;
  record->position = position;
  record->length = count;
  record->data.assign(reinterpret_cast<const uint8_t*>(&head), reinterpret_cast<const uint8_t*>(&head) + sizeof(head));
  AppendSavedRuns(record->data, runs);
}

// Has to run before the objects are removed. Returns 0 and leaves the step alone when no object is
// found in the range.
int AppendObjectsRemovedUndo(UndoStep* step, ObjectRunList& objects, uint32_t length, uint32_t position,
                             uint32_t count) {
  if (!step || position > length || count == 0) return 0;
  count = std::min(count, length - position);
  const uint32_t end = position + count;
  std::vector<SavedObjectRun> saved;
  {
    KxLockGuard g(objects.GetLock());
    // `remaining` moves q over object runs and gaps alike. With position 10, count 20 and an
    // object run covering 5 to 14, the first pass saves offset 0 with 5 units and goes on at 15.
    // Holding the lock throughout keeps the runs still between lookups.
    for (uint32_t q = position; q < end;) {
      int32_t kind = 0, value = 0;
      uint32_t remaining = 0;
      const int in = objects.GetObjectAt(q, &kind, &value, &remaining, nullptr);
      // A zero would leave q in place and the loop would not end.
      if (remaining == 0) break;
      const uint32_t piece = std::min(remaining, end - q);
      if (in) saved.push_back(SavedObjectRun{q - position, piece, kind, value});
      q += piece;
    }
  }
  if (saved.empty()) return 0;
  UndoRecord* r = UndoHistory::NewRecord(step);
  r->kind = UndoObjectsRemoved;
  r->value = static_cast<int32_t>(saved.size());
  r->position = position;
  r->length = count;
  r->data.resize(saved.size() * sizeof(SavedObjectRun));
  std::memcpy(r->data.data(), saved.data(), r->data.size());
  return 1;
}
