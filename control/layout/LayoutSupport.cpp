#include "LayoutSupport.h"

#include <vector>

#include "KxPlatform.h"

namespace kxlayout {

uint32_t FullScreenHeight() {
  static const uint32_t height = static_cast<uint32_t>(::GetSystemMetrics(SM_CYFULLSCREEN));
  return height;
}

KxChar TextCursor::Seek(uint32_t pos) {
  const std::vector<TextBlock>& blocks = m_text->Blocks();
  if (blocks.empty()) return 0;
  SearchResult r = BinarySearchBlocks(blocks.data(), static_cast<int64_t>(blocks.size()), pos);
  // A miss gives the index where pos would be inserted, so the block before it is the candidate:
  // with blocks starting at 0 and 100, pos 150 misses at index 2 and block 1 is tried.
  uint32_t i = r.found ? r.index : (r.index == 0 ? 0 : r.index - 1);
  if (i >= blocks.size()) i = static_cast<uint32_t>(blocks.size() - 1);
  const TextBlock& b = blocks[i];
  // The cached block changes only after this test, so a read outside the text leaves it usable.
  if (pos < b.start || pos - b.start >= b.chars.size()) return 0;
  m_start = b.start;
  m_size = static_cast<uint32_t>(b.chars.size());
  m_chars = b.chars.data();
  return m_chars[pos - m_start];
}

namespace {
// By the unit's bidirectional type: right to left (R and AL), a neutral (separators,
// terminators, white space, other neutrals, and the controls and format characters that
// have no direction of their own, such as ZWNJ and ZWJ), or left to right (L, the numbers,
// unassigned units and the rest); marks without a type of their own (non-spacing) follow
// the unit before them.
uint8_t DirectionValue(WORD type1, WORD type2, WORD type3) {
  if (type2 == C2_RIGHTTOLEFT) return UnitRightToLeft;
  if (type2 == C2_LEFTTORIGHT) return UnitLeftToRight;
  if (type3 & C3_NONSPACING) return UnitFollows;  // typed "not applicable" or "other neutral"
  switch (type2) {
    case C2_EUROPESEPARATOR:
    case C2_EUROPETERMINATOR:
    case C2_COMMONSEPARATOR:
    case C2_WHITESPACE:
    case C2_OTHERNEUTRAL: return UnitNeutral;
    case C2_NOTAPPLICABLE: return type1 ? UnitNeutral : UnitLeftToRight;
    default: return UnitLeftToRight;
  }
}

// Per UTF-16 unit, from its character types as the platform gives them: whether it is a
// diacritic or vowel mark (bit 0) and its direction (the bits above). Asked once for every
// unit, one call per kind of type, the first time a rule asks; the types of a unit do not
// depend on the units beside it.
struct UnitTable {
  std::vector<uint8_t> values;
  UnitTable() : values(0x10000, 0) {
    std::vector<KxChar> units(0x10000);
    std::vector<WORD> types1(0x10000, 0), types2(0x10000, 0), types3(0x10000, 0);
    for (uint32_t u = 0; u < 0x10000; ++u) units[u] = static_cast<KxChar>(u);
    if (!GetStringTypeExW(LOCALE_USER_DEFAULT, CT_CTYPE1, units.data(), 0x10000, types1.data()) ||
        !GetStringTypeExW(LOCALE_USER_DEFAULT, CT_CTYPE2, units.data(), 0x10000, types2.data()) ||
        !GetStringTypeExW(LOCALE_USER_DEFAULT, CT_CTYPE3, units.data(), 0x10000, types3.data()))
      return;
    for (uint32_t u = 0; u < 0x10000; ++u) {
      const uint8_t mark = (types3[u] & (C3_DIACRITIC | C3_VOWELMARK)) ? 1 : 0;
      values[u] = static_cast<uint8_t>(mark | DirectionValue(types1[u], types2[u], types3[u]) << 1);
    }
  }
  uint8_t At(KxChar u) const { return values[static_cast<uint16_t>(u)]; }
};

const UnitTable& Units() {
  static const UnitTable table;  // made once, safely for several threads
  return table;
}
}  // namespace

int IsMarkUnit(KxChar u) { return Units().At(u) & 1; }

uint8_t UnitDirection(KxChar u) { return static_cast<uint8_t>(Units().At(u) >> 1); }

bool SameLineEnd(const LineRecord& a, const LineRecord& b) {
  return LineKind(a.flags) == LineKind(b.flags) && a.descent == b.descent &&
         ((a.flags & LineParagraphEnd) || a.width == b.width);
}

namespace {
// The prefixes by index: "http://", "file://", "www.", and "https://", which a URL that
// begins as "http" becomes at its fifth unit.
const KxChar kLower[4][9] = {{'h', 't', 't', 'p', ':', '/', '/', 0},
                             {'f', 'i', 'l', 'e', ':', '/', '/', 0},
                             {'w', 'w', 'w', '.', 0},
                             {'h', 't', 't', 'p', 's', ':', '/', '/', 0}};
const KxChar kUpper[4][9] = {{'H', 'T', 'T', 'P', ':', '/', '/', 0},
                             {'F', 'I', 'L', 'E', ':', '/', '/', 0},
                             {'W', 'W', 'W', '.', 0},
                             {'H', 'T', 'T', 'P', 'S', ':', '/', '/', 0}};
const uint32_t kPrefixLength[4] = {7, 7, 4, 8};
const uint32_t kHttp = 0, kHttps = 3;
}  // namespace

void UrlScanner::Clear() {
  m_inProgress = false;
  m_prefix = m_start = m_length = 0;
}

// Ends the URL in progress: one whose prefix is complete is kept, after a hard break only
// when something follows its prefix.
void UrlScanner::End(bool hardBreak) {
  if (m_inProgress && m_length >= kPrefixLength[m_prefix] && (!hardBreak || m_length > kPrefixLength[m_prefix]))
    m_out->push_back({m_start, m_length});
  Clear();
}

bool UrlScanner::MatchPrefix(KxChar u) {
  const uint32_t at = m_length;
  if (m_prefix == kHttp && at == 4 && (u == kLower[kHttps][4] || u == kUpper[kHttps][4])) {
    m_prefix = kHttps;
    return true;
  }
  return at < kPrefixLength[m_prefix] && (u == kLower[m_prefix][at] || u == kUpper[m_prefix][at]);
}

bool UrlScanner::IsUrlUnit(KxChar u, uint8_t c) {
  return c == CharClassWord || c == CharClassLatin || u == '.' || u == '?' || u == '%';
}

bool UrlScanner::MayContinue(KxChar u, uint8_t c) {
  return IsUrlUnit(u, c) || u == ':' || c == CharClassLowSurrogate;
}

void UrlScanner::Step(uint32_t pos, KxChar u, uint8_t c, uint32_t n, bool object) {
  const uint8_t prevClass = m_prevClass;
  m_prevClass = c;
  if (m_inProgress) {
    if (m_length < kPrefixLength[m_prefix]) {
      if (!object && MatchPrefix(u))
        m_length += n;
      else
        Clear();
      return;
    }
    if (!object && IsUrlUnit(u, c) && m_length + n <= kMaxUrlLength) {
      m_length += n;
      return;
    }
    End(false);
    return;
  }
  if (object || c == prevClass || c != CharClassWord) return;
  uint32_t index;
  if (u == 'h' || u == 'H')
    index = kHttp;
  else if (u == 'f' || u == 'F')
    index = 1;
  else if (u == 'w' || u == 'W')
    index = 2;
  else
    return;
  m_inProgress = true;
  m_prefix = index;
  m_start = pos;
  m_length = 1;
}

void UrlScanner::Break() {
  End(true);
  m_prevClass = CharClassLineEnd;
}

void UrlScanner::Skip() {
  if (!m_inProgress) return;
  if (m_length < kPrefixLength[m_prefix] || m_length + 1 > kMaxUrlLength)
    Clear();
  else
    ++m_length;
}

void UrlScanner::Resume(uint32_t urlStart, uint32_t start, TextCursor& cur, uint8_t prevClass) {
  m_inProgress = true;
  m_start = urlStart;
  m_length = start - urlStart;
  m_prefix = kHttp;
  m_prevClass = prevClass;
  const KxChar first = cur.At(urlStart);
  if (first == 'f' || first == 'F') {
    m_prefix = 1;
  } else if (first == 'w' || first == 'W') {
    m_prefix = 2;
  } else if (m_length > 4) {
    const KxChar fifth = cur.At(urlStart + 4);
    if (fifth == 's' || fifth == 'S') m_prefix = kHttps;
  }
}

void UrlScanner::Finish(uint32_t a, uint32_t length, uint32_t bound, TextCursor& cur, CharClassTable& classes,
                        bool multiLine) {
  if (!m_inProgress) return;
  if (a >= length) {
    End(true);  // the text end, like a hard break, keeps only what follows the prefix
    return;
  }
  while (m_length < kPrefixLength[m_prefix]) {
    if (a >= bound || !MatchPrefix(cur.At(a))) {
      Clear();
      return;
    }
    ++a;
    ++m_length;
  }
  while (a < bound && m_length < kMaxUrlLength) {
    const KxChar v = cur.At(a);
    const uint8_t c = classes.GetCharClass(static_cast<uint16_t>(v));
    if (!IsUrlUnit(v, c) && c != CharClassLowSurrogate) break;
    ++a;
    ++m_length;
  }
  bool hardBreak = a >= length;
  if (a < bound && m_length < kMaxUrlLength) {
    const KxChar v = cur.At(a);
    hardBreak = multiLine && (v == 13 || v == 10);
  }
  End(hardBreak);
}

}  // namespace kxlayout
