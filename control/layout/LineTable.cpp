/*
 * Answers questions about laid-out lines from records that hold each line's end position and
 * bottom edge. A line's start and top are the end and bottom of the record before it, with 0 for
 * the first line. The public queries take the table lock and call one another while holding it, so
 * the lock must stay recursive. The const lookups and ShiftLines take no table lock and rely on
 * the caller's. Dropping lines also updates the link runs found in them.
 */
#include "LineTable.h"

#include <algorithm>

#include "LayoutSupport.h"

LineTable::~LineTable() {
  ResetLines();
  m_records.clear();
  m_records.shrink_to_fit();
}

// TextLength reads through the length address at each call, so the control's counter must outlive
// the table's use of it.
void LineTable::AttachControl(void* owner, TextBuffer* text, CKxGlobalDataManage* data, const uint32_t* length,
                              const uint32_t* caret) {
  KxLockGuard g(m_lock);
  m_owner = owner;
  m_text = text;
  m_data = data;
  m_length = length;
  m_caret = caret;
  if (!m_links.IsEnabled()) m_links.Enable(length);
}

uint32_t LineTable::LineCount() {
  KxLockGuard g(m_lock);
  return static_cast<uint32_t>(m_records.size());
}

uint32_t LineTable::LastLineEnd() {
  KxLockGuard g(m_lock);
  return m_records.empty() ? 0 : m_records.back().end;
}

uint32_t LineTable::LastLineBottom() {
  KxLockGuard g(m_lock);
  return m_records.empty() ? 0 : m_records.back().bottom;
}

uint32_t LineTable::LineBottom(uint32_t i) {
  KxLockGuard g(m_lock);
  return LineBottomIn(m_records, i);
}

uint32_t LineTable::LineStart(uint32_t i) {
  KxLockGuard g(m_lock);
  return i == 0 ? 0 : LineEnd(m_records, i - 1);
}

uint32_t LineTable::LineTop(uint32_t i) {
  KxLockGuard g(m_lock);
  return i == 0 ? 0 : LineBottomIn(m_records, i - 1);
}

uint32_t LineTable::LineHeight(uint32_t i) {
  KxLockGuard g(m_lock);
  return LineBottom(i) - LineTop(i);
}

uint32_t LineTable::LineWidth(uint32_t i) {
  KxLockGuard g(m_lock);
  return i < m_records.size() ? m_records[i].width : 0;
}

int LineTable::IsParagraphEnd(uint32_t i) {
  KxLockGuard g(m_lock);
  return i < m_records.size() && (m_records[i].flags & LineParagraphEnd) ? 1 : 0;
}

int LineTable::IsWordContinuation(uint32_t i) {
  KxLockGuard g(m_lock);
  if (i >= m_records.size()) return 0;
  return (m_records[i].flags & (LineHasBreak | LineWrapped | LineParagraphEnd)) ? 0 : 1;
}

int LineTable::GetLine(uint32_t i, LineRecord* record, uint32_t* start, uint32_t* top) {
  KxLockGuard g(m_lock);
  if (i >= m_records.size()) return 0;
  if (record) *record = m_records[i];
  if (start) *start = i == 0 ? 0 : m_records[i - 1].end;
  if (top) *top = i == 0 ? 0 : m_records[i - 1].bottom;
  return 1;
}

// An empty text counts as complete even with no records, since 0 >= 0.
int LineTable::IsLayoutComplete() {
  KxLockGuard g(m_lock);
  return LastLineEnd() >= TextLength() ? 1 : 0;
}

uint32_t LineTable::GetDocumentHeight() {
  KxLockGuard g(m_lock);
  uint32_t length = TextLength();
  if (length == 0) return 0;
  if (LastLineEnd() >= length) return LastLineBottom();
  uint32_t n = static_cast<uint32_t>(m_records.size());
  uint32_t screens = 3u * kxlayout::FullScreenHeight();
  // Nothing laid out yet: no average to go by.
  if (n == 0) return screens;
  uint32_t average = LastLineEnd() / n;
  uint32_t averageHeight = LastLineBottom() / n;
  // Lines of one unit or less on average give a divisor of at most zero: count one line
  // per unit then.
  uint32_t estimatedLines = average > 1 ? length / (average - 1) : length;
  // For example, 10 lines ending at 500 with bottom 200 average 50 units and 20 pixels; a length
  // of 4900 then gives 4900 / 49 = 100 lines, or 2000 pixels plus the three screens.
  return estimatedLines * averageHeight + screens;
}

