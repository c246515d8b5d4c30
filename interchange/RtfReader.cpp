/*
 * Turns RTF bytes into text and image runs plus colour, font and image tables, then maps a run's
 * format to a StyleRecord. ParseRtf walks the input once under m_lock: braces go to PushGroup and
 * PopGroup, backslashes through ReadControlWord to TranslateKeyword, and other bytes collect as
 * pending text. ConvertPending widens those bytes and StorePending moves them into m_store, which
 * runs and table entries refer to by offset and length. Pending text has to be flushed before the
 * format changes, because FlushRun stamps a run with whatever format is current. Lookups by number
 * read what the last parse left, until Reset empties it.
 */
#include "RtfReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Rows are searched by exact, case-sensitive comparison of the whole word; a control
// symbol is a word of one character, a backslash before a NUL byte the empty word.
const RtfKeyword kKeywords[] = {
    {"b", 1, 0, RtfKwProperty, 0},
    {"i", 1, 0, RtfKwProperty, 1},
    {"u", 0, 0, RtfKwUnicode, 0},
    {"uc", 1, 0, RtfKwUnicodeSkip, 0},
    {"ul", 1, 0, RtfKwProperty, 2},
    {"ulnone", 0, 0, RtfKwProperty, 2},
    {"strike", 1, 0, RtfKwProperty, 3},
    {"cf", 1, 0, RtfKwProperty, 4},
    {"highlight", 1, 0, RtfKwProperty, 5},
    {"fs", 0, 0, RtfKwProperty, 7},
    {"f", 0, 0, RtfKwFontNumber, 6},
    {"red", 0, 0, RtfKwProperty, 8},
    {"green", 0, 0, RtfKwProperty, 9},
    {"blue", 0, 0, RtfKwProperty, 10},
    {"{", 0, 0, RtfKwChar, 123},
    {"}", 0, 0, RtfKwChar, 125},
    {"\\", 0, 0, RtfKwChar, 92},
    {"par", 0, 0, RtfKwPar, 0},
    {"", 0, 0, RtfKwChar, 10},
    {"tab", 0, 0, RtfKwChar, 9},
    {"ldblquote", 0, 0, RtfKwUnit, 0x201C},
    {"rdblquote", 0, 0, RtfKwUnit, 0x201D},
    {"lquote", 0, 0, RtfKwUnit, 0x2018},
    {"rquote", 0, 0, RtfKwUnit, 0x2019},
    {"bullet", 0, 0, RtfKwUnit, 0x2022},
    {"endash", 0, 0, RtfKwUnit, 0x2013},
    {"emdash", 0, 0, RtfKwUnit, 0x2014},
    {"~", 0, 0, RtfKwUnit, 0x00A0},
    {"_", 0, 0, RtfKwUnit, 0x2011},
    {"-", 0, 0, RtfKwIgnore, 0},  // an optional hyphen: no character
    {"line", 0, 0, RtfKwPar, 0},
    {"row", 0, 0, RtfKwPar, 0},
    {"cell", 0, 0, RtfKwChar, 9},
    {"ansicpg", 0, 0, RtfKwCodePage, 0},
    {"*", 0, 0, RtfKwSpecial, 2},
    {"'", 0, 0, RtfKwSpecial, 1},
    {"colortbl", 0, 0, RtfKwColorTableStart, 0},
    {"fonttbl", 0, 0, RtfKwFontTableStart, 0},
    {"kximagetbl", 0, 0, RtfKwImageTableStart, 0},
    {"kximg", 0, 0, RtfKwImageRef, 0},
    {"panose", 0, 0, RtfKwIgnore, 0},
    {"author", 0, 0, RtfKwSkipDest, 1},
    {"buptim", 0, 0, RtfKwSkipDest, 1},
    {"comment", 0, 0, RtfKwSkipDest, 1},
    {"creatim", 0, 0, RtfKwSkipDest, 1},
    {"doccomm", 0, 0, RtfKwSkipDest, 1},
    {"footer", 0, 0, RtfKwSkipDest, 1},
    {"footerf", 0, 0, RtfKwSkipDest, 1},
    {"footerl", 0, 0, RtfKwSkipDest, 1},
    {"footerr", 0, 0, RtfKwSkipDest, 1},
    {"footnote", 0, 0, RtfKwSkipDest, 1},
    {"ftncn", 0, 0, RtfKwSkipDest, 1},
    {"ftnsep", 0, 0, RtfKwSkipDest, 1},
    {"ftnsepc", 0, 0, RtfKwSkipDest, 1},
    {"header", 0, 0, RtfKwSkipDest, 1},
    {"headerf", 0, 0, RtfKwSkipDest, 1},
    {"headerl", 0, 0, RtfKwSkipDest, 1},
    {"headerr", 0, 0, RtfKwSkipDest, 1},
    {"info", 0, 0, RtfKwSkipDest, 1},
    {"keywords", 0, 0, RtfKwSkipDest, 1},
    {"operator", 0, 0, RtfKwSkipDest, 1},
    {"pict", 0, 0, RtfKwSkipDest, 1},
    {"printim", 0, 0, RtfKwSkipDest, 1},
    {"private1", 0, 0, RtfKwSkipDest, 1},
    {"revtim", 0, 0, RtfKwSkipDest, 1},
    {"rxe", 0, 0, RtfKwSkipDest, 1},
    {"subject", 0, 0, RtfKwSkipDest, 1},
    {"tc", 0, 0, RtfKwSkipDest, 1},
    {"title", 0, 0, RtfKwSkipDest, 1},
    {"txe", 0, 0, RtfKwSkipDest, 1},
    {"xe", 0, 0, RtfKwSkipDest, 1},
    {"stylesheet", 0, 0, RtfKwSkipDest, 1},
};
const uint32_t kKeywordCount = sizeof(kKeywords) / sizeof(kKeywords[0]);

