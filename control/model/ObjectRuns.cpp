/*
 * Keeps objects and links as sorted runs over text positions and moves, cuts or removes them as
 * the text changes. Lookups and the edits that follow the text are shared by both lists; setting a
 * range differs, because link runs own their target text and can join with equal ones. The text
 * length is read through a pointer handed over by Enable, and before that call the range setters
 * and text edits do nothing. Setting a range clips it to that length, so units have to be inserted
 * and counted before they are marked. The inner helpers take no lock and count on their caller for
 * it.
 */
#include "ObjectRuns.h"

#include <algorithm>

#include "RunEdit.h"
#include "SortedSearch.h"

// ---------------------------------------------------------------------------------------
// What both lists share.

template <typename Run>
int KxRunListBase<Run>::FindRun(uint32_t position, uint32_t* index) {
  // The index holds only until the list next changes; a caller that goes on to use it keeps the
  // lock around both steps.
  return FindRunOfList(m_runs, m_enabled, TextLength(), m_lock, position, index);
}

template <typename Run>
uint32_t KxRunListBase<Run>::WalkStart(uint32_t position) {
  // With runs at 2 and 6, of lengths 2 and 3, position 7 lies in the second run and gives index 0,
  // while position 5 lies in the gap and gives index 1.
  return RunWalkStart(m_runs, position);
}

template <typename Run>
void KxRunListBase<Run>::OnInsert(uint32_t position, uint32_t count) {
  if (!m_enabled || count == 0) return;
  KxLockGuard g(m_lock);
  // Counted even when no run moves, as the counter tells that the runs may have changed, not that
  // they did.
  ++m_changes;
  if (m_runs.empty()) return;
  size_t first = 0;
  // Position 0 has no unit before it, so every run moves, and the test keeps position - 1 from
  // wrapping. An insertion inside a run neither lengthens nor moves it: the run at 4 of length 3
  // stays as it is when 2 units go in at 5, and only the runs after it shift.
  if (position > 0) {
    SearchResult r = FindRunIn(m_runs, position - 1);
    first = r.found ? r.index + 1 : r.index;  // the run holding position - 1 keeps its place
  }
  ShiftRunsRight(m_runs, first, count);
}

template <typename Run>
void KxRunListBase<Run>::OnDelete(uint32_t position, uint32_t length) {
  if (!m_enabled || length == 0) return;
  KxLockGuard g(m_lock);
  ++m_changes;
  // Deleting 5 units at 3 cuts a run at 2 of length 4 to length 1, turns one at 7 of length 4 into
  // one at 3 of length 3, and moves one at 12 to 7. The callback is empty because a run frees what
  // it owns when it is erased.
  DeleteFromRuns(m_runs, position, length, [](Run&) {});
}

template <typename Run>
void KxRunListBase<Run>::RemoveAt(uint32_t index) {
  ++m_changes;
  // An index past the end removes nothing.
  if (index < m_runs.size()) m_runs.erase(m_runs.begin() + index);
}

template <typename Run>
void KxRunListBase<Run>::RemoveEmpty() {
  ++m_changes;
  // remove_if keeps the order of the runs that stay, so the list remains sorted for the searches.
  m_runs.erase(std::remove_if(m_runs.begin(), m_runs.end(), [](const Run& r) { return r.length == 0; }),
               m_runs.end());
}

template <typename Run>
void KxRunListBase<Run>::Clear() {
  KxLockGuard g(m_lock);
  ++m_changes;
  m_runs.clear();
}

template <typename Run>
uint32_t KxRunListBase<Run>::GetRunCount() {
  KxLockGuard g(m_lock);
  return static_cast<uint32_t>(m_runs.size());
}

template <typename Run>
int64_t KxRunListBase<Run>::Locate(uint32_t position, uint32_t* remaining, uint32_t* runStart) {
  // Takes no lock itself; GetObjectAt and GetLinkAt hold it from here until they have read the run
  // at the returned index.
  return LocateRun(m_runs, position, TextLength(), remaining, runStart);
}

// The member templates are defined in this source file, so a list over another run type needs its
// own line here to link.
template class KxRunListBase<ObjectRun>;
template class KxRunListBase<LinkRun>;

// ---------------------------------------------------------------------------------------
// Object runs.

ObjectRunList::~ObjectRunList() { Clear(); }

// When the list is not enabled, all outputs are left untouched, unlike GetLinkAt, which then still
// reports the text length.
int ObjectRunList::GetObjectAt(uint32_t position, int32_t* kind, int32_t* value, uint32_t* remaining,
                               uint32_t* runStart) {
  if (!m_enabled) return 0;
  KxLockGuard g(m_lock);
  int64_t i = Locate(position, remaining, runStart);
  if (i < 0) return 0;
  if (kind) *kind = m_runs[static_cast<size_t>(i)].kind;
  if (value) *value = m_runs[static_cast<size_t>(i)].value;
  return 1;
}

