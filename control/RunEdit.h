// The edits every run list makes alike (style, object and link runs): finding a run and
// following text that is inserted or deleted. Runs are records with `start` and `length`
// members, sorted by start and not overlapping.
#pragma once

#include <cstdint>
#include <vector>

#include "SortedSearch.h"

// Interval search over the runs: found with the run holding `position`, else not found
// with the first run starting after it. An empty vector gives not found, 0.
template <typename Run>
SearchResult FindRunIn(const std::vector<Run>& runs, uint32_t position) {
  return FindInterval(
      static_cast<int64_t>(runs.size()), position, [&](int64_t i) { return runs[static_cast<size_t>(i)].start; },
      [&](int64_t i) { return runs[static_cast<size_t>(i)].length; });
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

// What a position lies in, for the Get...At operations: the index of the run holding it
// (remaining = run end - position, run start), or -1 in a gap (remaining up to the next
// run or the text end, run start = end of the previous run or 0). Positions at or past
// the text length are in the gap after the last run. Outputs may be null.
template <typename Run>
int64_t LocateRun(const std::vector<Run>& runs, uint32_t position, uint32_t textLength, uint32_t* remaining,
                  uint32_t* runStart) {
  SearchResult r = FindRunIn(runs, position);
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
