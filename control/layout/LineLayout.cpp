// Line layout of CEditColorT: turning text into LineRecords and measuring in styles.
#include <algorithm>
#include <cstring>
#include <vector>

#include "EditColorImpl.h"
#include "LayoutSupport.h"

// The width a line may fill: 800 client pixels with margins of 4 and 4 and a widest character of
// 15 leave 776. A fixed width replaces the client width and leaves out the right margin. The
// result is at least 1, so layout has a positive width to test against even in a tiny window.
KX_EDIT_TEMPLATE
int32_t KX_EDIT_CLASS::GetTextAreaWidth() const {
  int32_t w;
  if (m_dwOptions & OptionFixedWidth)
    w = m_nFixedWidth - m_nMaxCharWidth - m_nLeftMargin - 1;
  else
    w = m_nClientWidth - m_nRightMargin - m_nMaxCharWidth - m_nLeftMargin - 1;
  return w < 1 ? 1 : w;
}

// A layout pass wraps at the text area width of the moment: the table's lines stay of one
// width until a pass runs at another one while they are in the table.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::NoteWrapWidth() {
  const int32_t area = GetTextAreaWidth();
  if (m_lines.LineCount() == 0)
    m_nWrapWidth = area;
  else if (m_nWrapWidth != area)
    m_nWrapWidth = kMixedWrapWidths;
}

// Loads the font of a style into the device, drawing links underlined, and sets the control's
// default colors on its DC rather than any color of the style. Returns 0, with the device
// untouched, when the device, the style or the global data is missing.
KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::SelectStyle(TFontDevice* device, const StyleRecord* style) {
  if (!device || !style || !m_pGlobalData) return 0;
  int strike = (style->flags & StyleStrikeOut) ? 1 : 0;
  int underline = (style->flags & (StyleUnderline | StyleLink)) ? 1 : 0;
  int italic = (style->flags & StyleItalic) ? 1 : 0;
  int bold = (style->flags & StyleBold) ? 1 : 0;
  uint32_t size = ResolveSize(*style);
  uint32_t index = ResolveFontIndex(*style);
  // An index past the end of the font table falls back to the first name.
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
  // Declared outside the test because style may point to it until SelectStyle returns.
  StyleRecord base;
  if (!style) style = GetDefaultBaseStyle(&base);
  return SelectStyle(device, style);
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::MeasureStyledText(HDC dc, const StyleRecord* style, const KxChar* text, uint32_t count,
                                     SIZE* size) {
  HDC screen = nullptr;
  // Without a DC the screen's is borrowed; `screen` stays null when the caller passed one, so only
  // a borrowed DC is released.
  if (!dc) dc = screen = ::GetDC(nullptr);
  int result = 0;
  {
    // The inner block destroys the device before the DC it was attached to is given back.
    TFontDevice device;
    AttachWithStyle(dc, &device, style);
    if (size) result = device.GetTextExtent(text, count, size, 1);
    device.Release();
  }
  if (screen) ::ReleaseDC(nullptr, screen);
  return result;
}

// The size is zeroed before any lookup, so a failure leaves 0 by 0. LayoutLines relies on this: it
// ignores the result and places an unknown image with no width. Both pointers must be valid.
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
  // An object run decides the class before the text does, as in LayoutLines. m_pGlobalData must be
  // set by now; LayoutLines checks it before it comes here.
  if (m_objectRuns.GetKindAndValueAt(pos, &kind, &value, &remaining, nullptr) && kind != 0)
    return kind == ObjectImage ? CharClassImage : CharClassObject;
  kxlayout::TextCursor cur(&m_text);
  CharClassTable& classes = m_pGlobalData->m_charClasses;
  uint8_t c = classes.GetCharClass(static_cast<uint16_t>(cur.At(pos)));
  // Layout steps over a pair as one unit of the high surrogate's class, so a position on its
  // second half reports that class too.
  if (c == CharClassLowSurrogate && pos > 0 &&
      classes.GetCharClass(static_cast<uint16_t>(cur.At(pos - 1))) == CharClassHighSurrogate)
    return CharClassHighSurrogate;
  if (c == CharClassLineEnd && !(m_dwOptions & OptionMultiLine)) return CharClassBlank;
  return c;
}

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

