#include "StyleRuns.h"

#include <algorithm>
#include <new>

#include "RunEdit.h"
#include "SortedSearch.h"

// Clear gives the runs' references back to the table, so a table that is set must still be alive
// while this list holds runs.
CKxEditStylePosManage::~CKxEditStylePosManage() { Clear(); }

int CKxEditStylePosManage::FindRun(uint32_t position, uint32_t* index) {
  return FindRunOfList(m_runs, m_enabled, TextLength(), m_lock, position, index);
}

// A gap returns 0 but still fills `remaining` and `runStart`, so a caller can step over it;
// `record` is then left as it was. With one run [5, 10) in a text of 20, position 2 gives
// remaining 3 and runStart 0, and position 12 gives remaining 8 and runStart 10. When styles are
// disabled no output is written.
int CKxEditStylePosManage::GetStyleAt(uint32_t position, StyleRecord* record, uint32_t* remaining,
                                      uint32_t* runStart) {
  if (!m_enabled) return 0;
  KxLockGuard g(m_lock);
  int64_t i = LocateRun(m_runs, position, TextLength(), remaining, runStart);
  if (i < 0) return 0;
  if (record) m_table->GetStyle(m_runs[static_cast<size_t>(i)].styleIndex, record);
  return 1;
}

int CKxEditStylePosManage::WalkStyles(uint32_t position, uint32_t end, const StyleRecord& gap,
                                      std::vector<StyleStep>& out) {
  if (!m_enabled) return 0;
  KxLockGuard g(m_lock);
  const uint32_t textLength = TextLength();
  // The records of the last style indexes met: a run's entry does not change while the
  // run holds its reference, and the runs do not change under the lock.
  const uint32_t kCache = 1024;
  std::vector<uint32_t> cachedIndex(kCache, UINT32_MAX);
  std::vector<StyleRecord> cached(kCache);
  // Room for the steps at once, a run and the gap before it for each run of the range:
  // growing step by step would copy them and touch new memory again and again.
  if (position < end && position < textLength) {
    const size_t first = FindRunIn(m_runs, position).index;
    const size_t last = FindRunIn(m_runs, std::min(end, textLength) - 1).index;
    out.reserve(out.size() + 2 * (last + 1 - first) + 1);
  }
  uint32_t walk = 0;
  for (uint32_t q = position; q < end;) {
    StyleStep step{q, 0, 0, gap};
    const int64_t i = LocateRun(m_runs, q, textLength, &step.remaining, nullptr, &walk);
    if (i >= 0) {
      step.found = 1;
      const uint32_t index = m_runs[static_cast<size_t>(i)].styleIndex;
      const uint32_t slot = index % kCache;
      if (cachedIndex[slot] != index) {
        cached[slot] = gap;
        m_table->GetStyle(index, &cached[slot]);
        cachedIndex[slot] = index;
      }
      step.record = cached[slot];
    }
    out.push_back(step);
    q += std::max<uint32_t>(step.remaining, 1);
  }
  return 1;
}

void CKxEditStylePosManage::OnInsert(uint32_t position, uint32_t count) {
  if (!m_enabled || count == 0) return;
  KxLockGuard g(m_lock);
  if (m_runs.empty()) return;
  // The run before the insertion point grows over the new units, unless it is a link.
  auto isLink = [&](const StyleRun& r) {
    StyleRecord rec;
    rec.Zero();
    m_table->GetStyle(r.styleIndex, &rec);
    return (rec.flags & StyleLink) != 0;
  };
  size_t first = 0;
  if (position == 0) {
    StyleRun& r = m_runs[0];
    if (r.start == 0) {
      if (isLink(r))
        r.start += count;
      else
        r.length += count;
      first = 1;
    }
  } else {
    SearchResult f = FindRunIn(m_runs, position - 1);
    if (f.found) {
      StyleRun& r = m_runs[f.index];
      first = f.index + 1;
      if (!isLink(r)) {
        r.length += count;
      } else if (position < r.start + r.length) {
        first = SplitLinkRun(f.index, position, count) ? f.index + 2 : f.index + 1;
      }
    } else {
      first = f.index;
    }
  }
  ShiftRunsRight(m_runs, first, count);
}

