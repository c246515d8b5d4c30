// Two controls on one shared data object: destroying one gives the shared StyleTable's
// references back, so the other's counts are what they were before it existed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EditColor.h"
#include "WindowFixture.h"

namespace {

// A dead slot is recorded as 0 without asking for its count, so an entry freed between two
// snapshots compares equal to one that never held a reference.
std::vector<int32_t> Counts(StyleTable& t) {
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < t.GetEntryCount(); ++i) out.push_back(t.IsLive(i) ? t.GetRefCount(i) : 0);
  return out;
}

StyleRecord Sized(uint8_t size) {
  StyleRecord r;
  // Zeroing first gives the fields other than the size one common value, so the records built here
  // differ in size alone.
  r.Zero();
  r.SetSize(size);
  return r;
}

TEST(StyleTableSharing, DestroyingOneControlReturnsItsReferences) {
  CTestParent parent;
  ASSERT_TRUE(parent.CreateParent());
  CKxGlobalDataManage data;
  RECT rc = {10, 10, 310, 210};
  CEditColor first;
  ASSERT_EQ(first.Create(parent, rc, &data, 0x201, 128, -1, 3000), 1);
  // Only the length is set, with no text behind it; the style ranges below stay within these 100
  // positions.
  first.m_nLength = 100;
  const StyleRecord a = Sized(12), b = Sized(14), c = Sized(20);
  first.m_styleRuns.SetStyleRange(0, 10, &a, 1);
  first.m_styleRuns.SetStyleRange(20, 10, &b, 1);
  // Starts in the middle of a's run and goes on over the unstyled gap and b's run, so the snapshot
  // also covers entries made by merging bold into existing styles.
  first.m_styleRuns.ChangeStyleAttribute(5, 30, AttrBold, 1, 1);
  const std::vector<int32_t> before = Counts(data.m_styleTable);
  {
    // The inner scope ends this object's life before the counts are read again, so references
    // given back by its destructor are included.
    auto second = std::make_unique<CEditColor>();
    ASSERT_EQ(second->Create(parent, rc, &data, 0x201, 128, -1, 3000), 1);
    second->m_nLength = 50;
    second->m_styleRuns.SetStyleRange(0, 10, &a, 1);  // shares first's entries
    second->m_styleRuns.SetStyleRange(10, 10, &c, 1);
    second->m_styleRuns.ChangeStyleAttribute(0, 40, AttrItalic, 1, 1);
    second->m_styleRuns.SetStyleRange(45, 5, &b, 0);
    // Proves that the second control did change the counts; otherwise the comparison below could
    // pass without testing anything.
    EXPECT_NE(Counts(data.m_styleTable), before);
    ::DestroyWindow(second->m_hWnd);
    PumpMessages();
  }
  std::vector<int32_t> after = Counts(data.m_styleTable);
  // The table may have gained slots meanwhile. Both lists are padded with 0 to the longer size, so
  // a slot added by the second control must be dead now: {2, 1} before matches {2, 1, 0} after.
  after.resize(before.size() > after.size() ? before.size() : after.size(), 0);
  std::vector<int32_t> expected = before;
  expected.resize(after.size(), 0);
  EXPECT_EQ(after, expected);
  // The first control still reads its own styles.
  StyleRecord rec;
  // Position 2 lies before the bold change that began at 5, so the run there must still be exactly
  // a.
  ASSERT_EQ(first.m_styleRuns.GetStyleAt(2, &rec, nullptr, nullptr), 1);
  EXPECT_EQ(rec.Equals(a), 1);
  // And the resolution operations read the created control's default style.
  EXPECT_EQ(first.GetDefaultTextColor(), 0u);
  EXPECT_EQ(first.GetDefaultBackColor(), 0xFFFFFFu);
  EXPECT_EQ(first.GetDefaultSize(), 9u);
  // rec still holds a, whose own size 12 wins over the default of 9.
  EXPECT_EQ(first.ResolveSize(rec), 12u);
  EXPECT_EQ(first.ResolveFontIndex(rec), 0u);
  StyleRecord zero;
  zero.Zero();
  EXPECT_EQ(first.StylesNeedFontChange(&zero, &a), 1);
  EXPECT_EQ(first.StylesNeedFontChange(&zero, &zero), 0);
  first.m_styleRuns.Clear();
  // With the second control gone and these runs cleared, a live entry left here would be a leaked
  // reference.
  EXPECT_EQ(data.m_styleTable.GetLiveCount(), 0u);
}

TEST(ControlRunQueries, ObjectAndLinkAtPosition) {
  CTestParent parent;
  ASSERT_TRUE(parent.CreateParent());
  CKxGlobalDataManage data;
  RECT rc = {10, 10, 310, 210};
  CEditColor edit;
  ASSERT_EQ(edit.Create(parent, rc, &data, 0x201, 128, -1, 3000), 1);
  edit.m_nLength = 20;
  edit.m_objectRuns.SetObjectRange(5, 1, ObjectImage, 4, 1);
  edit.m_lines.m_links.SetLinkRange(8, 6, nullptr, 1);
  // The value 77 is one that no lookup here produces, so it shows whether a call wrote its
  // outputs.
  uint32_t remaining = 77, start = 77;
  int32_t kind = 77, value = 77;
  const KxChar* target = KX_TEXT("x");
  // Position 21 is past the length of 20: both lookups return 0 and leave the outputs alone.
  EXPECT_EQ(edit.ObjectAtPosition(21, &remaining, &kind, &value), 0);
  EXPECT_EQ(edit.LinkAt(21, &remaining, &target, &start), 0);
  EXPECT_EQ(remaining, 77u);
  EXPECT_EQ(kind, 77);
  EXPECT_EQ(start, 77u);
  // The end of the text, 20, is still accepted: the result is 0 too, but the outputs are written.
  EXPECT_EQ(edit.ObjectAtPosition(20, &remaining, &kind, &value), 0);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(edit.LinkAt(20, &remaining, &target, &start), 0);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(edit.ObjectAtPosition(5, &remaining, &kind, &value), 1);
  EXPECT_EQ(kind, ObjectImage);
  EXPECT_EQ(value, 4);
  // The link covers 8 up to 14, so from 10 there are 4 positions left and the start is 8. The null
  // target it was set with replaces the "x".
  EXPECT_EQ(edit.LinkAt(10, &remaining, &target, &start), 1);
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(remaining, 4u);
  EXPECT_EQ(start, 8u);
}

}  // namespace
