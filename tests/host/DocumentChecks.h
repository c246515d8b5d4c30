// Checks of a control's document after random edits: the length, the runs against the
// style table's counts, the laid-out lines against a fresh layout, and a snapshot of what
// the document shows for comparing two states.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EditColor.h"

inline std::wstring DocumentText(CEditColor& e) {
  std::wstring s(e.m_text.GetLength(), L'\0');
  if (!s.empty()) e.m_text.GetText(0, &s[0], e.m_text.GetLength());
  return s;
}

// What the document shows: its text, the style of every unit (a run whose record sets
// nothing counts as no run: both draw in the default style) and its objects (a run of
// length 0, which a deletion from its start leaves until a later object edit removes it,
// holds no unit and counts as none).
struct Document {
  std::wstring text;
  std::string styles;  // one StyleRecord's bytes per unit
  std::vector<ObjectRun> objects;
  bool operator==(const Document& o) const {
    if (text != o.text || styles != o.styles || objects.size() != o.objects.size()) return false;
    for (size_t i = 0; i < objects.size(); ++i)
      if (std::memcmp(&objects[i], &o.objects[i], sizeof(ObjectRun)) != 0) return false;
    return true;
  }
};

inline Document Snapshot(CEditColor& e, StyleTable& table) {
  Document d;
  d.text = DocumentText(e);
  StyleRecord none;
  none.Zero();
  std::vector<StyleRecord> units(d.text.size(), none);
  for (const StyleRun& r : e.m_styleRuns.GetRuns()) {
    StyleRecord rec;
    rec.Zero();
    table.GetStyle(r.styleIndex, &rec);
    if (rec.flags == 0) rec = none;
    for (uint32_t i = r.start; i < r.start + r.length && i < units.size(); ++i) units[i] = rec;
  }
  d.styles.assign(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(StyleRecord));
  for (const ObjectRun& r : e.m_objectRuns.GetRuns())
    if (r.length) d.objects.push_back(r);
  return d;
}

// The lines laid out so far (up to the first estimated one), after the layout is taken to
// the end of the text, equal a fresh layout of the whole text at the control's width now.
inline void ExpectLinesAsLaidOutAfresh(CEditColor& e) {
  KxLockGuard hold(e.m_lock);
  e.EnsureLayout(e.m_nLength);
  std::vector<LineRecord> fresh;
  e.LayoutLines(0, e.m_nLength, &fresh, 0, 0xFFFFFFFFu, 0, nullptr, nullptr);
  const LineRecords& recs = e.m_lines.m_records;
  for (size_t i = 0; i < recs.size(); ++i) {
    if (recs[i].flags & 0x01) break;  // estimated lines are not what a fresh layout gives
    ASSERT_LT(i, fresh.size());
    const LineRecord& a = recs[i];
    const LineRecord& b = fresh[i];
    ASSERT_TRUE(a.end == b.end && a.bottom == b.bottom && a.width == b.width && a.descent == b.descent &&
                a.flags == b.flags)
        << "line " << i << ": end " << a.end << "/" << b.end << " bottom " << a.bottom << "/" << b.bottom
        << " width " << a.width << "/" << b.width << " flags " << int(a.flags) << "/" << int(b.flags);
  }
}

// The length agrees with the buffer; the runs are sorted, disjoint and inside the text,
// and every live style entry is referenced exactly by the runs that name it; the lines
// laid out so far (up to the first estimated one) equal a fresh layout.
inline void ExpectConsistent(CEditColor& e, StyleTable& table, const char* when) {
  SCOPED_TRACE(when);
  KxLockGuard hold(e.m_lock);
  ASSERT_EQ(e.m_nLength, e.m_text.GetLength());
  std::map<uint32_t, int> refs;
  uint32_t end = 0;
  for (const StyleRun& r : e.m_styleRuns.GetRuns()) {
    EXPECT_GE(r.start, end);
    EXPECT_GT(r.length, 0u);
    EXPECT_LE(r.start + r.length, e.m_nLength);
    end = r.start + r.length;
    ++refs[r.styleIndex];
  }
  for (uint32_t i = 0; i < table.GetEntryCount(); ++i) {
    if (!table.IsLive(i)) continue;
    EXPECT_EQ(table.GetRefCount(i), refs[i]) << "style entry " << i;
  }
  for (const auto& kv : refs) EXPECT_TRUE(table.IsLive(kv.first)) << "run names a freed entry " << kv.first;
  end = 0;
  for (const ObjectRun& r : e.m_objectRuns.GetRuns()) {
    EXPECT_GE(r.start, end);
    EXPECT_LE(r.start + r.length, e.m_nLength);
    end = r.start + r.length;
  }
  EXPECT_LE(e.m_nCaret, e.m_nLength);
  if (e.m_nSelLength) {
    EXPECT_LE(e.m_nSelStart + e.m_nSelLength, e.m_nLength);
  }
  EXPECT_LE(e.m_nAnchor, e.m_nLength);

  ExpectLinesAsLaidOutAfresh(e);
}

