// Two controls' style runs sharing one StyleTable under long random edit sequences,
// checked after every operation against a per-position model of the styles.
#include <gtest/gtest.h>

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
