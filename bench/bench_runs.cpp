// Times of the style-run edits that every keystroke, import, paste and undo makes, for
// 10,000 and 100,000 runs. Each figure should grow no faster than the number of runs.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "StyleRuns.h"
#include "StyleTable.h"

namespace {

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

StyleRecord Record(uint32_t i) {
  StyleRecord r;
  r.Zero();
  r.SetSize(9 + i % 16);
  if (i & 1) r.flags |= StyleItalic;
  return r;
}

// n runs of two units with a one-unit gap after each, in 32 styles.
void Fill(CKxEditStylePosManage& runs, uint32_t& length, uint32_t n) {
  runs.Clear();
  length = 3 * n;
  for (uint32_t i = 0; i < n; ++i) {
    StyleRecord r = Record(i);
    runs.SetStyleRange(3 * i, 2, &r, 0);
  }
}

struct Figures {
  double keystroke, deletion, change, undo, mix;
};

Figures Measure(uint32_t n) {
  StyleTable table;
  uint32_t length = 0;
  CKxEditStylePosManage runs;
  runs.Enable(&length, &table);
  Figures f{};

  // A keystroke near the start shifts every run after it.
  Fill(runs, length, n);
  const int keys = 200;
  double t = Now();
  for (int k = 0; k < keys; ++k) {
    ++length;
    runs.OnInsert(1, 1);
  }
  f.keystroke = (Now() - t) / keys;

  // Deleting 99% of the runs in one edit.
  Fill(runs, length, n);
  uint32_t from = 3 * (n / 200), span = 3 * (n - n / 100);
  t = Now();
  runs.OnDelete(from, span);
  length -= span;
  f.deletion = Now() - t;

  // One attribute over the whole text, and undoing it as undo replays a style record:
  // clear the range, put back every saved piece without merging, normalise once.
  Fill(runs, length, n);
  std::vector<SavedStyleRun> saved;
  runs.CollectStyleRuns(0, length, saved);
  t = Now();
  runs.ChangeStyleAttribute(0, length, AttrBold, 1, 1);
  f.change = Now() - t;
  t = Now();
  runs.ClearStyleRange(0, length, 0);
  for (const SavedStyleRun& s : saved) runs.SetStyleRange(s.offset, s.length, &s.record, 0);
  runs.Normalize();
  f.undo = Now() - t;

  // 100 set and clear operations, some small, some over a large part of the text.
  Fill(runs, length, n);
  std::mt19937 rng(7);
  t = Now();
  for (int k = 0; k < 100; ++k) {
    uint32_t p = rng() % length;
    uint32_t len = (k % 10 == 0) ? length / 2 : 1 + rng() % 50;
    if (k % 2) {
      StyleRecord r = Record(rng());
      runs.SetStyleRange(p, len, &r, 1);
    } else {
      runs.ClearStyleRange(p, len, 1);
    }
  }
  f.mix = Now() - t;
  runs.Clear();
  return f;
}

}  // namespace

int main() {
  std::printf("%-8s %14s %14s %14s %14s %14s\n", "runs", "keystroke ms", "delete 99% ms", "change all ms",
              "undo it ms", "100 set/clear");
  Figures small{}, large{};
  for (uint32_t n : {10000u, 100000u}) {
    Figures f = Measure(n);
    std::printf("%-8u %14.4f %14.3f %14.3f %14.3f %14.3f\n", n, f.keystroke, f.deletion, f.change, f.undo, f.mix);
    (n == 10000u ? small : large) = f;
  }
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("ratio    %14.1f %14.1f %14.1f %14.1f %14.1f   (x10 runs; linear is about 10)\n",
              ratio(large.keystroke, small.keystroke), ratio(large.deletion, small.deletion),
              ratio(large.change, small.change), ratio(large.undo, small.undo), ratio(large.mix, small.mix));
  return 0;
}