// Text inserted inside a link-styled run stays out of it: the run is parted at the
// insertion, both parts keep the style and the new units lie between them. Removing the
// units again (their undo) joins the parts into the run as it was. The text has already
// taken the units, so when the list has no memory for the second part the run grows over
// them instead (0): the runs still follow the text, and removing the units gives the run
// back as well.
int CKxEditStylePosManage::SplitLinkRun(size_t index, uint32_t position, uint32_t count) {
  StyleRun& r = m_runs[index];
  const uint32_t end = r.start + r.length;
  const StyleRun tail{r.styleIndex, position + count, end - position};
  try {
    m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(index) + 1, tail);
  } catch (const std::bad_alloc&) {
    r.length += count;
    return 0;
  }
  m_runs[index].length = position - m_runs[index].start;
  m_table->AddRef(tail.styleIndex);
  return 1;
}

// Only runs removed whole give up their reference; cut or shortened runs keep theirs. Runs of one
// style that the deletion brings together stay separate until the list is normalized.
void CKxEditStylePosManage::OnDelete(uint32_t position, uint32_t length) {
  if (!m_enabled || length == 0) return;
  KxLockGuard g(m_lock);
  DeleteFromRuns(m_runs, position, length, [&](StyleRun& r) { m_table->Release(r.styleIndex); });
}

// Reads the runs without locking, so the caller must hold the lock.
uint32_t CKxEditStylePosManage::WalkStart(uint32_t position) { return RunWalkStart(m_runs, position); }

// Replaces whatever style the range had. With style A on [0, 10), setting B on [3, 7) leaves A [0,
// 3), B [3, 7) and A [7, 10). A range starting at the text end is clipped to an empty one, which
// can leave a zero-length run until NormalizeLocked drops it.
void CKxEditStylePosManage::SetStyleRange(uint32_t position, uint32_t length, const StyleRecord* record,
                                          int merge) {
  if (!m_enabled || length == 0 || !record) return;
  KxLockGuard g(m_lock);
  uint32_t e = 0;
  if (!ClipRangeToText(position, length, TextLength(), &e)) return;
  StyleRecord canonical = *record;
  canonical.Canonicalize();
  // Interned with a reference of our own, so that a run released during the walk cannot
  // free the entry (and hand its slot to another record) before the new runs hold it.
  // That reference is dropped at the end.
  const uint32_t index = m_table->InternAndAddRef(canonical);
  struct Ops {
    StyleTable* table;
    uint32_t index;
    StyleRun Make(uint32_t start, uint32_t length) {
      table->AddRef(index);
      return StyleRun{index, start, length};
    }
    StyleRun Tail(const StyleRun& r, uint32_t start, uint32_t length) {
      // A split turns one run into two. The head keeps the old reference, so the tail needs one of
      // its own.
      table->AddRef(r.styleIndex);
      return StyleRun{r.styleIndex, start, length};
    }
    void Remove(StyleRun& r) { table->Release(r.styleIndex); }
    void Retarget(StyleRun& r) {
      if (r.styleIndex == index) return;
      table->Release(r.styleIndex);
      r.styleIndex = index;
      table->AddRef(index);
    }
  } ops{m_table, index};
  GiveRangeOneRun(m_runs, position, e, ops);
  m_table->Release(index);
  if (merge) NormalizeLocked();
}

