// The edits every run list makes alike (style, object and link runs): finding a run and
// following text that is inserted or deleted. Runs are records with `start` and `length`
// members, sorted by start and not overlapping.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "RecursiveLock.h"
#include "SortedSearch.h"

// Interval search over the runs: found with the run holding `position`, else not found
// with the first run starting after it. An empty vector gives not found, 0.
template <typename Run>
SearchResult FindRunIn(const std::vector<Run>& runs, uint32_t position) {
  return FindInterval(
      static_cast<int64_t>(runs.size()), position, [&](int64_t i) { return runs[static_cast<size_t>(i)].start; },
      [&](int64_t i) { return runs[static_cast<size_t>(i)].length; });
}

// FindRun of every run list: not enabled or no runs, 0 with index 0; a position at or past
// the text length, 0 with the run count (both without the lock); otherwise the interval
// search under the list's lock.
template <typename Run>
int FindRunOfList(const std::vector<Run>& runs, int enabled, uint32_t textLength, RecursiveLock& lock,
                  uint32_t position, uint32_t* index) {
  uint32_t unused = 0;
  if (!index) index = &unused;
  *index = 0;
  if (!enabled || runs.empty()) return 0;
  if (position >= textLength) {
    *index = static_cast<uint32_t>(runs.size());
    return 0;
  }
  KxLockGuard g(lock);
  SearchResult r = FindRunIn(runs, position);
  *index = r.index;
  return r.found;
}

// The first run a range operation looks at: the one before the run holding the position
// (it only moves the insertion point), else the first run after the position. The
// insertion point starts here too, so a new run never lands before a run the walk has
// not seen.
template <typename Run>
uint32_t RunWalkStart(const std::vector<Run>& runs, uint32_t position) {
  SearchResult r = FindRunIn(runs, position);
  if (r.found && r.index > 0) return r.index - 1;
  return r.index;
}

// FindRunIn's answer without a search when `position` lies in run `next` or in the gap
// just before it: true and the answer, else false.
template <typename Run>
bool FindRunAt(const std::vector<Run>& runs, size_t next, uint32_t position, SearchResult* r) {
  if (next > runs.size()) return false;
  if (next < runs.size() && position >= runs[next].start &&
      static_cast<uint64_t>(position) < static_cast<uint64_t>(runs[next].start) + runs[next].length) {
    *r = {1, static_cast<uint32_t>(next)};
    return true;
  }
  if ((next == runs.size() || position < runs[next].start) &&
      (next == 0 || static_cast<uint64_t>(runs[next - 1].start) + runs[next - 1].length <= position)) {
    *r = {0, static_cast<uint32_t>(next)};
    return true;
  }
  return false;
}

// What a position lies in, for the Get...At operations: the index of the run holding it
// (remaining = run end - position, run start), or -1 in a gap (remaining up to the next
// run or the text end, run start = end of the previous run or 0). Positions at or past
// the text length are in the gap after the last run. Outputs may be null.
// A caller that walks forward passes `walk` (0 to begin with, then left as the last call
// set it: the run after the one found, or the run after the gap): the position that
// follows a run or a gap is then found without a search, with the same answer.
template <typename Run>
int64_t LocateRun(const std::vector<Run>& runs, uint32_t position, uint32_t textLength, uint32_t* remaining,
                  uint32_t* runStart, uint32_t* walk = nullptr) {
  SearchResult r;
  if (!walk || !FindRunAt(runs, *walk, position, &r)) r = FindRunIn(runs, position);
  if (walk) *walk = r.found ? r.index + 1 : r.index;
  if (r.found && position < textLength) {
    const Run& run = runs[r.index];
    if (remaining) *remaining = run.start + run.length - position;
    if (runStart) *runStart = run.start;
    return r.index;
  }
  size_t index = position < textLength ? r.index : runs.size();
  uint32_t next = index < runs.size() ? runs[index].start : textLength;
  if (remaining) *remaining = next > position ? next - position : 0;
  if (runStart) *runStart = index > 0 ? runs[index - 1].start + runs[index - 1].length : 0;
  return -1;
}

// Moves every run from `first` on by `count` units to the right.
template <typename Run>
void ShiftRunsRight(std::vector<Run>& runs, size_t first, uint32_t count) {
  for (size_t i = first; i < runs.size(); ++i) runs[i].start += count;
}

