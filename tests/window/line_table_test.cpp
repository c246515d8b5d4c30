/*
 * Checks the line table without a real window, by writing line records directly into it and
 * comparing lookups, height estimates and edits with worked values. The fixture gives the table
 * pointers to its own fields, so a test changes the text length, options or client size by
 * assigning to a field. Records hold running totals, which is why a line's start and top come from
 * the record before it. Later steps within a test build on the records and links left by earlier
 * ones.
 */
#include <gtest/gtest.h>

#include "LayoutFixture.h"
#include "LineTable.h"

namespace {

// `end` is the position just past the line and `bottom` its lower edge, both counted from the
// start of the text, not per line.
LineRecord Rec(uint32_t end, uint32_t bottom, uint8_t flags = 0) { return {end, bottom, 0, 0, flags}; }

class LineTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.options = &options;
    view.clientWidth = &clientWidth;
    view.clientHeight = &clientHeight;
    view.aveCharWidth = &ave;
    table.m_view = view;
    table.AttachControl(this, nullptr, nullptr, &length, &caret);
  }
  LineTable table;
  LineOwnerView view;
  uint32_t options = 0x201, length = 20, caret = 0;
  int32_t clientWidth = 300, clientHeight = 200;
  uint16_t ave = 7;
};

TEST_F(LineTableTest, LineFromPosition) {
  table.m_records = {Rec(5, 20, LineParagraphEnd), Rec(12, 40, LineWrapped), Rec(20, 60)};
  struct Case {
    uint32_t pos;
    int preferNext;
    uint32_t line;
  };
  const Case cases[] = {{5, 0, 1}, {12, 0, 1}, {12, 1, 2}, {0, 1, 0}, {20, 0, 2},
                        {25, 0, 2}, {7, 0, 1}, {4, 0, 0}, {5, 1, 1}, {13, 0, 2}};
  for (const Case& c : cases) EXPECT_EQ(table.LineFromPosition(c.pos, c.preferNext), c.line) << c.pos;
  EXPECT_EQ(table.LineBottomAt(0, 1), 0u);
  EXPECT_EQ(table.LineBottomAt(12, 1), 60u);
  EXPECT_EQ(table.LineBottomAt(12, 0), 40u);
  // With no records both lookups return 0, which is then not a valid index.
  table.m_records.clear();
  EXPECT_EQ(table.LineFromPosition(9, 0), 0u);
  EXPECT_EQ(table.LineFromY(9), 0u);
}

TEST_F(LineTableTest, LineFromYAndClamping) {
  table.m_records = {Rec(5, 20, LineParagraphEnd), Rec(12, 40, LineWrapped), Rec(20, 60)};
  const uint32_t ys[][2] = {{0, 0}, {20, 0}, {21, 1}, {40, 1}, {41, 2}, {60, 2}, {100, 2}, {1, 0}};
  for (const auto& c : ys) EXPECT_EQ(table.LineFromY(c[0]), c[1]) << c[0];
  EXPECT_EQ(table.LineCount(), 3u);
  EXPECT_EQ(table.LastLineEnd(), 20u);
  EXPECT_EQ(table.LastLineBottom(), 60u);
  EXPECT_EQ(table.LineStart(0), 0u);
  EXPECT_EQ(table.LineStart(2), 12u);
  // An index past the end gives the last line's end or bottom, while height and flags read as 0.
  EXPECT_EQ(table.LineStart(9), 20u);
  EXPECT_EQ(table.LineTop(1), 20u);
  EXPECT_EQ(table.LineBottom(9), 60u);
  EXPECT_EQ(table.LineHeight(1), 20u);
  EXPECT_EQ(table.LineHeight(9), 0u);
  EXPECT_EQ(table.IsParagraphEnd(0), 1);
  EXPECT_EQ(table.IsParagraphEnd(1), 0);
  EXPECT_EQ(table.IsParagraphEnd(9), 0);
  EXPECT_EQ(table.IsWordContinuation(2), 1);
  EXPECT_EQ(table.IsWordContinuation(1), 0);
  EXPECT_EQ(table.IsWordContinuation(9), 0);
  LineRecord r = {};
  uint32_t start = 99, top = 99;
  EXPECT_EQ(table.GetLine(1, &r, &start, &top), 1);
  EXPECT_EQ(r.end, 12u);
  EXPECT_EQ(start, 5u);
  EXPECT_EQ(top, 20u);
  EXPECT_EQ(table.GetLine(3, &r, nullptr, nullptr), 0);
  EXPECT_EQ(table.IsLayoutComplete(), 1);
  length = 21;
  EXPECT_EQ(table.IsLayoutComplete(), 0);
}