int ObjectRunList::GetKindAndValueAt(uint32_t position, int32_t* kind, int32_t* value, uint32_t* remaining,
                                     uint32_t* runStart) {
  // Zeroed first because GetObjectAt writes neither of them in a gap or when the list is not
  // enabled.
  if (kind) *kind = 0;
  if (value) *value = 0;
  return GetObjectAt(position, kind, value, remaining, runStart);
}

void ObjectRunList::SetObjectRange(uint32_t position, uint32_t length, int32_t kind, int32_t value,
                                   int removeEmpty) {
  if (!m_enabled || length == 0) return;
  KxLockGuard g(m_lock);
  uint32_t e = 0;
  // A position past the text is refused. One exactly at its end gives an empty range, and the
  // zero-length run made for it stays unless removeEmpty is set.
  if (!ClipRangeToText(position, length, TextLength(), &e)) return;
  ++m_changes;
  // Tells GiveRangeOneRun how to build object runs. Setting 2 units at 3 inside a run at 1 of
  // length 8 leaves the old kind and value at 1 (length 2) and at 5 (length 4), with the new run
  // between them. Equal neighbours are not joined.
  struct Ops {
    int32_t kind, value;
    ObjectRun Make(uint32_t start, uint32_t length) { return ObjectRun{start, length, kind, value}; }
    ObjectRun Tail(const ObjectRun& r, uint32_t start, uint32_t length) {
      return ObjectRun{start, length, r.kind, r.value};
    }
    void Remove(ObjectRun&) {}
    void Retarget(ObjectRun& r) {
      if (!r.ObjectValueDiffers(kind, value)) return;
      r.kind = kind;
      r.value = value;
    }
  } ops{kind, value};
  GiveRangeOneRun(m_runs, position, e, ops);
  if (removeEmpty) RemoveEmpty();
}

std::vector<ObjectRun> ObjectRunList::GetRuns() {
  KxLockGuard g(m_lock);
  return m_runs;
}

// ---------------------------------------------------------------------------------------
// Link runs.

namespace {
// An empty target is stored as none, so a null pointer is the one form of "no target" that the
// other methods have to test for.
std::unique_ptr<KxChar[]> CopyTarget(const KxChar* t) {
  if (!t || !t[0]) return nullptr;
  size_t n = KxStrLen(t);
  std::unique_ptr<KxChar[]> copy(new KxChar[n + 1]);
  for (size_t i = 0; i < n; ++i) copy[i] = t[i];
  copy[n] = 0;
  return copy;
}

// Both none, or both present and equal without regard to case.
bool SameTarget(const KxChar* a, const KxChar* b) {
  if (!a || !b) return !a && !b;
  return KxStrICmp(a, b) == 0;
}
}  // namespace

LinkRunList::~LinkRunList() { Clear(); }

int LinkRunList::GetLinkAt(uint32_t position, const KxChar** target, uint32_t* remaining, uint32_t* runStart) {
  if (!m_enabled) {
    if (remaining) *remaining = TextLength();
    if (runStart) *runStart = 0;
    return 0;
  }
  KxLockGuard g(m_lock);
  int64_t i = Locate(position, remaining, runStart);
  if (i < 0) return 0;
  // The pointer is to text the run still owns. It goes stale once the run is removed or gets
  // another target, and the lock no longer protects it after the return.
  if (target) *target = m_runs[static_cast<size_t>(i)].target.get();
  return 1;
}

