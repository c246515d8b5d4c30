#include <gtest/gtest.h>

#include <vector>

#include "StyleRuns.h"
#include "StyleTable.h"
#include "style_test_support.h"

namespace {

typedef std::vector<std::pair<uint32_t, uint32_t>> SpanList;

class StyleRunsTest : public ::testing::Test {
 protected:
  void SetUp() override { runs.Enable(&length, &table); }
  // The record of the run at `index`.
  StyleRecord RecordOf(size_t index) {
    StyleRecord r;
    r.Zero();
    table.GetStyle(runs.GetRuns().at(index).styleIndex, &r);
    return r;
  }
  uint32_t IndexOf(size_t index) { return runs.GetRuns().at(index).styleIndex; }
  void Check() { ExpectTableMatchesRuns(table, {&runs}); }
  const StyleRecord& Record(char name) const { return name == 'A' ? A : name == 'B' ? B : C; }

  StyleTable table;
  uint32_t length = 30;
  CKxEditStylePosManage runs;
  const StyleRecord A = MakeRecord(StyleBold);
  const StyleRecord B = MakeRecord(StyleItalic);
  const StyleRecord C = MakeRecord(StyleStrikeOut);
  const StyleRecord Link = MakeRecord(StyleLink);
};

TEST_F(StyleRunsTest, RefusesUntilEnabled) {
  CKxEditStylePosManage off;
  uint32_t index = 9, remaining = 9, start = 9;
  StyleRecord rec = A;
  EXPECT_EQ(off.FindRun(0, &index), 0);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(off.GetStyleAt(0, &rec, &remaining, &start), 0);
  EXPECT_EQ(remaining, 9u);
  EXPECT_EQ(start, 9u);
  off.SetStyleRange(0, 5, &B, 1);
  off.ChangeStyleAttribute(0, 5, AttrBold, 1, 1);
  off.OnInsert(0, 3);
  EXPECT_EQ(off.GetRunCount(), 0u);
  off.Clear();
}

TEST_F(StyleRunsTest, GetStyleAtReportsRunsAndGaps) {
  runs.SetStyleRange(0, 5, &A, 1);
  runs.SetStyleRange(10, 10, &B, 1);
  struct {
    uint32_t pos;
    int found;
    uint32_t remaining, start;
  } cases[] = {{7, 0, 3, 5}, {25, 0, 5, 20}, {12, 1, 8, 10}, {0, 1, 5, 0}, {4, 1, 1, 0}, {5, 0, 5, 5}, {30, 0, 0, 20}};
  for (const auto& c : cases) {
    StyleRecord rec = C;
    uint32_t remaining = 99, start = 99;
    EXPECT_EQ(runs.GetStyleAt(c.pos, &rec, &remaining, &start), c.found) << c.pos;
    EXPECT_EQ(remaining, c.remaining) << c.pos;
    EXPECT_EQ(start, c.start) << c.pos;
    EXPECT_EQ(rec.Equals(c.found ? (c.pos < 5 ? A : B) : C), 1) << c.pos;
  }
  uint32_t index = 99;
  EXPECT_EQ(runs.FindRun(30, &index), 0);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(runs.FindRun(12, &index), 1);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(runs.FindRun(7, &index), 0);
  EXPECT_EQ(index, 1u);

  runs.Clear();
  uint32_t remaining = 0, start = 99;
  EXPECT_EQ(runs.GetStyleAt(4, nullptr, &remaining, &start), 0);
  EXPECT_EQ(remaining, 26u);
  EXPECT_EQ(start, 0u);
}

TEST_F(StyleRunsTest, InsertionGrowsTheRunBefore) {
  runs.SetStyleRange(0, 5, &A, 1);
  runs.OnInsert(5, 1);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 6}}));
  runs.OnInsert(0, 2);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 8}}));
  runs.Clear();
  runs.SetStyleRange(3, 4, &A, 1);
  runs.SetStyleRange(10, 2, &B, 1);
  runs.OnInsert(0, 1);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{4, 4}, {11, 2}}));
  runs.OnInsert(9, 3);  // in the gap: only later runs move
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{4, 4}, {14, 2}}));
  Check();
}