// Where a formatting value goes: 0..7 the current format, 8..10 the colour being defined.
enum { PropBold, PropItalic, PropUnderline, PropStrike, PropColor, PropHighlight, PropFont, PropSize,
       // The order must match the index column of the property rows in kKeywords: "fs" carries 7
       // and lands on PropSize, "f" carries 6 and lands on PropFont.
       PropRed, PropGreen, PropBlue, PropCount };

// The rows in word order, for a bisection per control word; equal words keep the first row.
struct KeywordIndex {
  std::vector<uint32_t> rows;
  // Sorts row numbers rather than the rows, so the table handed out by GetKeywordTable keeps its
  // written order.
  KeywordIndex() {
    for (uint32_t i = 0; i < kKeywordCount; ++i) rows.push_back(i);
    std::stable_sort(rows.begin(), rows.end(),
                     [](uint32_t a, uint32_t b) { return std::strcmp(kKeywords[a].word, kKeywords[b].word) < 0; });
  }
  // The bisection yields the first row not below the word, which need not be equal: "foo" lands on
  // "footer". Hence the second comparison before a row is returned; null means an unknown word.
  const RtfKeyword* Find(const char* word) const {
    auto it = std::lower_bound(rows.begin(), rows.end(), word,
                               [](uint32_t row, const char* w) { return std::strcmp(kKeywords[row].word, w) < 0; });
    if (it == rows.end() || std::strcmp(kKeywords[*it].word, word) != 0) return nullptr;
    return &kKeywords[*it];
  }
};

// Built on first use and only read afterwards, so readers on different threads can share the one
// index.
const KeywordIndex& Keywords() {
  static const KeywordIndex index;
  return index;
}

// Plain ASCII ranges, independent of the locale: a byte above 0x7F ends a control word instead of
// joining it.
int IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// Returns -1 for a non-digit, which ParseRtf turns into RtfBadHex.
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A lock held for a scope and released on every way out of ParseRtf.
struct ReaderLockScope {
  explicit ReaderLockScope(RecursiveLock& l) : lock(l) { lock.Lock(); }
  ~ReaderLockScope() { lock.Unlock(); }
  RecursiveLock& lock;
};

}  // namespace

const RtfKeyword* RtfReader::GetKeywordTable(uint32_t* count) {
  if (count) *count = kKeywordCount;
  return kKeywords;
}

RtfReader::RtfReader() { Reset(); }

RtfReader::~RtfReader() { Reset(); }