// The state a pass starting at `start` must begin with to lay out what one pass running
// through `start` would, read from the kind of the line that ends there.
KX_EDIT_TEMPLATE
typename KX_EDIT_CLASS::LayoutStart KX_EDIT_CLASS::LayoutStartAt(uint32_t start) {
  LayoutStart s = {0, 1, 0, 0, 0, 0, 0};
  if (start == 0) {
    s.known = 1;
    return s;
  }
  const LineRecords& recs = m_lines.m_records;
  SearchResult r = recs.FindEnd(start);
  if (!r.found) return s;
  // The line that holds the unit before start: an empty record that also ends at start (the
  // line at the text end after a hard break or a unit alone, which an edit there is about
  // to replace) begins where that line ended and says nothing of how it ended.
  uint32_t i = r.index;
  while (i > 0 && recs[i - 1].end == start) --i;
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

// One pass of LayoutLines over [start, end): the fonts it measures with, the boundaries of
// styles and objects, the line being filled and the URL scanner. Run() is the walk: enter
// the style at the unit, measure the unit, note its class, fit it into the line (ending the
// line where it does not fit) and place it, until the range end closes the last record.
KX_EDIT_TEMPLATE
struct KX_EDIT_CLASS::LinePass {
  typedef LayoutMeasurer<TFontDevice> Measurer;

  // What one step of the walk consumes: a UTF-16 unit, a pair, a cluster or the rest of an
  // object run (n units), with its class, size and the flags it adds to its segment.
  struct Unit {
    KxChar u = 0;
    uint8_t c = 0;
    uint32_t n = 1;
    int32_t width = 0, height = 0;
    uint8_t flags = 0;
    bool object = false, hardBreak = false, skipped = false;
    void Take(const SIZE& s) {
      width = s.cx;
      height = s.cy;
    }
    // A width estimate mode guesses: the unit marks its line, which is laid out again
    // exactly when it is reached.
    void Guess(const SIZE& s) {
      Take(s);
      flags |= LineEstimated;
    }
  };

  // The line being filled: what is committed up to its last break opportunity and what is
  // pending after it.
  struct Line {
    uint32_t start = 0, breakPos = 0;
    int32_t w = 0, widthAtBreak = 0;
    uint32_t committedHeight = 0, pendingHeight = 0, committedDescent = 0, pendingDescent = 0;
    uint8_t flags = 0, segmentFlags = 0, prevClass = 0;
    int leadingBlanks = 1;
    // While the line before shares the width: the unit that did not fit there ends it and
    // is placed on this line without a further test, as one pass running through start does.
    int32_t carry = 0;
  };

  LinePass(KX_EDIT_CLASS& e, std::vector<LineRecord>* o, uint32_t s, uint32_t count, uint32_t top, uint32_t height,
           int est, std::vector<UrlRange>* u, uint32_t len)
      : edit(e),
        out(o),
        urls(u),
        start(s),
        startY(top),
        maxHeight(height),
        length(len),
        estimate(est),
        multiLine((e.m_dwOptions & OptionMultiLine) ? 1 : 0),
        pitch(static_cast<uint32_t>(e.m_nLineHeight) + e.m_nLineSpacing),
        spacing(e.m_nLineSpacing),
        end(static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(s) + count, len))),
        device(*e.m_layoutMeasure.Begin(e.m_pGlobalData, e.m_defaultStyle)),
        cache(e.m_layoutMeasure.widths),
        classes(e.m_pGlobalData->m_charClasses),
        cur(&e.m_text),
        url(u),
        a(s),
        y(top),
        styleBoundary(s),
        objectBoundary(s) {
    style.Zero();
  }

#if defined(__GNUC__)
  // The steps are inlined into the walk: they run once per unit of text.
  __attribute__((flatten))
