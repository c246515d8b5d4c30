/*
 * Changes the text, the style runs, the object runs and the text length together, so that a
 * position means the same in all four. The recorded edits add records to an undo step around the
 * change itself; undo walks such a step backwards, or takes out just its leading insertion, and
 * redo walks it forwards. Both rely on the records standing in the order the edits were made,
 * since each position holds only for the text as it was at that moment. The replay goes through
 * the plain edits, so it records nothing, and gathers the touched span as it goes.
 */
#include "DocumentEdit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ObjectRuns.h"
#include "StyleRuns.h"
#include "TextBuffer.h"

namespace {

// The records that an edit appends to its step go again when the edit ends early (an
// allocation failed before the document changed): the step holds only what was done.
class StepRecordsMark {
 public:
  // The mark is a count, not an iterator, because appending records may move the step's storage.
  // With a null step the object does nothing.
  explicit StepRecordsMark(UndoStep* step) : m_step(step), m_size(step ? step->size() : 0) {}
  ~StepRecordsMark() {
    if (m_step && !m_kept) m_step->erase(m_step->begin() + static_cast<std::ptrdiff_t>(m_size), m_step->end());
  }
  StepRecordsMark(const StepRecordsMark&) = delete;
  StepRecordsMark& operator=(const StepRecordsMark&) = delete;
  void Keep() { m_kept = true; }

 private:
  UndoStep* m_step;
  size_t m_size;
  bool m_kept = false;
};

}  // namespace

// The clip cannot wrap, as position is below the length by then: position 8, length 10 in a text
// of 10 units removes 2.
void RemoveDocumentRange(UndoDocument& doc, uint32_t position, uint32_t length) {
  if (position >= *doc.length || length == 0) return;
  length = std::min(length, *doc.length - position);
  doc.text->Delete(position, length);
  doc.styles->OnDelete(position, length);
  // A run that began at the deleted range stays as an empty run there, which the next
  // insertion would grow into; the same step replayed by Redo clears the range's styles
  // first and leaves none. Dropping it keeps the original and its replay alike: text
  // typed after a deletion takes the style of the run before it.
  doc.styles->Normalize();
  // An object run inside the range goes with its units. OnDelete works from the runs alone, so it
  // does not matter that the length is still the old one here.
  doc.objects->OnDelete(position, length);
  *doc.length -= length;
}

// A position equal to the length is allowed and appends.
void InsertDocumentUnits(UndoDocument& doc, uint32_t position, const KxChar* units, uint32_t count) {
  if (position > *doc.length || !units || count == 0) return;
  // The text goes first because it may fail for want of memory; the length and the runs are still
  // untouched if it throws.
  doc.text->Insert(position, units, count);
  *doc.length += count;
  doc.styles->OnInsert(position, count);
  // An object that starts at position moves right with its unit, one that ends there stays. With
  // an object run at 5 of length 1, three units inserted at 5 move it to 8; inserted at 6, they
  // leave it at 5.
  doc.objects->OnInsert(position, count);
}

// The old length is kept in `total`, so that all records of the deletion describe the text before
// it.
uint32_t DeleteRecorded(UndoDocument& doc, UndoStep* step, uint32_t position, uint32_t length) {
  const uint32_t total = *doc.length;
  if (position >= total || length == 0) return 0;
  length = std::min(length, total - position);
  StepRecordsMark mark(step);
  if (step) {
    // The order matters for undo, which goes from the last record to the first: the units must be
    // back before objects and styles can be laid over them. All three records are filled while the
    // text and runs they save still exist.
    FillStyleUndo(UndoHistory::NewRecord(step), *doc.styles, total, position, length, nullptr);
    AppendObjectsRemovedUndo(step, *doc.objects, total, position, length);
    FillDeleteUndo(UndoHistory::NewRecord(step), *doc.text, total, position, length);
  }
  mark.Keep();  // removing allocates nothing
  if (position == 0 && length == total) {
    // Clear also takes zero-length object runs, which OnDelete would leave standing at position 0.
    doc.styles->Clear();
    doc.objects->Clear();
    doc.text->Delete(0, length);
    *doc.length = 0;
  } else {
    RemoveDocumentRange(doc, position, length);
  }
  return length;
}

// The record is filled with the length before the insertion. Keep comes only after the units are
// in, unlike in DeleteRecorded, because inserting may itself run out of memory, and the record
// must then go again.
void InsertRecorded(UndoDocument& doc, UndoStep* step, uint32_t position, const KxChar* units, uint32_t count) {
  if (position > *doc.length || !units || count == 0) return;
  StepRecordsMark mark(step);
  if (step) FillInsertUndo(UndoHistory::NewRecord(step), *doc.length, position, units, count);
  InsertDocumentUnits(doc, position, units, count);
  mark.Keep();
}

void InsertImageRecorded(UndoDocument& doc, UndoStep* step, uint32_t position, int32_t imageId) {
  if (position > *doc.length) return;
  const KxChar space[1] = {0x20};
  InsertRecorded(doc, step, position, space, 1);
  // The space is already in, so the length recorded here includes it: an image put into 10 units
  // is recorded with 11. SetObjectRange needs that order too, as it clips its range to the current
  // text.
  if (step) FillObjectUndo(UndoHistory::NewRecord(step), *doc.length, position, imageId, 1);
  doc.objects->SetObjectRange(position, 1, ObjectImage, imageId, 1);
}

