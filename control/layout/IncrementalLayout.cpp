// Incremental layout of CEditColorT: keeping the LineTable up to date as the text changes
// and as positions and heights further down are asked for.
#include <algorithm>
#include <cstring>
#include <vector>

#include "EditColorImpl.h"
#include "LayoutSupport.h"

namespace {
// Where the detected links of the lines kept up to `end` end: a detected link that runs on
// over `end` goes with those lines (it is taken out whole), so the URLs found again from the
// text are kept up to its end.
uint32_t KeptLinksEnd(LinkRunList& links, uint32_t end) {
  const KxChar* target = nullptr;
  uint32_t remaining = 0, runStart = 0;
  if (end > 0 && links.GetLinkAt(end - 1, &target, &remaining, &runStart) && !target && remaining > 1)
    return end - 1 + remaining;
  return end;
}
}  // namespace

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ApplyUrls(std::vector<UrlRange>* urls) {
  if (urls && !urls->empty()) m_lines.ApplyUrlRanges(*urls);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::AppendLines(std::vector<LineRecord>& fresh, std::vector<UrlRange>* urls) {
  LineRecords& recs = m_lines.m_records;
  recs.insert(recs.end(), fresh.begin(), fresh.end());
  if (!fresh.empty()) ApplyUrls(urls);
}

// Lays out `count` units from the table's end exactly and appends the lines. The last line
// is dropped, as a line the pass may have cut; with `keepLast` it is kept when it ends the
// text or is the only one.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ExtendLines(uint32_t count, uint32_t maxHeight, int keepLast, std::vector<UrlRange>* urls) {
  std::vector<LineRecord> fresh;
  LayoutLines(m_lines.LastLineEnd(), count, &fresh, m_lines.LastLineBottom(), maxHeight, 0, urls, nullptr);
  if (!keepLast || (fresh.size() > 1 && fresh.back().end < m_nLength)) DropLast(fresh);
  AppendLines(fresh, urls);
}

// Replaces `count` lines from `first` with `fresh`, moves the lines after them by `delta`
// positions and by the change of height; returns the number of lines put in.
KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::SpliceRelaid(uint32_t first, uint32_t count, std::vector<LineRecord>& fresh, int32_t delta) {
  LineRecords& recs = m_lines.m_records;
  count = std::min<uint32_t>(count, static_cast<uint32_t>(recs.size()) - first);
  uint32_t top = first == 0 ? 0 : recs[first - 1].bottom;
  uint32_t oldBottom = count ? recs[first + count - 1].bottom : top;
  recs.erase(recs.begin() + first, recs.begin() + first + count);
  recs.insert(recs.begin() + first, fresh.begin(), fresh.end());
  uint32_t newBottom = fresh.empty() ? top : fresh.back().bottom;
  uint32_t after = first + static_cast<uint32_t>(fresh.size());
  if (delta != 0 || newBottom != oldBottom)
    m_lines.ShiftLines(after, static_cast<uint32_t>(recs.size()) - after, static_cast<int32_t>(newBottom - oldBottom),
                       delta);
  return static_cast<uint32_t>(fresh.size());
}

// Puts whole lines laid out from the start of line `first` into the table. The old lines
// they cover go; where the last new line ends inside an old line, or after a line of
// another kind, the old line that follows no longer continues what precedes it and is
// marked for re-layout.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::SpliceAt(uint32_t first, std::vector<LineRecord>& fresh, int32_t delta) {
  LineRecords& recs = m_lines.m_records;
  uint32_t n = static_cast<uint32_t>(recs.size());
  if (fresh.empty()) return;
  const LineRecord last = fresh.back();
  int64_t oldEnd = static_cast<int64_t>(last.end) - delta;
  uint32_t k = first;
  while (k < n && static_cast<int64_t>(recs[k].end) < oldEnd) ++k;
  if (k >= n) {
    SpliceRelaid(first, n - first, fresh, delta);
  } else if (static_cast<int64_t>(recs[k].end) == oldEnd) {
    bool same = kxlayout::SameLineEnd(recs[k], last);
    uint32_t after = first + SpliceRelaid(first, k - first + 1, fresh, delta);
    if (!same && after < recs.size()) recs.AddFlags(after, LineEstimated);
  } else {
    uint32_t after = first + SpliceRelaid(first, k - first, fresh, delta);
    recs.AddFlags(after, LineEstimated);
  }
}