// Turns the range into a gap: clearing [3, 7) in a run [0, 10) leaves [0, 3) and [7, 10). m_runs
// itself stays unchanged until the splice.
void CKxEditStylePosManage::ClearStyleRange(uint32_t position, uint32_t length, int merge) {
  if (!m_enabled || length == 0) return;
  KxLockGuard g(m_lock);
  uint32_t e = 0;
  if (!ClipRangeToText(position, length, TextLength(), &e)) return;
  const uint32_t p = position;
  const uint32_t first = WalkStart(p);
  std::vector<StyleRun> pieces;
  size_t i = first;
  for (; i < m_runs.size(); ++i) {
    StyleRun r = m_runs[i];
    // This exit leaves `i` on a run that was not taken, while the exits below first step over the
    // run they handled. SpliceRuns replaces [first, i), so a wrong `i` would duplicate or lose a
    // run.
    if (WalkIsPast(r, p, e)) break;
    const uint32_t end = r.start + r.length;
    int cls = ClassifyRangeOverlap(r.start, end, p, e);
    if (cls == OverlapNone) {
      pieces.push_back(r);
    } else if (cls == OverlapHead) {
      r.start = e;
      r.length = end - e;
      pieces.push_back(r);
      ++i;
      break;
    } else if (cls == OverlapTail) {
      r.length = p - r.start;
      pieces.push_back(r);
    } else if (cls == OverlapInside) {
      StyleRun head = r;
      head.length = p - r.start;
      pieces.push_back(head);
      if (end > e) {
        pieces.push_back(StyleRun{r.styleIndex, e, end - e});
        // Both halves of the split now name the same entry, so it is counted twice.
        m_table->AddRef(r.styleIndex);
      }
      ++i;
      break;
    } else if (cls == OverlapWhole) {
      m_table->Release(r.styleIndex);
    } else {  // identical
      m_table->Release(r.styleIndex);
      ++i;
      break;
    }
  }
  SpliceRuns(m_runs, first, i, pieces);
  if (merge) NormalizeLocked();
}

// Sets one attribute and keeps the others; gaps get runs holding that attribute alone. `cursor` is
// the start of what is still to be done. Bold over [0, 10) with runs A [2, 5) and B [8, 12) gives
// bold [0, 2), bold A [2, 5), bold [5, 8), bold B [8, 10) and plain B [10, 12).
void CKxEditStylePosManage::ChangeStyleAttribute(uint32_t position, uint32_t length, uint32_t mask,
                                                 uint32_t value, int merge) {
  if (!m_enabled || length == 0) return;
  KxLockGuard g(m_lock);
  uint32_t e = 0;
  if (!ClipRangeToText(position, length, TextLength(), &e)) return;
  uint32_t cursor = position;

  StyleRecord attributeOnly;
  attributeOnly.Zero();
  SetStyleAttribute(attributeOnly, mask, value);
  // Every index a run receives is interned and referenced in one step.
  auto attributeOnlyIndex = [&]() { return m_table->InternAndAddRef(attributeOnly); };
  auto recordOf = [&](uint32_t index) {
    StyleRecord rec;
    rec.Zero();
    m_table->GetStyle(index, &rec);
    return rec;
  };
  // The flag is tested as well because GetStyleAttribute returns a value for unset attributes too,
  // such as blue for a link without its own colour. Switching a bit off therefore counts as not
  // held, and the run is simply given the record with the bit clear.
  auto holds = [&](const StyleRecord& rec) {
    return (rec.flags & mask) != 0 && GetStyleAttribute(rec, mask) == value;
  };
  auto derivedOf = [&](StyleRecord rec) {
    SetStyleAttribute(rec, mask, value);
    return m_table->InternAndAddRef(rec);
  };
  // The run's old index is released first, then the derived record (copied before the
  // release) is interned; it may land in the slot just freed.
  auto replaceIndex = [&](StyleRun& r, const StyleRecord& rec) {
    m_table->Release(r.styleIndex);
    r.styleIndex = derivedOf(rec);
  };

  const uint32_t first = WalkStart(position);
  std::vector<StyleRun> pieces;
  size_t fillAt = 0;
  bool fill = true;
  size_t i = first;
  for (; i < m_runs.size(); ++i) {
    StyleRun r = m_runs[i];
    if (WalkIsPast(r, cursor, e)) break;
    const uint32_t start = r.start;
    const uint32_t end = r.start + r.length;
    // Compared with the rest of the range, [cursor, e), since earlier runs have already used up
    // its front.
    int cls = ClassifyRangeOverlap(start, end, cursor, e);
    if (cls == OverlapNone) {
      pieces.push_back(r);
      if (start <= cursor) fillAt = pieces.size();  // also past a zero-length run at the cursor
      continue;
    }
    const StyleRecord rec = recordOf(r.styleIndex);
    const bool has = holds(rec);
    if (cls == OverlapHead) {
      if (!has) {
        pieces.push_back(StyleRun{derivedOf(rec), start, e - start});
        r.start = e;
        r.length = end - e;
      }
      pieces.push_back(r);
      // The part from `start` on is settled, so only the gap [cursor, start) is left for the fill
      // after the loop.
      e = start;
      ++i;
      break;
    } else if (cls == OverlapTail) {
      if (has) {
        pieces.push_back(r);
      } else {
        r.length = cursor - start;
        pieces.push_back(r);
        pieces.push_back(StyleRun{derivedOf(rec), cursor, end - cursor});
      }
      // The run covers the range up to its own end; the walk goes on from there, and a later fill
      // must land after the pieces pushed so far.
      cursor = end;
      fillAt = pieces.size();
    } else if (cls == OverlapInside) {
      if (has) {
        pieces.push_back(r);
      } else {
        r.length = cursor - start;
        pieces.push_back(r);
        pieces.push_back(StyleRun{derivedOf(rec), cursor, e - cursor});
        m_table->AddRef(r.styleIndex);
        pieces.push_back(StyleRun{r.styleIndex, e, end - e});
      }
      fill = false;
      ++i;
      break;
    } else if (cls == OverlapWhole) {
      if (!has) replaceIndex(r, rec);
      // The gap between the cursor and this run is filled first, which keeps the pieces sorted.
      // The new run gets its own reference.
      if (cursor < start) pieces.push_back(StyleRun{attributeOnlyIndex(), cursor, start - cursor});
      pieces.push_back(r);
      cursor = end;
      fillAt = pieces.size();
    } else {  // identical
      if (!has) replaceIndex(r, rec);
      pieces.push_back(r);
      fill = false;
      ++i;
      break;
    }
  }
  // Fills the last gap. `fillAt` may lie before pieces already pushed, as when a cut head follows
  // the gap, so this is an insert and not an append.
  if (fill && cursor < e)
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(fillAt), StyleRun{attributeOnlyIndex(), cursor, e - cursor});
  SpliceRuns(m_runs, first, i, pieces);
  if (merge) NormalizeLocked();
}

