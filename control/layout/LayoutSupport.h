// What line layout and incremental layout use that does not depend on the control: a
// cursor over the text buffer, mark units, how two line ends compare, and the URL scanner.
#pragma once

#include <cstdint>
#include <vector>

#include "CharClassTable.h"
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
  KxChar At(uint32_t pos) { return pos - m_start < m_size ? m_chars[pos - m_start] : Seek(pos); }

 private:
  const TextBuffer* m_text;
  const KxChar* m_chars = nullptr;
  uint32_t m_start = 0;
  uint32_t m_size = 0;
  KxChar Seek(uint32_t pos);  // moves to the block holding pos; 0 outside the text
};

// The height of a full-screen window's client area (SM_CYFULLSCREEN), by which the
// estimates and the steps of layout go: read from the system once, as Wine answers every
// GetSystemMetrics through the wineserver and the registry (up to a millisecond).
uint32_t FullScreenHeight();

// A diacritic or vowel mark, measured with the unit it follows.
int IsMarkUnit(KxChar u);

inline uint8_t LineKind(uint8_t flags) { return flags & (LineWrapped | LineHasBreak | LineParagraphEnd); }

// Whether a pass going on after line `a` starts as it does after line `b`: the same kind of
// end and carried descent, and, unless a hard break reset the line, the same width (a unit
// that did not fit is carried to the next line).
bool SameLineEnd(const LineRecord& a, const LineRecord& b);

// Detection of URLs ("http://", "file://", "www." in either case, then letters, digits,
// '.', '?' and '%' up to kMaxUrlLength units) in the units of a layout pass, in order.
class UrlScanner {
 public:
  explicit UrlScanner(std::vector<UrlRange>* out) : m_out(out) {}
  // The unit (or pair, or object: n units) at pos, of class c, after a unit of class
  // prevClass: a URL may start only where the class changes to a word class.
  void Step(uint32_t pos, KxChar u, uint8_t c, uint32_t n, bool object, uint8_t prevClass);
  // A hard break ends the URL in progress; one longer than its prefix is kept.
  void Break();
  // A pass that starts at `start` inside a URL beginning at `urlStart` (whose first unit is
  // `first`) goes on with it.
  void Resume(uint32_t urlStart, uint32_t start, KxChar first);
  // Completes the URL still open where the pass ended at `a`, reading on up to `bound`.
  void Finish(uint32_t a, uint32_t length, uint32_t bound, TextCursor& cur, CharClassTable& classes);
  bool InProgress() const { return m_inProgress; }

 private:
  void Clear();
  bool PrefixMatches(KxChar u, uint32_t at) const;
  static bool IsUrlUnit(KxChar u, uint8_t c);
  std::vector<UrlRange>* m_out;
  bool m_inProgress = false;
  uint32_t m_prefix = 0, m_start = 0, m_length = 0;
};

}  // namespace kxlayout
