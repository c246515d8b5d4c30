#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectRuns.h"

namespace {

typedef std::vector<std::pair<uint32_t, uint32_t>> SpanList;

SpanList Spans(const std::vector<ObjectRun>& runs) {
  SpanList out;
  for (const ObjectRun& r : runs) out.emplace_back(r.start, r.start + r.length);
  return out;
}
SpanList Spans(const std::vector<LinkRunList::RunView>& runs) {
  SpanList out;
  for (const auto& r : runs) out.emplace_back(r.start, r.start + r.length);
  return out;
}
std::u16string Target(const LinkRunList::RunView& v) { return std::u16string(v.target.begin(), v.target.end()); }

class ObjectRunsTest : public ::testing::Test {
 protected:
  void SetUp() override { objects.Enable(&length); }
  uint32_t length = 30;
  ObjectRunList objects;
};

TEST_F(ObjectRunsTest, RefusesUntilEnabled) {
  ObjectRunList off;
  uint32_t index = 5;
  EXPECT_EQ(off.FindRun(0, &index), 0);
  EXPECT_EQ(index, 0u);
  off.SetObjectRange(0, 1, ObjectImage, 1, 1);
  EXPECT_EQ(off.GetRunCount(), 0u);
  int32_t kind = 7, value = 7;
  uint32_t remaining = 7, start = 7;
  EXPECT_EQ(off.GetObjectAt(0, &kind, &value, &remaining, &start), 0);
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(remaining, 7u);
}

TEST_F(ObjectRunsTest, InsertionMovesButNeverGrows) {
  const struct {
    uint32_t at;
    SpanList expected;
  } cases[] = {{5, {{8, 9}}}, {6, {{5, 6}}}, {0, {{8, 9}}}, {3, {{8, 9}}}, {10, {{5, 6}}}};
  for (const auto& c : cases) {
    objects.Clear();
    objects.SetObjectRange(5, 1, ObjectImage, 3, 1);
    objects.OnInsert(c.at, 3);
    EXPECT_EQ(Spans(objects.GetRuns()), c.expected) << c.at;
  }
  // Inside a longer run: it keeps its start and length.
  objects.Clear();
  objects.SetObjectRange(5, 4, ObjectOther, 0, 1);
  objects.OnInsert(7, 2);
  EXPECT_EQ(Spans(objects.GetRuns()), (SpanList{{5, 9}}));
}

TEST_F(ObjectRunsTest, DeletionByClass) {
  const struct {
    uint32_t p, n;
    SpanList expected;
  } cases[] = {{5, 1, {}}, {4, 3, {}}, {3, 2, {{3, 4}}}, {6, 2, {{5, 6}}}, {0, 30, {}}};
  for (const auto& c : cases) {
    objects.Clear();
    objects.SetObjectRange(5, 1, ObjectImage, 3, 1);
    objects.OnDelete(c.p, c.n);
    EXPECT_EQ(Spans(objects.GetRuns()), c.expected) << c.p << " " << c.n;
  }
  // A longer run: head, tail, inside, and the class-2 cut that leaves it empty.
  const struct {
    uint32_t p, n;
    SpanList expected;
  } longer[] = {{8, 4, {{8, 11}}}, {12, 5, {{10, 12}}}, {11, 2, {{10, 13}}}, {10, 7, {{10, 10}}}};
  for (const auto& c : longer) {
    objects.Clear();
    objects.SetObjectRange(10, 5, ObjectOther, 0, 1);
    objects.OnDelete(c.p, c.n);
    EXPECT_EQ(Spans(objects.GetRuns()), c.expected) << c.p << " " << c.n;
  }
}

TEST_F(ObjectRunsTest, DeletionAfterTheLengthShrank) {
  objects.SetObjectRange(2, 1, ObjectImage, 1, 1);
  objects.SetObjectRange(20, 1, ObjectImage, 2, 1);
  objects.SetObjectRange(29, 1, ObjectImage, 3, 1);
  length = 0;
  objects.OnDelete(0, 30);
  EXPECT_TRUE(objects.GetRuns().empty());
}

TEST_F(ObjectRunsTest, KindAndValueAt) {
  objects.SetObjectRange(5, 1, ObjectImage, 42, 1);
  int32_t kind = 9, value = 9;
  uint32_t remaining = 0, start = 0;
  EXPECT_EQ(objects.GetKindAndValueAt(3, &kind, &value, &remaining, &start), 0);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(remaining, 2u);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(objects.GetKindAndValueAt(5, &kind, &value, &remaining, &start), 1);
  EXPECT_EQ(kind, ObjectImage);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(remaining, 1u);
  EXPECT_EQ(start, 5u);
  kind = value = 9;
  EXPECT_EQ(objects.GetObjectAt(7, &kind, &value, &remaining, &start), 0);
  EXPECT_EQ(kind, 9);  // a gap leaves them
  EXPECT_EQ(remaining, 23u);
  EXPECT_EQ(start, 6u);
  EXPECT_EQ(objects.GetObjectAt(30, nullptr, nullptr, &remaining, nullptr), 0);
  EXPECT_EQ(remaining, 0u);
}

TEST_F(ObjectRunsTest, SetObjectRange) {
  objects.SetObjectRange(5, 1, ObjectImage, 3, 1);
  objects.SetObjectRange(5, 1, ObjectImage, 7, 1);
  std::vector<ObjectRun> r = objects.GetRuns();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].value, 7);
  EXPECT_EQ(r[0].ObjectValueDiffers(ObjectImage, 7), 0);
  EXPECT_EQ(r[0].ObjectValueDiffers(ObjectOther, 7), 1);

  // Inside a run of the other kind: split around the new object.
  objects.Clear();
  objects.SetObjectRange(3, 3, ObjectOther, 0, 1);
  objects.SetObjectRange(5, 1, ObjectImage, 7, 1);
  r = objects.GetRuns();
  EXPECT_EQ(Spans(r), (SpanList{{3, 5}, {5, 6}}));
  EXPECT_EQ(r[0].kind, ObjectOther);
  EXPECT_EQ(r[1].kind, ObjectImage);
  objects.Clear();
  objects.SetObjectRange(3, 5, ObjectOther, 0, 1);
  objects.SetObjectRange(5, 1, ObjectImage, 7, 1);
  r = objects.GetRuns();
  EXPECT_EQ(Spans(r), (SpanList{{3, 5}, {5, 6}, {6, 8}}));
  EXPECT_EQ(r[2].kind, ObjectOther);

  // Over several runs, and clipped at the end.
  objects.Clear();
  for (uint32_t p : {2u, 4u, 6u, 8u}) objects.SetObjectRange(p, 1, ObjectImage, static_cast<int32_t>(p), 1);
  objects.SetObjectRange(3, 5, ObjectOther, 1, 1);
  EXPECT_EQ(Spans(objects.GetRuns()), (SpanList{{2, 3}, {3, 8}, {8, 9}}));
  objects.SetObjectRange(28, 10, ObjectOther, 1, 1);
  EXPECT_EQ(Spans(objects.GetRuns()).back(), (std::pair<uint32_t, uint32_t>(28, 30)));
}