void CKxEditStylePosManage::SetRangeTextColor(uint32_t position, uint32_t length, KxColor color, int merge) {
  ChangeStyleAttribute(position, length, AttrTextColor, color, merge);
}
void CKxEditStylePosManage::SetRangeBackColor(uint32_t position, uint32_t length, KxColor color, int merge) {
  ChangeStyleAttribute(position, length, AttrBackColor, color, merge);
}
void CKxEditStylePosManage::SetRangeFont(uint32_t position, uint32_t length, uint32_t fontIndex, int merge) {
  ChangeStyleAttribute(position, length, AttrFont, fontIndex, merge);
}
void CKxEditStylePosManage::SetRangeSize(uint32_t position, uint32_t length, uint32_t size, int merge) {
  // Records store one byte of size, so the value is reduced before it is compared with them: 268
  // becomes 12 and matches a run of size 12.
  ChangeStyleAttribute(position, length, AttrSize, size & 0xFF, merge);
}
void CKxEditStylePosManage::SetRangeBold(uint32_t position, uint32_t length, uint32_t on, int merge) {
  ChangeStyleAttribute(position, length, AttrBold, on, merge);
}
void CKxEditStylePosManage::SetRangeItalic(uint32_t position, uint32_t length, uint32_t on, int merge) {
  ChangeStyleAttribute(position, length, AttrItalic, on, merge);
}
void CKxEditStylePosManage::SetRangeUnderline(uint32_t position, uint32_t length, uint32_t on, int merge) {
  ChangeStyleAttribute(position, length, AttrUnderline, on, merge);
}