// Walks the runs itself instead of using GiveRangeOneRun, which copies runs; a link run owns its
// target and can only be moved. Touched runs are moved into `pieces`, and `insertAt` follows the
// place where the new run belongs among them. `insert` is cleared when an existing run already
// settles the range.
void LinkRunList::SetLinkRange(uint32_t position, uint32_t length, const KxChar* target, int removeEmpty) {
  if (!m_enabled || length == 0) return;
  KxLockGuard g(m_lock);
  uint32_t e = 0;
  if (!ClipRangeToText(position, length, TextLength(), &e)) return;
  uint32_t p = position;
  uint32_t len = e - p;
  const KxChar* t = (target && target[0]) ? target : nullptr;

  const uint32_t first = WalkStart(p);
  std::vector<LinkRun> pieces;
  size_t insertAt = 0;
  bool insert = true;
  size_t i = first;
  for (; i < m_runs.size(); ++i) {
    LinkRun& run = m_runs[i];
    if (WalkIsPast(run, p, e)) break;
    const uint32_t end = run.start + run.length;
    const bool same = SameTarget(run.target.get(), t);
    int cls = ClassifyRangeOverlap(run.start, end, p, e);
    if (cls == OverlapNone) {
      pieces.push_back(std::move(run));
      if (pieces.back().start <= p) insertAt = pieces.size();  // also past a zero-length run at p
    } else if (cls == OverlapHead) {
      // The run begins inside the range and ends after it. With an equal target it is stretched
      // back over the range: a run at 4 of length 5 and the range 2 to 6 become one run at 2 of
      // length 7. Otherwise it is cut to begin at 6, and the new run goes before it.
      if (same) {
        run.length = end - p;
        run.start = p;
        insert = false;
      } else {
        run.start = e;
        run.length = end - e;
        insertAt = pieces.size();
      }
      pieces.push_back(std::move(run));
      ++i;
      break;
    } else if (cls == OverlapTail) {
      // The run reaches into the range from the left. With an equal target it keeps its length and
      // the new run covers just the rest: a run at 1 of length 4 and the range 3 to 9 give a new
      // run at 5 of length 4. Otherwise it is cut to end at 3.
      if (same) {
        p = end;
        len = e - end;
      } else {
        run.length = p - run.start;
      }
      pieces.push_back(std::move(run));
      insertAt = pieces.size();
    } else if (cls == OverlapInside) {
      if (same) {
        const uint32_t start = run.start;
        run.length = p - start;
        pieces.push_back(std::move(run));
        if (len != 0) pieces.push_back(LinkRun{p, len, CopyTarget(t)});
        if (end > e) pieces.push_back(LinkRun{e, end - e, CopyTarget(t)});
      } else {
        pieces.push_back(std::move(run));
      }
      insert = false;
      ++i;
      break;
    } else if (cls == OverlapWhole) {
      insertAt = pieces.size();  // removed, its target freed with it
    } else {  // identical
      // An equal target is replaced too, so the letter case of the new one is taken over. The copy
      // is made before the old text is freed, so `t` may point to the run's own text.
      if (run.target || t) run.target = CopyTarget(t);
      pieces.push_back(std::move(run));
      insert = false;
      ++i;
      break;
    }
  }
  if (insert)
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(insertAt), LinkRun{p, len, CopyTarget(t)});
  // The entries from `first` up to `i` have been moved from or dropped, so the list is whole again
  // only after this call.
  SpliceRuns(m_runs, first, i, pieces);
  if (removeEmpty) RemoveEmpty();
}

// Drops a detected link whole even if the span covers just part of it, and closes the gaps in one
// pass. For 5 units at 10, a detected link at 8 of length 4 goes, a link with a target at 13 moves
// into its slot, and the walk stops at a run at 20.
void LinkRunList::RemoveAutoLinksInSpan(uint32_t position, uint32_t length) {
  if (!m_enabled) return;
  KxLockGuard g(m_lock);
  if (m_runs.empty()) return;
  const uint32_t e = position + length;
  size_t write = FindRunIn(m_runs, position).index;
  size_t read = write;
  for (; read < m_runs.size(); ++read) {
    LinkRun& run = m_runs[read];
    if (run.start > e) break;
    if (!run.target && ClassifyRangeOverlap(run.start, run.start + run.length, position, e) != OverlapNone)
      continue;  // removed
    if (write != read) m_runs[write] = std::move(run);
    ++write;
  }
  m_runs.erase(m_runs.begin() + static_cast<std::ptrdiff_t>(write), m_runs.begin() + static_cast<std::ptrdiff_t>(read));
}

std::vector<std::pair<uint32_t, uint32_t>> LinkRunList::SpansMeeting(uint32_t from, uint32_t to) {
  KxLockGuard g(m_lock);
  std::vector<std::pair<uint32_t, uint32_t>> out;
  // The runs do not overlap, so their ends rise with their starts.
  auto it = std::partition_point(m_runs.begin(), m_runs.end(), [from](const LinkRun& r) {
    // The end is computed in 64 bits so that it cannot wrap and break the order the bisection
    // needs. For the range 5 to 9, a run ending at 5 is skipped, one from 4 to 7 is reported, and
    // one starting at 9 ends the loop.
    return static_cast<uint64_t>(r.start) + r.length <= from;
  });
  for (; it != m_runs.end() && it->start < to; ++it) out.emplace_back(it->start, it->length);
  return out;
}

std::vector<LinkRunList::RunView> LinkRunList::GetRuns() {
  KxLockGuard g(m_lock);
  std::vector<RunView> out;
  for (const LinkRun& r : m_runs) {
    RunView v{r.start, r.length, {}};
    // The text is copied without its closing zero. An empty vector can only mean no target, since
    // CopyTarget never stores an empty text.
    if (r.target) v.target.assign(r.target.get(), r.target.get() + KxStrLen(r.target.get()));
    out.push_back(std::move(v));
  }
  return out;
}