// Lays line `line` out again from its start and marks it for re-layout when that gives
// another line than the table holds.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::MarkIfRelaidDiffers(uint32_t line) {
  LineRecords& recs = m_lines.m_records;
  if (line >= recs.size()) return;
  const LineRecord old = recs[line];
  const uint32_t start = m_lines.LineStart(line);
  const uint32_t count = std::min<uint32_t>(m_nLength - start, old.end - start + 256);
  std::vector<LineRecord> one;
  LayoutLines(start, count, &one, m_lines.LineTop(line), 0, 0, nullptr, nullptr);
  if (one.empty() || std::memcmp(&one[0], &old, sizeof old) != 0) recs.AddFlags(line, LineEstimated);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::RelayoutLines(uint32_t a, uint32_t b, int detectUrls) {
  KxLockGuard g(m_lines.m_lock);
  LineRecords& recs = m_lines.m_records;
  uint32_t n = static_cast<uint32_t>(recs.size());
  if (a >= n || a >= b) return;
  b = std::min(b, n - 1);
  const uint32_t length = m_nLength;
  if (recs.back().end >= length && b + 1 == n - 1) b = n - 1;
  uint32_t start = m_lines.LineStart(a), endB = recs[b].end, top = m_lines.LineTop(a);
  std::vector<LineRecord> fresh;
  std::vector<UrlRange> urlList;
  std::vector<UrlRange>* urls = detectUrls && m_lines.IsUrlDetectionOn() ? &urlList : nullptr;
  // Lay out on past the last line until a whole line ends at or after it, so that no line
  // cut by the end of the pass is left in the table.
  uint32_t extra = 256;
  size_t keep = 0;
  for (;;) {
    uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(endB - start) + extra, length - start));
    LayoutLines(start, count, &fresh, top, 0xFFFFFFFFu, 0, urls, nullptr);
    bool found = false;
    for (size_t j = 0; j < fresh.size(); ++j) {
      bool whole = j + 1 < fresh.size() || fresh[j].end >= length;
      if (whole && fresh[j].end >= endB && fresh[j].end > start) {
        keep = j + 1;
        found = true;
        break;
      }
    }
    if (found || start + count >= length || fresh.empty()) break;
    extra *= 4;
  }
  if (keep == 0) return;
  fresh.resize(keep);
  ApplyUrls(urls);
  SpliceAt(a, fresh, 0);
}