// Runs at the start of each parse as well as at construction, so nothing from an earlier document
// leaks into the next. Pointers got from GetRun or GetRunText do not survive it.
void RtfReader::Reset() {
  m_colors.clear();
  m_fonts.clear();
  m_runs.clear();
  m_images.clear();
  m_groups.clear();
  m_pendingBytes.clear();
  m_pending.clear();
  m_store.clear();
  m_fontFirst.clear();
  m_imageFirst.clear();
  m_flushedCount = 0;
  m_depth = 0;
  // 0 reads plain text, 1 expects the two digits of a hex escape.
  m_inputState = 0;
  m_skip = 0;
  m_star = 0;
  m_format = RtfCharFormat{};
  m_inColorTable = m_inFontTable = m_inImageTable = 0;
  m_fontTableDepth = 0;
  m_fontTableOwnGroup = 0;
  m_groupFresh = 0;
  m_fontNumber = 0;
  m_imageTableDepth = 0;
  m_imageIndex = 0;
  m_colorDef = RtfColor{0, 0, 0};
  m_unicodeSkip = 1;
  m_skipRemaining = 0;
  m_dropHexByte = 0;
  m_codePage = 0;
}

const RtfRun* RtfReader::GetRun(uint32_t i) const { return i < m_runs.size() ? &m_runs[i] : nullptr; }

// Null marks an image run; a text run with no text or a range outside m_store gives an empty
// string. The text is not NUL-terminated, since m_store holds names and runs back to back: read
// exactly textLength units.
const KxChar* RtfReader::GetRunText(const RtfRun& run) const {
  if (run.imageIndex != 0) return nullptr;
  static const KxChar kEmpty[1] = {0};
  if (run.textLength == 0 || static_cast<size_t>(run.textOffset) + run.textLength > m_store.size()) return kEmpty;
  return m_store.data() + run.textOffset;
}

// The index counts the semicolons of the colour table from 0. A null `out` just tests whether the
// entry exists.
int RtfReader::GetColor(int32_t i, KxColor* out) const {
  if (i < 0 || static_cast<uint32_t>(i) >= m_colors.size()) return 0;
  const RtfColor& c = m_colors[static_cast<size_t>(i)];
  if (out) *out = KxRgb(c.red, c.green, c.blue);
  return 1;
}

// Appends to `out` without clearing it or adding a terminator. The stored offsets stay valid
// because m_store only grows between resets.
int RtfReader::CopyEntry(const std::vector<RtfTableEntry>& table, const std::unordered_map<int32_t, uint32_t>& first,
                         int32_t number, std::vector<KxChar>& out) const {
  auto it = first.find(number);
  if (it == first.end()) return 0;
  const RtfTableEntry& e = table[it->second];
  out.insert(out.end(), m_store.begin() + e.nameOffset, m_store.begin() + e.nameOffset + e.nameLength);
  return 1;
}

int RtfReader::FindFontName(int32_t number, std::vector<KxChar>& out) const {
  return CopyEntry(m_fonts, m_fontFirst, number, out);
}

int RtfReader::FindImagePath(int32_t index, std::vector<KxChar>& out) const {
  return CopyEntry(m_images, m_imageFirst, index, out);
}

// Bytes wait here until a Unicode unit, a code page change or a flush forces the conversion. That
// way the two hex escapes of one double-byte character reach the converter together.
void RtfReader::ConvertPending() {
  if (m_pendingBytes.empty()) return;
  KxCodePageToWide(m_codePage, m_pendingBytes.data(), m_pendingBytes.size(), m_pending);
  m_pendingBytes.clear();
}

void RtfReader::ClearPending() {
  m_pendingBytes.clear();
  m_pending.clear();
}

void RtfReader::EndFontTable() {
  // What the table left over (an entry without its ";", a table without entry groups)
  // goes with it.
  ClearPending();
  m_inFontTable = 0;
}

// Keeps the text up to the first NUL unit and drops the rest. With 10 units stored and "ab", NUL,
// "c" pending, the offset is 10, the length 2, and m_store ends at 12.
uint32_t RtfReader::StorePending(uint32_t* offset) {
  ConvertPending();
  size_t n = 0;
  while (n < m_pending.size() && m_pending[n] != 0) ++n;
  *offset = static_cast<uint32_t>(m_store.size());
  m_store.insert(m_store.end(), m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(n));
  m_pending.clear();
  return static_cast<uint32_t>(n);
}

