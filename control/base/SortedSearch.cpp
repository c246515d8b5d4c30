/*
 * Signed and unsigned entry points share one overlap classifier and one bisection, each comparing
 * in its own type.
 */
#include "SortedSearch.h"

namespace {
template <typename T>
int Classify(T a1, T a2, T b1, T b2) {
  if (a1 >= b2 || b1 >= a2) return OverlapNone;
  // Must come before the next test, which would report identical ranges as OverlapInside.
  if (a1 == b1 && a2 == b2) return OverlapSame;
  if (a1 <= b1) return b2 <= a2 ? OverlapInside : OverlapTail;
  return b2 < a2 ? OverlapHead : OverlapWhole;
}
}  // namespace

int ClassifyRangeOverlap(uint32_t a1, uint32_t a2, uint32_t b1, uint32_t b2) {
  return Classify(a1, a2, b1, b2);
}

int ClassifyRangeOverlapSigned(int32_t a1, int32_t a2, int32_t b1, int32_t b2) {
  return Classify(a1, a2, b1, b2);
}

SearchResult BinarySearch12(const int32_t* records, int field, int64_t count, int32_t key) {
  return BisectKeys(count, key, [&](int64_t i) { return records[i * 3 + field]; });
}

SearchResult BinarySearchU12(const uint32_t* records, int field, int64_t count, uint32_t key) {
  // Record 2, field 1 reads element 7.
  return BisectKeys(count, key, [&](int64_t i) { return records[i * 3 + field]; });
}

SearchResult BinarySearchU32(const uint32_t* values, int64_t count, uint32_t key) {
  // Among duplicates, the first equal key probed wins, not necessarily the lowest index.
  return BisectKeys(count, key, [&](int64_t i) { return values[i]; });
}
