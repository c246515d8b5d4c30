// UndoHistory: the steps of undo and redo, each the records of one user action, with the
// cursor that says which step Undo reverts next; the records' kinds and data layouts; the
// builders that fill records from the document; and the merging of typed characters.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "KxPlatform.h"
#include "RecursiveLock.h"
#include "StyleRecord.h"

class TextBuffer;
class CKxEditStylePosManage;
class ObjectRunList;

// What a record says was done.
enum UndoKind : int32_t {
  UndoNone = 0,
  UndoStyle = 1,        // styles of a range replaced: applied StyleRecord, then SavedStyleRuns
  UndoInsert = 2,       // text inserted: the units
  UndoDelete = 3,       // text deleted: the units
  UndoFont = 5,         // attribute kinds: value = the new value, data = the old SavedStyleRuns
  UndoSize = 6,
  UndoTextColor = 7,
  UndoBackColor = 8,
  UndoBold = 9,
  UndoItalic = 16,
  UndoUnderline = 17,
  UndoUnderline2 = 18,  // replayed as underline; nothing makes them
  UndoUnderline3 = 19,
  UndoImage = 33,       // inline image inserted: value = image id
  UndoObject = 34,      // an object of kind 0x1002; nothing makes it
  // The object runs that a deletion removes: value = their count, data = one
  // SavedObjectRun per run piece inside the range. It stands before the deletion's text
  // record, so that Undo, walking backwards, puts the text back first and then the objects.
  UndoObjectsRemoved = 48
};

// One object run piece of a deleted range, offset from the record's position.
#pragma pack(push, 1)
struct SavedObjectRun {
  uint32_t offset;
  uint32_t length;
  int32_t kind;
  int32_t value;
};
#pragma pack(pop)
static_assert(sizeof(SavedObjectRun) == 16, "SavedObjectRun is 16 bytes");

struct UndoRecord {
  int32_t kind = 0;
  int32_t value = 0;
  uint32_t position = 0;
  uint32_t length = 0;
  std::vector<uint8_t> data;
};

// The records of one user action, in the order in which they were made.
typedef std::vector<std::unique_ptr<UndoRecord>> UndoStep;

// The most bytes that the records of a history hold unless SetByteBudget says otherwise.
constexpr size_t kDefaultUndoByteBudget = size_t(64) << 20;

class UndoHistory {
 public:
  UndoHistory();
  ~UndoHistory();
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  // Frees every step; the cursor at the start, nothing to undo.
  void Clear();
  // Clear, then the capacity becomes `steps` when that is larger (it never shrinks).
  void SetCapacity(uint32_t steps);
  uint32_t GetCapacity();
  // Opens the step for a new edit: 1 with `*out` the step, or 0 with `*out` null when the
  // capacity is 0. Drops the redo tail, and the oldest step when the list is full.
  int NewStep(UndoStep** out);
  // Frees `step` and every step after it; nothing when `step` is not in the list.
  void TruncateFrom(UndoStep* step);
  void StepForward();
  void StepBack();
  // The cursor's step; null when nothing is left to undo.
  UndoStep* GetCurrentStep();
  // 1 when a step is left to redo.
  int CanRedo();
  // 1 when no step is left to undo (nothing recorded, or everything undone).
  int IsAtStart();
  uint32_t GetStepCount();

  // The byte budget: the most that the records of all steps may hold (their data and the
  // records themselves), kDefaultUndoByteBudget at first. Setting it fits the history to
  // it at once.
  void SetByteBudget(size_t bytes);
  size_t GetByteBudget();
  // The bytes that the records of every step hold now, counted record by record.
  size_t GetByteCount();
  // The same as FitBudget counts it: the kept total of the steps other than the cursor's,
  // which no edit fills, and the cursor's step counted now. Equal to GetByteCount.
  size_t GetKeptByteCount();
  // Keeps to the budget: while the steps hold more, the redo tail goes from its far end,
  // then the oldest steps; a step that alone holds more than the budget empties the
  // history (its edit stays made and cannot be undone). NewStep fits the steps before the
  // one it opens; an edit calls it once its step is complete, when no step pointer is in
  // use any more.
  void FitBudget();
  // The bytes that one step's records hold.
  static size_t StepBytes(const UndoStep& step);