TEST_F(StyleRunsTest, InsertionNextToALinkStaysOutside) {
  runs.SetStyleRange(0, 5, &Link, 1);
  runs.OnInsert(5, 1);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 5}}));
  EXPECT_EQ(runs.GetStyleAt(5, nullptr, nullptr, nullptr), 0);
  // Inside it the link is parted around the new units, which stay unstyled; each part
  // keeps the link's style and a reference to it.
  length = 32;
  runs.OnInsert(2, 2);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 2}, {4, 3}}));
  EXPECT_EQ(IndexOf(0), IndexOf(1));
  EXPECT_EQ(runs.GetStyleAt(2, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(runs.GetStyleAt(3, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(RecordOf(1).Equals(Link), 1);
  Check();
  runs.OnInsert(0, 3);  // a link at 0 moves
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{3, 2}, {7, 3}}));
  // Taking the units out again gives the run back as it was.
  runs.OnDelete(5, 2);
  runs.Normalize();
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{3, 5}}));
  Check();
}

TEST_F(StyleRunsTest, DeletionByClass) {
  runs.SetStyleRange(0, 2, &A, 0);
  runs.SetStyleRange(2, 2, &B, 0);
  runs.SetStyleRange(4, 2, &C, 0);
  const uint32_t b = IndexOf(1);
  runs.OnDelete(2, 2);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 2}, {2, 2}}));
  EXPECT_EQ(table.IsLive(b), 0);
  Check();

  runs.Clear();
  runs.SetStyleRange(0, 2, &A, 0);
  runs.SetStyleRange(2, 2, &B, 0);
  runs.SetStyleRange(4, 2, &C, 0);
  runs.OnDelete(2, 3);  // B keeps a zero-length place; C loses its head
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 2}, {2, 0}, {2, 1}}));
  EXPECT_EQ(RecordOf(1).Equals(B), 1);
  Check();

  runs.Clear();
  runs.SetStyleRange(0, 10, &A, 0);
  runs.SetStyleRange(20, 5, &B, 0);
  runs.OnDelete(3, 4);  // inside the first, the second moves
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 6}, {16, 5}}));
  runs.OnDelete(0, 30);  // the run that starts at the span's start stays, empty
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 0}}));
  Check();
}

// Every run inside the deleted span goes, also when the length has already been reduced
// (a relayout after the edit): after deleting all text only an empty run at 0 is left.
TEST_F(StyleRunsTest, DeletionAfterTheLengthShrank) {
  runs.SetStyleRange(0, 5, &A, 0);
  runs.SetStyleRange(5, 5, &B, 0);
  runs.SetStyleRange(20, 10, &C, 0);
  length = 26;  // [26, 30) already gone
  runs.OnDelete(26, 4);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 5}, {5, 5}, {20, 6}}));
  length = 0;
  runs.OnDelete(0, 26);  // only the run starting at 0 stays, empty
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 0}}));
  EXPECT_EQ(table.GetLiveCount(), 1u);
  Check();
  runs.Normalize();
  EXPECT_EQ(table.GetLiveCount(), 0u);
}

TEST_F(StyleRunsTest, SetStyleRangeSplitsARun) {
  runs.SetStyleRange(0, 10, &A, 1);
  const uint32_t a = IndexOf(0);
  runs.SetStyleRange(3, 5, &B, 1);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 3}, {3, 5}, {8, 2}}));
  EXPECT_EQ(RecordOf(1).Equals(B), 1);
  EXPECT_EQ(table.GetRefCount(a), 2);
  EXPECT_EQ(table.GetRefCount(IndexOf(1)), 1);
  Check();
}

TEST_F(StyleRunsTest, SetStyleRangeTable) {
  // Runs [2, 6) A and [10, 14) B, then one range over them; merge 1.
  struct {
    uint32_t p, n;
    SpanList expected;
  } cases[] = {
      {0, 30, {{0, 30}}},                        // covers both (class 4)
      {4, 8, {{2, 2}, {4, 8}, {12, 2}}},         // tail of A, head of B
      {0, 4, {{0, 4}, {4, 2}, {10, 4}}},         // head of A
      {2, 4, {{2, 4}, {10, 4}}},                 // exactly A
      {7, 2, {{2, 4}, {7, 2}, {10, 4}}},         // in the gap
      {2, 6, {{2, 6}, {10, 4}}},                 // A's start, beyond its end (class 2)
      {25, 10, {{2, 4}, {10, 4}, {25, 5}}},      // clipped to the text
  };
  for (const auto& c : cases) {
    runs.Clear();
    runs.SetStyleRange(2, 4, &A, 1);
    runs.SetStyleRange(10, 4, &B, 1);
    runs.SetStyleRange(c.p, c.n, &C, 1);
    EXPECT_EQ(Spans(runs.GetRuns()), c.expected) << c.p << " " << c.n;
    Check();
  }
}