// Walks forward from line d and repairs the estimated runs it meets until a line reaches
// the target bottom. Lines just laid out exactly are not laid out again in the same walk,
// so a unit alone on its line (flagged like an estimate) cannot hold the walk in place.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::WalkForward(uint32_t d, uint32_t target, uint32_t ref, uint32_t runLimit, uint32_t wrappedRun,
                                int byY) {
  LineRecords& recs = m_lines.m_records;
  const uint32_t length = m_nLength;
  std::vector<LineRecord> fresh;
  std::vector<UrlRange> urlList;
  std::vector<UrlRange>* urls = m_lines.IsUrlDetectionOn() ? &urlList : nullptr;
  bool runOpen = false;
  uint32_t r = 0, floor = 0;
  for (;;) {
    uint32_t n = static_cast<uint32_t>(recs.size());
    if (!runOpen) {
      if (d >= n) {
        uint32_t endL = n ? recs.back().end : 0, botL = n ? recs.back().bottom : 0;
        if (endL >= length) return;
        ExtendLines(length - endL, target - botL + 100, 1, urls);
        if (m_lines.LastLineEnd() <= endL) return;
        continue;
      }
      if (recs[d].bottom >= target) return;
      if ((recs[d].flags & LineEstimated) && d >= floor) {
        runOpen = true;
        r = d;
      }
      ++d;
      continue;
    }
    if (d >= n) {
      recs.erase(recs.begin() + r, recs.end());
      uint32_t endL = r ? recs[r - 1].end : 0, botL = r ? recs[r - 1].bottom : 0;
      LayoutLines(endL, length - endL, &fresh, botL, target - botL, 0, urls, nullptr);
      if (!(fresh.size() == 1 && fresh.back().end >= length)) DropLast(fresh);
      AppendLines(fresh, urls);
      return;
    }
    const LineRecord& line = recs[d];
    bool ends = !(line.flags & LineEstimated) || (line.flags & LineParagraphEnd) ||
                (d - r > wrappedRun && (line.flags & LineWrapped));
    if (!ends) ends = byY ? line.bottom - ref > runLimit : line.end - ref > runLimit;
    if (ends) {
      uint32_t endD = line.end;
      RelayoutLines(r, d, 0);
      // The lines laid out now run up to the first one that ends at or past endD.
      uint32_t k = r;
      while (k < recs.size() && recs[k].end < endD) ++k;
      floor = std::max(floor, k + 1);
      d = r;
      runOpen = false;
      continue;
    }
    ++d;
  }
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::EnsureLayout(uint32_t pos) {
  if (m_nLength == 0) return;
  KxLockGuard g(m_lines.m_lock);
  LineRecords& recs = m_lines.m_records;
  const uint32_t length = m_nLength;
  const uint32_t batch = m_lines.GetLayoutBatch();
  const uint32_t lookAhead = 4u * static_cast<uint32_t>(m_nClientHeight);
  std::vector<LineRecord> fresh;
  std::vector<UrlRange> urlList;
  std::vector<UrlRange>* urls = m_lines.IsUrlDetectionOn() ? &urlList : nullptr;
  uint32_t f = m_lines.LastLineEnd(), B = m_lines.LastLineBottom();
  if (pos >= f && f < length) {
    if (pos - f > batch) {
      LayoutLines(f, pos - f, &fresh, B, 0xFFFFFFFFu, 1, urls, nullptr);
      DropLast(fresh);
      if (!fresh.empty()) {
        uint32_t m = LineTable::FindLineBoundary(fresh, static_cast<uint32_t>(fresh.size() - 1), 0);
        uint32_t o = m == 0 ? 0 : fresh[m - 1].end;
        if (pos - o <= batch) fresh.resize(m);
      }
      AppendLines(fresh, urls);
      f = m_lines.LastLineEnd();
      B = m_lines.LastLineBottom();
    }
    if (f < pos) ExtendLines(pos - f, 0xFFFFFFFFu, 0, urls);
    ExtendLines(length - m_lines.LastLineEnd(), lookAhead, 1, urls);
    return;
  }
  uint32_t d = m_lines.LineFromPosition(pos, 0);
  uint32_t target = recs[d].bottom + lookAhead;
  if (recs[d].flags & LineEstimated) {
    uint32_t gl = LineTable::FindLineBoundary(recs, d, 0);
    if (pos - m_lines.LineStart(gl) > batch)
      RelayoutLines(m_lines.LineFromPosition(pos > batch ? pos - batch : 0, 0), d, 0);
    else
      RelayoutLines(gl, d, 0);
    d = m_lines.LineFromPosition(pos, 0);
  }
  WalkForward(d, target, pos, batch, 100, 0);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::LayoutToY(uint32_t y) {
  if (m_nLength == 0) return;
  KxLockGuard g(m_lines.m_lock);
  LineRecords& recs = m_lines.m_records;
  const uint32_t length = m_nLength;
  const uint32_t batch = m_lines.GetLayoutBatch();
  const uint32_t lookAhead = 4u * static_cast<uint32_t>(m_nClientHeight);
  const uint32_t step = 5u * kxlayout::FullScreenHeight();
  std::vector<LineRecord> fresh;
  std::vector<UrlRange> urlList;
  std::vector<UrlRange>* urls = m_lines.IsUrlDetectionOn() ? &urlList : nullptr;
  uint32_t f = m_lines.LastLineEnd(), B = m_lines.LastLineBottom();
  if (y >= B && f < length) {
    if (y - B > step && length - f > batch) {
      LayoutLines(f, length - f, &fresh, B, y - B, 1, urls, nullptr);
      DropLast(fresh);
      if (!fresh.empty()) {
        uint32_t v = LineTable::FindLineBoundary(fresh, static_cast<uint32_t>(fresh.size() - 1), 0);
        uint32_t topV = v == 0 ? B : fresh[v - 1].bottom;
        if (y - topV < step) fresh.resize(v);
      }
      AppendLines(fresh, urls);
      f = m_lines.LastLineEnd();
      B = m_lines.LastLineBottom();
    }
    if (B < y) ExtendLines(length - f, y - B, 0, urls);
    ExtendLines(length - m_lines.LastLineEnd(), lookAhead, 1, urls);
    return;
  }
  uint32_t e = m_lines.LineFromY(y);
  uint32_t target = recs[e].bottom + lookAhead;
  if (recs[e].flags & LineEstimated) {
    uint32_t l = LineTable::FindLineBoundary(recs, e, 0);
    if (recs[e].bottom - m_lines.LineTop(l) < lookAhead)
      RelayoutLines(l, e, 0);
    else
      RelayoutLines(m_lines.LineFromY(y > lookAhead ? y - lookAhead : 0), e, 0);
    e = m_lines.LineFromY(y);
  }
  WalkForward(e, target, y, step, 10, 1);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::RelayoutAfterEdit(uint32_t first, uint32_t last, int32_t delta, uint32_t pos) {
  KxLockGuard g(m_lines.m_lock);
  LineRecords& recs = m_lines.m_records;
  const uint32_t length = m_nLength;
  if (length == 0) {
    // Nothing is left to hold a line or a link.
    m_lines.ResetLines();
    return;
  }
  // Links are found again also when the length stays (a replaced run, an attribute): the
  // text of the touched lines may have changed all the same.
  const bool detect = m_lines.IsUrlDetectionOn();
  std::vector<UrlRange> urlList;
  std::vector<UrlRange>* urls = detect ? &urlList : nullptr;
  const uint32_t removed = delta < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(delta)) : 0;
  const uint32_t inserted = delta > 0 ? static_cast<uint32_t>(delta) : 0;
  const bool empty = recs.empty();
  if (!empty) {
    uint32_t n = static_cast<uint32_t>(recs.size());
    if (first >= n) first = n - 1;
    if (last >= n) last = n - 1;
    if (last < first) last = first;
  } else {
    first = last = 0;
  }
  uint32_t e = empty ? 0 : m_lines.FindParagraphEnd(last, pos + removed);
  uint32_t s = empty ? 0 : m_lines.LineStart(first);
  uint32_t top = empty ? 0 : m_lines.LineTop(first);
  uint32_t oldEnd = empty ? 0 : LineTable::LineEnd(recs, e);
  uint32_t count = static_cast<uint32_t>(static_cast<int64_t>(oldEnd) + delta - s);
  if (empty || static_cast<int64_t>(oldEnd) + delta < static_cast<int64_t>(s)) count = length - s;
  uint32_t urlStartValue = 0;
  const uint32_t* urlStart = nullptr;
  if (detect) {
    const KxChar* target = nullptr;
    uint32_t runStart = 0;
    if (m_lines.m_links.GetLinkAt(s, &target, nullptr, &runStart) && runStart < s) {
      urlStartValue = runStart;
      urlStart = &urlStartValue;
    }
    if (delta > 0)
      m_lines.m_links.OnInsert(pos, inserted);
    else
      m_lines.m_links.OnDelete(pos, removed);
  }
  const uint32_t batch = m_lines.GetLayoutBatch();
  const bool followUp = empty || e + 1 >= recs.size() || count > batch;
  std::vector<LineRecord> fresh;

  // A long paragraph: lay out from the edit on until a line ends where an old line of the
  // same kind ended; what follows that line is laid out as it was. A keystroke meets the
  // old layout again a line or two after the edit, so the first try is short. A paragraph
  // of up to two batches (also one that runs on past the lines laid out so far, which is
  // all a keystroke in the middle of one long paragraph would lay out again) is laid out
  // whole below when no try meets the old lines before its end.
  const uint32_t editEnd = pos + inserted;
  const bool wholeIfNotMet = count <= 2 * batch;
  if (!empty && count > 8192 && editEnd >= s) {
    uint32_t span = editEnd - s + 1024;
    for (;;) {
      if (wholeIfNotMet && span >= count) break;
      const bool lastTry = !wholeIfNotMet && span >= editEnd - s + batch;
      LayoutLines(s, span, &fresh, top, 0xFFFFFFFFu, 0, urls, urlStart);
      uint32_t k = first;
      for (size_t j = 0; j + 1 < fresh.size(); ++j) {
        const LineRecord& nl = fresh[j];
        if (nl.end < editEnd || nl.end <= s) continue;
        int64_t oldPos = static_cast<int64_t>(nl.end) - delta;
        while (k < recs.size() && recs[k].end < oldPos) ++k;
        if (k >= recs.size()) break;
        // The old line met must not end before the line of the edit's end: a style change
        // re-lays every line it touched.
        if (recs[k].end != oldPos || recs[k].end < pos + removed || k < last || (recs[k].flags & LineEstimated))
          continue;
        if (!kxlayout::SameLineEnd(recs[k], nl)) continue;
        fresh.resize(j + 1);
        if (urls) {
          // The URLs that start on the lines kept; the rest of the old lines keep theirs.
          const uint32_t linksEnd = KeptLinksEnd(m_lines.m_links, nl.end);
          std::vector<UrlRange> kept;
          for (const UrlRange& u : *urls)
            if (u.start < linksEnd) kept.push_back(u);
          *urls = kept;
          m_lines.m_links.RemoveAutoLinksInSpan(s, nl.end - s);
        }
        ApplyUrls(urls);
        SpliceRelaid(first, k - first + 1, fresh, delta);
        return;
      }
      if (lastTry) {
        // No line of the old layout is met again within a batch: keep the whole lines laid
        // out and let the rest of the paragraph be re-laid when it is reached.
        if (fresh.size() >= 2) fresh.pop_back();
        while (!fresh.empty() && fresh.back().end < editEnd) fresh.pop_back();
        if (fresh.empty()) break;
        if (urls) {
          const uint32_t linksEnd = KeptLinksEnd(m_lines.m_links, fresh.back().end);
          std::vector<UrlRange> kept;
          for (const UrlRange& u : *urls)
            if (u.start < linksEnd) kept.push_back(u);
          *urls = kept;
          m_lines.m_links.RemoveAutoLinksInSpan(s, fresh.back().end - s);
        }
        ApplyUrls(urls);
        SpliceAt(first, fresh, delta);
        return;
      }
      span *= 4;
    }
  }

  LayoutLines(s, count, &fresh, top, 0xFFFFFFFFu, 0, urls, urlStart);
  if (fresh.size() >= 2 && fresh[fresh.size() - 1].end == fresh[fresh.size() - 2].end) {
    if (!(fresh.back().end >= length && e + 1 >= recs.size())) DropLast(fresh);
  }
  // A line cut by the end of the pass is not a laid-out line.
  if (!fresh.empty() && fresh.back().end < length && !(fresh.back().flags & LineParagraphEnd)) {
    if (fresh.size() >= 2 && (empty || e + 1 >= recs.size()))
      DropLast(fresh);
    else
      fresh.back().flags |= LineEstimated;
  }
  if (urls) m_lines.m_links.RemoveAutoLinksInSpan(s, count);
  ApplyUrls(urls);
  if (empty) {
    recs = fresh;
  } else {
    const LineRecord oldLast = recs[e];
    uint32_t after = first + SpliceRelaid(first, e - first + 1, fresh, delta);
    // The line after the paragraph goes on from the state its last line ends in (the
    // descent carried over a hard break, the kind of the end): when that changed, it is
    // laid out again when it is reached.
    if (!fresh.empty() && after < recs.size()) {
      const LineRecord& nl = fresh.back();
      if (nl.end != oldLast.end + static_cast<uint32_t>(delta) || !kxlayout::SameLineEnd(nl, oldLast)) {
        recs.AddFlags(after, LineEstimated);
      } else if (nl.flags & LineParagraphEnd) {
        // The descent carried over a hard break is its font's: an edit that reached the
        // break may change it while the line's own record stays.
        const uint32_t be = nl.end;
        const uint32_t bs = BreakStartBefore(be, fresh.size() >= 2 ? fresh[fresh.size() - 2].end : s);
        const bool reached = delta == 0 ? last == e
                                        : (inserted > 0 && pos < be && pos + inserted > bs) ||
                                              (removed > 0 && bs <= pos && pos < be);
        if (reached) MarkIfRelaidDiffers(after);
      }
    }
  }
  if (followUp) EnsureLayout(m_nCaret);
}

template void KX_EDIT_INSTANCE::ApplyUrls(std::vector<UrlRange>*);
template void KX_EDIT_INSTANCE::AppendLines(std::vector<LineRecord>&, std::vector<UrlRange>*);
template void KX_EDIT_INSTANCE::ExtendLines(uint32_t, uint32_t, int, std::vector<UrlRange>*);
template uint32_t KX_EDIT_INSTANCE::SpliceRelaid(uint32_t, uint32_t, std::vector<LineRecord>&, int32_t);
template void KX_EDIT_INSTANCE::SpliceAt(uint32_t, std::vector<LineRecord>&, int32_t);
template void KX_EDIT_INSTANCE::MarkIfRelaidDiffers(uint32_t);
template void KX_EDIT_INSTANCE::RelayoutLines(uint32_t, uint32_t, int);
template void KX_EDIT_INSTANCE::WalkForward(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int);
template void KX_EDIT_INSTANCE::EnsureLayout(uint32_t);
template void KX_EDIT_INSTANCE::LayoutToY(uint32_t);
template void KX_EDIT_INSTANCE::RelayoutAfterEdit(uint32_t, uint32_t, int32_t, uint32_t);
