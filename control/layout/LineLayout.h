// Line layout and incremental layout of CEditColorT: turning text into LineRecords,
// measuring in styles, and keeping the LineTable up to date as the text changes.
// Included at the end of EditColor.h.
#pragma once

#include <algorithm>
#include <vector>

// Each member definition below opens with KX_EDIT_TEMPLATE and names its class through
// KX_EDIT_CLASS, so the parameter lists of the two macros must stay in step with each other and
// with the declaration of CEditColorT.
#define KX_EDIT_TEMPLATE \
  template <class T, class TBase, class TWinTraits, class TGlobalData, class TStyleRuns, class TFontDevice>
#define KX_EDIT_CLASS CEditColorT<T, TBase, TWinTraits, TGlobalData, TStyleRuns, TFontDevice>

namespace kxlayout {

// Longest run of units that URL detection makes one link.
const uint32_t kMaxUrlLength = 2048;

// Reads units of the text buffer in order; stays on the current block while it can.
class TextCursor {
 public:
  // The cursor keeps a raw pointer into the current block's units, so it must not be used on after
  // the text buffer has changed; the methods below make a new one for each call or pass.
  explicit TextCursor(const TextBuffer* text) : m_text(text) {}
  KxChar At(uint32_t pos) {
    // The subtraction is unsigned: a pos before m_start wraps to a huge number and fails the test,
    // so one comparison checks both ends of the block. With m_size still 0, the first call goes on
    // to the search.
    if (pos - m_start < m_size) return m_chars[pos - m_start];
    const std::vector<TextBlock>& blocks = m_text->Blocks();
    if (blocks.empty()) return 0;
    SearchResult r = BinarySearchBlocks(blocks.data(), static_cast<int64_t>(blocks.size()), pos);
    // Without an exact hit the index is taken as the place where pos would be inserted, so the
    // block that can contain pos is the one before it.
    uint32_t i = r.found ? r.index : (r.index == 0 ? 0 : r.index - 1);
    if (i >= blocks.size()) i = static_cast<uint32_t>(blocks.size() - 1);
    const TextBlock& b = blocks[i];
    // A position outside the block found reads as 0 and leaves the cached block as it was. Callers
    // therefore cannot tell the end of the text from a NUL unit in it.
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

// A unit the system cannot classify counts as no mark, so it is measured alone and does not join a
// cluster.
inline int IsMarkUnit(KxChar u) {
  WORD type = 0;
  if (!GetStringTypeExW(LOCALE_USER_DEFAULT, CT_CTYPE3, &u, 1, &type)) return 0;
  return (type & (C3_DIACRITIC | C3_VOWELMARK)) ? 1 : 0;
}

// Keeps only the flags that tell how a line ended. The object and estimate flags are masked out,
// so they do not make two equal line ends look different.
inline uint8_t LineKind(uint8_t flags) { return flags & (LineWrapped | LineHasBreak | LineParagraphEnd); }

// Whether a pass going on after line `a` starts as it does after line `b`: the same kind of
// end and carried descent, and, unless a hard break reset the line, the same width (a unit
// that did not fit is carried to the next line).
inline bool SameLineEnd(const LineRecord& a, const LineRecord& b) {
  return LineKind(a.flags) == LineKind(b.flags) && a.descent == b.descent &&
         ((a.flags & LineParagraphEnd) || a.width == b.width);
}

}  // namespace kxlayout

KX_EDIT_TEMPLATE
int32_t KX_EDIT_CLASS::GetTextAreaWidth() const {
  // One m_nMaxCharWidth is set aside besides the margins. With a client width of 500, margins of
  // 10 and 10 and a widest character of 12, the result is 500 - 10 - 12 - 10 - 1 = 467.
  int32_t w;
  if (m_dwOptions & OptionFixedWidth)
    w = m_nFixedWidth - m_nMaxCharWidth - m_nLeftMargin - 1;
  else
    w = m_nClientWidth - m_nRightMargin - m_nMaxCharWidth - m_nLeftMargin - 1;
  // The lower bound of 1 keeps the width positive in a tiny or not yet sized window; LayoutLines
  // then ends lines after single units instead of working with a negative room.
  return w < 1 ? 1 : w;
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::SelectStyle(TFontDevice* device, const StyleRecord* style) {
  if (!device || !style || !m_pGlobalData) return 0;
  int strike = (style->flags & StyleStrikeOut) ? 1 : 0;
  // A link is underlined through the font itself, even when its style does not have the underline
  // flag.
  int underline = (style->flags & (StyleUnderline | StyleLink)) ? 1 : 0;
  int italic = (style->flags & StyleItalic) ? 1 : 0;
  int bold = (style->flags & StyleBold) ? 1 : 0;
  uint32_t size = ResolveSize(*style);
  uint32_t index = ResolveFontIndex(*style);
  // An index past the font table falls back to entry 0, so GetName is asked only for an index
  // checked against the count or for 0.
  if (index >= m_pGlobalData->m_fontNames.GetCount()) index = 0;
  KxChar face[32];
  m_pGlobalData->m_fontNames.GetName(index, face);
  device->SetFont(face, size, bold, italic, underline, strike);
  HDC dc = device->GetDC();
  if (dc) {
    ::SetTextColor(dc, GetDefaultTextColor());
    ::SetBkColor(dc, GetDefaultBackColor());
  }
  return 1;
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::AttachWithStyle(HDC dc, TFontDevice* device, const StyleRecord* style) {
  // A null style means the default base style, built in the local record, which has to outlive
  // only the SelectStyle call below.
  if (!device) return 0;
  device->Attach(dc);
  StyleRecord base;
  if (!style) style = GetDefaultBaseStyle(&base);
  return SelectStyle(device, style);
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::MeasureStyledText(HDC dc, const StyleRecord* style, const KxChar* text, uint32_t count,
                                     SIZE* size) {
  HDC screen = nullptr;
  // Without a DC from the caller the screen DC is borrowed; `screen` stays null otherwise, so a DC
  // owned by the caller is not released here.
  if (!dc) dc = screen = ::GetDC(nullptr);
  int result = 0;
  {
    TFontDevice device;
    AttachWithStyle(dc, &device, style);
    if (size) result = device.GetTextExtent(text, count, size, 1);
    // The device is released before the DC it was attached to is given back. With a null size
    // nothing is measured and the result stays 0.
    device.Release();
  }
  if (screen) ::ReleaseDC(nullptr, screen);
  return result;
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::GetObjectImageSize(int32_t id, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  // Both outputs are already zero here, so an image that cannot be found takes up no width in
  // LayoutLines.
  if (!m_pGlobalData) return 0;
  KxSize size = {0, 0};
  if (!m_pGlobalData->m_imageTable.GetImageSize(id, &size)) return 0;
  *width = size.cx;
  *height = size.cy;
  return 1;
}

// The class layout gives the unit at pos: objects, pairs and line ends as the walk sees them.
KX_EDIT_TEMPLATE
uint8_t KX_EDIT_CLASS::LayoutClassAt(uint32_t pos) {
  // Must give the same answers as the class choices in LayoutLines: LayoutStartAt uses it to
  // rebuild prevClass, and a different answer would create or lose a break opportunity at the seam
  // between two passes.
  int32_t kind = 0, value = 0;
  uint32_t remaining = 0;
  if (m_objectRuns.GetKindAndValueAt(pos, &kind, &value, &remaining, nullptr) && kind != 0)
    return kind == 0x1001 ? CharClassImage : CharClassObject;
  kxlayout::TextCursor cur(&m_text);
  CharClassTable& classes = m_pGlobalData->m_charClasses;
  uint8_t c = classes.GetCharClass(static_cast<uint16_t>(cur.At(pos)));
  // The walk takes a surrogate pair as one unit under the class of its first half, so the second
  // half has to report that class as well.
  if (c == CharClassLowSurrogate && pos > 0 &&
      classes.GetCharClass(static_cast<uint16_t>(cur.At(pos - 1))) == CharClassHighSurrogate)
    return CharClassHighSurrogate;
  // A single-line control places line ends as blanks, and the walk changes their class in the same
  // way.
  if (c == CharClassLineEnd && !(m_dwOptions & OptionMultiLine)) return CharClassBlank;
  return c;
}

// The state a pass starting at `start` must begin with to lay out what one pass running
// through `start` would, read from the kind of the line that ends there.
KX_EDIT_TEMPLATE
typename KX_EDIT_CLASS::LayoutStart KX_EDIT_CLASS::LayoutStartAt(uint32_t start) {
  // `known` stays 0 when no record ends at start; LayoutLines then keeps its own defaults for the
  // class, the carry and the descent.
  LayoutStart s = {0, 1, 0, 0, 0, 0, 0, 0};
  if (start == 0) {
    s.known = 1;
    return s;
  }
  const std::vector<LineRecord>& recs = m_lines.m_records;
  // The search reads the records as raw integers, which works only while `end` is the first field
  // of a 12-byte LineRecord and the ends are in ascending order.
  SearchResult r = BinarySearchU12(reinterpret_cast<const uint32_t*>(recs.data()), 0,
                                   static_cast<int64_t>(recs.size()), start);
  if (!r.found) return s;
  // Two lines can share an end: text that closes with a hard break has an empty line after it. The
  // later of them is the one that precedes start.
  uint32_t i = r.index;
  while (i + 1 < recs.size() && recs[i + 1].end == start) ++i;
  uint8_t f = recs[i].flags;
  s.known = 1;
  s.leadingBlanks = 0;
  // The largest descent carried into the line: after a hard break and after a break at an
  // opportunity it is what the previous line recorded; after a unit alone or a cut it is
  // the descent of the font in use when the line was reset.
  s.descent = recs[i].descent;
  if (f & LineParagraphEnd) {
    s.leadingBlanks = 1;
    s.descentFrom = 1;
    s.fontAtPrev = 1;
  } else if ((f & LineWrapped) && !(f & LineHasBreak)) {
    // prevClass and carry stay 0, since the walk clears both after such a line.
    s.descentFrom = 2;  // after a unit alone on its line
  } else if (f & LineWrapped) {
    s.prevClass = LayoutClassAt(start - 1);  // broken at an opportunity
    s.descentFrom = 1;
    s.carry = recs[i].width;
  } else {
    // The walk had already taken the class of the unit at start when it cut before it. Giving that
    // class as the previous one stops the new pass from seeing a class change there.
    s.prevClass = LayoutClassAt(start);  // cut in a run: the unit there continues it
    s.descentFrom = 3;
    s.carry = recs[i].width;
    // The cut came after the unit at start met the class before it, so a URL may start there.
    s.urlPrevClass = LayoutClassAt(start - 1);
    return s;
  }
  s.urlPrevClass = s.prevClass;
  return s;
}

// Fills `out` with lines whose ends and bottoms are absolute, the first one starting at `start`
// and `startY`. The table must already hold the lines before start, because the starting state is
// read from them. The return value is 0 on each path, so callers look at `out`, which is empty
// when nothing could be laid out.
KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::LayoutLines(uint32_t start, uint32_t count, std::vector<LineRecord>* out, uint32_t startY,
                               uint32_t maxHeight, int estimate, std::vector<UrlRange>* urls,
                               const uint32_t* urlStartIn) {
  if (out) out->clear();
  if (urls) urls->clear();
  if (!out || !m_pGlobalData) return 0;
  const uint32_t length = std::min(m_nLength, m_text.GetLength());
  if (length == 0 || start > length) return 0;
  // Callers such as RelayoutLines already hold this lock when they get here, so it has to be one
  // that the same thread can take again.
  KxLockGuard tableLock(m_lines.m_lock);

  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  TFontDevice device;
  AttachWithStyle(mem, &device, nullptr);
  GlyphWidthCache cache;
  CharClassTable& classes = m_pGlobalData->m_charClasses;
  kxlayout::TextCursor cur(&m_text);
  const int multiLine = (m_dwOptions & OptionMultiLine) ? 1 : 0;
  const uint32_t pitch = static_cast<uint32_t>(m_nLineHeight) + m_nLineSpacing;
  const uint32_t spacing = m_nLineSpacing;

  uint32_t fontLineHeight = device.GetTextHeight();
  uint32_t fontDescent = device.m_descent;
  int proportional = device.IsProportional();

  uint32_t a = start;
  // The sum is formed in 64 bits, so a count that runs past the largest position is clamped to the
  // text instead of wrapping to a small number.
  uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(start) + count, length));
  uint32_t y = startY;
  // The open line is kept in two parts. The committed values cover lineStart to breakPos, the last
  // place where it may break; the pending values cover the segment after that. When the line
  // breaks, the committed part is pushed and the pending part starts the next line.
  uint32_t lineStart = start, breakPos = start;
  int32_t w = 0, widthAtBreak = 0;
  uint32_t committedHeight = pitch, pendingHeight = pitch;
  uint32_t committedDescent = fontDescent, pendingDescent = fontDescent;
  // The flags are split the same way: segmentFlags joins lineFlags when a new opportunity commits
  // the segment, so a flag raised after breakPos moves on with its units.
  uint8_t lineFlags = 0, segmentFlags = 0;
  uint8_t prevClass = 0;
  int leadingBlanks = 1;
  // While the line before shares the width: the unit that did not fit there ends it and is
  // placed on this line without a further test, as one pass running through start does.
  int32_t carry = 0;
  uint8_t urlPrevAtStart = 0;
  bool urlPrevKnown = false;
  StyleRecord style;
  style.Zero();
  // Both boundaries begin at start, so the first unit looks up its style and its object run;
  // afterwards a lookup happens only when a boundary is reached.
  uint32_t styleBoundary = start, objectBoundary = start;
  SIZE spaceProbe = {0, 0}, wProbe = {0, 0}, ideoProbe = {0, 0};

  // URL state.
  static const KxChar kLower[3][8] = {{'h', 't', 't', 'p', ':', '/', '/', 0},
                                      {'f', 'i', 'l', 'e', ':', '/', '/', 0},
                                      {'w', 'w', 'w', '.', 0}};
  static const KxChar kUpper[3][8] = {{'H', 'T', 'T', 'P', ':', '/', '/', 0},
                                      {'F', 'I', 'L', 'E', ':', '/', '/', 0},
                                      {'W', 'W', 'W', '.', 0}};
  // Lengths of the three prefixes above, in the same order; urlLength below this value means the
  // prefix is still being matched.
  static const uint32_t kPrefixLength[3] = {7, 7, 4};
  bool inProgress = false;
  uint32_t prefixIndex = 0, urlStart = 0, urlLength = 0;
  auto clearUrl = [&]() {
    inProgress = false;
    prefixIndex = urlStart = urlLength = 0;
  };
  // Each unit may match in either case, so a prefix in mixed case is accepted too.
  auto prefixMatches = [&](KxChar u, uint32_t at) {
    return at < kPrefixLength[prefixIndex] && (u == kLower[prefixIndex][at] || u == kUpper[prefixIndex][at]);
  };
  auto isUrlUnit = [](KxChar u, uint8_t c) { return c == 6 || c == 7 || u == '.' || u == '?' || u == '%'; };
  // Feeds one unit to the URL detector, which is either idle, matching a prefix, or extending a
  // link. `pc` is the class of the unit before. Ranges are reported when a unit ends them, so a
  // link still open when the walk stops is dealt with after the loop.
  auto urlStep = [&](uint32_t pos, KxChar u, uint8_t c, uint32_t n, bool object, uint8_t pc) {
    if (inProgress) {
      // A mismatch drops the candidate, and the unit that failed is not tried as the start of
      // another one.
      if (urlLength < kPrefixLength[prefixIndex]) {
        if (!object && prefixMatches(u, urlLength))
          urlLength += n;
        else
          clearUrl();
        return;
      }
      // At 2048 units the link is closed even if the next unit could belong to it. The unit that
      // closes a link is not examined as a new start.
      if (!object && isUrlUnit(u, c) && urlLength + n <= kxlayout::kMaxUrlLength) {
        urlLength += n;
        return;
      }
      urls->push_back({urlStart, urlLength});
      clearUrl();
      return;
    }
    // A candidate starts only where the class changes to 6, so an h directly after another unit of
    // class 6 does not begin a link.
    if (object || c == pc || c != 6) return;
    uint32_t index;
    if (u == 'h' || u == 'H')
      index = 0;
    else if (u == 'f' || u == 'F')
      index = 1;
    else if (u == 'w' || u == 'W')
      index = 2;
    else
      return;
    inProgress = true;
    prefixIndex = index;
    urlStart = pos;
    urlLength = 1;
  };

  if (urls) {
    // The caller knows of a link that began before start and reaches it. Detection goes on inside
    // that link, with the units from there to start counted as matched.
    if (urlStartIn) {
      uint32_t s = *urlStartIn;
      inProgress = true;
      urlStart = s;
      urlLength = start - s;
      prefixIndex = 0;
      // Beyond 7 units every prefix is complete and its index no longer matters; up to 7, the
      // first letter tells which prefix is being matched.
      if (start - s <= 7) {
        KxChar u = cur.At(s);
        if (u == 'f' || u == 'F')
          prefixIndex = 1;
        else if (u == 'w' || u == 'W')
          prefixIndex = 2;
      }
    } else {
      // The longest prefix has 7 units, so a prefix left unfinished at start began at most 6 units
      // earlier. For start = 100 the units 94 to 99 are replayed, with the class of unit 93 as the
      // one before them.
      uint32_t from = start > 6 ? start - 6 : 0;
      uint8_t pc = start > 6 ? classes.GetCharClass(static_cast<uint16_t>(cur.At(start - 7))) : 0;
      for (uint32_t p = from; p < start; ++p) {
        KxChar u = cur.At(p);
        uint8_t c = classes.GetCharClass(static_cast<uint16_t>(u));
        urlStep(p, u, c, 1, false, pc);
        pc = c;
      }
      prevClass = start > 0 ? classes.GetCharClass(static_cast<uint16_t>(cur.At(start - 1))) : 0;
    }
  }
  {
    // Takes the place of the defaults set above, and of the prevClass from the URL replay, so that
    // a pass begun in mid-text gives the same lines as one running through from earlier.
    LayoutStart ls = LayoutStartAt(start);
    if (ls.known) {
      prevClass = ls.prevClass;
      leadingBlanks = ls.leadingBlanks;
      carry = ls.carry;
      urlPrevAtStart = ls.urlPrevClass;
      urlPrevKnown = true;
      // After a break at an opportunity only the descent is carried over; the font is chosen when
      // the first unit reaches styleBoundary.
      if (ls.descentFrom == 1 && !ls.fontAtPrev) {
        committedDescent = pendingDescent = ls.descent;
      } else if (ls.descentFrom >= 1) {
        // Here the font itself matters before a unit is read: a pass that starts at the end of the
        // text after a hard break pushes its empty line without reaching the style lookup, and
        // takes height and descent from this font.
        StyleRecord at;
        if (!m_styleRuns.GetStyleAt(ls.descentFrom == 3 ? start : start - 1, &at, nullptr, nullptr))
          GetDefaultBaseStyle(&at);
        if (StylesNeedFontChange(&style, &at)) {
          SelectStyle(&device, &at);
          fontLineHeight = device.GetTextHeight();
          fontDescent = device.m_descent;
          proportional = device.IsProportional();
        }
        style = at;
        committedDescent = pendingDescent = ls.descentFrom == 1 ? ls.descent : fontDescent;
      }
    }
  }

  // Widths go through a cache that lives for one pass. The height is set beforehand from the font
  // in use.
  auto measure = [&](const KxChar* text, uint32_t n, SIZE* size) {
    size->cx = 0;
    size->cy = device.GetTextHeight();
    m_lines.MeasureCharCached(&cache, &device, &style, text, n, size);
  };
  // Starts a line with no memory of the one before: with prevClass 0 the first unit gives no break
  // opportunity. Used after a hard break and after a unit alone on its line; the other two line
  // ends keep prevClass and reset by hand.
  auto resetLine = [&](bool blanks) {
    w = widthAtBreak = 0;
    committedHeight = pendingHeight = pitch;
    lineFlags = segmentFlags = 0;
    prevClass = 0;
    lineStart = breakPos = a;
    committedDescent = pendingDescent = fontDescent;
    leadingBlanks = blanks ? 1 : 0;
    carry = 0;
  };
  // The record stores the width in 16 bits and the descent in 8. y moves to the bottom given, so
  // the next line starts there.
  auto push = [&](uint32_t e, int32_t width, uint32_t bottom, uint32_t descent, uint8_t flags) {
    out->push_back({e, bottom, static_cast<uint16_t>(width), static_cast<uint8_t>(descent), flags});
    y = bottom;
  };

  for (;;) {
    // Tested after each line, so the pass goes past maxHeight by the line that crosses it. Units
    // of a line still open at that point are not pushed.
    if (y - startY > maxHeight) break;
    // The rest is pushed even when it is empty, which gives text closing with a hard break its
    // empty last line. Unless `end` is the end of the text, this line may be cut short, and
    // callers drop or mark it.
    if (a >= end) {
      lineFlags |= segmentFlags;
      push(end, w, y + std::max({committedHeight, pendingHeight, fontLineHeight}),
           std::max({pendingDescent, committedDescent, fontDescent}), lineFlags);
      break;
    }
    // The comparison is >= because a unit of several positions, such as an object or a surrogate
    // pair, can step over the boundary.
    if (a >= styleBoundary) {
      StyleRecord prev = style, next;
      uint32_t remaining = length - a;
      if (!m_styleRuns.GetStyleAt(a, &next, &remaining, nullptr)) GetDefaultBaseStyle(&next);
      // A run length of 0 still moves the boundary on by one, so the lookup cannot stay at the
      // same place.
      styleBoundary = a + std::max<uint32_t>(remaining, 1);
      if (StylesNeedFontChange(&prev, &next)) {
        SelectStyle(&device, &next);
        fontLineHeight = device.GetTextHeight();
        fontDescent = device.m_descent;
        proportional = device.IsProportional();
      }
      style = next;
      // Three sample widths are taken once for each style span and reused, so that blanks,
      // ideographs and the ASCII units of a fixed-pitch font need no measuring of their own.
      static const KxChar kSpace[1] = {0x20}, kW[1] = {'W'}, kIdeo[1] = {0x6211};
      measure(kSpace, 1, &spaceProbe);
      // In a proportional font W is far wider than ordinary letters; an estimate uses the average
      // character width, so that its line lengths come closer to the real ones.
      if (estimate && proportional) {
        wProbe.cx = device.m_aveCharWidth;
        wProbe.cy = static_cast<LONG>(fontLineHeight);
      } else {
        measure(kW, 1, &wProbe);
      }
      measure(kIdeo, 1, &ideoProbe);
    }

    bool isObject = false, hardBreak = false;
    uint8_t c = 0;
    uint8_t unitFlags = 0;
    uint32_t n = 1;
    int32_t uw = 0, uh = 0;
    KxChar u = 0;
    if (a >= objectBoundary) {
      int32_t kind = 0, value = 0;
      uint32_t remaining = length - a;
      if (m_objectRuns.GetKindAndValueAt(a, &kind, &value, &remaining, nullptr) && kind != 0) {
        // An object run is placed as one unit however many positions it covers, but not beyond the
        // end of the pass.
        n = std::min(std::max<uint32_t>(remaining, 1), end - a);
        objectBoundary = a + n;
        isObject = true;
        if (kind == 0x1001) {
          c = CharClassImage;
          GetObjectImageSize(value, &uw, &uh);
        } else {
          c = CharClassObject;
          uw = 0;
          uh = m_nLineHeight;
        }
      } else {
        // No object here: the lookup is not repeated until the run reported for this stretch is
        // over.
        objectBoundary = a + std::max<uint32_t>(remaining, 1);
      }
    }
    if (!isObject) {
      u = cur.At(a);
      c = classes.GetCharClass(static_cast<uint16_t>(u));
      auto take = [&](const SIZE& s) {
        uw = s.cx;
        uh = s.cy;
      };
      // Measures a group of units in one call, because their joint width can differ from the sum
      // of their single widths. With `marks` it gathers the mark units that follow; otherwise,
      // units of the same class.
      auto cluster = [&](bool marks) {
        KxChar buf[256];
        // The group stays within one style and one object-free stretch, and within the 256 units
        // of the buffer.
        uint32_t limit = std::min({std::min(objectBoundary, styleBoundary) - a, 256u, end - a});
        uint32_t g = 0;
        buf[g++] = u;
        while (g < limit) {
          // Arabic alef does not join to the letter after it, so the group may end there.
          if (!marks && buf[g - 1] == 0x0627) break;
          KxChar v = cur.At(a + g);
          if (marks ? !kxlayout::IsMarkUnit(v) : classes.GetCharClass(static_cast<uint16_t>(v)) != c) break;
          buf[g++] = v;
        }
        SIZE ext = {0, static_cast<LONG>(device.GetTextHeight())};
        uint32_t fit = device.GetFitCount(buf, g, GetTextAreaWidth() - w - carry, &ext);
        if (fit >= g) {
          n = g;
          uw = ext.cx;
        } else {
          // Only part of the group fits: n becomes that part and the width is set to all the room
          // left, so that the width tests below see a full line. At the start of a line at least
          // one unit is taken.
          n = fit;
          if (n == 0 && a == lineStart) n = 1;
          uw = GetTextAreaWidth() - w - carry + (marks ? 1 : 0);
        }
        uh = ext.cy;
      };
      if (c == CharClassLineEnd) {
        // Both orders of CR and LF count as a single line end. The look-ahead is limited by the
        // text and the object boundary, not by the end of the pass.
        if (a + 1 < length && a + 1 < objectBoundary) {
          KxChar v = cur.At(a + 1);
          if ((u == 0x0D && v == 0x0A) || (u == 0x0A && v == 0x0D)) n = 2;
          // A range that ends inside the pair takes it whole: no line ends between its units.
          if (n == 2 && a + 1 == end) end = a + 2;
        }
        if (multiLine) {
          hardBreak = true;
        } else {
          // In a single-line control the line end becomes a blank of one space, also when it is a
          // pair of two units.
          c = CharClassBlank;
          take(estimate && proportional ? wProbe : spaceProbe);
        }
      } else if (c == CharClassBlank) {
        // A tab is two spaces wide wherever it stands; there are no tab stops. Blanks other than
        // tab and space take the width of an ideograph.
        if (u == 0x09) {
          uw = 2 * spaceProbe.cx;
          uh = spaceProbe.cy;
        } else if (u == 0x20) {
          take(spaceProbe);
        } else {
          take(ideoProbe);
        }
      } else if (c == CharClassCloser) {
        take(u > 0x80 ? ideoProbe : wProbe);
      } else if (c == CharClassIdeograph) {
        take(ideoProbe);
      } else if (c >= CharClassComplexFirst && c <= CharClassComplexLast) {
        if (estimate)
          take(wProbe);
        else
          cluster(false);
      } else if (c == CharClassHighSurrogate) {
        KxChar pair[2] = {u, 0};
        // The low half is taken in only if it lies inside the pass; otherwise the high half is
        // measured alone.
        if (a + 1 < end) {
          pair[1] = cur.At(a + 1);
          if (pair[1] >= 0xDC00 && pair[1] <= 0xDFFF) n = 2;
        }
        if (estimate) {
          take(ideoProbe);
        } else {
          SIZE s;
          measure(pair, n, &s);
          take(s);
        }
      } else if (c == CharClassLowSurrogate) {
        if (a == lineStart)
          lineStart = a + 1;
        else if (a == breakPos)
          breakPos = a + 1;
        ++a;
        continue;
      } else if (u == 0) {
        take(spaceProbe);  // NUL measures as a blank, as the painter and hit testing place it
      } else if (estimate) {
        // LineEstimated is raised only where the sample width may differ from the real one. With a
        // fixed-pitch font an ASCII unit is exact even in an estimate, so it does not cause its
        // line to be laid out again.
        if (u < 0x80) {
          take(wProbe);
          if (proportional) unitFlags |= LineEstimated;
        } else {
          take(ideoProbe);
          if (c > 7) unitFlags |= LineEstimated;
        }
      } else if (kxlayout::IsMarkUnit(u)) {
        cluster(true);
      } else if (u < 0x80 && !proportional) {
        take(wProbe);
      } else {
        SIZE s;
        measure(&u, 1, &s);
        take(s);
      }
    }

    if (hardBreak) {
      // A hard break ends a link, and a prefix with nothing after it is not reported here.
      if (urls && inProgress) {
        if (urlLength > kPrefixLength[prefixIndex]) urls->push_back({urlStart, urlLength});
        clearUrl();
      }
      // a moves first, so the break units belong to the line they end, although they add nothing
      // to its width.
      a += n;
      push(a, w, y + std::max({committedHeight, pendingHeight, fontLineHeight}), fontDescent,
           static_cast<uint8_t>(((lineFlags | segmentFlags) & ~LineWrapped) | LineParagraphEnd));
      resetLine(true);
      continue;
    }

    // For the first unit the URL step may need another previous class than the break test: after a
    // cut in a run prevClass is the class of this very unit, which would hide a link starting
    // here.
    if (urls) urlStep(a, u, c, n, isObject, a == start && urlPrevKnown ? urlPrevAtStart : prevClass);

    // Class change and break opportunity.
    if (c != prevClass) {
      bool opportunity = true;
      uint8_t p = prevClass;
      // These pairs of classes hold together in both orders, and class 0 means that nothing
      // precedes on the line. None of these cases clears leadingBlanks.
      if (p == 0 || (p == 6 && c == 7) || (p == 7 && c == 6) || (p == 12 && c == 32) || (p == 32 && c == 12)) {
        opportunity = false;
      } else if (leadingBlanks && p == 2) {
        opportunity = false;
      } else {
        leadingBlanks = 0;
        // No break comes after class 3 or before classes 4 and 2. For the classes 6, 2, 6 the
        // change to 2 gives no opportunity, but the change back to 6 does, so the units of class 2
        // stay on the line they follow.
        if (p == 3 || c == 4 || c == 2) opportunity = false;
      }
      if (opportunity) {
        // The segment up to this unit is now certain to fit, so its flags, descent and height join
        // the committed part and a new segment begins.
        lineFlags |= segmentFlags;
        breakPos = a;
        widthAtBreak = w;
        if (a != lineStart)
          lineFlags |= LineHasBreak;
        else
          lineFlags = static_cast<uint8_t>((lineFlags & ~LineHasBreak) | (segmentFlags & LineHasBreak));
        committedDescent = std::max(committedDescent, pendingDescent);
        committedHeight = std::max(committedHeight, pendingHeight);
        segmentFlags = LineHasBreak;
        pendingHeight = pitch;
      } else {
        segmentFlags |= LineHasBreak;
      }
      prevClass = c;
    }
    const bool objectUnit = c == CharClassImage || c == CharClassObject;
    if (objectUnit) segmentFlags |= LineHasObject;
    segmentFlags |= unitFlags;

    // The unit that would have overflowed the previous line has been reached; it is placed here
    // without a test, and from the next unit on the line has its full width.
    if (carry && w + carry + uw >= GetTextAreaWidth()) {
      carry = 0;
    } else if (w + uw >= GetTextAreaWidth()) {
      // A unit too wide for an empty line takes the line to itself, so the walk gets past it. With
      // an area of 100, an image of 140 gives a line of width 140. LineWrapped without
      // LineHasBreak is how LayoutStartAt recognizes this case.
      if (a == lineStart) {
        a += n;
        uint8_t flags = LineWrapped;
        if (estimate || c == CharClassIdeograph || objectUnit) flags |= LineEstimated;
        if (objectUnit) flags |= LineHasObject;
        push(a, w + uw, y + std::max(committedHeight, static_cast<uint32_t>(uh) + spacing),
             std::max(committedDescent, fontDescent), flags);
        resetLine(false);
        continue;
      }
      // No opportunity on this line, so it is cut before the current unit. LineWrapped is left
      // out, which marks the cut for LayoutStartAt.
      if (breakPos == lineStart) {
        push(a, w, y + pendingHeight, pendingDescent,
             objectUnit ? static_cast<uint8_t>(segmentFlags & ~LineHasObject) : segmentFlags);
        committedHeight = pendingHeight = pitch;
        lineFlags = 0;
        // The object flag raised for the current unit goes with it to the new line instead of
        // staying on the one just pushed.
        segmentFlags = static_cast<uint8_t>((objectUnit ? LineHasObject : 0) | unitFlags);
        lineStart = breakPos = a;
        committedDescent = pendingDescent = fontDescent;
        w = widthAtBreak = 0;
        leadingBlanks = 0;
      } else {
        // Breaks at the last opportunity and takes along what was already measured after it. With
        // an area of 100, a break at 60, w = 90 and a unit of 15, the line pushed is 60 wide and
        // the new one goes on at 30, then 45.
        push(breakPos, widthAtBreak, y + committedHeight, committedDescent,
             static_cast<uint8_t>(lineFlags | LineWrapped));
        lineStart = breakPos;
        w -= widthAtBreak;
        widthAtBreak = 0;
        // pendingHeight, pendingDescent and segmentFlags are kept, because they describe the units
        // just moved to the new line.
        committedHeight = pitch;
        lineFlags = 0;
        committedDescent = fontDescent;
        leadingBlanks = 0;
      }
    }
    // The line spacing is part of the height, as it is in `pitch`, so a line with a tall object
    // keeps its spacing.
    pendingHeight = std::max(pendingHeight, static_cast<uint32_t>(uh) + spacing);
    pendingDescent = std::max(pendingDescent, fontDescent);
    w += uw;
    a += n;
  }

  // A URL still open where the pass ended is completed from the text that follows.
  if (urls && inProgress) {
    // No lines are added from here on; only a and the URL move. The range reported may therefore
    // end beyond the last line in `out`.
    uint32_t plen = kPrefixLength[prefixIndex];
    if (a >= length) {
      if (urlLength > plen) urls->push_back({urlStart, a - urlStart});
    } else {
      int32_t kind = 0, value = 0;
      uint32_t remaining = length - a;
      m_objectRuns.GetKindAndValueAt(a, &kind, &value, &remaining, nullptr);
      // The link may not run on past the object run boundary found at a.
      uint32_t bound = static_cast<uint32_t>(std::min<uint64_t>(length, static_cast<uint64_t>(a) + remaining));
      bool keep = true;
      if (urlLength < plen) {
        if (bound - a < plen) {
          keep = false;
        } else {
          // The prefix itself was split by the end of the pass: its remaining units must match, or
          // the candidate is dropped.
          while (urlLength < plen) {
            if (!prefixMatches(cur.At(a), urlLength)) {
              keep = false;
              break;
            }
            ++a;
            ++urlLength;
          }
        }
      }
      if (keep) {
        while (a < bound && urlLength < kxlayout::kMaxUrlLength) {
          KxChar v = cur.At(a);
          if (!isUrlUnit(v, classes.GetCharClass(static_cast<uint16_t>(v)))) break;
          ++a;
          ++urlLength;
        }
        urls->push_back({urlStart, urlLength});
      }
    }
  }

  // The device is released while its DC still exists; the DC is deleted after it.
  device.Release();
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  return 0;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ApplyUrls(std::vector<UrlRange>* urls) {
  if (urls && !urls->empty()) m_lines.ApplyUrlRanges(*urls);
}

// `fresh` must have been laid out from the table's last end and bottom, since its records go in
// unchanged. If no line is kept, the URLs found are not applied either.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::AppendLines(std::vector<LineRecord>& fresh, std::vector<UrlRange>* urls) {
  std::vector<LineRecord>& recs = m_lines.m_records;
  recs.insert(recs.end(), fresh.begin(), fresh.end());
  if (!fresh.empty()) ApplyUrls(urls);
}

// Lays out `count` units from the table's end exactly and appends the lines. The last line
// is dropped, as a line the pass may have cut; with `keepLast` it is kept when it ends the
// text or is the only one.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ExtendLines(uint32_t count, uint32_t maxHeight, int keepLast, std::vector<UrlRange>* urls) {
  std::vector<LineRecord> fresh;
  // Starting at LastLineEnd and LastLineBottom makes the new records continue those in the table.
  LayoutLines(m_lines.LastLineEnd(), count, &fresh, m_lines.LastLineBottom(), maxHeight, 0, urls, nullptr);
  if (!keepLast || (fresh.size() > 1 && fresh.back().end < m_nLength)) DropLast(fresh);
  AppendLines(fresh, urls);
}

// Replaces `count` lines from `first` with `fresh`, moves the lines after them by `delta`
// positions and by the change of height; returns the number of lines put in.
KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::SpliceRelaid(uint32_t first, uint32_t count, std::vector<LineRecord>& fresh, int32_t delta) {
  std::vector<LineRecord>& recs = m_lines.m_records;
  count = std::min<uint32_t>(count, static_cast<uint32_t>(recs.size()) - first);
  uint32_t top = first == 0 ? 0 : recs[first - 1].bottom;
  // Read before the erase, which removes the record it comes from.
  uint32_t oldBottom = count ? recs[first + count - 1].bottom : top;
  recs.erase(recs.begin() + first, recs.begin() + first + count);
  recs.insert(recs.begin() + first, fresh.begin(), fresh.end());
  uint32_t newBottom = fresh.empty() ? top : fresh.back().bottom;
  uint32_t after = first + static_cast<uint32_t>(fresh.size());
  // If two lines with bottoms 120 and 140 give way to three ending at 160, the lines after them
  // move down by 20. The unsigned difference cast to signed also serves for lines that move up.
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
  std::vector<LineRecord>& recs = m_lines.m_records;
  uint32_t n = static_cast<uint32_t>(recs.size());
  if (fresh.empty()) return;
  const LineRecord last = fresh.back();
  // The table still holds positions from before the edit, so the new end is taken back by delta:
  // after inserting 5 units, a line ending at 105 is compared with an old end of 100.
  int64_t oldEnd = static_cast<int64_t>(last.end) - delta;
  uint32_t k = first;
  while (k < n && static_cast<int64_t>(recs[k].end) < oldEnd) ++k;
  if (k >= n) {
    SpliceRelaid(first, n - first, fresh, delta);
  } else if (static_cast<int64_t>(recs[k].end) == oldEnd) {
    bool same = kxlayout::SameLineEnd(recs[k], last);
    uint32_t after = first + SpliceRelaid(first, k - first + 1, fresh, delta);
    if (!same && after < recs.size()) recs[after].flags |= LineEstimated;
  } else {
    // Old line k reaches beyond the new lines and stays. A record stores only its end, so line k
    // now starts where the last new line ends and its width is out of date, hence the mark.
    uint32_t after = first + SpliceRelaid(first, k - first, fresh, delta);
    recs[after].flags |= LineEstimated;
  }
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::RelayoutLines(uint32_t a, uint32_t b, int detectUrls) {
  KxLockGuard g(m_lines.m_lock);
  std::vector<LineRecord>& recs = m_lines.m_records;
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
    // Each round lays out everything again from `start` with four times the look-ahead, 256, 1024,
    // 4096 units and so on, because a line ending past endB can be of any length.
    uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(endB - start) + extra, length - start));
    LayoutLines(start, count, &fresh, top, 0xFFFFFFFFu, 0, urls, nullptr);
    bool found = false;
    for (size_t j = 0; j < fresh.size(); ++j) {
      // The last line of a pass may be cut, so it counts only if it ends the text.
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
  std::vector<LineRecord>& recs = m_lines.m_records;
  const uint32_t length = m_nLength;
  std::vector<LineRecord> fresh;
  std::vector<UrlRange> urlList;
  std::vector<UrlRange>* urls = m_lines.IsUrlDetectionOn() ? &urlList : nullptr;
  // While runOpen is set, r is the first line of an estimated run and d looks for its end. Lines
  // below `floor` were laid out in this walk and do not open a run again.
  bool runOpen = false;
  uint32_t r = 0, floor = 0;
  for (;;) {
    uint32_t n = static_cast<uint32_t>(recs.size());
    if (!runOpen) {
      if (d >= n) {
        uint32_t endL = n ? recs.back().end : 0, botL = n ? recs.back().bottom : 0;
        if (endL >= length) return;
        // Reached with the table too short for the target. 100 more than the missing height is
        // asked for, and the walk then goes on over the new lines.
        ExtendLines(length - endL, target - botL + 100, 1, urls);
        // If the table did not grow, another round would do the same again, so the walk stops.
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
      // The run reaches the end of the table, so nothing after it needs to be matched. The lines
      // are erased first, because AppendLines puts the new ones at the table's end.
      recs.erase(recs.begin() + r, recs.end());
      uint32_t endL = r ? recs[r - 1].end : 0, botL = r ? recs[r - 1].bottom : 0;
      LayoutLines(endL, length - endL, &fresh, botL, target - botL, 0, urls, nullptr);
      if (!(fresh.size() == 1 && fresh.back().end >= length)) DropLast(fresh);
      AppendLines(fresh, urls);
      return;
    }
    const LineRecord& line = recs[d];
    // A run ends at a line that is not estimated, at a paragraph end, at a wrapped line once it is
    // more than wrappedRun lines long, or when it is more than runLimit away from `ref`, counted
    // in height or positions according to byY. This bounds the text laid out in one go.
    bool ends = !(line.flags & LineEstimated) || (line.flags & LineParagraphEnd) ||
                (d - r > wrappedRun && (line.flags & LineWrapped));
    if (!ends) ends = byY ? line.bottom - ref > runLimit : line.end - ref > runLimit;
    if (ends) {
      // Copied because `line` refers into the table, which RelayoutLines may rearrange.
      uint32_t endD = line.end;
      RelayoutLines(r, d, 0);
      // The lines laid out now run up to the first one that ends at or past endD.
      uint32_t k = r;
      while (k < recs.size() && recs[k].end < endD) ++k;
      floor = std::max(floor, k + 1);
      // Goes back to the start of the run, since the exact lines may be fewer or lower than the
      // estimated ones and have to be tested against the target again.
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
  std::vector<LineRecord>& recs = m_lines.m_records;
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
        // Estimated lines from the boundary line m on are given up if m starts within a batch of
        // pos. With a batch of 4096, pos 50000 and a boundary at 49000, the last 1000 units are
        // left to the exact pass below.
        uint32_t m = LineTable::FindLineBoundary(fresh, static_cast<uint32_t>(fresh.size() - 1), 0);
        uint32_t o = m == 0 ? 0 : fresh[m - 1].end;
        if (pos - o <= batch) fresh.resize(m);
      }
      AppendLines(fresh, urls);
      f = m_lines.LastLineEnd();
      B = m_lines.LastLineBottom();
    }
    // The last line is dropped here, as it may be cut at pos; the next call starts again from the
    // table's end and completes it.
    if (f < pos) ExtendLines(pos - f, 0xFFFFFFFFu, 0, urls);
    ExtendLines(length - m_lines.LastLineEnd(), lookAhead, 1, urls);
    return;
  }
  uint32_t d = m_lines.LineFromPosition(pos, 0);
  uint32_t target = recs[d].bottom + lookAhead;
  if (recs[d].flags & LineEstimated) {
    uint32_t gl = LineTable::FindLineBoundary(recs, d, 0);
    // If the boundary lies more than a batch back, the exact lines start at the line a batch
    // before pos, so the cost stays limited in a long paragraph.
    if (pos - m_lines.LineStart(gl) > batch)
      RelayoutLines(m_lines.LineFromPosition(pos > batch ? pos - batch : 0, 0), d, 0);
    else
      RelayoutLines(gl, d, 0);
    // The re-layout may have changed the number of lines, so the old index no longer has to point
    // at pos.
    d = m_lines.LineFromPosition(pos, 0);
  }
  WalkForward(d, target, pos, batch, 100, 0);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::LayoutToY(uint32_t y) {
  if (m_nLength == 0) return;
  KxLockGuard g(m_lines.m_lock);
  std::vector<LineRecord>& recs = m_lines.m_records;
  const uint32_t length = m_nLength;
  const uint32_t batch = m_lines.GetLayoutBatch();
  const uint32_t lookAhead = 4u * static_cast<uint32_t>(m_nClientHeight);
  const uint32_t step = 5u * static_cast<uint32_t>(::GetSystemMetrics(SM_CYFULLSCREEN));
  std::vector<LineRecord> fresh;
  std::vector<UrlRange> urlList;
  std::vector<UrlRange>* urls = m_lines.IsUrlDetectionOn() ? &urlList : nullptr;
  uint32_t f = m_lines.LastLineEnd(), B = m_lines.LastLineBottom();
  if (y >= B && f < length) {
    // Estimates are used only when both the height to cross and the text left are large; otherwise
    // the exact pass below does all of it.
    if (y - B > step && length - f > batch) {
      LayoutLines(f, length - f, &fresh, B, y - B, 1, urls, nullptr);
      DropLast(fresh);
      if (!fresh.empty()) {
        uint32_t v = LineTable::FindLineBoundary(fresh, static_cast<uint32_t>(fresh.size() - 1), 0);
        uint32_t topV = v == 0 ? B : fresh[v - 1].bottom;
        // The estimate stops at the first line whose bottom passes y, and that line has been
        // dropped, so topV is not below y and the difference cannot wrap.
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
  std::vector<LineRecord>& recs = m_lines.m_records;
  const uint32_t length = m_nLength;
  if (length == 0) {
    // Nothing is left to hold a line or a link.
    m_lines.ResetLines();
    return;
  }
  const bool detect = delta != 0 && m_lines.IsUrlDetectionOn();
  std::vector<UrlRange> urlList;
  std::vector<UrlRange>* urls = detect ? &urlList : nullptr;
  // Negated in 64 bits, since the smallest int32_t has no positive counterpart in 32 bits.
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
  // The paragraph's length after the edit: a start of 100, an old end of 180 and 5 units inserted
  // give 85. If the result would be negative, the next line takes the whole rest of the text
  // instead.
  uint32_t count = static_cast<uint32_t>(static_cast<int64_t>(oldEnd) + delta - s);
  if (empty || static_cast<int64_t>(oldEnd) + delta < static_cast<int64_t>(s)) count = length - s;
  uint32_t urlStartValue = 0;
  const uint32_t* urlStart = nullptr;
  if (detect) {
    const KxChar* target = nullptr;
    uint32_t runStart = 0;
    // Asked before OnInsert or OnDelete alters the links. A link running into the first line from
    // above is passed on, so that its range is found from its true start.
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
  // More layout follows if the paragraph was the end of the table or was longer than a batch;
  // decided now, because the splice changes the record count.
  const bool followUp = empty || e + 1 >= recs.size() || count > batch;
  std::vector<LineRecord> fresh;

  // A long paragraph: lay out from the edit on until a line ends where an old line of the
  // same kind ended; what follows that line is laid out as it was.
  const uint32_t editEnd = pos + inserted;
  if (!empty && count > 2 * batch && editEnd >= s) {
    uint32_t span = editEnd - s + 4096;
    for (;;) {
      // Set for the pass that reaches at least a batch beyond the edit; if that one finds no match
      // either, the search ends.
      const bool lastTry = span >= editEnd - s + batch;
      LayoutLines(s, span, &fresh, top, 0xFFFFFFFFu, 0, urls, urlStart);
      uint32_t k = first;
      // The last line is left out because the end of the pass may have cut it. Both lists of ends
      // ascend, so k only moves forward.
      for (size_t j = 0; j + 1 < fresh.size(); ++j) {
        const LineRecord& nl = fresh[j];
        if (nl.end < editEnd || nl.end <= s) continue;
        int64_t oldPos = static_cast<int64_t>(nl.end) - delta;
        while (k < recs.size() && recs[k].end < oldPos) ++k;
        if (k >= recs.size()) break;
        // The old line must end after the removed text and must not be an estimate; otherwise the
        // lines behind it cannot be taken over as they are.
        if (recs[k].end != oldPos || recs[k].end < pos + removed || (recs[k].flags & LineEstimated)) continue;
        if (!kxlayout::SameLineEnd(recs[k], nl)) continue;
        // `nl` refers into `fresh` and is used below; that holds because shrinking a vector does
        // not move the elements that stay.
        fresh.resize(j + 1);
        if (urls) {
          // The URLs that start on the lines kept; the rest of the old lines keep theirs.
          std::vector<UrlRange> kept;
          for (const UrlRange& u : *urls)
            if (u.start < nl.end) kept.push_back(u);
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
        // Not even one whole line got past the edit; the paragraph is then laid out in full below.
        if (fresh.empty()) break;
        if (urls) {
          std::vector<UrlRange> kept;
          for (const UrlRange& u : *urls)
            if (u.start < fresh.back().end) kept.push_back(u);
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
  // A pass that ends just behind a hard break adds an empty line with the same end, for instance
  // two lines ending at 4 for "ab" and CR LF. Only at the end of both text and table is it a real
  // line.
  if (fresh.size() >= 2 && fresh[fresh.size() - 1].end == fresh[fresh.size() - 2].end) {
    if (!(fresh.back().end >= length && e + 1 >= recs.size())) DropLast(fresh);
  }
  // A line cut by the end of the pass is not a laid-out line.
  if (!fresh.empty() && fresh.back().end < length && !(fresh.back().flags & LineParagraphEnd)) {
    // At the end of the table the cut line can go, since followUp extends the table again. In the
    // middle it has to stay to cover its text, and is marked instead.
    if (fresh.size() >= 2 && (empty || e + 1 >= recs.size()))
      DropLast(fresh);
    else
      fresh.back().flags |= LineEstimated;
  }
  // Old automatic links in the span go first, so that those found by this pass replace them.
  if (urls) m_lines.m_links.RemoveAutoLinksInSpan(s, count);
  ApplyUrls(urls);
  if (empty) {
    recs = fresh;
  } else {
    // A copy, because SpliceRelaid removes this record.
    const LineRecord oldLast = recs[e];
    uint32_t after = first + SpliceRelaid(first, e - first + 1, fresh, delta);
    // The line after the paragraph goes on from the state its last line ends in (the
    // descent carried over a hard break, the kind of the end): when that changed, it is
    // laid out again when it is reached.
    if (!fresh.empty() && after < recs.size()) {
      const LineRecord& nl = fresh.back();
      // A negative delta cast to unsigned wraps, and the addition wraps back: 180 with a delta of
      // -5 gives 175.
      if (nl.end != oldLast.end + static_cast<uint32_t>(delta) || !kxlayout::SameLineEnd(nl, oldLast))
        recs[after].flags |= LineEstimated;
    }
  }
  if (followUp) EnsureLayout(m_nCaret);
}