TEST_F(StyleRunsTest, SetStyleRangeWithTheSameRecordAddsNoReference) {
  runs.SetStyleRange(0, 6, &A, 1);
  const uint32_t a = IndexOf(0);
  runs.SetStyleRange(0, 6, &A, 1);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 6}}));
  EXPECT_EQ(table.GetRefCount(a), 1);
  EXPECT_EQ(table.GetLiveCount(), 1u);
}

TEST_F(StyleRunsTest, SetStyleRangeAtTheEndAddsAZeroLengthRun) {
  runs.SetStyleRange(30, 4, &B, 1);
  EXPECT_TRUE(runs.GetRuns().empty());
  EXPECT_EQ(table.GetLiveCount(), 0u);
  runs.SetStyleRange(30, 4, &B, 0);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{30, 0}}));
  Check();
  runs.Normalize();
  EXPECT_TRUE(runs.GetRuns().empty());
  EXPECT_EQ(table.GetLiveCount(), 0u);
  runs.SetStyleRange(31, 4, &B, 0);  // past the end: refused
  runs.SetStyleRange(3, 4, nullptr, 0);
  runs.SetStyleRange(3, 0, &B, 0);
  EXPECT_TRUE(runs.GetRuns().empty());
}

TEST_F(StyleRunsTest, ClearStyleRange) {
  runs.SetStyleRange(0, 6, &A, 1);
  const uint32_t a = IndexOf(0);
  runs.ClearStyleRange(2, 3, 1);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 2}, {5, 1}}));
  EXPECT_EQ(IndexOf(1), a);
  EXPECT_EQ(table.GetRefCount(a), 2);
  runs.Clear();
  runs.SetStyleRange(0, 6, &A, 1);
  runs.ClearStyleRange(0, 6, 1);
  EXPECT_TRUE(runs.GetRuns().empty());
  EXPECT_EQ(table.GetLiveCount(), 0u);
  // Over several runs: head, whole and tail.
  runs.SetStyleRange(0, 4, &A, 1);
  runs.SetStyleRange(5, 2, &B, 1);
  runs.SetStyleRange(8, 4, &C, 1);
  runs.ClearStyleRange(2, 8, 1);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 2}, {10, 2}}));
  Check();
}

TEST_F(StyleRunsTest, ChangeStyleAttributeFillsGapsWithTheAttributeOnly) {
  runs.SetStyleRange(4, 3, &A, 1);  // A is bold only
  runs.ChangeStyleAttribute(0, 7, AttrBold, 1, 1);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 7}}));
  EXPECT_EQ(RecordOf(0).Equals(A), 1);
  Check();

  runs.Clear();
  const StyleRecord boldItalic = MakeRecord(StyleBold | StyleItalic);
  runs.SetStyleRange(4, 3, &boldItalic, 1);
  runs.ChangeStyleAttribute(0, 7, AttrBold, 1, 1);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 4}, {4, 3}}));
  EXPECT_EQ(RecordOf(0).Equals(A), 1);
  EXPECT_EQ(RecordOf(1).Equals(boldItalic), 1);
  Check();

  runs.Clear();
  runs.ChangeStyleAttribute(5, 10, AttrTextColor, 0x0000FF, 1);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{5, 10}}));
  EXPECT_EQ(RecordOf(0).Equals(MakeRecord(StyleTextColor, 0, 0x0000FF)), 1);
  Check();
}

TEST_F(StyleRunsTest, ChangeStyleAttributeKeepsTheOtherAttributes) {
  runs.SetStyleRange(0, 10, &A, 1);
  runs.ChangeStyleAttribute(3, 5, AttrTextColor, 0x0000FF, 1);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 3}, {3, 5}, {8, 2}}));
  EXPECT_EQ(RecordOf(0).Equals(A), 1);
  EXPECT_EQ(RecordOf(1).Equals(MakeRecord(StyleBold | StyleTextColor, 0, 0x0000FF)), 1);
  EXPECT_EQ(RecordOf(2).Equals(A), 1);
  Check();
  // Across runs and gaps: every unit gets the size, each run keeps the rest.
  runs.Clear();
  runs.SetStyleRange(2, 3, &A, 1);
  runs.SetStyleRange(8, 4, &B, 1);
  runs.ChangeStyleAttribute(0, 10, AttrSize, 20, 1);
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 2}, {2, 3}, {5, 3}, {8, 2}, {10, 2}}));
  EXPECT_EQ(RecordOf(0).Equals(MakeRecord(StyleSize, 20)), 1);
  EXPECT_EQ(RecordOf(1).Equals(MakeRecord(StyleBold | StyleSize, 20)), 1);
  EXPECT_EQ(RecordOf(3).Equals(MakeRecord(StyleItalic | StyleSize, 20)), 1);
  EXPECT_EQ(RecordOf(4).Equals(B), 1);
  Check();
}