TEST_F(ObjectRunsTest, PastTheEndLeavesTheLockFree) {
  objects.SetObjectRange(31, 1, ObjectImage, 1, 1);
  EXPECT_EQ(objects.GetRunCount(), 0u);
  EXPECT_EQ(objects.GetLock().Count(), 0);
  EXPECT_EQ(objects.GetLock().TryLock(), 1);
  objects.GetLock().Unlock();
}

class LinkRunsTest : public ::testing::Test {
 protected:
  void SetUp() override { links.Enable(&length); }
  uint32_t length = 30;
  LinkRunList links;
};

TEST_F(LinkRunsTest, DetectedLinkTable) {
  const struct {
    uint32_t p, n;
    SpanList expected;
  } cases[] = {
      {10, 20, {{10, 25}, {25, 30}}}, {5, 10, {{5, 25}}},          {12, 5, {{10, 12}, {12, 17}, {17, 25}}},
      {12, 1, {{10, 12}, {12, 13}, {13, 25}}}, {10, 15, {{10, 25}}}, {0, 30, {{0, 30}}},
      {26, 2, {{10, 25}, {26, 28}}},
  };
  for (const auto& c : cases) {
    links.Clear();
    links.SetLinkRange(10, 15, nullptr, 0);
    links.SetLinkRange(c.p, c.n, nullptr, 0);
    EXPECT_EQ(Spans(links.GetRuns()), c.expected) << c.p << " " << c.n;
  }
}

