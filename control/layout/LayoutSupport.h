// Layout helpers that line layout and incremental layout share: a cursor over the text
// buffer, mark units, and how two line ends compare.
#pragma once

#include <cstdint>
#include <vector>

#include "LineTable.h"
#include "SortedSearch.h"
#include "TextBuffer.h"

namespace kxlayout {

// Longest run of units that URL detection makes one link.
const uint32_t kMaxUrlLength = 2048;

// Reads units of the text buffer in order; stays on the current block while it can.
class TextCursor {
 public:
  explicit TextCursor(const TextBuffer* text) : m_text(text) {}
  KxChar At(uint32_t pos) {
    if (pos - m_start < m_size) return m_chars[pos - m_start];
    const std::vector<TextBlock>& blocks = m_text->Blocks();
    if (blocks.empty()) return 0;
    SearchResult r = BinarySearchBlocks(blocks.data(), static_cast<int64_t>(blocks.size()), pos);
    uint32_t i = r.found ? r.index : (r.index == 0 ? 0 : r.index - 1);
    if (i >= blocks.size()) i = static_cast<uint32_t>(blocks.size() - 1);
    const TextBlock& b = blocks[i];
    if (pos < b.start || pos - b.start >= b.chars.size()) return 0;
    m_start = b.start;
    m_size = static_cast<uint32_t>(b.chars.size());
    m_chars = b.chars.data();
    return m_chars[pos - m_start];
  }

 private:
  const TextBuffer* m_text;
  const KxChar* m_chars = nullptr;
  uint32_t m_start = 0;
  uint32_t m_size = 0;
};

inline int IsMarkUnit(KxChar u) {
  WORD type = 0;
  if (!GetStringTypeExW(LOCALE_USER_DEFAULT, CT_CTYPE3, &u, 1, &type)) return 0;
  return (type & (C3_DIACRITIC | C3_VOWELMARK)) ? 1 : 0;
}

inline uint8_t LineKind(uint8_t flags) { return flags & (LineWrapped | LineHasBreak | LineParagraphEnd); }

// Whether a pass going on after line `a` starts as it does after line `b`: the same kind of
// end and carried descent, and, unless a hard break reset the line, the same width (a unit
// that did not fit is carried to the next line).
inline bool SameLineEnd(const LineRecord& a, const LineRecord& b) {
  return LineKind(a.flags) == LineKind(b.flags) && a.descent == b.descent &&
         ((a.flags & LineParagraphEnd) || a.width == b.width);
}

}  // namespace kxlayout