// A mask without an undo kind is refused, because its change could not be recorded or replayed.
// The two values are separate since the record may hold more than is applied; ReplayUndoStep cuts
// a recorded size down again.
uint32_t ChangeAttributeRecorded(UndoDocument& doc, UndoStep* step, uint32_t position, uint32_t length, uint32_t mask,
                                 uint32_t recordValue, uint32_t value) {
  if (position >= *doc.length || length == 0 || !AttributeUndoKind(mask)) return 0;
  length = std::min(length, *doc.length - position);
  if (step)
    FillAttributeUndo(UndoHistory::NewRecord(step), *doc.styles, *doc.length, position, length, mask, recordValue);
  doc.styles->ChangeStyleAttribute(position, length, mask, value, 1);
  return length;
}

void ClearStylesRecorded(UndoDocument& doc, UndoStep* step, uint32_t position, uint32_t length, int merge) {
  if (position >= *doc.length || length == 0) return;
  // The runs must be saved before they are cleared, as undo has no other source for them.
  if (step) FillStyleUndo(UndoHistory::NewRecord(step), *doc.styles, *doc.length, position, length, nullptr);
  doc.styles->ClearStyleRange(position, length, merge);
}

namespace {

// Units are stored low byte first, so the bytes 0x41 0x30 give 0x3041. An odd last byte is
// dropped.
std::vector<KxChar> UnitsOf(const UndoRecord& r) {
  std::vector<KxChar> units(r.data.size() / 2);
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<KxChar>(r.data[2 * i] | (static_cast<uint16_t>(r.data[2 * i + 1]) << 8));
  return units;
}

// The SavedStyleRuns of a record's data from byte `from` on.
std::vector<SavedStyleRun> SavedRunsOf(const UndoRecord& r, size_t from) {
  std::vector<SavedStyleRun> runs;
  // This check keeps the unsigned subtraction below from wrapping when the data is shorter than
  // `from`.
  if (r.data.size() <= from) return runs;
  runs.resize((r.data.size() - from) / sizeof(SavedStyleRun));
  if (!runs.empty()) std::memcpy(runs.data(), r.data.data() + from, runs.size() * sizeof(SavedStyleRun));
  return runs;
}

// Collects the span over the records of one replay. Both start positions begin at the text length
// before the replay, so that the first record lowers them; a step that does nothing reports that
// length and touched 0.
struct Gather {
  ReplaySpan s;
  explicit Gather(uint32_t length) : s{length, 0, 0, length, 0, 0, 0} {}
  void Low(const UndoRecord& r) {
    s.low = std::min(s.low, r.position);
    s.selStart = std::min(s.selStart, r.position);
  }
  // b and f lowest, d and e largest: a change in place.
  void InPlace(const UndoRecord& r) {
    Low(r);
    s.extent = std::max(s.extent, r.length);
    s.selLength = std::max(s.selLength, r.length);
    s.touched = 1;
  }
  // Inserted units count in `change` and in the selection, not in `extent`. Undoing a deletion of
  // 3 units gives change 3, and the style record reverted after it then raises extent to 3.
  void Inserted(const UndoRecord& r) {
    Low(r);
    s.change += r.length;
    s.selLength = std::max(s.selLength, r.length);
    s.touched = 1;
  }
};

// `from` skips what stands before the saved runs: a style record begins with the applied
// StyleRecord, an attribute record begins with the runs themselves.
void RestoreStyles(UndoDocument& doc, const UndoRecord& r, size_t from) {
  const std::vector<SavedStyleRun> runs = SavedRunsOf(r, from);
  doc.styles->RestoreStyleRange(r.position, r.length, runs.data(), runs.size(), 1);
}

void RemoveObjectAt(UndoDocument& doc, uint32_t position) {
  // RemoveAt expects the lock to be held, and holding it from the search on keeps the index valid.
  // FindRun takes the same lock again, which works because it is recursive.
  KxLockGuard g(doc.objects->GetLock());
  uint32_t index = 0;
  if (doc.objects->FindRun(position, &index)) doc.objects->RemoveAt(index);
}

// Saved offsets count from the record's position: offset 3 in a record at 20 is restored at 23.
// The units must be in the text already, or SetObjectRange would clip the run away.
void RestoreObjects(UndoDocument& doc, const UndoRecord& r) {
  const size_t n = r.data.size() / sizeof(SavedObjectRun);
  for (size_t i = 0; i < n; ++i) {
    SavedObjectRun o;
    std::memcpy(&o, r.data.data() + i * sizeof(SavedObjectRun), sizeof(o));
    if (o.offset >= r.length) continue;
    doc.objects->SetObjectRange(r.position + o.offset, std::min(o.length, r.length - o.offset), o.kind, o.value, 1);
  }
}

}  // namespace