TEST_F(LinkRunsTest, TargetsDecideMerging) {
  const KxChar* a = KX_TEXT("http://a.example/");
  const KxChar* upper = KX_TEXT("HTTP://A.EXAMPLE/");
  links.SetLinkRange(10, 5, a, 1);
  links.SetLinkRange(12, 10, upper, 1);  // same target without regard to case: trimmed to follow
  std::vector<LinkRunList::RunView> r = links.GetRuns();
  EXPECT_EQ(Spans(r), (SpanList{{10, 15}, {15, 22}}));
  EXPECT_EQ(Target(r[0]), u"http://a.example/");
  EXPECT_EQ(Target(r[1]), u"HTTP://A.EXAMPLE/");
  // A different target inside a link changes nothing.
  links.SetLinkRange(11, 2, nullptr, 1);
  EXPECT_EQ(Spans(links.GetRuns()), (SpanList{{10, 15}, {15, 22}}));
  // A different target over a link's tail cuts it.
  links.SetLinkRange(20, 5, nullptr, 1);
  r = links.GetRuns();
  EXPECT_EQ(Spans(r), (SpanList{{10, 15}, {15, 20}, {20, 25}}));
  EXPECT_TRUE(r[2].target.empty());
  // Identical range: takes the new target; an empty target counts as none.
  links.SetLinkRange(20, 5, KX_TEXT("x"), 1);
  EXPECT_EQ(Target(links.GetRuns()[2]), u"x");
  links.SetLinkRange(20, 5, KX_TEXT(""), 1);
  EXPECT_TRUE(links.GetRuns()[2].target.empty());
  const KxChar* got = KX_TEXT("unchanged");
  uint32_t remaining = 0, start = 0;
  EXPECT_EQ(links.GetLinkAt(12, &got, &remaining, &start), 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(KxStrICmp(got, a), 0);
  EXPECT_EQ(remaining, 3u);
  EXPECT_EQ(start, 10u);
  EXPECT_EQ(links.GetLinkAt(21, &got, &remaining, &start), 1);
  EXPECT_EQ(got, nullptr);
  got = KX_TEXT("gap");
  EXPECT_EQ(links.GetLinkAt(27, &got, &remaining, &start), 0);
  EXPECT_EQ(remaining, 3u);
  EXPECT_EQ(start, 25u);
}

// Deletion by class, at and one unit beside each end of a link [10, 15) that has a target
// and a detected link [20, 22) after it: the targets stay with their runs.
TEST_F(LinkRunsTest, DeletionByClass) {
  const struct {
    uint32_t p, n;
    SpanList expected;
    const char* targets;  // per run left: 't' for the target, '-' for none
  } cases[] = {
      {15, 3, {{10, 15}, {17, 19}}, "t-"},  // touches the end: only the later link moves
      {14, 3, {{10, 14}, {17, 19}}, "t-"},  // the last unit
      {16, 3, {{10, 15}, {17, 19}}, "t-"},  // one past the end
      {7, 3, {{7, 12}, {17, 19}}, "t-"},    // ends at the start: moved
      {7, 4, {{7, 11}, {16, 18}}, "t-"},    // the first unit
      {6, 3, {{7, 12}, {17, 19}}, "t-"},    // ends one before the start
      {10, 3, {{10, 12}, {17, 19}}, "t-"},  // the head, from the start
      {12, 3, {{10, 12}, {17, 19}}, "t-"},  // the tail, to the end
      {11, 3, {{10, 12}, {17, 19}}, "t-"},  // inside
      {10, 7, {{10, 10}, {13, 15}}, "t-"},  // from the start past the end: left empty in place
      {10, 5, {{15, 17}}, "-"},             // exactly the run
      {9, 6, {{14, 16}}, "-"},              // from before it to its end
      {9, 14, {}, ""},                      // both
  };
  for (const auto& c : cases) {
    links.Clear();
    links.SetLinkRange(10, 5, KX_TEXT("t"), 0);
    links.SetLinkRange(20, 2, nullptr, 0);
    links.OnDelete(c.p, c.n);
    const std::vector<LinkRunList::RunView> r = links.GetRuns();
    EXPECT_EQ(Spans(r), c.expected) << c.p << " " << c.n;
    std::string targets;
    for (const auto& v : r) targets += v.target.empty() ? '-' : Target(v) == u"t" ? 't' : '?';
    EXPECT_EQ(targets, c.targets) << c.p << " " << c.n;
  }
}

TEST_F(LinkRunsTest, NotEnabledReportsTheWholeText) {
  LinkRunList off;
  const KxChar* t = nullptr;
  uint32_t remaining = 9, start = 9;
  EXPECT_EQ(off.GetLinkAt(3, &t, &remaining, &start), 0);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(start, 0u);
}

// The insertion point starts where the walk starts: a zero-length link at the range's
// start (left by a class-2 deletion) cannot send the new run to the front.
TEST_F(LinkRunsTest, NewRunLandsInOrderAfterAZeroLengthRun) {
  links.SetLinkRange(0, 2, nullptr, 0);
  links.SetLinkRange(3, 3, nullptr, 0);
  links.OnDelete(3, 5);  // [3, 6) becomes [3, 3)
  length = 25;
  ASSERT_EQ(Spans(links.GetRuns()), (SpanList{{0, 2}, {3, 3}}));
  links.SetLinkRange(3, 2, KX_TEXT("t"), 0);
  EXPECT_EQ(Spans(links.GetRuns()), (SpanList{{0, 2}, {3, 3}, {3, 5}}));
  links.SetLinkRange(3, 2, KX_TEXT("t"), 1);
  EXPECT_EQ(Spans(links.GetRuns()), (SpanList{{0, 2}, {3, 5}}));
}

TEST_F(LinkRunsTest, DeletingAllTextRemovesTheLinks) {
  links.SetLinkRange(3, 10, nullptr, 0);
  links.SetLinkRange(20, 5, KX_TEXT("t"), 0);
  length = 0;  // the relayout sees the shrunk length
  links.OnDelete(0, 30);
  EXPECT_TRUE(links.GetRuns().empty());
}

// The runs that meet a span, found by bisection, are those a walk over all of them finds:
// spans before, inside, across and after runs, touching their ends, and runs left past a
// text length that shrank.
TEST_F(LinkRunsTest, SpansMeetingEqualAWalkOverAllRuns) {
  links.SetLinkRange(2, 3, nullptr, 0);
  links.SetLinkRange(8, 4, KX_TEXT("t"), 0);
  links.SetLinkRange(12, 2, nullptr, 0);
  links.SetLinkRange(20, 6, nullptr, 0);
  links.OnDelete(12, 3);  // covers the run and more: leaves it with length 0 at 12
  length = 17;           // the last run, moved to 17, now lies past the text
  const std::vector<LinkRunList::RunView> all = links.GetRuns();
  ASSERT_EQ(Spans(all), (SpanList{{2, 5}, {8, 12}, {12, 12}, {17, 23}}));
  for (uint32_t from = 0; from <= 28; ++from) {
    for (uint32_t to = from; to <= 30; ++to) {
      SpanList walk;
      for (const auto& r : all)
        if (r.start < to && r.start + r.length > from) walk.emplace_back(r.start, r.length);
      const std::vector<std::pair<uint32_t, uint32_t>> found = links.SpansMeeting(from, to);
      EXPECT_EQ(SpanList(found.begin(), found.end()), walk) << from << " " << to;
    }
  }
}

TEST_F(LinkRunsTest, InsertionAndDeletionMoveLinks) {
  links.SetLinkRange(5, 5, nullptr, 1);
  links.OnInsert(10, 2);  // right after the link: outside it
  EXPECT_EQ(Spans(links.GetRuns()), (SpanList{{5, 10}}));
  links.OnInsert(5, 2);
  EXPECT_EQ(Spans(links.GetRuns()), (SpanList{{7, 12}}));
  links.OnDelete(0, 8);
  EXPECT_EQ(Spans(links.GetRuns()), (SpanList{{0, 4}}));
}

TEST_F(LinkRunsTest, RemoveAutoLinksInSpan) {
  links.SetLinkRange(0, 8, nullptr, 0);
  links.SetLinkRange(9, 3, nullptr, 0);
  links.SetLinkRange(15, 5, nullptr, 0);
  links.RemoveAutoLinksInSpan(10, 5);
  EXPECT_EQ(Spans(links.GetRuns()), (SpanList{{0, 8}, {15, 20}}));
  // Links with a target stay; several detected ones go in one call.
  links.Clear();
  links.SetLinkRange(0, 2, nullptr, 0);
  links.SetLinkRange(3, 2, KX_TEXT("t"), 0);
  links.SetLinkRange(6, 2, nullptr, 0);
  links.SetLinkRange(9, 2, nullptr, 0);
  links.SetLinkRange(20, 2, nullptr, 0);
  links.RemoveAutoLinksInSpan(1, 9);
  EXPECT_EQ(Spans(links.GetRuns()), (SpanList{{3, 5}, {20, 22}}));
}

TEST_F(LinkRunsTest, EmptyRunsGoWithRemoveEmpty) {
  links.SetLinkRange(3, 4, nullptr, 0);
  links.SetLinkRange(10, 4, KX_TEXT("t"), 0);
  links.OnDelete(3, 5);
  links.OnDelete(6, 2);
  length = 23;
  ASSERT_EQ(Spans(links.GetRuns()), (SpanList{{3, 3}, {5, 7}}));
  {
    KxLockGuard g(links.GetLock());
    links.RemoveEmpty();
    links.RemoveAt(5);  // out of range: nothing
  }
  EXPECT_EQ(Spans(links.GetRuns()), (SpanList{{5, 7}}));
  // Clearing frees the targets (the sanitizer build checks for leaks).
  links.Clear();
  EXPECT_EQ(links.GetRunCount(), 0u);
}

}  // namespace
