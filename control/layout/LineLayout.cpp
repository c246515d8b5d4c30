// Line layout of CEditColorT: turning text into LineRecords and measuring in styles.
#include <algorithm>
#include <cstring>
#include <vector>

#include "EditColorImpl.h"
#include "LayoutSupport.h"

KX_EDIT_TEMPLATE
int32_t KX_EDIT_CLASS::GetTextAreaWidth() const {
  int32_t w;
  if (m_dwOptions & OptionFixedWidth)
    w = m_nFixedWidth - m_nMaxCharWidth - m_nLeftMargin - 1;
  else
    w = m_nClientWidth - m_nRightMargin - m_nMaxCharWidth - m_nLeftMargin - 1;
  return w < 1 ? 1 : w;
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::SelectStyle(TFontDevice* device, const StyleRecord* style) {
  if (!device || !style || !m_pGlobalData) return 0;
  int strike = (style->flags & StyleStrikeOut) ? 1 : 0;
  int underline = (style->flags & (StyleUnderline | StyleLink)) ? 1 : 0;
  int italic = (style->flags & StyleItalic) ? 1 : 0;
  int bold = (style->flags & StyleBold) ? 1 : 0;
  uint32_t size = ResolveSize(*style);
  uint32_t index = ResolveFontIndex(*style);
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
  if (!dc) dc = screen = ::GetDC(nullptr);
  int result = 0;
  {
    TFontDevice device;
    AttachWithStyle(dc, &device, style);
    if (size) result = device.GetTextExtent(text, count, size, 1);
    device.Release();
  }
  if (screen) ::ReleaseDC(nullptr, screen);
  return result;
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::GetObjectImageSize(int32_t id, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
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
  int32_t kind = 0, value = 0;
  uint32_t remaining = 0;
  if (m_objectRuns.GetKindAndValueAt(pos, &kind, &value, &remaining, nullptr) && kind != 0)
    return kind == ObjectImage ? CharClassImage : CharClassObject;
  kxlayout::TextCursor cur(&m_text);
  CharClassTable& classes = m_pGlobalData->m_charClasses;
  uint8_t c = classes.GetCharClass(static_cast<uint16_t>(cur.At(pos)));
  if (c == CharClassLowSurrogate && pos > 0 &&
      classes.GetCharClass(static_cast<uint16_t>(cur.At(pos - 1))) == CharClassHighSurrogate)
    return CharClassHighSurrogate;
  if (c == CharClassLineEnd && !(m_dwOptions & OptionMultiLine)) return CharClassBlank;
  return c;
}

// The state a pass starting at `start` must begin with to lay out what one pass running
// through `start` would, read from the kind of the line that ends there.
// Brings the URL scanner to the state that one pass running through `start` has there: the
// units from the last one before start over which no URL runs (looked for at most a URL's
// length back), stepped as the pass steps them.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ScanUrlsBefore(uint32_t start, kxlayout::UrlScanner& url, kxlayout::TextCursor& cur) {
  CharClassTable& classes = m_pGlobalData->m_charClasses;
  auto classAt = [&](uint32_t p) { return classes.GetCharClass(static_cast<uint16_t>(cur.At(p))); };
  const uint32_t length = std::min(m_nLength, m_text.GetLength());
  const uint32_t floor = start > kxlayout::kMaxUrlLength + 8 ? start - (kxlayout::kMaxUrlLength + 8) : 0;
  uint32_t p = start;
  while (p > floor && kxlayout::UrlScanner::MayContinue(cur.At(p - 1), classAt(p - 1))) --p;
  if (p > 0) --p;  // the unit that stopped the walk leaves no URL in progress
  url.SetPrevious(p > 0 ? classAt(p - 1) : 0);
  while (p < start) {
    const KxChar u = cur.At(p);
    uint8_t c = classAt(p);
    uint32_t n = 1;
    const KxChar v = p + 1 < length ? cur.At(p + 1) : 0;
    if (c == CharClassLineEnd) {
      if ((u == 0x0D && v == 0x0A) || (u == 0x0A && v == 0x0D)) n = 2;
      if (m_dwOptions & OptionMultiLine) {
        url.Break();
        p += n;
        continue;
      }
      c = CharClassBlank;
    } else if (c == CharClassHighSurrogate) {
      if (v >= 0xDC00 && v <= 0xDFFF) n = 2;
    } else if (c == CharClassLowSurrogate) {
      url.Skip();
      ++p;
      continue;
    }
    url.Step(p, u, c, n, false);
    p += n;
  }
}

KX_EDIT_TEMPLATE
typename KX_EDIT_CLASS::LayoutStart KX_EDIT_CLASS::LayoutStartAt(uint32_t start) {
  LayoutStart s = {0, 1, 0, 0, 0, 0, 0};
  if (start == 0) {
    s.known = 1;
    return s;
  }
  const std::vector<LineRecord>& recs = m_lines.m_records;
  SearchResult r = BinarySearchU12(reinterpret_cast<const uint32_t*>(recs.data()), 0,
                                   static_cast<int64_t>(recs.size()), start);
  if (!r.found) return s;
  uint32_t i = r.index;
  while (i + 1 < recs.size() && recs[i + 1].end == start) ++i;
  uint8_t f = recs[i].flags;
  s.known = 1;
  s.leadingBlanks = 0;
  // The largest descent carried into the line: after a break at an opportunity it is what
  // the previous line recorded; after a hard break, a unit alone or a cut it is the descent
  // of the font in use when the line was reset.
  s.descent = recs[i].descent;
  s.descentFrom = 2;
  s.fontAt = start - 1;
  if (f & LineParagraphEnd) {
    s.leadingBlanks = 1;
    s.fontAt = BreakStartBefore(start, i == 0 ? 0 : recs[i - 1].end);
  } else if ((f & LineWrapped) && !(f & LineHasBreak)) {
    // after a unit alone on its line
  } else if (f & LineWrapped) {
    s.prevClass = LayoutClassAt(start - 1);  // broken at an opportunity
    s.descentFrom = 1;
    s.carry = recs[i].width;
  } else {
    s.prevClass = LayoutClassAt(start);  // cut in a run: the unit there continues it
    s.fontAt = start;
    s.carry = recs[i].width;
  }
  return s;
}

// Where the hard break that ends a line at `end` begins: a CR LF or LF CR pair is one break,
// whose first unit's style is the one in use when the line ends.
KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::BreakStartBefore(uint32_t end, uint32_t lineStart) {
  if (end < lineStart + 2) return end - 1;
  kxlayout::TextCursor cur(&m_text);
  const KxChar u = cur.At(end - 2), v = cur.At(end - 1);
  return (u == 0x0D && v == 0x0A) || (u == 0x0A && v == 0x0D) ? end - 2 : end - 1;
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::LayoutLines(uint32_t start, uint32_t count, std::vector<LineRecord>* out, uint32_t startY,
                               uint32_t maxHeight, int estimate, std::vector<UrlRange>* urls,
                               const uint32_t* urlStartIn) {
  if (out) out->clear();
  if (urls) urls->clear();
  if (!out || !m_pGlobalData) return 0;
  const uint32_t length = std::min(m_nLength, m_text.GetLength());
  if (length == 0 || start > length) return 0;
  KxLockGuard tableLock(m_lines.m_lock);

  // The device, its fonts and the widths measured outlive the pass (LayoutMeasurer).
  TFontDevice& device = *m_layoutMeasure.Begin(m_pGlobalData, m_defaultStyle);
  GlyphWidthCache& cache = m_layoutMeasure.widths;
  // The font is chosen by what changes widths: face, size, bold and italic (underline,
  // strike-out and links draw over the same advances). `fontKey` names it and `font` holds
  // what is known of it; it is selected into the device only when something has to be
  // measured (`fontSelected`). `fontStyle` is the style it was chosen for: widths are cached
  // under its key.
  typedef LayoutMeasurer<TFontDevice> Measurer;
  GlyphWidthKey fontKey = {};
  typename Measurer::FontWidths* font = nullptr;
  int fontSelected = 0;
  StyleRecord fontStyle;
  uint32_t fontLineHeight = 0, fontDescent = 0;
  int proportional = 0;
  auto selectFont = [&]() {
    if (fontSelected) return;
    StyleRecord measured = fontStyle;
    measured.flags = static_cast<uint16_t>(measured.flags & ~(StyleUnderline | StyleLink | StyleStrikeOut));
    SelectStyle(&device, &measured);
    fontSelected = 1;
  };
  auto useFont = [&](const StyleRecord& s) {
    fontStyle = s;
    GlyphWidthKey key = m_lines.MakeGlyphWidthKey(s, L" ", 1);
    key.character = 0;
    if (font && std::memcmp(&key, &fontKey, sizeof key) == 0) return;
    fontKey = key;
    font = m_layoutMeasure.WidthsOf(key);
    fontSelected = 0;
    if (!font->metricsKnown) {
      selectFont();
      font->textHeight = device.GetTextHeight();
      font->descent = device.m_descent;
      font->aveCharWidth = device.m_aveCharWidth;
      font->proportional = static_cast<uint8_t>(device.IsProportional());
      font->metricsKnown = 1;
    }
    fontLineHeight = font->textHeight;
    fontDescent = font->descent;
    proportional = font->proportional;
  };
  {
    StyleRecord base;
    useFont(*GetDefaultBaseStyle(&base));
  }
  CharClassTable& classes = m_pGlobalData->m_charClasses;
  kxlayout::TextCursor cur(&m_text);
  const int multiLine = (m_dwOptions & OptionMultiLine) ? 1 : 0;
  const uint32_t pitch = static_cast<uint32_t>(m_nLineHeight) + m_nLineSpacing;
  const uint32_t spacing = m_nLineSpacing;


  uint32_t a = start;
  uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(start) + count, length));
  uint32_t y = startY;
  uint32_t lineStart = start, breakPos = start;
  int32_t w = 0, widthAtBreak = 0;
  uint32_t committedHeight = pitch, pendingHeight = pitch;
  uint32_t committedDescent = fontDescent, pendingDescent = fontDescent;
  uint8_t lineFlags = 0, segmentFlags = 0;
  uint8_t prevClass = 0;
  int leadingBlanks = 1;
  // While the line before shares the width: the unit that did not fit there ends it and is
  // placed on this line without a further test, as one pass running through start does.
  int32_t carry = 0;
  StyleRecord style;
  style.Zero();
  uint32_t styleBoundary = start, objectBoundary = start;
  SIZE spaceProbe = {0, 0}, wProbe = {0, 0}, ideoProbe = {0, 0};

  kxlayout::UrlScanner url(urls);

  if (urls) {
    if (urlStartIn && start - *urlStartIn > kxlayout::kMaxUrlLength)
      url.Resume(*urlStartIn, start, cur, start > 0 ? classes.GetCharClass(static_cast<uint16_t>(cur.At(start - 1))) : 0);
    else
      ScanUrlsBefore(start, url, cur);
    prevClass = start > 0 ? classes.GetCharClass(static_cast<uint16_t>(cur.At(start - 1))) : 0;
  }
  {
    LayoutStart ls = LayoutStartAt(start);
    if (ls.known) {
      prevClass = ls.prevClass;
      leadingBlanks = ls.leadingBlanks;
      carry = ls.carry;
      if (ls.descentFrom == 1) {
        committedDescent = pendingDescent = ls.descent;
      } else if (ls.descentFrom == 2) {
        StyleRecord at;
        if (!m_styleRuns.GetStyleAt(ls.fontAt, &at, nullptr, nullptr)) GetDefaultBaseStyle(&at);
        if (StylesNeedFontChange(&style, &at)) {
          useFont(at);
        }
        style = at;
        committedDescent = pendingDescent = fontDescent;
      }
    }
  }

  auto measure = [&](const KxChar* text, uint32_t n, SIZE* size) {
    size->cx = 0;
    size->cy = static_cast<LONG>(fontLineHeight);
    uint16_t* known = n != 1 ? nullptr : text[0] < 0x100 ? &font->low[text[0]] : text[0] == 0x6211 ? &font->ideograph
                                                                                                 : nullptr;
    if (known && *known != Measurer::kUnknownWidth) {
      size->cx = *known;
      return;
    }
    selectFont();
    m_lines.MeasureCharCached(&cache, &device, &fontStyle, text, n, size);
    if (known) *known = static_cast<uint16_t>(size->cx);
  };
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
  auto push = [&](uint32_t e, int32_t width, uint32_t bottom, uint32_t descent, uint8_t flags) {
    out->push_back({e, bottom, static_cast<uint16_t>(width), static_cast<uint8_t>(descent), flags});
    y = bottom;
  };

  for (;;) {
    if (y - startY > maxHeight) break;
    if (a >= end) {
      lineFlags |= segmentFlags;
      push(end, w, y + std::max({committedHeight, pendingHeight, fontLineHeight}),
           std::max({pendingDescent, committedDescent, fontDescent}), lineFlags);
      break;
    }
    if (a >= styleBoundary) {
      StyleRecord prev = style, next;
      uint32_t remaining = length - a;
      if (!m_styleRuns.GetStyleAt(a, &next, &remaining, nullptr)) GetDefaultBaseStyle(&next);
      styleBoundary = a + std::max<uint32_t>(remaining, 1);
      if (StylesNeedFontChange(&prev, &next)) {
        useFont(next);
      }
      style = next;
      static const KxChar kSpace[1] = {0x20}, kW[1] = {'W'}, kIdeo[1] = {0x6211};
      measure(kSpace, 1, &spaceProbe);
      if (estimate && proportional) {
        wProbe.cx = font->aveCharWidth;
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
    auto take = [&](const SIZE& s) {
      uw = s.cx;
      uh = s.cy;
    };
    auto cluster = [&](bool marks) {
      KxChar buf[256];
      uint32_t limit = std::min({std::min(objectBoundary, styleBoundary) - a, 256u, end - a});
      uint32_t g = 0;
      buf[g++] = u;
      while (g < limit) {
        if (!marks && buf[g - 1] == 0x0627) break;
        KxChar v = cur.At(a + g);
        if (marks ? !kxlayout::IsMarkUnit(v) : classes.GetCharClass(static_cast<uint16_t>(v)) != c) break;
        buf[g++] = v;
      }
      const int32_t room = GetTextAreaWidth() - w - carry;
      // A unit below 0x100 with no mark after it (an accented letter) fits as it fitted
      // before wherever its extent is no wider than the room: one unit fits exactly when
      // its extent does.
      uint16_t* alone = marks && g == 1 && u < 0x100 ? &font->lowMarked[u] : nullptr;
      if (alone && *alone != Measurer::kUnknownWidth && room >= 0 && *alone <= room) {
        n = 1;
        uw = *alone;
        uh = font->lowMarkedHeight[u];
        return;
      }
      selectFont();
      SIZE ext = {0, static_cast<LONG>(fontLineHeight)};
      uint32_t fit = device.GetFitCount(buf, g, room, &ext);
      if (alone && fit == 1 && room >= 0 && ext.cx >= 0 && ext.cx <= room && ext.cx < Measurer::kUnknownWidth &&
          ext.cy >= 0 && ext.cy < Measurer::kUnknownWidth) {
        *alone = static_cast<uint16_t>(ext.cx);
        font->lowMarkedHeight[u] = static_cast<uint16_t>(ext.cy);
      }
      if (fit >= g) {
        n = g;
        uw = ext.cx;
      } else {
        n = fit;
        if (n == 0 && a == lineStart) n = 1;
        uw = GetTextAreaWidth() - w - carry + (marks ? 1 : 0);
      }
      uh = ext.cy;
    };
    if (a >= objectBoundary) {
      int32_t kind = 0, value = 0;
      uint32_t remaining = length - a;
      if (m_objectRuns.GetKindAndValueAt(a, &kind, &value, &remaining, nullptr) && kind != 0) {
        n = std::min(std::max<uint32_t>(remaining, 1), end - a);
        objectBoundary = a + n;
        isObject = true;
        if (kind == ObjectImage) {
          c = CharClassImage;
          GetObjectImageSize(value, &uw, &uh);
        } else {
          c = CharClassObject;
          uw = 0;
          uh = m_nLineHeight;
        }
      } else {
        objectBoundary = a + std::max<uint32_t>(remaining, 1);
      }
    }
    if (!isObject) {
      u = cur.At(a);
      c = classes.GetCharClass(static_cast<uint16_t>(u));
      if (c == CharClassLineEnd) {
        if (a + 1 < length && a + 1 < objectBoundary) {
          KxChar v = cur.At(a + 1);
          if ((u == 0x0D && v == 0x0A) || (u == 0x0A && v == 0x0D)) n = 2;
          // A range that ends inside the pair takes it whole: no line ends between its units.
          if (n == 2 && a + 1 == end) end = a + 2;
        }
        if (multiLine) {
          hardBreak = true;
        } else {
          c = CharClassBlank;
          take(estimate && proportional ? wProbe : spaceProbe);
        }
      } else if (c == CharClassBlank) {
        if (u == 0x09) {
          uw = 2 * spaceProbe.cx;
          uh = spaceProbe.cy;
        } else if (u == 0x20) {
          take(spaceProbe);
        } else {
          take(ideoProbe);
        }
      } else if (c == CharClassCloser && !kxlayout::IsGeneralPunctuation(u)) {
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
        // Passed over: a line or an opportunity that starts at it starts after it.
        if (a == breakPos) breakPos = a + 1;
        if (a == lineStart) lineStart = a + 1;
        if (urls) url.Skip();
        ++a;
        continue;
      } else if (u == 0) {
        take(spaceProbe);  // NUL measures as a blank, as the painter and hit testing place it
      } else if (estimate) {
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
      if (urls) url.Break();
      a += n;
      push(a, w, y + std::max({committedHeight, pendingHeight, fontLineHeight}),
           std::max({committedDescent, pendingDescent, fontDescent}),
           static_cast<uint8_t>(((lineFlags | segmentFlags) & ~LineWrapped) | LineParagraphEnd));
      resetLine(true);
      continue;
    }

    if (urls) url.Step(a, u, c, n, isObject);

    // Class change and break opportunity.
    if (c != prevClass) {
      bool opportunity = true;
      uint8_t p = prevClass;
      if (p == 0 || (p == 6 && c == 7) || (p == 7 && c == 6) || (p == 12 && c == 32) || (p == 32 && c == 12)) {
        opportunity = false;
      } else if (leadingBlanks && p == 2) {
        opportunity = false;
      } else {
        leadingBlanks = 0;
        if (p == 3 || c == 4 || c == 2) opportunity = false;
      }
      if (opportunity) {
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

    // A complex-script cluster that did not fit where its line ended is fitted again into
    // the room of the line it is carried to; when none of it fits after what that line
    // holds already, the line ends before it too.
    const bool complexCluster = !estimate && c >= CharClassComplexFirst && c <= CharClassComplexLast;
    auto cutBefore = [&]() {
      push(a, w, y + pendingHeight, pendingDescent,
           objectUnit ? static_cast<uint8_t>(segmentFlags & ~LineHasObject) : segmentFlags);
      committedHeight = pendingHeight = pitch;
      lineFlags = 0;
      segmentFlags = static_cast<uint8_t>((objectUnit ? LineHasObject : 0) | unitFlags);
      lineStart = breakPos = a;
      committedDescent = pendingDescent = fontDescent;
      w = widthAtBreak = 0;
      leadingBlanks = 0;
    };
    auto refitCarried = [&]() {
      if (!complexCluster) return;
      cluster(false);
      if (n > 0) return;
      cutBefore();
      cluster(false);
    };
    if (carry && w + carry + uw >= GetTextAreaWidth()) {
      carry = 0;
      refitCarried();
    } else if (w + uw >= GetTextAreaWidth()) {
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
      if (breakPos == lineStart) {
        cutBefore();
      } else {
        push(breakPos, widthAtBreak, y + committedHeight, committedDescent,
             static_cast<uint8_t>(lineFlags | LineWrapped));
        lineStart = breakPos;
        w -= widthAtBreak;
        widthAtBreak = 0;
        committedHeight = pitch;
        lineFlags = 0;
        committedDescent = fontDescent;
        leadingBlanks = 0;
      }
      refitCarried();
    }
    pendingHeight = std::max(pendingHeight, static_cast<uint32_t>(uh) + spacing);
    pendingDescent = std::max(pendingDescent, fontDescent);
    w += uw;
    a += n;
  }

  // A URL still open where the pass ended is completed from the text that follows.
  if (urls && url.InProgress()) {
    uint32_t bound = length;
    if (a < length) {
      int32_t kind = 0, value = 0;
      uint32_t remaining = length - a;
      m_objectRuns.GetKindAndValueAt(a, &kind, &value, &remaining, nullptr);
      bound = static_cast<uint32_t>(std::min<uint64_t>(length, static_cast<uint64_t>(a) + remaining));
    }
    url.Finish(a, length, bound, cur, classes, multiLine != 0);
  }

  return 0;
}

template int32_t KX_EDIT_INSTANCE::GetTextAreaWidth() const;
template int KX_EDIT_INSTANCE::SelectStyle(CKxWinFontDevice*, const StyleRecord*);
template int KX_EDIT_INSTANCE::AttachWithStyle(HDC, CKxWinFontDevice*, const StyleRecord*);
template int KX_EDIT_INSTANCE::MeasureStyledText(HDC, const StyleRecord*, const KxChar*, uint32_t, SIZE*);
template int KX_EDIT_INSTANCE::GetObjectImageSize(int32_t, int32_t*, int32_t*);
template uint8_t KX_EDIT_INSTANCE::LayoutClassAt(uint32_t);
template KX_EDIT_INSTANCE::LayoutStart KX_EDIT_INSTANCE::LayoutStartAt(uint32_t);
template uint32_t KX_EDIT_INSTANCE::BreakStartBefore(uint32_t, uint32_t);
template void KX_EDIT_INSTANCE::ScanUrlsBefore(uint32_t, kxlayout::UrlScanner&, kxlayout::TextCursor&);
template int KX_EDIT_INSTANCE::LayoutLines(uint32_t, uint32_t, std::vector<LineRecord>*, uint32_t, uint32_t, int,
                                           std::vector<UrlRange>*, const uint32_t*);