ReplaySpan RevertUndoStep(UndoDocument& doc, const UndoStep& step) {
  Gather g(*doc.length);
  if (step.empty()) return g.s;
  const UndoRecord& head = *step.front();
  // Taking out the inserted units takes the runs on them too, so the later records need no work of
  // their own. An image step, a space and its object, is undone by this one removal.
  if (head.kind == UndoInsert) {
    RemoveDocumentRange(doc, head.position, head.length);
    g.s.low = std::min(g.s.low, head.position);
    g.s.extent = head.length;
    g.s.change = -static_cast<int64_t>(head.length);
    g.s.selStart = std::min(g.s.selStart, head.position);
    g.s.selLength = 0;
    g.s.touched = 1;
    return g.s;
  }
  bool insertionReverted = false;
  // Each position was taken after the edits before it, so the latest edit has to be undone first.
  for (size_t k = step.size(); k-- > 0;) {
    const UndoRecord& r = *step[k];
    switch (r.kind) {
      case UndoStyle:
        // A record too short for its leading style is passed over and does not count as touched.
        if (r.data.size() < sizeof(StyleRecord)) break;
        RestoreStyles(doc, r, sizeof(StyleRecord));
        g.InPlace(r);
        break;
      case UndoInsert:
        RemoveDocumentRange(doc, r.position, r.length);
        g.s.low = std::min(g.s.low, r.position);
        // Further insertions add up: reverting one of 6 units and then one of 4 gives extent 10
        // and change -10.
        if (insertionReverted) g.s.extent += r.length;
        g.s.extent = std::max(g.s.extent, r.length);
        g.s.change -= r.length;
        g.s.selStart = std::min(g.s.selStart, r.position);
        g.s.selLength = 0;
        g.s.touched = 1;
        insertionReverted = true;
        break;
      case UndoDelete: {
        const std::vector<KxChar> units = UnitsOf(r);
        // The smaller of the recorded length and the stored units is used, so the insertion never
        // reads past the data.
        InsertDocumentUnits(doc, r.position, units.data(), std::min<uint32_t>(r.length, static_cast<uint32_t>(units.size())));
        g.Inserted(r);
        break;
      }
      case UndoObjectsRemoved:
        RestoreObjects(doc, r);
        g.InPlace(r);
        break;
      case UndoImage:
      case UndoObject:
        // Only the run goes here. The unit under it stays until the insertion record before it is
        // reverted.
        RemoveObjectAt(doc, r.position);
        g.InPlace(r);
        break;
      default:
        // A mask of 0 means the kind is no attribute, and the record is ignored.
        if (AttributeMaskOfKind(r.kind)) {
          RestoreStyles(doc, r, 0);
          g.InPlace(r);
        }
        break;
    }
  }
  return g.s;
}

ReplaySpan ReplayUndoStep(UndoDocument& doc, const UndoStep& step) {
  Gather g(*doc.length);
  for (const std::unique_ptr<UndoRecord>& p : step) {
    const UndoRecord& r = *p;
    switch (r.kind) {
      case UndoStyle: {
        if (r.data.size() < sizeof(StyleRecord)) break;
        StyleRecord applied;
        std::memcpy(&applied, r.data.data(), sizeof(applied));
        // Flags of 0 stand for no applied style, as deletions and ClearStylesRecorded record it;
        // redo then clears the range instead of styling it.
        if (applied.flags != 0)
          doc.styles->SetStyleRange(r.position, r.length, &applied, 1);
        else
          doc.styles->ClearStyleRange(r.position, r.length, 1);
        g.InPlace(r);
        break;
      }
      case UndoInsert: {
        const std::vector<KxChar> units = UnitsOf(r);
        InsertDocumentUnits(doc, r.position, units.data(), std::min<uint32_t>(r.length, static_cast<uint32_t>(units.size())));
        g.Inserted(r);
        break;
      }
      case UndoDelete:
        RemoveDocumentRange(doc, r.position, r.length);
        g.s.low = std::min(g.s.low, r.position);
        g.s.extent = std::max(g.s.extent, r.length);
        g.s.change -= r.length;
        g.s.selStart = std::min(g.s.selStart, r.position);
        g.s.selLength = 0;
        // Set here and not in RevertUndoStep, so the caller can tell a redone deletion from an
        // undone insertion, which also shortens the text.
        g.s.deletion = 1;
        g.s.touched = 1;
        break;
      case UndoImage:
      case UndoObject:
        doc.objects->SetObjectRange(r.position, r.length, r.kind == UndoImage ? ObjectImage : ObjectOther, r.value, 1);
        g.InPlace(r);
        break;
      case UndoObjectsRemoved:
        break;  // the deletion that follows takes the objects with their units
      default: {
        const uint32_t mask = AttributeMaskOfKind(r.kind);
        if (!mask) break;
        uint32_t value = static_cast<uint32_t>(r.value);
        // Only the low byte of a recorded size is applied: 0x0214 sets 0x14.
        if (mask == AttrSize) value &= 0xFF;
        doc.styles->ChangeStyleAttribute(r.position, r.length, mask, value, 1);
        g.InPlace(r);
        break;
      }
    }
  }
  return g.s;
}
