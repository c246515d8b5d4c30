// Two controls' style runs sharing one StyleTable under long random edit sequences,
// checked after every operation against a per-position model of the styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "StyleRuns.h"
#include "StyleTable.h"
#include "style_test_support.h"

namespace {

typedef std::optional<StyleRecord> Cell;  // none: the base style (no run)

struct Doc {
  uint32_t length = 0;
  CKxEditStylePosManage runs;
  std::vector<Cell> model;
  std::string log;  // the operations so far, for the failure message
};

std::string Describe(Doc& d) {
  std::string s = "runs:";
  for (const StyleRun& r : d.runs.GetRuns())
    s += " [" + std::to_string(r.start) + "," + std::to_string(r.start + r.length) + ")#" + std::to_string(r.styleIndex);
  return s + "\n";
}

// A few records so that runs share entries, some with junk in bytes that do not count.
StyleRecord RandomRecord(std::mt19937& rng) {
  static const uint16_t kFlags[] = {0, StyleBold, StyleItalic | StyleUnderline, StyleTextColor, StyleSize,
                                    StyleBackColor | StyleBold, StyleFont | StyleStrikeOut};
  StyleRecord r = MakeRecord(kFlags[rng() % 7], static_cast<uint8_t>(9 + rng() % 3), KxRgb(0, 0, rng() % 2 ? 255 : 0),
                             0x00FF00, rng() % 2);
  if (rng() % 4 == 0) {
    // Outside bytes: undefined flag bits, the spare byte, value bytes of unset attributes.
    r.flags = static_cast<uint16_t>(r.flags | 0x8000);
    r.spare = 7;
    if (!(r.flags & StyleSize)) r.size = 33;
  }
  return r;
}

const uint32_t kMasks[] = {AttrTextColor, AttrBackColor, AttrFont, AttrSize, AttrBold, AttrItalic, AttrUnderline,
                           AttrStrikeOut};

uint32_t RandomValue(std::mt19937& rng, uint32_t mask) {
  switch (mask) {
    case AttrTextColor:
    case AttrBackColor:
      return rng() % 2 ? 0x0000FF : 0x00FF00;
    case AttrFont:
      return rng() % 3;
    case AttrSize:
      return 9 + rng() % 3;
    default:
      return rng() % 2;
  }
}

void CheckDoc(Doc& d) {
  std::vector<StyleRun> runs = d.runs.GetRuns();
  ExpectRunsWellFormed(runs, d.length);
  ASSERT_EQ(d.model.size(), d.length);
  for (uint32_t q = 0; q < d.length; ++q) {
    StyleRecord rec;
    rec.Zero();
    uint32_t remaining = 0;
    int found = d.runs.GetStyleAt(q, &rec, &remaining, nullptr);
    ASSERT_EQ(found == 1, d.model[q].has_value()) << "position " << q;
    ASSERT_GT(remaining, 0u);
    if (found) {
      ASSERT_EQ(rec.Equals(*d.model[q]), 1) << "position " << q;
    }
  }
}

// WalkStyles from several starts to the text end and past it: each step is what
// GetStyleAt answers at its position, a gap's record is the walk's own, and each step
// starts where the one before ends.
void CheckWalks(Doc& d) {
  StyleRecord gap;
  gap.Zero();
  gap.flags = StyleStrikeOut;
  gap.spare = 9;  // not a record any run holds
  for (uint32_t first : {0u, 1u, d.length / 3, d.length / 2, d.length}) {
    for (uint32_t end : {d.length, d.length + 2}) {
      std::vector<StyleStep> steps;
      ASSERT_EQ(d.runs.WalkStyles(first, end, gap, steps), 1);
      uint32_t q = first;
      for (const StyleStep& step : steps) {
        ASSERT_EQ(step.position, q) << "walk from " << first;
        StyleRecord rec = gap;
        uint32_t remaining = 7;
        ASSERT_EQ(step.found, d.runs.GetStyleAt(q, &rec, &remaining, nullptr)) << "position " << q;
        ASSERT_EQ(step.remaining, remaining) << "position " << q;
        ASSERT_EQ(step.record.Equals(rec), 1) << "position " << q;
        q += std::max<uint32_t>(remaining, 1);
      }
      ASSERT_GE(q, end) << "walk from " << first;
      if (first < end) {
        ASSERT_FALSE(steps.empty());
      }
    }
  }
}

// One random operation on one document, applied to the runs and to the model.
void Step(std::mt19937& rng, Doc& d, StyleTable& table, std::string& log) {
  const int merge = rng() % 2;
  const uint32_t L = d.length;
  auto pos = [&]() { return static_cast<uint32_t>(rng() % (L + 2)); };  // sometimes past the end
  auto len = [&]() { return static_cast<uint32_t>(rng() % 12 == 0 ? rng() % 200 : rng() % 12); };
  switch (rng() % 9) {
    case 0:
    case 1: {  // typing or pasting
      uint32_t p = static_cast<uint32_t>(rng() % (L + 1));
      uint32_t n = 1 + rng() % 4;
      Cell style;
      std::vector<StyleRun> runs = d.runs.GetRuns();
      if (p == 0) {
        // Text at the start takes the style of a run that starts at 0 (also a zero-length one).
        if (!runs.empty() && runs[0].start == 0) {
          StyleRecord rec;
          table.GetStyle(runs[0].styleIndex, &rec);
          style = rec;
        }
      } else {
        style = d.model[p - 1];
      }
      log += "insert " + std::to_string(p) + " " + std::to_string(n) + "\n";
      d.length += n;
      d.runs.OnInsert(p, n);
      d.model.insert(d.model.begin() + p, n, style);
      break;
    }
    case 2: {  // deleting, before or after the length shrinks
      if (L == 0) return;
      uint32_t p = static_cast<uint32_t>(rng() % L);
      uint32_t n = std::min(L - p, 1 + len());
      const bool after = rng() % 2;
      log += std::string("delete ") + std::to_string(p) + " " + std::to_string(n) + (after ? " after\n" : "\n");
      if (after) d.length -= n;
      d.runs.OnDelete(p, n);
      if (!after) d.length -= n;
      d.model.erase(d.model.begin() + p, d.model.begin() + p + n);
      break;
    }
    case 3:
    case 4: {
      uint32_t p = pos(), n = len();
      StyleRecord rec = RandomRecord(rng);
      log += "set " + std::to_string(p) + " " + std::to_string(n) + " flags " + std::to_string(rec.flags) + " merge " +
             std::to_string(merge) + "\n";
      d.runs.SetStyleRange(p, n, &rec, merge);
      rec.Canonicalize();
      for (uint32_t q = p; q < std::min<uint64_t>(L, uint64_t(p) + n); ++q) d.model[q] = rec;
      break;
    }
    case 5: {
      uint32_t p = pos(), n = len();
      log += "clear " + std::to_string(p) + " " + std::to_string(n) + " merge " + std::to_string(merge) + "\n";
      d.runs.ClearStyleRange(p, n, merge);
      for (uint32_t q = p; q < std::min<uint64_t>(L, uint64_t(p) + n); ++q) d.model[q].reset();
      break;
    }
    case 6:
    case 7: {
      uint32_t p = pos(), n = len();
      uint32_t mask = kMasks[rng() % 8];
      uint32_t value = RandomValue(rng, mask);
      log += "change " + std::to_string(p) + " " + std::to_string(n) + " mask " + std::to_string(mask) + " value " +
             std::to_string(value) + " merge " + std::to_string(merge) + "\n";
      d.runs.ChangeStyleAttribute(p, n, mask, value, merge);
      for (uint32_t q = p; q < std::min<uint64_t>(L, uint64_t(p) + n); ++q) {
        StyleRecord rec;
        if (d.model[q]) {
          rec = *d.model[q];
        } else {
          rec.Zero();
        }
        CKxEditStylePosManage::SetStyleAttribute(rec, mask, value);
        d.model[q] = rec;
      }
      break;
    }
    default:
      log += "normalize\n";
      d.runs.Normalize();
      break;
  }
}

TEST(StyleRunsProperty, TwoListsSharingOneTableFollowThePositionModel) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    StyleTable table;
    Doc docs[2];
    for (Doc& d : docs) {
      d.runs.Enable(&d.length, &table);
      d.length = 40;
      d.model.assign(40, Cell());
    }
    for (int step = 0; step < 2500; ++step) {
      Doc& d = docs[rng() % 2];
      std::string& log = d.log;
      std::string before = Describe(d);
      Step(rng, d, table, log);
      // Keep the documents small enough to look at every position.
      if (d.length > 400) {
        log += "trim\n";
        d.runs.OnDelete(100, d.length - 100);
        d.length = 100;
        d.model.resize(100);
      }
      CheckDoc(d);
      if (step % 16 == 0) CheckWalks(d);
      ExpectTableMatchesRuns(table, {&docs[0].runs, &docs[1].runs});
      if (::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "seed " << seed << " step " << step << "\n"
                      << log.substr(log.size() > 1500 ? log.size() - 1500 : 0) << "before the last: " << before
                      << "after: " << Describe(d);
        return;
      }
      if (log.size() > 100000) log.erase(0, 50000);
    }
    // Destroying one document returns its references.
    docs[1].runs.Clear();
    ExpectTableMatchesRuns(table, {&docs[0].runs});
    docs[0].runs.Clear();
    EXPECT_EQ(table.GetLiveCount(), 0u);
  }
}