// Replaces the styles of the range by pieces in the form CollectStyleRuns gives, with offsets
// counted from `position`. Null `pieces` just clears the range, and a piece with no flags stays a
// gap.
void CKxEditStylePosManage::RestoreStyleRange(uint32_t position, uint32_t length, const SavedStyleRun* pieces,
                                              size_t count, int merge) {
  if (!m_enabled || length == 0) return;
  KxLockGuard g(m_lock);
  uint32_t e = 0;
  if (!ClipRangeToText(position, length, TextLength(), &e)) return;
  // Not merged here, as the list is normalized once, after the new pieces are in.
  ClearStyleRange(position, length, 0);
  std::vector<StyleRun> fresh;
  uint32_t at = position;
  for (size_t k = 0; pieces && k < count; ++k) {
    const SavedStyleRun& piece = pieces[k];
    // The offset is checked before it is added, so `position + offset` stays below `e` and `e -
    // start` cannot wrap. In a range of 10 units a piece at offset 8 with length 5 is cut to 2.
    if (piece.record.flags == 0 || piece.offset >= e - position) continue;
    const uint32_t start = position + piece.offset;
    const uint32_t len = std::min(piece.length, e - start);
    if (start < at || len == 0) continue;  // pieces come sorted and apart; others are dropped
    StyleRecord canonical = piece.record;
    canonical.Canonicalize();
    fresh.push_back(StyleRun{m_table->InternAndAddRef(canonical), start, len});
    at = start + len;
  }
  // What is left of the old runs inside the range is empty runs: they go, the pieces come.
  auto byStart = [](const StyleRun& r, uint32_t p) { return r.start < p; };
  const size_t a = static_cast<size_t>(std::lower_bound(m_runs.begin(), m_runs.end(), position, byStart) - m_runs.begin());
  // The search is for starts below `e`, so a run starting exactly at `e` is outside the span and
  // is kept.
  const size_t b = static_cast<size_t>(std::lower_bound(m_runs.begin(), m_runs.end(), e, byStart) - m_runs.begin());
  for (size_t k = a; k < b; ++k) m_table->Release(m_runs[k].styleIndex);
  SpliceRuns(m_runs, a, b, fresh);
  if (merge) NormalizeLocked();
}

void CKxEditStylePosManage::Normalize() {
  KxLockGuard g(m_lock);
  NormalizeLocked();
}

// One pass with the outcome of the step-back walk: a zero-length run is dropped; a run
// that touches the kept run before it with the same index is merged into it. After a
// zero-length run is dropped the walk steps back and so may merge the runs on its two
// sides, except where the dropped run was at index 1: the walk then stays at index 1 and
// the first run is not looked at again.
void CKxEditStylePosManage::NormalizeLocked() {
  if (m_runs.empty()) return;
  size_t write = 0;
  bool mayMerge = false;  // whether the last kept run is looked at against the next one
  for (size_t read = 0; read < m_runs.size(); ++read) {
    StyleRun r = m_runs[read];
    if (write > 0 && mayMerge) {
      StyleRun& last = m_runs[write - 1];
      if (last.start + last.length == r.start && last.styleIndex == r.styleIndex) {
        last.length = r.start + r.length - last.start;
        // Two runs became one, so one of their two references is given back.
        m_table->Release(r.styleIndex);
        continue;
      }
    }
    if (r.length == 0) {
      m_table->Release(r.styleIndex);
      // `write` counts the runs kept so far. For A [0, 3), an empty run of another style and A [3,
      // 5) it is 1 and the two stay apart; with one more kept run in front it is 2 and they become
      // A [0, 5).
      mayMerge = write >= 2;
      continue;
    }
    m_runs[write++] = r;
    mayMerge = true;
  }
  m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(write), m_runs.end());
}

// Does not depend on the enabled state, so references taken earlier are given back even after
// styles are disabled. Without a table only the list is emptied.
void CKxEditStylePosManage::Clear() {
  KxLockGuard g(m_lock);
  if (m_table)
    for (const StyleRun& r : m_runs) m_table->Release(r.styleIndex);
  m_runs.clear();
}