uint32_t LineTable::FindParagraphEnd(uint32_t line, uint32_t position) {
  KxLockGuard g(m_lock);
  uint32_t n = static_cast<uint32_t>(m_records.size());
  if (n == 0) return 0;
  if (line >= n - 1) return n - 1;
  uint32_t i = line;
  // A position at this line's end belongs to the next line's paragraph. The index stays valid
  // because the last line has already returned.
  if (m_records[i].end == position) ++i;
  for (; i < n; ++i) {
    if (m_records[i].flags & LineParagraphEnd) return i;
  }
  return n - 1;
}

void LineTable::TruncateLines(uint32_t i) {
  KxLockGuard g(m_lock);
  if (i >= m_records.size()) return;
  uint32_t s = i == 0 ? 0 : m_records[i - 1].end;
  uint32_t e = m_records.back().end;
  m_links.OnDelete(s, e - s);
  m_records.erase(m_records.begin() + i, m_records.end());
}

void LineTable::ResetLines() {
  KxLockGuard g(m_lock);
  m_records.clear();
  m_links.Clear();
}

void LineTable::ShiftLines(uint32_t first, uint32_t count, int32_t yDelta, int32_t positionDelta) {
  m_records.Shift(first, count, yDelta, positionDelta);
}

uint32_t LineTable::LineFromPosition(uint32_t position, int preferNext) const {
  uint32_t n = static_cast<uint32_t>(m_records.size());
  if (n == 0 || position == 0) return 0;
  if (position >= m_records.back().end) return n - 1;
  SearchResult r = m_records.FindEnd(position);
  uint32_t line = r.index;
  if (r.found && (preferNext || (m_records[line].flags & LineParagraphEnd))) ++line;
  return line >= n ? n - 1 : line;
}

uint32_t LineTable::LineFromY(uint32_t y) const {
  uint32_t n = static_cast<uint32_t>(m_records.size());
  if (n == 0 || y == 0) return 0;
  if (y >= m_records.back().bottom) return n - 1;
  SearchResult r = m_records.FindBottom(y);
  return r.index >= n ? n - 1 : r.index;
}

uint32_t LineTable::LineBottomAt(uint32_t position, int preferNext) const {
  if (m_records.empty() || position == 0) return 0;
  return m_records[LineFromPosition(position, preferNext)].bottom;
}

uint32_t LineTable::GetLayoutBatch() const {
  uint32_t width = m_view.clientWidth ? static_cast<uint32_t>(*m_view.clientWidth) : 0;
  uint32_t height = m_view.clientHeight ? static_cast<uint32_t>(*m_view.clientHeight) : 0;
  uint32_t average = m_view.aveCharWidth ? *m_view.aveCharWidth : 0;
  // Before the font is known there is no average width: take one pixel per character.
  if (average == 0) average = 1;
  // Divides before multiplying: 800 / 8 * 600 gives 60000. Unwired sizes count as 0 and so get the
  // minimum of 10240.
  uint32_t batch = width / average * height;
  return batch < 10240 ? 10240 : batch;
}

int LineTable::IsUrlDetectionOn() const {
  return m_view.options && (*m_view.options & 0x200) ? 1 : 0;
}

void LineTable::ApplyUrlRanges(const std::vector<UrlRange>& ranges) {
  for (const UrlRange& r : ranges) m_links.SetLinkRange(r.start, r.length, nullptr, 0);
  KxLockGuard g(m_links.GetLock());
  m_links.RemoveEmpty();
}

// Needs at least one unit, as text[0] is read unchecked. Font and size are resolved first, so a
// style that inherits them shares cached widths with one that names the same values.
GlyphWidthKey LineTable::MakeGlyphWidthKey(const StyleRecord& style, const KxChar* text, uint32_t count) const {
  StyleRecord none;
  none.Zero();
  const StyleRecord& def = m_view.defaultStyle ? *m_view.defaultStyle : none;
  GlyphWidthKey key = {};
  key.fontIndex = static_cast<uint16_t>(ResolveFontIndex(def, style));
  key.styleBits = static_cast<uint8_t>(((style.flags & StyleItalic) ? 1 : 0) | ((style.flags & StyleBold) ? 2 : 0));
  key.size = static_cast<uint8_t>(ResolveSize(def, style));
  key.character = static_cast<uint16_t>(text[0]);
  key.second = count >= 2 ? static_cast<uint16_t>(text[1]) : 0;
  return key;
}