// Records with every defined bit, the link bit included, under set, clear, change (all
// nine masks), delete and normalise; no insertion, whose link rule the model cannot follow.
// After every step the styles follow the model, CollectStyleRuns agrees with GetStyleAt
// over a random range, and the table's counts match the runs.
TEST(StyleRunsProperty, LinkBitsAndEveryMaskFollowThePositionModel) {
  const uint32_t kAllMasks[] = {AttrTextColor, AttrBackColor, AttrFont,      AttrSize, AttrBold,
                                AttrItalic,    AttrUnderline, AttrStrikeOut, AttrLink};
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    StyleTable table;
    Doc d;
    d.runs.Enable(&d.length, &table);
    d.length = 60;
    d.model.assign(60, Cell());
    for (int step = 0; step < 1500; ++step) {
      const uint32_t L = d.length;
      const uint32_t p = static_cast<uint32_t>(rng() % (L + 2)), n = static_cast<uint32_t>(rng() % 20);
      const uint32_t e = p > L ? p : std::min(L, p + n);
      const int merge = rng() % 2;
      std::string& log = d.log;
      switch (rng() % 6) {
        case 0: {
          StyleRecord rec = MakeRecord(static_cast<uint16_t>(rng() % 0x200), static_cast<uint8_t>(9 + rng() % 2),
                                       rng() % 2 ? 0xFF0000 : 0x0000FF, 0x00FF00, rng() % 2);
          log += "set " + std::to_string(p) + " " + std::to_string(n) + " flags " + std::to_string(rec.flags) + "\n";
          d.runs.SetStyleRange(p, n, &rec, merge);
          for (uint32_t q = p; q < e; ++q) d.model[q] = rec;
          break;
        }
        case 1:
          log += "clear " + std::to_string(p) + " " + std::to_string(n) + "\n";
          d.runs.ClearStyleRange(p, n, merge);
          for (uint32_t q = p; q < e; ++q) d.model[q].reset();
          break;
        case 2:
        case 3: {
          const uint32_t mask = kAllMasks[rng() % 9];
          uint32_t value = RandomValue(rng, mask);
          if (mask == AttrTextColor && rng() % 2) value = 0xFF0000;  // the link blue
          log += "change " + std::to_string(p) + " " + std::to_string(n) + " mask " + std::to_string(mask) +
                 " value " + std::to_string(value) + "\n";
          d.runs.ChangeStyleAttribute(p, n, mask, value, merge);
          for (uint32_t q = p; q < e; ++q) {
            StyleRecord rec;
            rec.Zero();
            if (d.model[q]) rec = *d.model[q];
            // A run that already holds the value keeps its record as it is.
            const bool holds = (rec.flags & mask) && CKxEditStylePosManage::GetStyleAttribute(rec, mask) == value;
            if (!holds) CKxEditStylePosManage::SetStyleAttribute(rec, mask, value);
            d.model[q] = rec;
          }
          break;
        }
        case 4:
          if (L == 0) break;
          log += "delete " + std::to_string(p % L) + " " + std::to_string(std::min(L - p % L, n + 1)) + "\n";
          d.runs.OnDelete(p % L, std::min(L - p % L, n + 1));
          d.length -= std::min(L - p % L, n + 1);
          d.model.erase(d.model.begin() + p % L, d.model.begin() + p % L + std::min(L - p % L, n + 1));
          break;
        default:
          log += "normalize\n";
          d.runs.Normalize();
          break;
      }
      if (d.length < 20) {  // grow back with unstyled text at the end
        d.model.resize(60);
        d.length = 60;
      }
      CheckDoc(d);
      ExpectTableMatchesRuns(table, {&d.runs});
      std::vector<SavedStyleRun> saved;
      const uint32_t cp = static_cast<uint32_t>(rng() % (d.length + 1)), cn = static_cast<uint32_t>(rng() % 30);
      d.runs.CollectStyleRuns(cp, cn, saved);
      std::vector<Cell> collected(std::min(cn, d.length - cp));
      for (const SavedStyleRun& s : saved) {
        ASSERT_LE(s.offset + s.length, collected.size());
        for (uint32_t k = 0; k < s.length; ++k) collected[s.offset + k] = s.record;
      }
      for (size_t k = 0; k < collected.size(); ++k) {
        ASSERT_EQ(collected[k].has_value(), d.model[cp + k].has_value()) << "collected at " << cp + k;
        if (collected[k]) {
          ASSERT_EQ(collected[k]->Equals(*d.model[cp + k]), 1) << "collected at " << cp + k;
        }
      }
      if (::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "seed " << seed << " step " << step << "\n"
                      << log.substr(log.size() > 1500 ? log.size() - 1500 : 0) << Describe(d);
        return;
      }
      if (log.size() > 100000) log.erase(0, 50000);
    }
  }
}

// Controls on two threads share the table; the counts stay exact.
TEST(StyleRunsProperty, TwoThreadsKeepTheCountsExact) {
  StyleTable table;
  Doc docs[2];
  for (Doc& d : docs) {
    d.runs.Enable(&d.length, &table);
    d.length = 60;
    d.model.assign(60, Cell());
  }
  auto work = [&](int which) {
    std::mt19937 rng(100 + which);
    std::string log;
    Doc& d = docs[which];
    for (int step = 0; step < 4000; ++step) {
      Step(rng, d, table, log);
      if (d.length > 300) {
        d.runs.OnDelete(60, d.length - 60);
        d.length = 60;
        d.model.resize(60);
      }
      if (log.size() > 10000) log.clear();
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  CheckDoc(docs[0]);
  CheckDoc(docs[1]);
  ExpectTableMatchesRuns(table, {&docs[0].runs, &docs[1].runs});
}

}  // namespace