#endif
  int Run(const uint32_t* urlStartIn) {
    Begin(urlStartIn);
    while (y - startY <= maxHeight) {
      if (a >= end) {
        CloseAtRangeEnd();
        break;
      }
      if (a >= styleBoundary) EnterStyle();
      Unit unit = MeasureUnit();
      if (unit.skipped) continue;
      if (unit.hardBreak) {
        BreakAtHardBreak(unit);
        continue;
      }
      if (urls) url.Step(a, unit.u, unit.c, unit.n, unit.object);
      NoteClass(unit.c);
      if (unit.object) line.segmentFlags |= LineHasObject;
      line.segmentFlags |= unit.flags;
      if (!Fit(unit)) continue;  // laid out alone on a line of its own
      Place(unit);
    }
    FinishUrl();
    return 0;
  }

  // ---- Fonts: the one in use, selected into the device only when something is measured.

  void SelectFont() {
    if (fontSelected) return;
    StyleRecord measured = fontStyle;
    measured.flags = static_cast<uint16_t>(measured.flags & ~(StyleUnderline | StyleLink | StyleStrikeOut));
    edit.SelectStyle(&device, &measured);
    fontSelected = 1;
  }
  // The font is chosen by what changes widths: face, size, bold and italic (underline,
  // strike-out and links draw over the same advances). `fontKey` names it and `font` holds
  // what is known of it; `fontStyle` is the style it was chosen for: widths are cached under
  // its key.
  void UseFont(const StyleRecord& s) {
    fontStyle = s;
    GlyphWidthKey key = edit.m_lines.MakeGlyphWidthKey(s, L" ", 1);
    key.character = 0;
    if (font && std::memcmp(&key, &fontKey, sizeof key) == 0) return;
    fontKey = key;
    font = edit.m_layoutMeasure.WidthsOf(key);
    fontSelected = 0;
    if (!font->metricsKnown) {
      SelectFont();
      font->textHeight = device.GetTextHeight();
      font->descent = device.m_descent;
      font->aveCharWidth = device.m_aveCharWidth;
      font->proportional = static_cast<uint8_t>(device.IsProportional());
      font->metricsKnown = 1;
    }
    fontLineHeight = font->textHeight;
    fontDescent = font->descent;
    proportional = font->proportional;
  }
  void Measure(const KxChar* text, uint32_t n, SIZE* size) {
    size->cx = 0;
    size->cy = static_cast<LONG>(fontLineHeight);
    uint16_t* known = n != 1                ? nullptr
                      : text[0] < 0x100     ? &font->low[text[0]]
                      : text[0] == 0x6211 ? &font->ideograph
                                            : nullptr;
    if (known && *known != Measurer::kUnknownWidth) {
      size->cx = *known;
      return;
    }
    SelectFont();
    edit.m_lines.MeasureCharCached(&cache, &device, &fontStyle, text, n, size);
    if (known) *known = static_cast<uint16_t>(size->cx);
  }
  uint8_t ClassAt(uint32_t p) { return classes.GetCharClass(static_cast<uint16_t>(cur.At(p))); }

  // ---- The start: the URL state and the line state one pass running through start has.

  void Begin(const uint32_t* urlStartIn) {
    {
      StyleRecord base;
      UseFont(*edit.GetDefaultBaseStyle(&base));
    }
    line.committedHeight = line.pendingHeight = pitch;
    line.committedDescent = line.pendingDescent = fontDescent;
    line.start = line.breakPos = start;
    if (urls) {
      const uint8_t before = start > 0 ? ClassAt(start - 1) : 0;
      if (urlStartIn && start - *urlStartIn > kxlayout::kMaxUrlLength)
        url.Resume(*urlStartIn, start, cur, before);
      else
        edit.ScanUrlsBefore(start, url, cur);
      line.prevClass = before;
    }
    const LayoutStart ls = edit.LayoutStartAt(start);
    if (!ls.known) return;
    line.prevClass = ls.prevClass;
    line.leadingBlanks = ls.leadingBlanks;
    line.carry = ls.carry;
    if (ls.descentFrom == 1) {
      line.committedDescent = line.pendingDescent = ls.descent;
    } else if (ls.descentFrom == 2) {
      StyleRecord at;
      if (!edit.m_styleRuns.GetStyleAt(ls.fontAt, &at, nullptr, nullptr)) edit.GetDefaultBaseStyle(&at);
      if (edit.StylesNeedFontChange(&style, &at)) UseFont(at);
      style = at;
      line.committedDescent = line.pendingDescent = fontDescent;
    }
  }

  // ---- Enter a style: its font, and the probes measured in it.

  void EnterStyle() {
    StyleRecord next;
    uint32_t remaining = length - a;
    if (!edit.m_styleRuns.GetStyleAt(a, &next, &remaining, nullptr)) edit.GetDefaultBaseStyle(&next);
    styleBoundary = a + std::max<uint32_t>(remaining, 1);
    if (edit.StylesNeedFontChange(&style, &next)) UseFont(next);
    style = next;
    static const KxChar kSpace[1] = {0x20}, kW[1] = {'W'}, kIdeo[1] = {0x6211};
    Measure(kSpace, 1, &spaceProbe);
    if (estimate && proportional) {
      wProbe.cx = font->aveCharWidth;
      wProbe.cy = static_cast<LONG>(fontLineHeight);
    } else {
      Measure(kW, 1, &wProbe);
    }
    Measure(kIdeo, 1, &ideoProbe);
  }

  // ---- Measure a unit: an object, or text by its class.

  Unit MeasureUnit() {
    Unit unit;
    if (a >= objectBoundary && MeasureObject(unit)) return unit;
    unit.u = cur.At(a);
    unit.c = classes.GetCharClass(static_cast<uint16_t>(unit.u));
    MeasureText(unit);
    return unit;
  }
  bool MeasureObject(Unit& unit) {
    int32_t kind = 0, value = 0;
    uint32_t remaining = length - a;
    if (!edit.m_objectRuns.GetKindAndValueAt(a, &kind, &value, &remaining, nullptr) || kind == 0) {
      objectBoundary = a + std::max<uint32_t>(remaining, 1);
      return false;
    }
    unit.n = std::min(std::max<uint32_t>(remaining, 1), end - a);
    objectBoundary = a + unit.n;
    unit.object = true;
    if (kind == ObjectImage) {
      unit.c = CharClassImage;
      edit.GetObjectImageSize(value, &unit.width, &unit.height);
    } else {
      unit.c = CharClassObject;
      unit.width = 0;
      unit.height = edit.m_nLineHeight;
    }
    return true;
  }
  void MeasureText(Unit& unit) {
    const KxChar u = unit.u;
    const uint8_t c = unit.c;
    if (c == CharClassLineEnd) {
      MeasureLineEnd(unit);
    } else if (c == CharClassBlank) {
      if (u == 0x09) {
        unit.width = 2 * spaceProbe.cx;
        unit.height = spaceProbe.cy;
      } else {
        unit.Take(u == 0x20 ? spaceProbe : ideoProbe);
      }
    } else if (c == CharClassCloser && !kxlayout::IsGeneralPunctuation(u)) {
      // The CJK closing marks are as wide as an ideograph; the W probe of a proportional
      // font in estimate mode is its average width.
      if (u > 0x80)
        unit.Take(ideoProbe);
      else if (estimate && proportional)
        unit.Guess(wProbe);
      else
        unit.Take(wProbe);
    } else if (c == CharClassIdeograph) {
      unit.Take(ideoProbe);
    } else if (c >= CharClassComplexFirst && c <= CharClassComplexLast) {
      if (estimate)
        unit.Guess(wProbe);
      else
        MeasureCluster(unit, false);
    } else if (c == CharClassHighSurrogate) {
      KxChar pair[2] = {u, 0};
      if (a + 1 < end) {
        pair[1] = cur.At(a + 1);
        if (pair[1] >= 0xDC00 && pair[1] <= 0xDFFF) unit.n = 2;
      }
      if (estimate) {
        unit.Guess(ideoProbe);
      } else {
        SIZE s;
        Measure(pair, unit.n, &s);
        unit.Take(s);
      }
    } else if (c == CharClassLowSurrogate) {
      PassLoneLowSurrogate(unit);
    } else if (u == 0) {
      unit.Take(spaceProbe);  // NUL measures as a blank, as the painter and hit testing place it
    } else if (estimate) {
      // The W probe is exact below U+0080 with a fixed-pitch font; the rest is a guess.
      if (u < 0x80 && !proportional)
        unit.Take(wProbe);
      else
        unit.Guess(u < 0x80 ? wProbe : ideoProbe);
    } else if (kxlayout::IsMarkUnit(u)) {
      MeasureCluster(unit, true);
    } else if (u < 0x80 && !proportional) {
      unit.Take(wProbe);
    } else {
      SIZE s;
      Measure(&unit.u, 1, &s);
      unit.Take(s);
    }
  }
  // CR, LF or a pair of them: a hard break with OptionMultiLine, otherwise a blank.
  void MeasureLineEnd(Unit& unit) {
    // An object's unit is never the second of a pair; an empty object run that a deletion
    // left at a + 1 holds no unit and parts nothing.
    if (a + 1 < length && (a + 1 < objectBoundary || !edit.IsObjectUnit(a + 1))) {
      const KxChar v = cur.At(a + 1);
      if ((unit.u == 0x0D && v == 0x0A) || (unit.u == 0x0A && v == 0x0D)) unit.n = 2;
      // A range that ends inside the pair takes it whole: no line ends between its units.
      if (unit.n == 2 && a + 1 == end) end = a + 2;
    }
    if (multiLine) {
      unit.hardBreak = true;
    } else {
      unit.c = CharClassBlank;
      if (estimate && proportional)
        unit.Guess(wProbe);
      else
        unit.Take(spaceProbe);
    }
  }
  // A low surrogate without its high one has no width: a line or an opportunity that starts
  // at it starts after it.
  void PassLoneLowSurrogate(Unit& unit) {
    if (a == line.breakPos) line.breakPos = a + 1;
    if (a == line.start) line.start = a + 1;
    if (urls) url.Skip();
    ++a;
    unit.skipped = true;
  }
  // A complex-script cluster (units of one class) or a mark with the marks after it, fitted
  // into the room left on the line with one platform call. What does not fit takes the rest
  // of the room (and a pixel more for marks), which ends the line.
  void MeasureCluster(Unit& unit, bool marks) {
    const KxChar u = unit.u;
    KxChar buf[256];
    const uint32_t limit = std::min({std::min(objectBoundary, styleBoundary) - a, 256u, end - a});
    uint32_t g = 0;
    buf[g++] = u;
    while (g < limit) {
      if (!marks && buf[g - 1] == 0x0627) break;
      const KxChar v = cur.At(a + g);
      if (marks ? !kxlayout::IsMarkUnit(v) : classes.GetCharClass(static_cast<uint16_t>(v)) != unit.c) break;
      buf[g++] = v;
    }
    const int32_t room = edit.GetTextAreaWidth() - line.w - line.carry;
    // A unit below 0x100 with no mark after it (an accented letter) fits as it fitted
    // before wherever its extent is no wider than the room: one unit fits exactly when
    // its extent does.
    uint16_t* alone = marks && g == 1 && u < 0x100 ? &font->lowMarked[u] : nullptr;
    if (alone && *alone != Measurer::kUnknownWidth && room >= 0 && *alone <= room) {
      unit.n = 1;
      unit.width = *alone;
      unit.height = font->lowMarkedHeight[u];
      return;
    }
    SelectFont();
    SIZE ext = {0, static_cast<LONG>(fontLineHeight)};
    const uint32_t fit = device.GetFitCount(buf, g, room, &ext);
    if (alone && fit == 1 && room >= 0 && ext.cx >= 0 && ext.cx <= room && ext.cx < Measurer::kUnknownWidth &&
        ext.cy >= 0 && ext.cy < Measurer::kUnknownWidth) {
      *alone = static_cast<uint16_t>(ext.cx);
      font->lowMarkedHeight[u] = static_cast<uint16_t>(ext.cy);
    }
    if (fit >= g) {
      unit.n = g;
      unit.width = ext.cx;
    } else {
      unit.n = fit;
      // At a line start one unit is taken, so that the walk advances; not at the start of a
      // line the line before shares the width with (carry), where one pass running through
      // took no unit of it and placed only the room it overflowed.
      if (unit.n == 0 && a == line.start && !line.carry) unit.n = 1;
      unit.width = room + (marks ? 1 : 0);
    }
    unit.height = ext.cy;
  }

  // ---- Note the class: a change of class, and the break opportunities it makes.

  void NoteClass(uint8_t c) {
    if (c == line.prevClass) return;
    const uint8_t p = line.prevClass;
    bool opportunity = true;
    if (p == 0 || (p == 6 && c == 7) || (p == 7 && c == 6) || (p == 12 && c == 32) || (p == 32 && c == 12)) {
      opportunity = false;
    } else if (line.leadingBlanks && p == 2) {
      opportunity = false;
    } else {
      line.leadingBlanks = 0;
      if (p == 3 || c == 4 || c == 2) opportunity = false;
    }
    if (opportunity)
      MarkOpportunity();
    else
      line.segmentFlags |= LineHasBreak;
    line.prevClass = c;
  }
  // A break opportunity before the unit at a: what the line holds so far is committed.
  void MarkOpportunity() {
    line.flags |= line.segmentFlags;
    line.breakPos = a;
    line.widthAtBreak = line.w;
    if (a != line.start)
      line.flags |= LineHasBreak;
    else
      line.flags = static_cast<uint8_t>((line.flags & ~LineHasBreak) | (line.segmentFlags & LineHasBreak));
    line.committedDescent = std::max(line.committedDescent, line.pendingDescent);
    line.committedHeight = std::max(line.committedHeight, line.pendingHeight);
    line.segmentFlags = LineHasBreak;
    line.pendingHeight = pitch;
  }

  // ---- Fit the unit: when it does not fit, the line ends alone with it, before it, or at
  // the last opportunity. Returns false when the unit was laid out on a line of its own.

  bool Fit(Unit& unit) {
    const int32_t area = edit.GetTextAreaWidth();
    if (line.carry && line.w + line.carry + unit.width >= area) {
      line.carry = 0;
      RefitCarried(unit);
      return true;
    }
    if (line.w + unit.width < area) return true;
    if (a == line.start) {
      EndAlone(unit);
      return false;
    }
    if (line.breakPos == line.start)
      CutBefore(unit);
    else
      WrapAtOpportunity();
    RefitCarried(unit);
    return true;
  }
  // A complex-script cluster that did not fit where its line ended is fitted again into the
  // room of the line it is carried to; when none of it fits after what that line holds
  // already, the line ends before it too.
  void RefitCarried(Unit& unit) {
    if (estimate || unit.c < CharClassComplexFirst || unit.c > CharClassComplexLast) return;
    MeasureCluster(unit, false);
    if (unit.n > 0) return;
    CutBefore(unit);
    MeasureCluster(unit, false);
  }
  // The unit is the first on its line: it stays alone there.
  void EndAlone(const Unit& unit) {
    a += unit.n;
    uint8_t flags = LineWrapped;
    if (estimate || unit.c == CharClassIdeograph || unit.object) flags |= LineEstimated;
    if (unit.object) flags |= LineHasObject;
    Push(a, line.w + unit.width, y + std::max(line.committedHeight, static_cast<uint32_t>(unit.height) + spacing),
         std::max(line.committedDescent, fontDescent), flags);
    ResetLine(false);
  }
  // No opportunity since the line start: the line ends before the unit.
  void CutBefore(const Unit& unit) {
    Push(a, line.w, y + line.pendingHeight, line.pendingDescent,
         unit.object ? static_cast<uint8_t>(line.segmentFlags & ~LineHasObject) : line.segmentFlags);
    line.committedHeight = line.pendingHeight = pitch;
    line.flags = 0;
    line.segmentFlags = static_cast<uint8_t>((unit.object ? LineHasObject : 0) | unit.flags);
    line.start = line.breakPos = a;
    line.committedDescent = line.pendingDescent = fontDescent;
    line.w = line.widthAtBreak = 0;
    line.leadingBlanks = 0;
  }
  // The line ends at its last opportunity; what follows it moves to the next line. Where
  // estimate mode guessed the width of a unit that follows, it guessed where the line ends.
  void WrapAtOpportunity() {
    Push(line.breakPos, line.widthAtBreak, y + line.committedHeight, line.committedDescent,
         static_cast<uint8_t>(line.flags | (line.segmentFlags & LineEstimated) | LineWrapped));
    line.start = line.breakPos;
    line.w -= line.widthAtBreak;
    line.widthAtBreak = 0;
    line.committedHeight = pitch;
    line.flags = 0;
    line.committedDescent = fontDescent;
    line.leadingBlanks = 0;
  }

  // ---- Place the unit on the line.

  void Place(const Unit& unit) {
    line.pendingHeight = std::max(line.pendingHeight, static_cast<uint32_t>(unit.height) + spacing);
    line.pendingDescent = std::max(line.pendingDescent, fontDescent);
    line.w += unit.width;
    a += unit.n;
  }

  // ---- Close the records: at a hard break and at the range end.

  // The line's height and descent are the largest of its runs', whatever ends it.
  void BreakAtHardBreak(const Unit& unit) {
    if (urls) url.Break();
    a += unit.n;
    Push(a, line.w, y + std::max({line.committedHeight, line.pendingHeight, fontLineHeight}),
         std::max({line.committedDescent, line.pendingDescent, fontDescent}),
         static_cast<uint8_t>(((line.flags | line.segmentFlags) & ~LineWrapped) | LineParagraphEnd));
    ResetLine(true);
  }
  // Pushed whenever the walk reaches the range end, also for an empty line; callers drop it
  // where it is partial.
  void CloseAtRangeEnd() {
    line.flags |= line.segmentFlags;
    Push(end, line.w, y + std::max({line.committedHeight, line.pendingHeight, fontLineHeight}),
         std::max({line.pendingDescent, line.committedDescent, fontDescent}), line.flags);
  }
  void ResetLine(bool blanks) {
    line = Line();
    line.committedHeight = line.pendingHeight = pitch;
    line.start = line.breakPos = a;
    line.committedDescent = line.pendingDescent = fontDescent;
    line.leadingBlanks = blanks ? 1 : 0;
  }
  void Push(uint32_t e, int32_t width, uint32_t bottom, uint32_t descent, uint8_t flags) {
    out->push_back({e, bottom, static_cast<uint16_t>(width), static_cast<uint8_t>(descent), flags});
    y = bottom;
  }

  // A URL still open where the pass ended is completed from the text that follows.
  void FinishUrl() {
    if (!urls || !url.InProgress()) return;
    uint32_t bound = length;
    if (a < length) {
      int32_t kind = 0, value = 0;
      uint32_t remaining = length - a;
      edit.m_objectRuns.GetKindAndValueAt(a, &kind, &value, &remaining, nullptr);
      bound = static_cast<uint32_t>(std::min<uint64_t>(length, static_cast<uint64_t>(a) + remaining));
    }
    url.Finish(a, length, bound, cur, classes, multiLine != 0);
  }

  KX_EDIT_CLASS& edit;
  std::vector<LineRecord>* const out;
  std::vector<UrlRange>* const urls;
  const uint32_t start, startY, maxHeight, length;
  const int estimate, multiLine;
  const uint32_t pitch, spacing;
  uint32_t end;
  TFontDevice& device;
  GlyphWidthCache& cache;
  CharClassTable& classes;
  kxlayout::TextCursor cur;
  kxlayout::UrlScanner url;
  GlyphWidthKey fontKey = {};
  typename Measurer::FontWidths* font = nullptr;
  int fontSelected = 0;
  StyleRecord fontStyle;
  uint32_t fontLineHeight = 0, fontDescent = 0;
  int proportional = 0;
  StyleRecord style;
  uint32_t a, y;
  uint32_t styleBoundary, objectBoundary;
  SIZE spaceProbe = {0, 0}, wProbe = {0, 0}, ideoProbe = {0, 0};
  Line line;
};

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
  NoteWrapWidth();
  // The device, its fonts and the widths measured outlive the pass (LayoutMeasurer).
  LinePass pass(*this, out, start, count, startY, maxHeight, estimate, urls, length);
  return pass.Run(urlStartIn);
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
