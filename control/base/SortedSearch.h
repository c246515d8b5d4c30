// Range overlap classification and the three-probe bisection shared by every sorted
// index of the control (text blocks, runs, lines, styles, the RTF writer's value lists).
#pragma once

#include <cstddef>
#include <cstdint>

// Class of run [a1, a2) against span [b1, b2):
// 0 disjoint or only touching, 1 the span covers the run's head, 2 it covers the run's
// tail (also starting at the run's start and reaching beyond its end), 3 it lies inside
// the run, 4 it covers the whole run and starts before it, 5 identical.
enum RangeOverlap {
  OverlapNone = 0,
  OverlapHead = 1,
  OverlapTail = 2,
  OverlapInside = 3,
  OverlapWhole = 4,
  OverlapSame = 5
};

int ClassifyRangeOverlap(uint32_t a1, uint32_t a2, uint32_t b1, uint32_t b2);
int ClassifyRangeOverlapSigned(int32_t a1, int32_t a2, int32_t b1, int32_t b2);

// Result of a search: found (1) at index, or not found (0) with the insertion index.
struct SearchResult {
  int found;
  uint32_t index;
};

// Three-probe bisection over `count` keys fetched by key(i). Keys must be sorted.
template <typename Key, typename GetKey>
SearchResult BisectKeys(int64_t count, Key key, GetKey get) {
  if (count <= 0) return {0, 0};
  int64_t lo = 0, hi = count - 1, mid = (count - 1) / 2;
  for (;;) {
    if (get(lo) == key) return {1, static_cast<uint32_t>(lo)};
    if (get(mid) == key) return {1, static_cast<uint32_t>(mid)};
    if (get(hi) == key) return {1, static_cast<uint32_t>(hi)};
    if (mid == lo || mid == hi) break;
    if (key > get(mid))
      lo = mid;
    else
      hi = mid;
    mid = lo + (hi - lo) / 2;
  }
  if (key < get(mid)) return {0, static_cast<uint32_t>(lo)};
  if (key < get(hi)) return {0, static_cast<uint32_t>(mid + 1)};
  return {0, static_cast<uint32_t>(hi + 1)};
}

// Records of three 32-bit fields; `field` (0..2) chooses the key.
SearchResult BinarySearch12(const int32_t* records, int field, int64_t count, int32_t key);
SearchResult BinarySearchU12(const uint32_t* records, int field, int64_t count, uint32_t key);
SearchResult BinarySearchU32(const uint32_t* values, int64_t count, uint32_t key);

// Interval search over non-overlapping runs sorted by start, each covering
// [start(i), start(i) + length(i)): found with the run holding the position, or not found
// with the index of the first run that starts after it. count must be at least 1.
template <typename GetStart, typename GetLength>
SearchResult FindInterval(int64_t count, uint32_t pos, GetStart start, GetLength length) {
  if (count <= 0) return {0, 0};
  auto inside = [&](int64_t i) {
    uint32_t s = start(i);
    return pos >= s && static_cast<uint64_t>(pos) < static_cast<uint64_t>(s) + length(i);
  };
  auto end = [&](int64_t i) { return static_cast<uint64_t>(start(i)) + length(i); };
  int64_t lo = 0, hi = count - 1, mid = (count - 1) / 2;
  for (;;) {
    if (inside(lo)) return {1, static_cast<uint32_t>(lo)};
    if (inside(mid)) return {1, static_cast<uint32_t>(mid)};
    if (inside(hi)) return {1, static_cast<uint32_t>(hi)};
    if (mid == lo || mid == hi) break;
    if (pos < end(mid))
      hi = mid;
    else
      lo = mid;
    mid = lo + (hi - lo) / 2;
  }
  if (pos < start(lo)) return {0, static_cast<uint32_t>(lo)};
  if (pos >= end(mid) && pos < start(hi)) return {0, static_cast<uint32_t>(mid + 1)};
  return {0, static_cast<uint32_t>(hi + 1)};
}
