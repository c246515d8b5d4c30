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

// The direction the platform gives a unit when it orders a line of text: its own (left
// to right, right to left), that of the units around it (a neutral), or that of the unit
// before it (a non-spacing mark).
enum UnitDirectionKind : uint8_t { UnitLeftToRight = 0, UnitRightToLeft = 1, UnitNeutral = 2, UnitFollows = 3 };
uint8_t UnitDirection(KxChar u);

// General punctuation, symbols and arrows (U+2000 to U+2BFF): measured as they are drawn,
// not given the ideograph's width as the CJK closing marks are.
inline bool IsGeneralPunctuation(KxChar u) { return u >= 0x2000 && u <= 0x2BFF; }

inline uint8_t LineKind(uint8_t flags) { return flags & (LineWrapped | LineHasBreak | LineParagraphEnd); }

// Whether a pass going on after line `a` starts as it does after line `b`: the same kind of
// end and carried descent, and, unless a hard break reset the line, the same width (a unit
// that did not fit is carried to the next line).
bool SameLineEnd(const LineRecord& a, const LineRecord& b);

// Detection of URLs ("http://", "https://", "file://", "www." in either case, then letters,
// digits, '.', '?' and '%' up to kMaxUrlLength units) in the units of a layout pass, in
// order. What it finds depends on the text alone, not on where lines or passes end: it keeps
// the class of the unit it saw last itself.
class UrlScanner {
 public:
  explicit UrlScanner(std::vector<UrlRange>* out) : m_out(out) {}
  // The unit (or pair, or object: n units) at pos, of class c: a URL may start only where
  // the class changes to a word class.
  void Step(uint32_t pos, KxChar u, uint8_t c, uint32_t n, bool object);
  // A hard break ends the URL in progress; one longer than its prefix is kept.
  void Break();
  // A lone low surrogate, which layout passes over: a URL whose prefix is complete takes it.
  void Skip();
  // The class of the unit before the first one stepped.
  void SetPrevious(uint8_t c) { m_prevClass = c; }
  // A pass that starts at `start` inside a URL beginning at `urlStart` goes on with it.
  void Resume(uint32_t urlStart, uint32_t start, TextCursor& cur, uint8_t prevClass);
  // Completes the URL still open where the pass ended at `a`, reading on up to `bound` (an
  // object, or the text end at `length`) as the pass would have gone on.
  void Finish(uint32_t a, uint32_t length, uint32_t bound, TextCursor& cur, CharClassTable& classes, bool multiLine);
  bool InProgress() const { return m_inProgress; }
  // A unit that may stand inside a URL or its prefix.
  static bool MayContinue(KxChar u, uint8_t c);

 private:
  void Clear();
  void End(bool hardBreak);
  bool MatchPrefix(KxChar u);
  static bool IsUrlUnit(KxChar u, uint8_t c);
  std::vector<UrlRange>* m_out;
  bool m_inProgress = false;
  uint8_t m_prevClass = 0;
  uint32_t m_prefix = 0, m_start = 0, m_length = 0;
};

}  // namespace kxlayout