TEST_F(StyleRunsTest, Wrappers) {
  const struct {
    void (CKxEditStylePosManage::*op)(uint32_t, uint32_t, uint32_t, int);
    uint32_t value;
    StyleRecord expected;
  } cases[] = {
      {&CKxEditStylePosManage::SetRangeTextColor, 0x123456, MakeRecord(StyleTextColor, 0, 0x123456)},
      {&CKxEditStylePosManage::SetRangeBackColor, 0x654321, MakeRecord(StyleBackColor, 0, 0, 0x654321)},
      {&CKxEditStylePosManage::SetRangeFont, 3, MakeRecord(StyleFont, 0, 0, 0, 3)},
      {&CKxEditStylePosManage::SetRangeSize, 0x10C, MakeRecord(StyleSize, 12)},
      {&CKxEditStylePosManage::SetRangeBold, 1, MakeRecord(StyleBold)},
      {&CKxEditStylePosManage::SetRangeItalic, 1, MakeRecord(StyleItalic)},
      {&CKxEditStylePosManage::SetRangeUnderline, 1, MakeRecord(StyleUnderline)},
  };
  for (const auto& c : cases) {
    runs.Clear();
    (runs.*c.op)(2, 3, c.value, 1);
    ASSERT_EQ(runs.GetRunCount(), 1u);
    EXPECT_EQ(RecordOf(0).Equals(c.expected), 1) << c.value;
  }
}

// Deletions that leave a zero-length run, then Normalize: the empty run goes, and the runs
// on its two sides merge when they hold the same record (never across different ones).
TEST_F(StyleRunsTest, NormalizeDropsEmptyRunsAndMerges) {
  struct Run {
    uint32_t start, length;
    char record;  // 'A', 'B' or 'C'
  };
  const struct Case {
    const char* what;
    std::vector<Run> runs;
    uint32_t at, count;  // the deletion
    SpanList before;     // what the deletion leaves
    std::vector<Run> after;
  } cases[] = {
      {"an empty run between two equal runs",
       {{0, 5, 'A'}, {5, 3, 'B'}, {8, 2, 'C'}, {10, 4, 'B'}}, 8, 3,
       {{0, 5}, {5, 3}, {8, 0}, {8, 3}},
       {{0, 5, 'A'}, {5, 6, 'B'}}},
      {"an empty run between two different runs",
       {{0, 5, 'A'}, {5, 2, 'C'}, {7, 3, 'B'}}, 5, 3,
       {{0, 5}, {5, 0}, {5, 2}},
       {{0, 5, 'A'}, {5, 2, 'B'}}},
      {"an empty run last, after two touching equal runs",
       {{0, 5, 'A'}, {5, 4, 'B'}, {9, 3, 'B'}, {12, 1, 'C'}}, 12, 18,
       {{0, 5}, {5, 4}, {9, 3}, {12, 0}},
       {{0, 5, 'A'}, {5, 7, 'B'}}},
      {"an empty run between equal runs after a gap",
       {{0, 5, 'B'}, {5, 2, 'C'}, {9, 3, 'B'}}, 5, 3,
       {{0, 5}, {5, 0}, {6, 3}},
       {{0, 5, 'B'}, {6, 3, 'B'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runs.Clear();
    length = 30;
    for (const Run& r : c.runs) runs.SetStyleRange(r.start, r.length, &Record(r.record), 0);
    runs.OnDelete(c.at, c.count);
    length = 30 - c.count;
    ASSERT_EQ(Spans(runs.GetRuns()), c.before);
    runs.Normalize();
    ASSERT_EQ(runs.GetRunCount(), c.after.size());
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(runs.GetRuns()[i].start, c.after[i].start) << "run " << i;
      EXPECT_EQ(runs.GetRuns()[i].length, c.after[i].length) << "run " << i;
      EXPECT_EQ(RecordOf(i).Equals(Record(c.after[i].record)), 1) << "run " << i;
    }
    Check();  // the dropped and merged runs gave their references back
  }
}

TEST_F(StyleRunsTest, NormalizeStaysAtIndexOneAfterDroppingThere) {
  // [0, 2) A, [2, 2) B, [2, 3) A: dropping B at index 1 does not look back at run 0.
  // The shape comes from a class-2 deletion: B [2, 4), A [4, 6), delete [2, 5) cuts B to
  // [2, 2) and A to [2, 3).
  length = 5;
  runs.SetStyleRange(0, 2, &A, 0);
  runs.SetStyleRange(2, 2, &B, 0);
  runs.SetStyleRange(4, 1, &A, 0);
  runs.OnInsert(5, 1);
  length = 6;
  runs.OnDelete(2, 3);
  length = 3;
  ASSERT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 2}, {2, 0}, {2, 1}}));
  runs.Normalize();
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 2}, {2, 1}}));
  EXPECT_EQ(IndexOf(0), IndexOf(1));
  runs.Normalize();
  EXPECT_EQ(Spans(runs.GetRuns()), (SpanList{{0, 3}}));
  Check();
}