// Appends the styled parts of the range, cut to it, with offsets from `position`; gaps show only
// as holes between offsets. For a run [5, 10) the range [2, 8) gives one piece with offset 3 and
// length 3. Pieces carry whole records, not table indexes, so they stay usable after the table
// entry is freed.
void CKxEditStylePosManage::CollectStyleRuns(uint32_t position, uint32_t length, std::vector<SavedStyleRun>& out) {
  if (!m_enabled || length == 0) return;
  KxLockGuard g(m_lock);
  const uint32_t textLength = TextLength();
  if (position > textLength) return;
  const uint32_t n = std::min(length, textLength - position);
  const uint32_t end = position + n;
  for (uint32_t q = position; q < end;) {
    StyleRecord rec;
    rec.Zero();
    uint32_t remaining = 0;
    if (GetStyleAt(q, &rec, &remaining, nullptr))
      out.push_back(SavedStyleRun{rec, q - position, std::min(remaining, end - q)});
    // Without progress the loop would not end.
    if (remaining == 0) break;
    q += remaining;
  }
}

// An unset colour, font or size returns `mask` itself, so the result alone does not tell whether
// the attribute is set; `flags` does. Bit attributes give 0 or 1, and a link counts as underlined.
uint32_t CKxEditStylePosManage::GetStyleAttribute(const StyleRecord& record, uint32_t mask) {
  KxColor c = 0;
  uint32_t v = 0;
  switch (mask) {
    case AttrTextColor:
      return record.GetTextColor(&c) ? c : mask;
    case AttrBackColor:
      return record.GetBackColor(&c) ? c : mask;
    case AttrFont:
      return record.GetFontIndex(&v) ? v : mask;
    case AttrSize:
      return record.GetSize(&v) ? v : mask;
    case AttrBold:
    case AttrItalic:
    case AttrStrikeOut:
    case AttrLink:
      return (record.flags & mask) ? 1 : 0;
    case AttrUnderline:
      return record.IsUnderlined();
    default:
      return 0;
  }
}

// Takes one attribute at a time; a mask that matches no case changes nothing. Sizes are clamped by
// SetSize, so 50 is stored as 36. Clearing underline on a link clears the bit, yet the link still
// reads as underlined.
void CKxEditStylePosManage::SetStyleAttribute(StyleRecord& record, uint32_t mask, uint32_t value) {
  switch (mask) {
    case AttrTextColor:
      record.flags = static_cast<uint16_t>(record.flags | StyleTextColor);
      record.textR = KxRed(value);
      record.textG = KxGreen(value);
      record.textB = KxBlue(value);
      break;
    case AttrBackColor:
      record.flags = static_cast<uint16_t>(record.flags | StyleBackColor);
      record.backR = KxRed(value);
      record.backG = KxGreen(value);
      record.backB = KxBlue(value);
      break;
    case AttrFont:
      record.flags = static_cast<uint16_t>(record.flags | StyleFont);
      // The index is stored high byte first: 0x0102 becomes 1 and 2. Bits above the low 16 are
      // dropped.
      record.fontHigh = static_cast<uint8_t>((value >> 8) & 0xFF);
      record.fontLow = static_cast<uint8_t>(value & 0xFF);
      break;
    case AttrSize:
      record.SetSize(value);
      break;
    case AttrBold:
    case AttrItalic:
    case AttrUnderline:
    case AttrStrikeOut:
    case AttrLink:
      record.flags = static_cast<uint16_t>(value ? (record.flags | mask) : (record.flags & ~mask));
      break;
    default:
      break;
  }
}

// Returns a copy made under the lock. Its style indexes hold no references, so they may go stale
// once the list changes.
std::vector<StyleRun> CKxEditStylePosManage::GetRuns() {
  KxLockGuard g(m_lock);
  return m_runs;
}

uint32_t CKxEditStylePosManage::GetRunCount() {
  KxLockGuard g(m_lock);
  return static_cast<uint32_t>(m_runs.size());
}

// An index past the end returns 0 and leaves `out` untouched; a null `out` only tests whether the
// run exists.
int CKxEditStylePosManage::GetRun(uint32_t index, StyleRun* out) {
  KxLockGuard g(m_lock);
  if (index >= m_runs.size()) return 0;
  if (out) *out = m_runs[index];
  return 1;
}
