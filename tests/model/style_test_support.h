// Shared checks of the style-run tests: the table's counts against the runs that hold them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "StyleRuns.h"
#include "StyleTable.h"

inline StyleRecord MakeRecord(uint16_t flags, uint8_t size = 0, KxColor text = 0, KxColor back = 0,
                              uint32_t font = 0) {
  StyleRecord r;
  r.Zero();
  r.flags = flags;
  if (flags & StyleSize) r.size = size;
  if (flags & StyleTextColor) {
    r.textR = KxRed(text);
    r.textG = KxGreen(text);
    r.textB = KxBlue(text);
  }
  if (flags & StyleBackColor) {
    r.backR = KxRed(back);
    r.backG = KxGreen(back);
    r.backB = KxBlue(back);
  }
  if (flags & StyleFont) {
    r.fontHigh = static_cast<uint8_t>(font >> 8);
    r.fontLow = static_cast<uint8_t>(font);
  }
  return r;
}

// Every entry's count equals the number of runs (of all the given lists) that hold it;
// live entries are exactly those with a count above 0; the free list and the sorted index
// split the entries between them; the sorted index is in strict byte order.
inline void ExpectTableMatchesRuns(StyleTable& table, std::initializer_list<CKxEditStylePosManage*> lists) {
  std::map<uint32_t, int32_t> held;
  for (CKxEditStylePosManage* l : lists)
    for (const StyleRun& r : l->GetRuns()) ++held[r.styleIndex];
  const uint32_t n = table.GetEntryCount();
  for (const auto& h : held) ASSERT_LT(h.first, n) << "run holds an index outside the table";
  std::set<uint32_t> freeSet(table.m_free.begin(), table.m_free.end());
  ASSERT_EQ(freeSet.size(), table.m_free.size()) << "an entry is on the free list twice";
  std::set<uint32_t> liveSet(table.m_sorted.begin(), table.m_sorted.end());
  ASSERT_EQ(liveSet.size(), table.m_sorted.size());
  ASSERT_EQ(liveSet.size() + freeSet.size(), n) << "entries neither live nor free, or both";
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t expected = held.count(i) ? held[i] : 0;
    ASSERT_EQ(table.m_entries[i].refCount, expected) << "entry " << i;
    ASSERT_EQ(liveSet.count(i) == 1, expected > 0) << "entry " << i << " live at count " << expected;
    ASSERT_NE(liveSet.count(i) == 1, freeSet.count(i) == 1) << "entry " << i;
  }
  for (size_t i = 1; i < table.m_sorted.size(); ++i)
    ASSERT_TRUE(StyleKeyLess(table.m_entries[table.m_sorted[i - 1]].record, table.m_entries[table.m_sorted[i]].record));
}

// Runs sorted by start, not overlapping, ends not decreasing, none past the text end.
inline void ExpectRunsWellFormed(const std::vector<StyleRun>& runs, uint32_t length) {
  for (size_t i = 0; i < runs.size(); ++i) {
    ASSERT_LE(runs[i].start + runs[i].length, length) << "run " << i;
    if (i > 0) {
      ASSERT_LE(runs[i - 1].start + runs[i - 1].length, runs[i].start) << "runs " << i - 1 << " and " << i;
    }
  }
}

struct RunSpec {
  uint32_t start, length;
  StyleRecord record;
};

// Start and length of each run, for comparison with a table of expected runs.
inline std::vector<std::pair<uint32_t, uint32_t>> Spans(const std::vector<StyleRun>& runs) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const StyleRun& r : runs) out.emplace_back(r.start, r.length);
  return out;
}
