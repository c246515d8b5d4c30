// Word boundaries of CEditColorT: the scan over one character class (WordScan.h), and the
// word under a position across lines that the width cut a long word into, laying out
// further text when the word reaches the end of the line table.
#include <algorithm>

#include "EditColorImpl.h"
#include "WordScan.h"

KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::ScanWord(uint32_t position, uint32_t count, int forward) {
  if (!m_pGlobalData) return 0;
  WordScanSource src{&m_text, m_nLength, &m_objectRuns, &m_pGlobalData->m_charClasses,
                     (m_dwOptions & OptionMultiLine) ? 1 : 0};
  return ::ScanWord(src, position, count, forward);
}

KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::WordStart(uint32_t position) {
  KxLockGuard guard(m_lock);
  if (m_nLength == 0) return 0;
  if (position > m_lines.LastLineEnd()) EnsureLayout(position);
  uint32_t b = 0, c = 0;
  {
    KxLockGuard g(m_lines.m_lock);
    b = m_lines.LineFromPosition(position, 0);
    c = m_lines.LineStart(b);
  }
  const uint32_t r = ScanWord(position, position > c ? position - c : 0, 0);
  if (r != c || r == 0) return r;
  // The word reaches the start of line b: it goes on in the lines before that the width
  // cut it from.
  KxLockGuard g(m_lines.m_lock);
  uint32_t n = b - 1;
  while (n > 0 && m_lines.IsWordContinuation(n)) --n;
  if (m_lines.IsWordContinuation(n)) return 0;
  const uint32_t end = LineTable::LineEnd(m_lines.m_records, n);
  return ScanWord(end, end - m_lines.LineStart(n), 0);
}

KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::WordEnd(uint32_t position) {
  KxLockGuard guard(m_lock);
  if (m_nLength == 0) return 0;
  if (position > m_lines.LastLineEnd()) EnsureLayout(position);
  KxLockGuard g(m_lines.m_lock);
  LineRecords& recs = m_lines.m_records;
  if (recs.empty()) return ScanWord(position, m_nLength, 1);
  uint32_t i = m_lines.LineFromPosition(position, 0);
  const uint32_t e = LineTable::LineEnd(recs, i);
  const uint32_t r = ScanWord(position, e > position ? e - position : 0, 1);
  if (r != e || r >= m_nLength) return r;
  if (recs[i].flags & LineWrapped) return r;
  ++i;
  while (i < recs.size() && m_lines.IsWordContinuation(i)) ++i;
  if (i >= recs.size() && !m_lines.IsLayoutComplete()) {
    std::vector<UrlRange> urlList;
    std::vector<UrlRange>* urls = m_lines.IsUrlDetectionOn() ? &urlList : nullptr;
    while (i >= recs.size() && !m_lines.IsLayoutComplete()) {
      const uint32_t last = m_lines.LastLineEnd();
      const uint32_t count = std::min(m_nLength - last, m_lines.GetLayoutBatch());
      std::vector<LineRecord> fresh;
      urlList.clear();
      LayoutLines(last, count, &fresh, m_lines.LastLineBottom(), 0xFFFFFFFFu, 0, urls, nullptr);
      if (count < m_nLength - last) DropLast(fresh);
      if (fresh.empty()) break;
      AppendLines(fresh, urls);
      while (i < recs.size() && m_lines.IsWordContinuation(i)) ++i;
    }
    EnsureLayout(m_lines.LastLineEnd());
  }
  if (i >= recs.size()) return m_nLength;
  const uint32_t start = m_lines.LineStart(i);
  return ScanWord(start, LineTable::LineEnd(recs, i) - start + 1, 1);
}

template uint32_t KX_EDIT_INSTANCE::ScanWord(uint32_t, uint32_t, int);
template uint32_t KX_EDIT_INSTANCE::WordStart(uint32_t);
template uint32_t KX_EDIT_INSTANCE::WordEnd(uint32_t);