  static void ClearStep(UndoStep* step);
  // Appends a new record (kind 0, no data) to `step`; null for a null step.
  static UndoRecord* NewRecord(UndoStep* step);
  // The step's last record; null for a null or empty step.
  static UndoRecord* GetLastRecord(UndoStep* step);

  // 1 when `record` is typing (kind 2) of class `key` that ends at `position`.
  static int CanMergeTyping(const UndoRecord* record, uint32_t position, int32_t key);
  // Records one typed character (1 or 2 units) of class `key` at `position`: appended to
  // the last record of `*step` (the current step when `*step` is null) when it can merge,
  // which drops the redo tail; otherwise in a new step, handed back in `*step`. Callers
  // have checked the position against the text.
  void AppendTyping(uint32_t position, const KxChar* units, uint32_t count, int32_t key, UndoStep** step);

  RecursiveLock& GetLock() { return m_lock; }

 private:
  typedef std::list<UndoStep>::iterator StepIt;
  void TruncateFromIt(StepIt it);
  // The cursor's step's bytes; 0 with no steps.
  size_t CursorStepBytes();
  // Puts the cursor on `to`, the step it leaves counted in the kept total and `to` taken out.
  void MoveCursor(StepIt to);
  // Removes [first, last), their bytes taken from the kept total (the cursor's excepted).
  void EraseSteps(StepIt first, StepIt last);

  RecursiveLock m_lock;
  std::list<UndoStep> m_steps;
  StepIt m_cursor;
  int32_t m_atStart = 1;
  uint32_t m_capacity = 0;
  size_t m_byteBudget = kDefaultUndoByteBudget;
  // The bytes of every step but the cursor's: only the cursor's step is filled by edits,
  // so that fitting the budget counts that one step's records, not the whole history's.
  size_t m_otherBytes = 0;
};

// Record builders. Each fills a record that the caller got from NewRecord and does
// nothing for a null record or a position past `length` (the text length); the control's
// Make*Undo operations call them under the control lock.

// Kind 2 with `count` units. Any units are recorded as they are, a leading 0 unit too: an
// edit that goes on unrecorded would shift every later record's positions.
void FillInsertUndo(UndoRecord* record, uint32_t length, uint32_t position, const KxChar* units, uint32_t count);
// Kind 3 with the units of [position, position + count) clipped to the text; nothing
// when that is empty.
void FillDeleteUndo(UndoRecord* record, TextBuffer& text, uint32_t length, uint32_t position, uint32_t count);
// Kind 33.
void FillObjectUndo(UndoRecord* record, uint32_t length, uint32_t position, int32_t imageId, uint32_t count);
// The attribute kind of `mask` (0 for a mask that has none).
int32_t AttributeUndoKind(uint32_t mask);
// The attribute mask that a kind replays (0 for a kind that is no attribute change).
uint32_t AttributeMaskOfKind(int32_t kind);
// The attribute kind of `mask` with `value` and the range's SavedStyleRuns, the range
// clipped to the text; nothing for an empty range or a mask without a kind.
void FillAttributeUndo(UndoRecord* record, CKxEditStylePosManage& styles, uint32_t length, uint32_t position,
                       uint32_t count, uint32_t mask, uint32_t value);
// Kind 1: `applied` (12 zero bytes for none), then the range's SavedStyleRuns.
void FillStyleUndo(UndoRecord* record, CKxEditStylePosManage& styles, uint32_t length, uint32_t position,
                   uint32_t count, const StyleRecord* applied);
// Appends to `step` a record of the object runs inside the range (clipped), when it holds
// any; 1 when a record was appended.
int AppendObjectsRemovedUndo(UndoStep* step, ObjectRunList& objects, uint32_t length, uint32_t position,
                             uint32_t count);