void RtfReader::FlushRun() {
  // Text read in the font table is a face name or nothing: it is kept for the entry or
  // dropped when the table ends, never made a run.
  if (PendingEmpty() || m_inFontTable) return;
  RtfRun run;
  // The format is copied now, so a caller about to change m_format must flush first.
  run.format = m_format;
  run.imageIndex = 0;
  run.textLength = StorePending(&run.textOffset);
  m_flushedCount += run.textLength;
  m_runs.push_back(run);
}

// A number defined twice keeps its first entry for lookups, as emplace does not overwrite; the
// later one still goes into the table. The row index is taken before push_back, while size() is
// still the new entry's position.
void RtfReader::AddTableEntry(std::vector<RtfTableEntry>& table, std::unordered_map<int32_t, uint32_t>& first,
                              int32_t number) {
  RtfTableEntry e;
  e.number = number;
  e.nameLength = StorePending(&e.nameOffset);
  first.emplace(number, static_cast<uint32_t>(table.size()));
  table.push_back(e);
}

// Drops the byte while a group is being skipped. The result is constant so that callers can return
// it directly.
int32_t RtfReader::AddTextByte(uint8_t byte) {
  if (!m_skip) m_pendingBytes.push_back(static_cast<char>(byte));
  return RtfOk;
}

void RtfReader::AddTextUnit(KxChar unit) {
  if (m_skip || unit == 0) return;
  // Bytes collected earlier must go in ahead of this unit, or the text would change order.
  ConvertPending();
  m_pending.push_back(unit);
}

int32_t RtfReader::PushGroup() {
  // Checked before anything is saved, so a refused group leaves the state as it was.
  if (m_depth >= kMaxDepth) return RtfTooDeep;
  // The text read so far is a run in the format it was read in, not in the new group's.
  if (!m_inColorTable && !m_inFontTable && !m_inImageTable) FlushRun();
  m_groups.push_back(RtfGroupState{m_format, m_inputState, m_skip, m_unicodeSkip});
  m_format = RtfCharFormat{};
  m_inputState = 0;
  ++m_depth;
  m_groupFresh = 1;
  return RtfOk;
}

// Flushes before restoring, so the closing group's text keeps that group's format. A brace with no
// open group is ignored. Restoring m_skip is what ends a skipped destination.
int32_t RtfReader::PopGroup() {
  if (m_groups.empty()) return RtfOk;
  if (!m_inColorTable && !m_inFontTable) FlushRun();
  const RtfGroupState& g = m_groups.back();
  m_format = g.format;
  m_inputState = g.inputState;
  m_skip = g.skip;
  m_unicodeSkip = g.unicodeSkip;
  m_groups.pop_back();
  --m_depth;
  // Compared after the depth has dropped. With the table word read at depth 2 and its entries at
  // depth 3, closing an entry returns to 2 and the table goes on; closing the table's group gives
  // 1 and ends it.
  if (m_inFontTable && m_depth < m_fontTableDepth) EndFontTable();
  if (m_depth < m_imageTableDepth) m_inImageTable = 0;
  m_inColorTable = 0;
  return RtfOk;
}

int32_t RtfReader::ApplySpecialKeyword(int32_t index) {
  // In skipped text a hex escape does not switch the input state, so its digits pass as ordinary
  // characters and are dropped.
  if (m_skip) return RtfOk;
  if (index == 1) m_inputState = 1;
  if (index == 2) m_star = 1;
  return RtfOk;
}

// Flushing comes even before the skip test: text already pending was read under the old format and
// must become a run with it.
int32_t RtfReader::ApplyProperty(int32_t index, int32_t value) {
  FlushRun();
  if (m_skip) return RtfOk;
  // Switches and colour components keep just the low byte: \b0 gives 0 and turns bold off, while
  // \red300 gives 300 - 256 = 44.
  const uint8_t low = static_cast<uint8_t>(value & 0xFF);
  switch (index) {
    case PropBold: m_format.bold = low; break;
    case PropItalic: m_format.italic = low; break;
    case PropUnderline: m_format.underline = low; break;
    case PropStrike: m_format.strike = low; break;
    case PropColor: m_format.colorIndex = value; break;
    case PropHighlight: m_format.highlightIndex = value; break;
    case PropFont: m_format.fontNumber = value; break;
    case PropSize: m_format.halfPoints = value; break;
    case PropRed: m_colorDef.red = low; break;
    case PropGreen: m_colorDef.green = low; break;
    case PropBlue: m_colorDef.blue = low; break;
    default: break;
  }
  return RtfOk;
}