TEST_F(LineTableTest, ParagraphEndAndBoundaries) {
  table.m_records = {Rec(5, 20, LineParagraphEnd), Rec(12, 40, LineWrapped), Rec(20, 60, LineParagraphEnd),
                     Rec(25, 80)};
  EXPECT_EQ(table.FindParagraphEnd(0, 5), 2u);   // the edit ends at line 0's end
  EXPECT_EQ(table.FindParagraphEnd(0, 3), 0u);
  EXPECT_EQ(table.FindParagraphEnd(1, 7), 2u);
  EXPECT_EQ(table.FindParagraphEnd(3, 22), 3u);
  EXPECT_EQ(table.FindParagraphEnd(9, 22), 3u);
  // Without a paragraph flag the search ends at the last line.
  table.m_records = {Rec(5, 20), Rec(12, 40)};
  EXPECT_EQ(table.FindParagraphEnd(0, 2), 1u);

  const uint8_t est = LineEstimated;
  std::vector<LineRecord> v = {Rec(5, 20, est), Rec(10, 40, est), Rec(15, 60, est), Rec(20, 80, est),
                               Rec(25, 100, est | LineWrapped), Rec(30, 120, est), Rec(35, 140, est)};
  EXPECT_EQ(LineTable::FindLineBoundary(v, 3, 0), 0u);  // line 0 is never tested
  EXPECT_EQ(LineTable::FindLineBoundary(v, 6, 0), 4u);
  EXPECT_EQ(LineTable::FindLineBoundary(v, 5, 1), 7u);  // estimated continuations to the end
  EXPECT_EQ(LineTable::FindLineBoundary(v, 0, 1), 4u);
  // A line that is no longer estimated stops the search too, so going back from 3 now gives 2
  // instead of 0.
  v[2].flags = 0;
  EXPECT_EQ(LineTable::FindLineBoundary(v, 3, 0), 2u);
}

TEST_F(LineTableTest, DocumentHeightAndBatch) {
  length = 1000;
  for (uint32_t i = 0; i < 10; ++i) table.m_records.push_back(Rec(10 * (i + 1), 20 * (i + 1)));
  uint32_t screens = 3u * static_cast<uint32_t>(GetSystemMetrics(SM_CYFULLSCREEN));
  // Ten lines cover 100 units, and the estimate divides by 9, one less than their average: 1000 /
  // 9 gives 111 lines of 20, plus the screens margin.
  EXPECT_EQ(table.GetDocumentHeight(), 111u * 20u + screens);
  // Once the last end reaches the length, the height is the exact last bottom, without the margin.
  table.m_records.Set(9, Rec(1000, 200));
  EXPECT_EQ(table.GetDocumentHeight(), 200u);
  length = 0;
  EXPECT_EQ(table.GetDocumentHeight(), 0u);
  // Lines of one unit or none, and no lines at all, divide by nothing.
  length = 1000;
  table.m_records = {Rec(1, 20), Rec(2, 40)};
  EXPECT_EQ(table.GetDocumentHeight(), 1000u * 20u + screens);
  table.m_records = {Rec(0, 20)};
  EXPECT_EQ(table.GetDocumentHeight(), 1000u * 20u + screens);
  table.m_records.clear();
  EXPECT_EQ(table.GetDocumentHeight(), screens);

  // 300 / 7 is 42 characters by 200 rows, or 8400, so the minimum of 10240 applies.
  EXPECT_EQ(table.GetLayoutBatch(), 10240u);
  clientWidth = 1000;
  clientHeight = 800;
  ave = 6;
  EXPECT_EQ(table.GetLayoutBatch(), 166u * 800u);
  ave = 0;
  EXPECT_GE(table.GetLayoutBatch(), 10240u);
  EXPECT_EQ(table.IsUrlDetectionOn(), 1);
  options = 1;
  EXPECT_EQ(table.IsUrlDetectionOn(), 0);
}

TEST_F(LineTableTest, ShiftTruncateReset) {
  length = 30;
  table.m_records = {Rec(5, 20), Rec(12, 40), Rec(20, 60), Rec(30, 80)};
  table.ShiftLines(2, 2, -5, -3);
  EXPECT_EQ(table.m_records[1].end, 12u);
  EXPECT_EQ(table.m_records[2].end, 17u);
  EXPECT_EQ(table.m_records[2].bottom, 55u);
  EXPECT_EQ(table.m_records[3].end, 27u);
  table.ShiftLines(0, 9, 5, 3);  // a count past the end stops at the end
  EXPECT_EQ(table.m_records[3].end, 30u);

  table.m_links.SetLinkRange(2, 2, nullptr, 0);
  table.m_links.SetLinkRange(14, 4, nullptr, 0);
  table.m_links.SetLinkRange(25, 2, nullptr, 0);
  // Keeping as many lines as exist changes neither lines nor links.
  table.TruncateLines(4);
  EXPECT_EQ(table.LineCount(), 4u);
  EXPECT_EQ(table.m_links.GetRuns().size(), 3u);
  table.TruncateLines(2);
  EXPECT_EQ(table.LineCount(), 2u);
  const KxChar* target = nullptr;
  EXPECT_EQ(table.m_links.GetLinkAt(2, &target, nullptr, nullptr), 1);
  std::vector<LinkRunList::RunView> runs = table.m_links.GetRuns();
  // Line 1 now ends at 15: the link reaching into the dropped lines is cut there.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].start, 14u);
  EXPECT_EQ(runs[1].length, 1u);
  table.TruncateLines(0);
  EXPECT_EQ(table.LineCount(), 0u);
  EXPECT_EQ(table.m_links.GetLinkAt(2, &target, nullptr, nullptr), 0);
  table.m_records = {Rec(5, 20)};
  table.m_links.SetLinkRange(1, 2, nullptr, 0);
  table.ResetLines();
  EXPECT_EQ(table.LineCount(), 0u);
  EXPECT_TRUE(table.m_links.GetRuns().empty());

  std::vector<UrlRange> urls = {{3, 10}, {20, 5}};
  table.ApplyUrlRanges(urls);
  runs = table.m_links.GetRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].start, 3u);
  EXPECT_EQ(runs[0].length, 10u);
  EXPECT_TRUE(runs[0].target.empty());
  EXPECT_EQ(runs[1].start, 20u);
}

}  // namespace
