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
  uint32_t i = r.found ? r.index : (r.index == 0 ? 0 : r.index - 1);
  if (i >= blocks.size()) i = static_cast<uint32_t>(blocks.size() - 1);
  const TextBlock& b = blocks[i];
  if (pos < b.start || pos - b.start >= b.chars.size()) return 0;
  m_start = b.start;
  m_size = static_cast<uint32_t>(b.chars.size());
  m_chars = b.chars.data();
  return m_chars[pos - m_start];
}

namespace {
// One bit per UTF-16 unit: a diacritic or vowel mark. Asked of the platform once for every
// unit, in one call, the first time layout asks; the types of a unit do not depend on the
// units beside it.
struct MarkTable {
  std::vector<uint8_t> bits;
  MarkTable() : bits(0x10000 / 8, 0) {
    std::vector<KxChar> units(0x10000);
    std::vector<WORD> types(0x10000, 0);
    for (uint32_t u = 0; u < 0x10000; ++u) units[u] = static_cast<KxChar>(u);
    if (!GetStringTypeExW(LOCALE_USER_DEFAULT, CT_CTYPE3, units.data(), 0x10000, types.data())) return;
    for (uint32_t u = 0; u < 0x10000; ++u)
      if (types[u] & (C3_DIACRITIC | C3_VOWELMARK)) bits[u >> 3] = static_cast<uint8_t>(bits[u >> 3] | (1u << (u & 7)));
  }
};
}  // namespace

int IsMarkUnit(KxChar u) {
  static const MarkTable table;  // made once, safely for several threads
  const uint32_t v = static_cast<uint16_t>(u);
  return (table.bits[v >> 3] >> (v & 7)) & 1;
}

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
