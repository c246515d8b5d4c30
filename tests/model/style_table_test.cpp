#include <gtest/gtest.h>

#include "StyleTable.h"
#include "style_test_support.h"

namespace {

TEST(StyleTable, InterningIsExactAndCountsNothing) {
  StyleTable t;
  StyleRecord a = MakeRecord(StyleBold);
  EXPECT_EQ(t.Intern(a), 0u);
  EXPECT_EQ(t.Intern(a), 0u);
  EXPECT_EQ(t.GetRefCount(0), 0);
  // Bytes that do not count for display still make different entries.
  StyleRecord spare = a;
  spare.spare = 1;
  StyleRecord unsetByte = a;
  unsetByte.textG = 9;
  EXPECT_EQ(t.Intern(spare), 1u);
  EXPECT_EQ(t.Intern(unsetByte), 2u);
  EXPECT_EQ(t.GetLiveCount(), 3u);
}

TEST(StyleTable, FreedSlotsAreReusedOldestFirst) {
  StyleTable t;
  StyleRecord r[5];
  for (int i = 0; i < 5; ++i) r[i] = MakeRecord(StyleSize, static_cast<uint8_t>(10 + i));
  ASSERT_EQ(t.Intern(r[0]), 0u);
  ASSERT_EQ(t.Intern(r[1]), 1u);
  t.AddRef(0);
  t.AddRef(1);
  t.Release(0);
  t.Release(1);
  EXPECT_EQ(t.IsLive(0), 0);
  EXPECT_EQ(t.Intern(r[2]), 0u);
  EXPECT_EQ(t.Intern(r[3]), 1u);
  EXPECT_EQ(t.Intern(r[4]), 2u);
  EXPECT_EQ(t.GetEntryCount(), 3u);
}

// Each release takes one reference: the entry stays live, off the free list, while any is
// left, and is freed by the release of the last one only.
TEST(StyleTable, ReleaseCountsDown) {
  const StyleRecord a = MakeRecord(StyleItalic);
  for (int32_t held = 1; held <= 4; ++held) {
    StyleTable t;
    const uint32_t i = t.InternAndAddRef(a);
    for (int32_t k = 1; k < held; ++k) t.AddRef(i);
    ASSERT_EQ(t.GetRefCount(i), held);
    for (int32_t left = held - 1; left >= 0; --left) {
      t.Release(i);
      EXPECT_EQ(t.GetRefCount(i), left) << "held " << held;
      EXPECT_EQ(t.IsLive(i), left > 0 ? 1 : 0) << "held " << held << ", " << left << " left";
      EXPECT_EQ(t.m_free.size(), left > 0 ? 0u : 1u) << "held " << held << ", " << left << " left";
      uint32_t pos = 0;
      EXPECT_EQ(t.Find(a, &pos), left > 0 ? 1 : 0) << "held " << held << ", " << left << " left";
    }
    // The old record interns afresh at count 0.
    const uint32_t again = t.Intern(a);
    EXPECT_EQ(t.GetRefCount(again), 0);
    EXPECT_EQ(t.IsLive(again), 1);
  }
}

TEST(StyleTable, GetStyleBoundsAndStaleRecords) {
  StyleTable t;
  StyleRecord a = MakeRecord(StyleBold), out = MakeRecord(StyleLink);
  EXPECT_EQ(t.GetStyle(0, &out), 0);
  EXPECT_EQ(out.flags, StyleLink);
  uint32_t i = t.InternAndAddRef(a);
  t.Release(i);
  EXPECT_EQ(t.GetStyle(i, &out), 1);
  EXPECT_EQ(out.Equals(a), 1);
  EXPECT_EQ(t.GetStyle(1, &out), 0);
}

TEST(StyleTable, ByteOrderBeginsWithTheLowByteOfTheFlags) {
  StyleTable t;
  uint32_t colour = t.Intern(MakeRecord(StyleTextColor));
  uint32_t link = t.Intern(MakeRecord(StyleLink));
  ASSERT_EQ(t.m_sorted.size(), 2u);
  EXPECT_EQ(t.m_sorted[0], link);
  EXPECT_EQ(t.m_sorted[1], colour);
  EXPECT_TRUE(StyleKeyLess(MakeRecord(StyleLink), MakeRecord(StyleTextColor)));
  EXPECT_TRUE(StyleKeyGreater(MakeRecord(StyleTextColor), MakeRecord(StyleLink)));
  EXPECT_TRUE(StyleKeyEqual(MakeRecord(StyleLink), MakeRecord(StyleLink)));
}

TEST(StyleTable, FindAnswersTheInsertionPosition) {
  StyleTable t;
  uint32_t pos = 99;
  EXPECT_EQ(t.Find(MakeRecord(StyleBold), &pos), 0);
  EXPECT_EQ(pos, 0u);
  for (uint8_t s = 10; s <= 30; s += 10) t.Intern(MakeRecord(StyleSize, s));
  EXPECT_EQ(t.Find(MakeRecord(StyleSize, 20), &pos), 1);
  EXPECT_EQ(pos, 1u);
  EXPECT_EQ(t.Find(MakeRecord(StyleSize, 25), &pos), 0);
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(t.Find(MakeRecord(StyleSize, 35), &pos), 0);
  EXPECT_EQ(pos, 3u);
}

// A bad index neither reads nor writes outside the entries (the sanitizer build watches).
TEST(StyleTable, BadIndexesAreIgnored) {
  StyleTable t;
  t.Release(0);
  t.AddRef(7);
  t.Release(0xFFFFFFFFu);
  uint32_t i = t.InternAndAddRef(MakeRecord(StyleBold));
  t.AddRef(i + 1);
  t.Release(i + 5);
  EXPECT_EQ(t.GetRefCount(i), 1);
  EXPECT_EQ(t.GetEntryCount(), 1u);
  EXPECT_EQ(t.GetRefCount(1000), 0);
  EXPECT_EQ(t.IsLive(1000), 0);
}

// A second release of a freed slot must not free the entry that now holds an equal record.
TEST(StyleTable, DoubleReleaseLeavesTheLiveTwinAlone) {
  StyleTable t;
  const StyleRecord x = MakeRecord(StyleItalic), a = MakeRecord(StyleBold);
  ASSERT_EQ(t.InternAndAddRef(x), 0u);
  ASSERT_EQ(t.InternAndAddRef(a), 1u);
  t.Release(0);
  t.Release(1);                         // free list: 0, 1; slot 1 keeps a stale copy of a
  ASSERT_EQ(t.InternAndAddRef(a), 0u);  // a lives again, in slot 0
  t.Release(1);                         // the double release
  EXPECT_EQ(t.IsLive(0), 1);
  EXPECT_EQ(t.GetRefCount(0), 1);
  EXPECT_EQ(t.m_free.size(), 1u);
  // Nor does a freed slot take a reference and come back to life.
  t.AddRef(1);
  EXPECT_EQ(t.GetRefCount(1), 0);
  EXPECT_EQ(t.InternAndAddRef(x), 1u);
  EXPECT_EQ(t.GetRefCount(1), 1);
}

TEST(StyleTable, ReleaseByValue) {
  StyleTable t;
  const StyleRecord a = MakeRecord(StyleBold);
  uint32_t i = t.InternAndAddRef(a);
  t.AddRef(i);
  t.ReleaseByValue(MakeRecord(StyleItalic));  // not held: nothing
  EXPECT_EQ(t.GetRefCount(i), 2);
  t.ReleaseByValue(a);
  EXPECT_EQ(t.GetRefCount(i), 1);
  EXPECT_EQ(t.IsLive(i), 1);
  t.ReleaseByValue(a);
  EXPECT_EQ(t.IsLive(i), 0);
  ASSERT_EQ(t.m_free.size(), 1u);
  EXPECT_EQ(t.m_free.front(), i);
}

}  // namespace