// Looks the word up and acts by its kind. An unknown word is ignored and the text after it stays,
// unless \* came just before; then m_skip drops the text until PopGroup restores the outer value.
int32_t RtfReader::TranslateKeyword(const char* word, int32_t param, int hasParam) {
  const RtfKeyword* k = Keywords().Find(word);
  // Whether this word opens its group ("\*" before it does not count).
  const uint8_t firstInGroup = m_groupFresh;
  // \* leaves the group fresh, so in {\*\fonttbl the table word still counts as opening its group.
  if (!k || k->kind != RtfKwSpecial || k->index != 2) m_groupFresh = 0;
  if (!k) {
    if (m_star) m_skip = 1;
    m_star = 0;
    return RtfOk;
  }
  // A known word that other readers put in a starred group of a font entry
  // ({\*\panose ...}) is skipped there like an unknown one: its text is not the face.
  if (m_star && k->kind == RtfKwIgnore && m_inFontTable) m_skip = 1;
  // Cleared before the dispatch, because ApplySpecialKeyword may set it again for the word that
  // follows.
  m_star = 0;
  // A bare \b takes its default of 1, and \b0 takes the number given.
  const int32_t value = (k->useDefault || !hasParam) ? k->defaultValue : param;
  switch (k->kind) {
    case RtfKwChar:
      return AddTextByte(static_cast<uint8_t>(k->index));
    case RtfKwSkipDest:
      // Outside skipped text this status travels back to ParseRtf and ends the parse there; runs
      // stored so far remain.
      return m_skip ? RtfOk : RtfNoInputOrSkipDest;
    case RtfKwProperty:
      return ApplyProperty(k->index, value);
    case RtfKwSpecial:
      return ApplySpecialKeyword(k->index);
    case RtfKwPar:
      // These two bytes bypass ParseRtf's test for raw line breaks, so a paragraph end survives as
      // CR LF in the run.
      AddTextByte(13);
      return AddTextByte(10);
    case RtfKwColorTableStart:
      m_inColorTable = 1;
      return RtfOk;
    case RtfKwFontTableStart:
      // Text before the word is the document's, not the table's.
      if (!m_inColorTable && !m_inImageTable) FlushRun();
      m_inFontTable = 1;
      m_fontTableDepth = m_depth;
      m_fontTableOwnGroup = firstInGroup;
      // -1 means no entry is open, since 0 is a valid font number.
      m_fontNumber = -1;
      return RtfOk;
    case RtfKwFontNumber:
      if (m_inFontTable) {
        // Inside the table the word names the entry to come, and anything read before it is no
        // part of the face name. Elsewhere it is a format property.
        m_fontNumber = param;
        ClearPending();
        return RtfOk;
      }
      return ApplyProperty(k->index, hasParam ? param : 0);
    case RtfKwImageTableStart:
      m_inImageTable = 1;
      m_imageTableDepth = m_depth;
      // 0 means no entry is open; an index has to be positive to be stored.
      m_imageIndex = 0;
      return RtfOk;
    case RtfKwImageRef:
      if (m_inImageTable) {
        m_imageIndex = param;
        ClearPending();
        return RtfOk;
      }
      // Outside the table the word places an image. Pending text is flushed first to keep document
      // order, and the nonzero imageIndex is what marks the run as an image.
      if (param != 0 && !m_skip) {
        FlushRun();
        RtfRun run = {};
        run.imageIndex = param;
        m_runs.push_back(run);
      }
      return RtfOk;
    case RtfKwUnicode:
      // A signed 16-bit value; negative values stand for units above 0x7FFF.
      AddTextUnit(static_cast<KxChar>(static_cast<uint16_t>(param)));
      // The next m_unicodeSkip characters are the fallback for readers without Unicode and must
      // not appear as well.
      if (!m_skip) m_skipRemaining = m_unicodeSkip;
      return RtfOk;
    case RtfKwUnicodeSkip:
      if (!m_skip) m_unicodeSkip = std::max<int32_t>(0, value);
      return RtfOk;
    case RtfKwUnit:
      AddTextUnit(static_cast<KxChar>(k->index));
      return RtfOk;
    case RtfKwCodePage:
      // The text read so far keeps the code page it was read in.
      if (!m_skip && hasParam) {
        ConvertPending();
        // A page that is not positive or not available falls back to 0, the value Reset sets.
        m_codePage = param > 0 && KxHasCodePage(static_cast<uint32_t>(param)) ? static_cast<uint32_t>(param) : 0;
      }
      return RtfOk;
    case RtfKwIgnore:
    default:
      return RtfOk;
  }
}