TEST_F(StyleRunsTest, CollectStyleRuns) {
  runs.SetStyleRange(0, 5, &A, 1);
  runs.SetStyleRange(8, 12, &B, 1);
  std::vector<SavedStyleRun> saved;
  runs.CollectStyleRuns(3, 9, saved);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].record.Equals(A), 1);
  EXPECT_EQ(saved[0].offset, 0u);
  EXPECT_EQ(saved[0].length, 2u);
  EXPECT_EQ(saved[1].record.Equals(B), 1);
  EXPECT_EQ(saved[1].offset, 5u);
  EXPECT_EQ(saved[1].length, 4u);
  saved.clear();
  runs.CollectStyleRuns(15, 100, saved);  // clipped to the text
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].length, 5u);
  saved.clear();
  runs.CollectStyleRuns(31, 5, saved);
  runs.CollectStyleRuns(3, 0, saved);
  EXPECT_TRUE(saved.empty());
}

// SetStyleRange interning the record that only a removed run held: the entry must stay
// live for the new run, not be freed and handed to the next record interned.
TEST_F(StyleRunsTest, SetStyleRangeKeepsTheEntryOfARemovedRun) {
  runs.SetStyleRange(2, 2, &A, 1);
  runs.SetStyleRange(0, 10, &A, 1);  // removes [2, 4), whose reference was A's last
  Check();
  CKxEditStylePosManage other;
  other.Enable(&length, &table);
  other.SetStyleRange(0, 5, &B, 1);  // would take A's slot if it had been freed
  StyleRecord rec;
  ASSERT_EQ(runs.GetStyleAt(5, &rec, nullptr, nullptr), 1);
  EXPECT_EQ(rec.Equals(A), 1);
  ExpectTableMatchesRuns(table, {&runs, &other});
  other.Clear();
}

// Turning an attribute off that a run does not have gives the run its own record back:
// released first, then interned and referenced again, never referenced while free.
TEST_F(StyleRunsTest, ChangeStyleAttributeReinternsAReleasedRecord) {
  runs.SetStyleRange(0, 4, &B, 1);
  runs.ChangeStyleAttribute(0, 4, AttrBold, 0, 1);
  Check();
  CKxEditStylePosManage other;
  other.Enable(&length, &table);
  other.SetStyleRange(0, 4, &C, 1);
  StyleRecord rec;
  ASSERT_EQ(runs.GetStyleAt(1, &rec, nullptr, nullptr), 1);
  EXPECT_EQ(rec.Equals(B), 1);
  ExpectTableMatchesRuns(table, {&runs, &other});
  other.Clear();
}

// With no gap in the range, the attribute-only record is never interned, so nothing is
// left live at count 0.
TEST_F(StyleRunsTest, ChangeStyleAttributeLeavesNothingLiveAtZero) {
  runs.SetStyleRange(0, 4, &B, 1);
  runs.SetStyleRange(4, 4, &C, 1);
  runs.ChangeStyleAttribute(0, 8, AttrBold, 1, 1);
  EXPECT_EQ(table.GetLiveCount(), 2u);
  uint32_t pos = 0;
  EXPECT_EQ(table.Find(A, &pos), 0);  // bold only: not interned
  Check();
}

// Records from outside are interned in canonical form.
TEST_F(StyleRunsTest, SetStyleRangeInternsCanonicalRecords) {
  StyleRecord junk = MakeRecord(StyleBold | StyleSize, 12);
  junk.flags = static_cast<uint16_t>(junk.flags | 0x4200);
  junk.spare = 3;
  junk.textB = 9;
  junk.fontHigh = 1;
  runs.SetStyleRange(0, 4, &junk, 1);
  const StyleRecord clean = MakeRecord(StyleBold | StyleSize, 12);
  runs.SetStyleRange(10, 4, &clean, 1);
  EXPECT_EQ(IndexOf(0), IndexOf(1));
  EXPECT_EQ(RecordOf(0).Equals(clean), 1);
  EXPECT_EQ(table.GetLiveCount(), 1u);
}

}  // namespace