// Adjusts the runs for text deleted from [position, position + length), by the class of
// each run against the span: after it, moved left; head or tail covered, cut; span inside,
// shortened; covered whole or identical, removed (onRemove(run) is called for each, in
// order). One pass from the run holding `position` (or the first after it), then one
// erase; it does not depend on the text length, so it works before or after the length
// is reduced.
template <typename Run, typename OnRemove>
void DeleteFromRuns(std::vector<Run>& runs, uint32_t position, uint32_t length, OnRemove onRemove) {
  if (runs.empty() || length == 0) return;
  const uint32_t p = position;
  const uint32_t e = position + length;
  size_t write = FindRunIn(runs, p).index;
  // A zero-length run sitting at p just before the found run stays where it is.
  for (size_t read = write; read < runs.size(); ++read) {
    Run& r = runs[read];
    const uint32_t end = r.start + r.length;
    switch (ClassifyRangeOverlap(r.start, end, p, e)) {
      case OverlapNone:
        if (r.start >= e) r.start -= length;  // a zero-length run at p stays at p
        break;
      case OverlapHead:
        r.start = p;
        r.length = end - e;
        break;
      case OverlapTail:
        r.length = p - r.start;
        break;
      case OverlapInside:
        r.length -= length;
        break;
      default:  // covered whole, identical
        onRemove(r);
        continue;
    }
    if (write != read) runs[write] = std::move(r);
    ++write;
  }
  runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(write), runs.end());
}

// The range of a range operation clipped to the text: 0 when it starts past the end, else
// 1 with its end (a range that starts at the end becomes empty).
inline int ClipRangeToText(uint32_t position, uint32_t length, uint32_t textLength, uint32_t* end) {
  if (position > textLength) return 0;
  *end = position + std::min(length, textLength - position);
  return 1;
}

// Puts `pieces` in place of the runs [first, last), moving the tail once.
template <typename Run>
void SpliceRuns(std::vector<Run>& runs, size_t first, size_t last, std::vector<Run>& pieces) {
  const size_t old = last - first;
  const size_t common = std::min(old, pieces.size());
  std::move(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(common),
            runs.begin() + static_cast<std::ptrdiff_t>(first));
  if (pieces.size() < old) {
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(first + common),
               runs.begin() + static_cast<std::ptrdiff_t>(last));
  } else if (pieces.size() > old) {
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(last),
                std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(common)),
                std::make_move_iterator(pieces.end()));
  }
}

// Whether the walk of a range operation over [p, e) is past every run it can change: a
// run starting at or after e (and after p, for an empty range) is left as it is, and so
// is every run after it.
template <typename Run>
bool WalkIsPast(const Run& r, uint32_t p, uint32_t e) {
  return r.start >= e && r.start > p;
}

// Gives [p, e) one run of its own, cutting or removing the runs it overlaps (the walk of
// SetStyleRange and SetObjectRange). The touched runs are rebuilt aside and put back at
// once; runs wholly after the range are not visited. `ops` supplies:
//   Run Make(uint32_t start, uint32_t length)   the new run (once per run made)
//   Run Tail(const Run& r, uint32_t start, uint32_t length)   the part of r after the range
//   void Remove(Run& r)                          r leaves the list
//   void Retarget(Run& r)                        r, identical to the range, takes the new value
template <typename Run, typename Ops>
void GiveRangeOneRun(std::vector<Run>& runs, uint32_t p, uint32_t e, Ops& ops) {
  const size_t first = RunWalkStart(runs, p);
  std::vector<Run> pieces;
  size_t insertAt = 0;
  bool insert = true;
  size_t i = first;
  for (; i < runs.size(); ++i) {
    Run r = runs[i];
    if (WalkIsPast(r, p, e)) break;
    const uint32_t end = r.start + r.length;
    const int cls = ClassifyRangeOverlap(r.start, end, p, e);
    if (cls == OverlapNone) {
      pieces.push_back(r);
      if (r.start <= p) insertAt = pieces.size();  // also past a zero-length run at p
      continue;
    }
    if (cls == OverlapWhole) {
      ops.Remove(r);
      insertAt = pieces.size();
      continue;
    }
    if (cls == OverlapTail) {
      r.length = p - r.start;
      pieces.push_back(r);
      insertAt = pieces.size();
      continue;
    }
    // A cut head, a split or an identical run ends the walk.
    if (cls == OverlapHead) {
      r.start = e;
      r.length = end - e;
      insertAt = pieces.size();
      pieces.push_back(r);
    } else if (cls == OverlapInside) {
      Run head = r;
      head.length = p - r.start;
      pieces.push_back(head);
      if (e > p) pieces.push_back(ops.Make(p, e - p));
      if (end > e) pieces.push_back(ops.Tail(r, e, end - e));
      insert = false;
    } else {  // identical
      ops.Retarget(r);
      pieces.push_back(r);
      insert = false;
    }
    ++i;
    break;
  }
  if (insert) pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(insertAt), ops.Make(p, e - p));
  SpliceRuns(runs, first, i, pieces);
}
