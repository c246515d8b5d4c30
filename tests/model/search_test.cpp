/*
 * Exercises range-overlap classification, binary search over sorted keys and records, and interval
 * search over runs. Small tables pin the edge cases, then loops compare the unsigned overlap, key
 * and interval routines with a plain answer worked out beside them. A search answers with found
 * and index; on a miss the index is where the key or position would go, so it may equal the
 * element count. The random tests use fixed seeds, so a failing round can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "SortedSearch.h"

namespace {

// Two half-open ranges, [a1, a2) and [b1, b2), with the overlap class expected for them.
struct OverlapCase {
  uint32_t a1, a2, b1, b2;
  int expected;
};

TEST(RangeOverlap, Table) {
  // Ranges that only touch are class 0. An empty range still counts as overlapping when it lies
  // strictly inside the other: [7,7) in [5,10) gives 3, but [5,5) at its edge gives 0.
  const OverlapCase cases[] = {
      {0, 5, 5, 9, 0},   {5, 9, 0, 5, 0},   {5, 10, 5, 10, 5}, {5, 10, 5, 20, 2}, {5, 10, 4, 20, 4},
      {5, 10, 2, 10, 4}, {5, 10, 6, 10, 3}, {5, 10, 5, 8, 3},  {5, 10, 2, 7, 1},  {5, 10, 10, 12, 0},
      {5, 10, 7, 7, 3},  {5, 10, 5, 5, 0},  {5, 10, 10, 10, 0}, {7, 7, 5, 10, 4}, {5, 5, 5, 10, 0},
      {5, 5, 5, 5, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyRangeOverlap(c.a1, c.a2, c.b1, c.b2), c.expected)
        << "[" << c.a1 << "," << c.a2 << ") vs [" << c.b1 << "," << c.b2 << ")";
    // These values all fit in the positive signed range, so both forms must give the same class.
    EXPECT_EQ(ClassifyRangeOverlapSigned(static_cast<int32_t>(c.a1), static_cast<int32_t>(c.a2),
                                         static_cast<int32_t>(c.b1), static_cast<int32_t>(c.b2)),
              c.expected);
  }
}

TEST(RangeOverlap, SignedOrdersNegativesBelowZero) {
  EXPECT_EQ(ClassifyRangeOverlapSigned(-20, -5, 0, 300), 0);
  // -20 is below 0 and 5 lies inside [0,300), so the first range starts earlier and ends within
  // the second: class 2.
  EXPECT_EQ(ClassifyRangeOverlapSigned(-20, 5, 0, 300), 2);
  // The unsigned form would see -20 as a huge value.
  EXPECT_EQ(ClassifyRangeOverlap(static_cast<uint32_t>(-20), 5, 0, 300), 0);
}

// The meaning of each class, checked against brute force over small ranges.
TEST(RangeOverlap, AgreesWithDefinition) {
  // Each end starts from its own beginning, so empty ranges are covered but reversed ones are not.
  for (uint32_t a1 = 0; a1 < 7; ++a1)
    for (uint32_t a2 = a1; a2 < 7; ++a2)
      for (uint32_t b1 = 0; b1 < 7; ++b1)
        for (uint32_t b2 = b1; b2 < 7; ++b2) {
          int c = ClassifyRangeOverlap(a1, a2, b1, b2);
          bool meet = a1 < b2 && b1 < a2;
          int want;
          // The order of these tests matters: equal ranges also satisfy the containment test, so
          // class 5 must be decided before class 3.
          if (!meet) want = 0;
          else if (a1 == b1 && a2 == b2) want = 5;
          else if (a1 <= b1 && b2 <= a2) want = 3;
          else if (a1 <= b1) want = 2;
          else if (b2 < a2) want = 1;
          else want = 4;
          ASSERT_EQ(c, want) << a1 << " " << a2 << " " << b1 << " " << b2;
        }
}

SearchResult SearchU32(const std::vector<uint32_t>& v, uint32_t key) {
  return BinarySearchU32(v.data(), static_cast<int64_t>(v.size()), key);
}

TEST(KeySearch, Table) {
  std::vector<uint32_t> keys = {10, 20, 30};
  struct { uint32_t key; int found; uint32_t index; } cases[] = {
      {20, 1, 1}, {5, 0, 0}, {15, 0, 1}, {25, 0, 2}, {35, 0, 3}, {10, 1, 0}, {30, 1, 2}};
  for (const auto& c : cases) {
    SearchResult r = SearchU32(keys, c.key);
    EXPECT_EQ(r.found, c.found) << c.key;
    EXPECT_EQ(r.index, c.index) << c.key;
  }
  // With a count of 0 the null pointer must not be read.
  SearchResult empty = BinarySearchU32(nullptr, 0, 7);
  EXPECT_EQ(empty.found, 0);
  EXPECT_EQ(empty.index, 0u);
}

// Pins which of several equal keys is answered. In the second vector the 5s sit at 1 to 3 and the
// answer is 2, so callers cannot count on getting the first match.
TEST(KeySearch, Duplicates) {
  SearchResult r = SearchU32({5, 5, 5}, 5);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.index, 0u);
  r = SearchU32({1, 5, 5, 5, 9}, 5);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.index, 2u);
}

// The second argument picks the field: 0 searches 100, 200, 300 and 1 searches 1, 2, 3. Negative
// fields need the signed form, since -30 and -10 read as unsigned would sort above 40.
TEST(KeySearch, RecordFieldsSignedAndUnsigned) {
  // Three-field records; search the second field.
  std::vector<int32_t> rec = {0, -30, 7, 0, -10, 7, 0, 40, 7};
  SearchResult r = BinarySearch12(rec.data(), 1, 3, -10);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.index, 1u);
  r = BinarySearch12(rec.data(), 1, 3, 0);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.index, 2u);
  std::vector<uint32_t> urec = {100, 1, 0, 200, 2, 0, 300, 3, 0};
  r = BinarySearchU12(urec.data(), 0, 3, 250);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.index, 2u);
  r = BinarySearchU12(urec.data(), 1, 3, 3);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.index, 2u);
}

// Against brute force: found means the key is at that index; not found means the index is
// the insertion point that keeps the vector sorted.
TEST(KeySearch, BruteForce) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint32_t> v(rng() % 12);
    for (auto& x : v) x = rng() % 20;
    std::sort(v.begin(), v.end());
    // Elements stay below 20, so keys 20 and 21 are always absent and test insertion at the end.
    for (uint32_t key = 0; key < 22; ++key) {
      SearchResult r = SearchU32(v, key);
      bool present = std::find(v.begin(), v.end(), key) != v.end();
      ASSERT_EQ(r.found, present ? 1 : 0);
      if (present) {
        // Stops the test before an index past the end is used to read the vector. With duplicates
        // any matching index is accepted.
        ASSERT_LT(r.index, v.size());
        ASSERT_EQ(v[r.index], key);
      } else {
        ASSERT_EQ(r.index, static_cast<uint32_t>(std::lower_bound(v.begin(), v.end(), key) - v.begin()));
      }
    }
  }
}

struct TestRun {
  uint32_t start, length;
};

SearchResult FindRunIn(const std::vector<TestRun>& runs, uint32_t pos) {
  // The search sees the runs only through the two callbacks, which fetch start and length by
  // index.
  return FindInterval(static_cast<int64_t>(runs.size()), pos, [&](int64_t i) { return runs[i].start; },
                      [&](int64_t i) { return runs[i].length; });
}

TEST(IntervalSearch, Table) {
  // Runs 1 and 2 both start at 5, but run 1 is empty and holds nothing, so the answer must be 2.
  SearchResult r = FindRunIn({{0, 5}, {5, 0}, {5, 5}}, 5);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.index, 2u);
  std::vector<TestRun> two = {{2, 2}, {8, 1}};
  struct { uint32_t pos; int found; uint32_t index; } cases[] = {
      {0, 0, 0}, {2, 1, 0}, {3, 1, 0}, {5, 0, 1}, {8, 1, 1}, {9, 0, 2}, {100, 0, 2}};
  for (const auto& c : cases) {
    r = FindRunIn(two, c.pos);
    EXPECT_EQ(r.found, c.found) << c.pos;
    EXPECT_EQ(r.index, c.index) << c.pos;
  }
}

TEST(IntervalSearch, BruteForce) {
  std::mt19937 rng(777);
  for (int round = 0; round < 3000; ++round) {
    std::vector<TestRun> runs;
    uint32_t at = rng() % 3;
    size_t n = 1 + rng() % 8;
    for (size_t i = 0; i < n; ++i) {
      uint32_t len = rng() % 4;  // zero-length runs included
      runs.push_back({at, len});
      at += len + rng() % 3;
    }
    for (uint32_t pos = 0; pos < at + 3; ++pos) {
      SearchResult r = FindRunIn(runs, pos);
      // Runs never overlap here, so at most one can hold the position and the scan finds it
      // whatever the order.
      int holder = -1;
      for (size_t i = 0; i < runs.size(); ++i)
        if (pos >= runs[i].start && pos < runs[i].start + runs[i].length) holder = static_cast<int>(i);
      if (holder >= 0) {
        ASSERT_EQ(r.found, 1) << "pos " << pos << " round " << round;
        ASSERT_EQ(r.index, static_cast<uint32_t>(holder));
      } else {
        ASSERT_EQ(r.found, 0) << "pos " << pos << " round " << round;
        // Every run before the index ends at or before pos; every run from it starts after.
        for (size_t i = 0; i < runs.size(); ++i) {
          // An empty run has no units to lie before or after the position, so its side of the
          // index is left open.
          if (runs[i].length == 0) continue;
          if (i < r.index)
            ASSERT_LE(runs[i].start + runs[i].length, pos);
          else
            ASSERT_GT(runs[i].start, pos);
        }
      }
    }
  }
}

}  // namespace
