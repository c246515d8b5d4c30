// CKxEditStylePosManage: the control's style runs, sorted non-overlapping stretches of
// text that hold indexes into the shared StyleTable. Each run holds exactly one reference
// to its entry.
#pragma once

#include <cstdint>
#include <vector>

#include "RecursiveLock.h"
#include "StyleRecord.h"
#include "StyleTable.h"

struct StyleRun {
  uint32_t styleIndex;
  uint32_t start;
  uint32_t length;
};
static_assert(sizeof(StyleRun) == 12, "StyleRun is 12 bytes");

// One styled piece of a range as undo data keeps it: the record, its offset from the
// range's start and its length clipped to the range.
#pragma pack(push, 1)
struct SavedStyleRun {
  StyleRecord record;
  uint32_t offset;
  uint32_t length;
};
#pragma pack(pop)
static_assert(sizeof(SavedStyleRun) == 20, "SavedStyleRun is 20 bytes");

// One step of a forward walk of GetStyleAt: the position, its answer (1 in a run, 0 in a
// gap), the units remaining, and the run's record (in a gap the walk's gap record).
struct StyleStep {
  uint32_t position, remaining;
  int found;
  StyleRecord record;
};

// Attribute masks of GetStyleAttribute / SetStyleAttribute / ChangeStyleAttribute: the
// flag bits of the attributes.
enum StyleAttributeMask : uint32_t {
  AttrTextColor = StyleTextColor,
  AttrBackColor = StyleBackColor,
  AttrFont = StyleFont,
  AttrSize = StyleSize,
  AttrBold = StyleBold,
  AttrItalic = StyleItalic,
  AttrUnderline = StyleUnderline,
  AttrStrikeOut = StyleStrikeOut,
  AttrLink = StyleLink
};

class CKxEditStylePosManage {
 public:
  CKxEditStylePosManage() = default;
  ~CKxEditStylePosManage();
  CKxEditStylePosManage(const CKxEditStylePosManage&) = delete;
  CKxEditStylePosManage& operator=(const CKxEditStylePosManage&) = delete;

  // Wires the list to the control's text length and the shared table; a list stays wired
  // to what it was first given.
  void Enable(const uint32_t* length, StyleTable* table) {
    KxLockGuard g(m_lock);
    if (m_enabled) return;
    m_length = length;
    m_table = table;
    m_enabled = 1;
  }
  int IsEnabled() const { return m_enabled; }
  StyleTable* GetStyleTable() const { return m_table; }

  // 1 with the run holding `position`, else 0 with the first run starting after it; a
  // position at or past the text length gives 0 and the run count.
  int FindRun(uint32_t position, uint32_t* index);
  // 1 inside a run (record, remaining length to the run's end, run start); 0 in a gap,
  // record untouched, remaining up to the next run or the text end, start = end of the
  // previous run or 0. Every output may be null.
  int GetStyleAt(uint32_t position, StyleRecord* record, uint32_t* remaining, uint32_t* runStart);

  // GetStyleAt at `position`, then at each position plus its remaining units (at least
  // one), up to `end`: a step appended to `out` for each, all under one lock, the runs
  // found without a search and their records read from the table once. 0 and no steps
  // when the list is not enabled.
  int WalkStyles(uint32_t position, uint32_t end, const StyleRecord& gap, std::vector<StyleStep>& out);

  // Called for `count` units inserted at `position`: the run before them grows over them,
  // unless it is link-styled, which is parted around them instead (SplitLinkRun). Throws
  // nothing: it follows a text that has already changed.
  void OnInsert(uint32_t position, uint32_t count);
  // Called for text deleted from [position, position + length); removes every run that
  // lies inside the span, whether or not the text length has already been reduced.
  void OnDelete(uint32_t position, uint32_t length);

  // `record` is interned in canonical form (Canonicalize); no record: refused.
  void SetStyleRange(uint32_t position, uint32_t length, const StyleRecord* record, int merge);
  void ClearStyleRange(uint32_t position, uint32_t length, int merge);
  void ChangeStyleAttribute(uint32_t position, uint32_t length, uint32_t mask, uint32_t value, int merge);
  // Gives the range back the styled pieces that CollectStyleRuns saved of it (offsets from
  // `position`; pieces with no flags stay unstyled): ClearStyleRange, then all pieces put
  // in at once, so that undoing a change over many runs costs one pass and one Normalize.
  void RestoreStyleRange(uint32_t position, uint32_t length, const SavedStyleRun* pieces, size_t count, int merge);

  void SetRangeTextColor(uint32_t position, uint32_t length, KxColor color, int merge);
  void SetRangeBackColor(uint32_t position, uint32_t length, KxColor color, int merge);
  void SetRangeFont(uint32_t position, uint32_t length, uint32_t fontIndex, int merge);
  void SetRangeSize(uint32_t position, uint32_t length, uint32_t size, int merge);
  void SetRangeBold(uint32_t position, uint32_t length, uint32_t on, int merge);
  void SetRangeItalic(uint32_t position, uint32_t length, uint32_t on, int merge);
  void SetRangeUnderline(uint32_t position, uint32_t length, uint32_t on, int merge);

  // Drops zero-length runs and merges touching runs with the same style index.
  void Normalize();
  // Releases every run's reference and empties the list (enabled or not).
  void Clear();

  // Appends a SavedStyleRun for each run piece inside [position, position + length),
  // the range clipped to the text length; offsets are relative to position.
  void CollectStyleRuns(uint32_t position, uint32_t length, std::vector<SavedStyleRun>& out);

  // Attribute access by mask; they use no member data.
  static uint32_t GetStyleAttribute(const StyleRecord& record, uint32_t mask);
  static void SetStyleAttribute(StyleRecord& record, uint32_t mask, uint32_t value);

  // A copy of the runs, taken under the lock.
  std::vector<StyleRun> GetRuns();
  uint32_t GetRunCount();
  // Run `index` under the lock: 1, or 0 with `out` untouched past the end.
  int GetRun(uint32_t index, StyleRun* out);
  RecursiveLock& GetLock() { return m_lock; }

 private:
  uint32_t WalkStart(uint32_t position);
  int SplitLinkRun(size_t index, uint32_t position, uint32_t count);
  void NormalizeLocked();
  uint32_t TextLength() const { return m_length ? *m_length : 0; }

  std::vector<StyleRun> m_runs;
  RecursiveLock m_lock;
  const uint32_t* m_length = nullptr;
  StyleTable* m_table = nullptr;
  uint8_t m_enabled = 0;
};