// Expects *pos just past the backslash and moves it past the word, its number and one delimiting
// space. Input ending right after the backslash, or after a minus sign, is RtfTruncated.
int32_t RtfReader::ReadControlWord(const char* data, size_t length, size_t* pos) {
  size_t p = *pos;
  if (p >= length) return RtfTruncated;
  const uint8_t first = static_cast<uint8_t>(data[p]);
  if (!IsLetter(first)) {
    ++p;
    *pos = p;
    char word[2] = {static_cast<char>(first), 0};
    // A fallback character of a \u escape: a hex escape is read and dropped, any other
    // control symbol is dropped.
    if (m_skipRemaining > 0) {
      --m_skipRemaining;
      if (first == '\'' && !m_skip) {
        m_inputState = 1;
        m_dropHexByte = 1;
      }
      return RtfOk;
    }
    return TranslateKeyword(word, 0, 0);
  }
  // The letters are consumed whole; the word keeps the first ones.
  char word[kMaxWordLetters + 1];
  uint32_t letters = 0;
  while (p < length && IsLetter(static_cast<uint8_t>(data[p]))) {
    if (letters < kMaxWordLetters) word[letters++] = data[p];
    ++p;
  }
  word[letters] = 0;
  int negative = 0;
  if (p < length && data[p] == '-') {
    ++p;
    if (p >= length) {
      *pos = p;
      return RtfTruncated;
    }
    negative = 1;
  }
  // The digits are consumed whole; the value is kept in 64 bits, stops growing once it is
  // beyond the 32-bit range and is saturated to it.
  int hasParam = 0;
  int64_t value = 0;
  // One above the 32-bit maximum, so that -2147483648 is still represented exactly after the
  // negation. A value at this limit grows at most once more, to 21474836489, far from overflowing
  // 64 bits.
  const int64_t limit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  while (p < length && IsDigit(static_cast<uint8_t>(data[p]))) {
    hasParam = 1;
    if (value <= limit) value = value * 10 + (data[p] - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
  // Just one space belongs to the word; a second one is text.
  if (p < length && data[p] == ' ') ++p;
  *pos = p;
  // A whole control word counts as one fallback character and has no effect of its own.
  if (m_skipRemaining > 0) {
    --m_skipRemaining;
    return RtfOk;
  }
  return TranslateKeyword(word, static_cast<int32_t>(value), hasParam);
}

// Holds the lock for the whole parse. On an error the runs and tables gathered up to that point
// stay readable, but text still pending is not made a run.
int32_t RtfReader::ParseRtf(const char* bytes, size_t length) {
  ReaderLockScope scope(m_lock);
  Reset();
  if (!bytes) return RtfNoInputOrSkipDest;
  int hexValue = 0;
  int hexDigits = 0;
  size_t i = 0;
  while (i < length) {
    const uint8_t c = static_cast<uint8_t>(bytes[i]);
    int32_t r = RtfOk;
    // Raw line breaks merely wrap RTF source. They are not text, do not count as fallback
    // characters and may even fall between two hex digits.
    if (c == 13 || c == 10) {
      ++i;
      continue;
    }
    // A font table that does not open a group of its own ({\rtf1\fonttbl{\f0 A;}...) holds
    // the entry groups that follow the word; anything else at its depth is the document's.
    if (m_inFontTable && !m_fontTableOwnGroup && m_depth == m_fontTableDepth && c != '{' && c != ' ')
      EndFontTable();
    // Text ahead of a table word means the word did not open its group; spaces do not count.
    if (c != '{' && c != '\\' && c != ' ') m_groupFresh = 0;
    if (c == '{' || c == '}') {
      m_skipRemaining = 0;
      m_dropHexByte = 0;
      r = c == '{' ? PushGroup() : PopGroup();
      ++i;
    } else if (c == '\\') {
      ++i;
      r = ReadControlWord(bytes, length, &i);
    } else if (c == ';' && !(m_skipRemaining > 0 && m_inputState == 0)) {
      ++i;
      // An entry is closed only directly inside a group one level below the table word, as in
      // {\fonttbl{\f0 Arial;}}, and only once a number and a name have been read.
      if (m_inFontTable && m_depth == m_fontTableDepth + 1 && !PendingEmpty() && m_fontNumber != -1) {
        AddTableEntry(m_fonts, m_fontFirst, m_fontNumber);
        m_fontNumber = -1;
      } else if (m_inColorTable) {
        // In {\colortbl;\red255\green0\blue0;} the first semicolon stores the zeroed colour as
        // entry 0 and the second stores red as entry 1, which \cf1 selects.
        m_colors.push_back(m_colorDef);
      } else if (m_inImageTable && m_depth == m_imageTableDepth + 1 && !PendingEmpty() && m_imageIndex > 0) {
        AddTableEntry(m_images, m_imageFirst, m_imageIndex);
        m_imageIndex = 0;
      } else {
        r = AddTextByte(c);
      }
    } else if (m_inputState == 0) {
      ++i;
      if (m_skipRemaining > 0)
        --m_skipRemaining;
      else if (!m_skip)
        m_pendingBytes.push_back(static_cast<char>(c));
    } else {
      ++i;
      const int v = HexValue(c);
      // A single bad digit ends the parse, unlike an unknown control word, which is passed over.
      if (v < 0) return RtfBadHex;
      // The first digit moves up four bits: \'e9 gives 14, then 14 * 16 + 9 = 233.
      hexValue = hexValue * 16 + v;
      if (++hexDigits == 2) {
        if (!m_dropHexByte) r = AddTextByte(static_cast<uint8_t>(hexValue));
        m_dropHexByte = 0;
        m_inputState = 0;
        hexValue = 0;
        hexDigits = 0;
      }
    }
    if (r != RtfOk) return r;
  }
  // Text after the last brace, or in groups never closed, still becomes a run; missing closing
  // braces are not an error.
  if (!PendingEmpty()) {
    ConvertPending();
    // A leading NUL would make StorePending keep nothing, so no empty run is added for it.
    if (!m_pending.empty() && m_pending[0] != 0) FlushRun();
  }
  return RtfOk;
}

// Fills `style` in any case; the result only tells whether a face name was appended to `face`.
int RtfFormatToStyle(const RtfReader& reader, const RtfCharFormat& format, KxColor defaultText, KxColor defaultBack,
                     StyleRecord* style, std::vector<KxChar>* face) {
  style->Zero();
  uint16_t flags = 0;
  if (format.halfPoints != 0) {
    // Half points are halved, rounding down, and held to 9..36: 25 gives 12, 16 gives 8 and is
    // raised to 9, 100 gives 50 and is cut to 36. A negative size counts as 36, and 0 leaves the
    // size unset.
    int32_t points = format.halfPoints < 0 ? 36 : format.halfPoints / 2;
    style->size = static_cast<uint8_t>(std::max(9, std::min(36, points)));
    flags |= StyleSize;
  }
  if (format.bold) flags |= StyleBold;
  if (format.italic) flags |= StyleItalic;
  if (format.underline) flags |= StyleUnderline;
  if (format.strike) flags |= StyleStrikeOut;
  KxColor c = 0;
  // Index 0, an index outside the table and a colour equal to the default leave the flag off, so
  // the style carries no colour of its own. The text colour below follows the same rule.
  if (format.highlightIndex != 0 && reader.GetColor(format.highlightIndex, &c) && c != defaultBack) {
    flags |= StyleBackColor;
    style->backR = KxRed(c), style->backG = KxGreen(c), style->backB = KxBlue(c);
  }
  if (format.colorIndex != 0 && reader.GetColor(format.colorIndex, &c) && c != defaultText) {
    flags |= StyleTextColor;
    style->textR = KxRed(c), style->textG = KxGreen(c), style->textB = KxBlue(c);
  }
  style->flags = flags;
  if (!face) return 0;
  // FindFontName appends, and `face` may already hold text. Comparing sizes reports a font whose
  // stored name is empty as not found.
  const size_t before = face->size();
  return reader.FindFontName(format.fontNumber, *face) && face->size() > before ? 1 : 0;
}
