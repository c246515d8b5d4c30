// Edits of the document (the text, the style runs, the object runs and the text length
// kept beside them) as the editing commands make them, each recording itself in an undo
// step, and the replay of a step: Undo reverts its records, Redo does them again; both
// report the span they touched, from which the control re-lays out, repaints and selects.
#pragma once

#include <cstdint>

#include "UndoHistory.h"

class TextBuffer;
class CKxEditStylePosManage;
class ObjectRunList;

// The parts of one document that a replay changes.
struct UndoDocument {
  TextBuffer* text;
  CKxEditStylePosManage* styles;
  ObjectRunList* objects;
  uint32_t* length;  // the control's text length, kept equal to the buffer's
};

// What a replay gathered: the lowest position touched, the largest length, the signed
// change of the text length, and the span to select.
struct ReplaySpan {
  uint32_t low;        // b
  uint32_t extent;     // d
  int64_t change;      // c
  uint32_t selStart;   // f
  uint32_t selLength;  // e
  int deletion;        // a deletion was replayed (Redo)
  int touched;         // at least one record did something
};

// Text edits as the replay and the editing commands make them: the text, the runs that
// follow it and the length, together. A removal leaves no empty style run behind.
void RemoveDocumentRange(UndoDocument& doc, uint32_t position, uint32_t length);
void InsertDocumentUnits(UndoDocument& doc, uint32_t position, const KxChar* units, uint32_t count);

// Recorded edits. `step` may be null (undo off): the edit is made without records. A
// deletion or insertion whose memory (its records', the text's) cannot be had throws
// std::bad_alloc with the document and the step as they were.
// Deletes [position, position + length) clipped to the text: the styles (kind 1 with no
// applied style), the objects (when there are any) and the text (kind 3) are recorded
// first. Deleting the whole text empties the run lists. Returns the units removed.
uint32_t DeleteRecorded(UndoDocument& doc, UndoStep* step, uint32_t position, uint32_t length);
// Inserts units (kind 2); refused past the text end or without units.
void InsertRecorded(UndoDocument& doc, UndoStep* step, uint32_t position, const KxChar* units, uint32_t count);
// Inserts the space that carries an image and marks it (kinds 2 and 33).
void InsertImageRecorded(UndoDocument& doc, UndoStep* step, uint32_t position, int32_t imageId);
// Sets one attribute over the range, clipped to the text (the attribute kind of `mask`
// with `recordValue`; `value` is applied). Returns the clipped length (0: nothing done).
uint32_t ChangeAttributeRecorded(UndoDocument& doc, UndoStep* step, uint32_t position, uint32_t length, uint32_t mask,
                                 uint32_t recordValue, uint32_t value);

// Takes every style off the range, recorded (kind 1 with no applied style, which Redo
// replays as the same clearing): a styled insertion calls it before it applies its own
// pieces, so that on Redo the run before the insertion does not grow over the re-inserted
// text. Merges runs when `merge` is set.
void ClearStylesRecorded(UndoDocument& doc, UndoStep* step, uint32_t position, uint32_t length, int merge);

// Reverts `step` (Undo): only the first record when it is an insertion (what the step
// added on top of it goes with its units), else every record from the last to the first.
ReplaySpan RevertUndoStep(UndoDocument& doc, const UndoStep& step);
// Does `step` again (Redo), every record from the first to the last.
ReplaySpan ReplayUndoStep(UndoDocument& doc, const UndoStep& step);
