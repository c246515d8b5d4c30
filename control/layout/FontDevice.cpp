#include "FontDevice.h"

#include <algorithm>
#include <cwchar>

#include "LayoutSupport.h"
#include "SortedSearch.h"

int CKxWinFontDevice::Attach(HDC dc) {
  // A font of the device is current only while it is the one in the DC: the metrics are
  // read from what the DC holds.
  if (dc != m_dc) m_selectedFont = nullptr;
  m_createdFont = m_selectedFont;
  m_dc = dc;
  m_spaceWidth = -1;
  m_spacesNatural = -1;
  m_measuredValid = 0;
  ReadMetrics();
  return 1;
}

void CKxWinFontDevice::ReadMetrics() {
  TEXTMETRICW tm = {};
  if (!m_dc || !GetTextMetricsW(m_dc, &tm)) return;
  TakeMetrics(tm);
}

void CKxWinFontDevice::TakeMetrics(const TEXTMETRICW& tm) {
  m_aveCharWidth = static_cast<uint16_t>(tm.tmAveCharWidth);
  m_maxCharWidth = static_cast<uint16_t>(tm.tmMaxCharWidth);
  m_height = static_cast<uint16_t>(tm.tmHeight);
  m_descent = static_cast<uint16_t>(tm.tmDescent);
  m_externalLeading = static_cast<uint16_t>(tm.tmExternalLeading);
  m_pitchAndFamily = tm.tmPitchAndFamily;
}

TEXTMETRICW CKxWinFontDevice::GetMetrics() const {
  TEXTMETRICW tm = {};
  tm.tmAveCharWidth = m_aveCharWidth;
  tm.tmMaxCharWidth = m_maxCharWidth;
  tm.tmHeight = m_height;
  tm.tmDescent = m_descent;
  tm.tmAscent = m_height - m_descent;
  tm.tmExternalLeading = m_externalLeading;
  tm.tmPitchAndFamily = m_pitchAndFamily;
  return tm;
}

int CKxWinFontDevice::SetFont(const KxChar* face, uint32_t points, int bold, int italic, int underline,
                              int strikeOut) {
  if (!m_dc) return 0;
  int pt = static_cast<int>(points & 0xFF);
  const uint16_t bits = static_cast<uint16_t>((bold ? 0x10 : 0) | (italic ? 0x08 : 0) | (underline ? 0x04 : 0) |
                                              (strikeOut ? 0x01 : 0));
  // The fonts made on this device stay until it is released, each with its metrics: going
  // back to a font makes no new one, and selects it only when it is measured or drawn with.
  size_t found = m_fonts.size();
  for (size_t i = 0; i < m_fonts.size(); ++i) {
    const CachedFont& f = m_fonts[i];
    if (f.points == pt && f.bits == bits && std::wcsncmp(f.face, face, 31) == 0) {
      found = i;
      break;
    }
  }
  if (found == m_fonts.size()) {
    int height = -MulDiv(pt, GetDeviceCaps(m_dc, LOGPIXELSY), 72);
    HFONT font = CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_DONTCARE, italic ? 1 : 0, underline ? 1 : 0,
                             strikeOut ? 1 : 0, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS,
                             DEFAULT_QUALITY, FIXED_PITCH | FF_DONTCARE, face);
    if (!font) return 0;
    ++s_fontsCreated;
    if (m_fonts.size() >= m_fontCacheSize) {
      // Drop the font longest unused that the DC does not hold and is not the current one.
      size_t drop = m_fonts.size();
      for (size_t i = 0; i < m_fonts.size(); ++i) {
        const CachedFont& f = m_fonts[i];
        if (f.font == m_createdFont || f.font == m_selectedFont) continue;
        if (drop == m_fonts.size() || f.lastUse < m_fonts[drop].lastUse) drop = i;
      }
      if (drop < m_fonts.size()) {
        DeleteObject(m_fonts[drop].font);
        m_fonts.erase(m_fonts.begin() + static_cast<std::ptrdiff_t>(drop));
      }
    }
    CachedFont entry = {};
    std::wcsncpy(entry.face, face, 31);
    entry.points = static_cast<uint8_t>(pt);
    entry.bits = bits;
    entry.font = font;
    entry.spaceWidth = -1;
    entry.spacesNatural = -1;
    // The metrics are those of the font in the DC.
    SelectFont(font);
    GetTextMetricsW(m_dc, &entry.metrics);
    m_fonts.push_back(entry);
    found = m_fonts.size() - 1;
  }
  CachedFont& f = m_fonts[found];
  f.lastUse = ++m_useClock;
  m_current = found;
  m_createdFont = f.font;
  m_spaceWidth = f.spaceWidth;
  m_spacesNatural = f.spacesNatural;
  m_measuredValid = 0;
  TakeMetrics(f.metrics);
  m_styleBits = bits;
  m_points = static_cast<uint8_t>(pt);
  return 1;
}

void CKxWinFontDevice::SelectFont(HFONT font) {
  HGDIOBJ old = SelectObject(m_dc, font);
  if (!m_initialFont) m_initialFont = old;
  m_selectedFont = font;
  ++s_fontsSelected;
}

std::atomic<uint32_t> CKxWinFontDevice::s_fontsCreated(0);
std::atomic<uint32_t> CKxWinFontDevice::s_fontsSelected(0);

int32_t CKxWinFontDevice::SpaceWidth() {
  if (m_spaceWidth >= 0) return m_spaceWidth;
  SelectCurrentFont();
  INT w = 0;
  KxChar space = 0x20;
  if (!GetCharWidthW(m_dc, space, space, &w)) {
    SIZE s = {0, 0};
    GetTextExtentPointW(m_dc, &space, 1, &s);
    w = s.cx;
  }
  m_spaceWidth = w;
  if (m_createdFont && m_current < m_fonts.size() && m_fonts[m_current].font == m_createdFont)
    m_fonts[m_current].spaceWidth = w;
  return w;
}

// A blank in a string of the current font advances by the space width, as measuring
// between blanks gives it: asked once per font, of "a a".
int CKxWinFontDevice::SpacesAreNatural() {
  if (m_spacesNatural >= 0) return m_spacesNatural;
  SelectCurrentFont();
  static const KxChar probe[3] = {'a', ' ', 'a'};
  INT cumulative[3] = {0, 0, 0};
  SIZE size = {0, 0};
  int natural = 0;
  if (GetTextExtentExPointW(m_dc, probe, 3, 0, nullptr, cumulative, &size))
    natural = cumulative[1] - cumulative[0] == SpaceWidth() ? 1 : 0;
  m_spacesNatural = static_cast<int8_t>(natural);
  if (m_createdFont && m_current < m_fonts.size() && m_fonts[m_current].font == m_createdFont)
    m_fonts[m_current].spacesNatural = m_spacesNatural;
  return natural;
}

// Text that GDI places unit by unit left to right, without a TAB, in a font whose blanks
// advance by the space width: GDI's own placing is the one wanted, so one
// GetTextExtentPointW measures it and one ExtTextOutW without advances draws it (no
// per-unit advances are read).
int CKxWinFontDevice::IsPlacedAsGdiPlacesIt(const KxChar* text, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (text[i] == 9 || IsComplexScriptChar(text[i])) return 0;
  return SpacesAreNatural();
}

// One GetTextExtentExPointW for the whole string, each unit's advance taken from it and
// every blank given the width that measuring between blanks gives it. Only for text that
// GDI places unit by unit, left to right (no right-to-left or joining script), where the
// advances of the pieces between blanks add up to these.
int CKxWinFontDevice::GetUnitAdvances(const KxChar* text, uint32_t count) {
  // A chunk is measured and then drawn: the second call finds the advances made.
  if (m_measuredValid && m_measured.size() == count && std::equal(text, text + count, m_measured.begin()))
    return 1;
  m_measuredValid = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (IsComplexScriptChar(text[i])) return 0;
  m_advances.resize(count);
  SelectCurrentFont();
  SIZE size = {0, 0};
  if (!GetTextExtentExPointW(m_dc, text, static_cast<int>(count), 0, nullptr, m_advances.data(), &size)) return 0;
  const int32_t space = SpaceWidth();
  const int32_t tab = m_tabWidth * space;
  INT previous = 0;
  m_naturalAdvances = 1;
  for (uint32_t i = 0; i < count; ++i) {
    const INT cumulative = m_advances[i];
    const INT natural = cumulative - previous;
    m_advances[i] = text[i] == 9 ? tab : text[i] == 32 ? space : natural;
    if (text[i] == 9 || m_advances[i] != natural) m_naturalAdvances = 0;
    previous = cumulative;
  }
  m_measured.assign(text, text + count);
  m_measuredValid = 1;
  return 1;
}

int CKxWinFontDevice::GetTextExtent(const KxChar* text, uint32_t count, SIZE* size, int splitBlanks) {
  if (!m_dc || !size) return 0;
  if (!text) return 1;
  // The buffers handed in carry no terminator: the scan is bounded by count.
  uint32_t n = 0;
  while (n < count && text[n] != 0) ++n;
  if (n == 0) return 1;
  SelectCurrentFont();
  if (!splitBlanks) return GetTextExtentPointW(m_dc, text, static_cast<int>(n), size) ? 1 : 0;
  if (n > 1 && IsPlacedAsGdiPlacesIt(text, n)) {
    if (!GetTextExtentPointW(m_dc, text, static_cast<int>(n), size)) return 0;
    size->cy = GetTextHeight();
    return 1;
  }
  if (n > 1 && GetUnitAdvances(text, n)) {
    int32_t total = 0;
    for (uint32_t i = 0; i < n; ++i) total += m_advances[i];
    size->cx = total;
    size->cy = GetTextHeight();
    return 1;
  }
  int32_t space = SpaceWidth();
  int32_t tab = m_tabWidth * space;
  size->cx = 0;
  size->cy = GetTextHeight();
  uint32_t from = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (text[i] != 9 && text[i] != 32) continue;
    if (i > from) {
      SIZE s = {0, 0};
      GetTextExtentPointW(m_dc, text + from, static_cast<int>(i - from), &s);
      size->cx += s.cx;
    }
    size->cx += text[i] == 9 ? tab : space;
    from = i + 1;
  }
  if (n > from) {
    SIZE s = {0, 0};
    GetTextExtentPointW(m_dc, text + from, static_cast<int>(n - from), &s);
    size->cx += s.cx;
  }
  return 1;
}

uint32_t CKxWinFontDevice::GetFitCount(const KxChar* text, uint32_t count, int32_t maxExtent, SIZE* size) {
  if (!m_dc || !text || count == 0) return 0;
  SelectCurrentFont();
  INT fit = 0;
  SIZE local = {0, 0};
  if (!GetTextExtentExPointW(m_dc, text, static_cast<int>(count), maxExtent, &fit, nullptr, size ? size : &local))
    return 0;
  return fit > 0 ? static_cast<uint32_t>(fit) : 0;
}

int IsComplexScriptChar(KxChar unit) {
  // Greek, Cyrillic and Armenian below Hebrew read left to right.
  if (unit < 0x0590) return 0;
  if ((unit <= 0x077F) || (unit >= 0xFB50 && unit <= 0xFDFF)) return 1;
  return kxlayout::UnitDirection(unit) == kxlayout::UnitRightToLeft ? 1 : 0;
}

namespace {

inline bool IsBlankUnit(KxChar u) { return u == 9 || u == 32 || u == 0; }

// The direction of each unit of a string as the platform orders each piece between blanks
// (DrawTextRun draws the pieces one by one): a unit right to left or left to right by its
// own type; a non-spacing mark as the unit before it; a row of neutrals right to left
// between two units placed right to left, else left to right (as the piece's ends and the
// line are). Blanks are left to right.
void ResolveDirections(const KxChar* text, uint32_t count, std::vector<uint8_t>& out) {
  out.assign(count, 0);
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (IsBlankUnit(text[i])) continue;
    uint8_t d = kxlayout::UnitDirection(text[i]);
    if (d == kxlayout::UnitFollows)
      d = i == 0 || IsBlankUnit(text[i - 1]) ? static_cast<uint8_t>(kxlayout::UnitLeftToRight) : out[i - 1];
    out[i] = d;
    any = any || d == kxlayout::UnitRightToLeft;
  }
  for (uint32_t i = 0; i < count;) {
    if (out[i] != kxlayout::UnitNeutral) {
      ++i;
      continue;
    }
    uint32_t j = i;
    while (j < count && out[j] == kxlayout::UnitNeutral && !IsBlankUnit(text[j])) ++j;
    const bool before = i > 0 && !IsBlankUnit(text[i - 1]) && out[i - 1] == kxlayout::UnitRightToLeft;
    const bool after = j < count && !IsBlankUnit(text[j]) && out[j] == kxlayout::UnitRightToLeft;
    const uint8_t d = any && before && after ? kxlayout::UnitRightToLeft : kxlayout::UnitLeftToRight;
    for (; i < j; ++i) out[i] = d;
  }
}

}  // namespace

int32_t GetCharPositions(HDC dc, const KxChar* text, uint32_t count, int32_t* positions, int32_t x0, int rightToLeft) {
  if (count == 0) return x0;
  std::vector<INT> cumulative(count, 0);
  SIZE size = {0, 0};
  GetTextExtentExPointW(dc, text, static_cast<int>(count), -1, nullptr, cumulative.data(), &size);
  int32_t total = size.cx;
  for (uint32_t i = 0; i < count; ++i) {
    if (!rightToLeft)
      positions[i] = x0 + cumulative[i];
    else
      positions[i] = i == 0 ? x0 + total : x0 + total - cumulative[i - 1];
  }
  return x0 + total;
}

int CKxWinFontDevice::MeasureRun(const KxChar* text, uint32_t count, int32_t x0, int32_t* positions,
                                 std::vector<DirectionRun>* runs) {
  if (!m_dc) return 0;
  if (count == 0 || !text || !positions) return 1;
  SelectCurrentFont();
  ResolveDirections(text, count, m_directions);
  int direction = m_directions[0];
  uint32_t segment = 0, runStart = 0;
  int32_t x = x0;
  int32_t space = SpaceWidth();
  int32_t tab = m_tabWidth * space;
  auto placePending = [&](uint32_t i) {
    if (i > segment) x = GetCharPositions(m_dc, text + segment, i - segment, positions + segment, x, direction);
  };
  for (uint32_t i = 0; i < count; ++i) {
    KxChar u = text[i];
    if (IsBlankUnit(u)) {
      placePending(i);
      if (direction && i > runStart) {
        if (runs) runs->push_back({runStart, i - runStart, 1});
        direction = 0;
        runStart = i;
      }
      x += u == 9 ? tab : space;
      positions[i] = x;
      segment = i + 1;
      continue;
    }
    int d = m_directions[i];
    if (d != direction) {
      if (i > runStart && runs) runs->push_back({runStart, i - runStart, static_cast<uint8_t>(direction)});
      placePending(i);
      direction = d;
      segment = runStart = i;
    }
  }
  placePending(count);
  if (count > runStart && runs) runs->push_back({runStart, count - runStart, static_cast<uint8_t>(direction)});
  return 1;
}

int CKxWinFontDevice::GetCharX(const KxChar* text, uint32_t count, uint32_t index, int32_t* x) {
  if (!m_dc) return 0;
  if (count == 0) {
    if (x) *x = 0;
    return 1;
  }
  if (index > count) index = count;
  std::vector<int32_t> pos(count + 1, 0);
  std::vector<DirectionRun> runs;
  MeasureRun(text, count, 0, pos.data(), &runs);
  if (runs.empty()) {
    if (x) *x = 0;
    return 1;
  }
  SearchResult r = BisectKeys(static_cast<int64_t>(runs.size()), static_cast<int64_t>(index),
                              [&](int64_t i) { return static_cast<int64_t>(runs[i].start); });
  uint32_t c = std::min<uint32_t>(r.index, static_cast<uint32_t>(runs.size() - 1));
  if (c > 0 && runs[c].start >= index) --c;
  auto rightEnd = [&](const DirectionRun& run) {
    return run.rightToLeft ? pos[run.start] : pos[run.start + run.length - 1];
  };
  int32_t px = c == 0 ? 0 : rightEnd(runs[c - 1]);
  const DirectionRun& run = runs[c];
  int32_t value;
  if (!run.rightToLeft)
    value = index == run.start ? px : pos[index - 1];
  else
    value = index == run.start + run.length ? px : pos[index];
  if (x) *x = value;
  return 1;
}

namespace {

// The index after the character at i, stepped as CharNextW steps (over a surrogate pair and
// the marks after it) but never past count: a chunk's buffer carries no terminator.
uint32_t NextCharInChunk(const KxChar* text, uint32_t count, uint32_t i) {
  if (i >= count) return count;
  uint32_t next = i + 1;
  if (text[i] >= 0xD800 && text[i] <= 0xDBFF && next < count && text[next] >= 0xDC00 && text[next] <= 0xDFFF) ++next;
  while (next < count && kxlayout::IsMarkUnit(text[next])) ++next;
  return next;
}

}  // namespace

int CKxWinFontDevice::CharFromX(const KxChar* text, uint32_t count, int32_t x, uint32_t* index, int32_t* caretX,
                                int nearest) {
  if (!m_dc) return 0;
  std::vector<int32_t> pos(count + 1, 0);
  std::vector<DirectionRun> runs;
  MeasureRun(text, count, 0, pos.data(), &runs);
  int32_t prevX = 0;
  const DirectionRun* found = nullptr;
  for (const DirectionRun& run : runs) {
    int32_t right = run.rightToLeft ? pos[run.start] : pos[run.start + run.length - 1];
    if (right > x) {
      found = &run;
      break;
    }
    prevX = right;
  }
  uint32_t idx;
  int32_t cx;
  if (!found) {
    idx = runs.empty() ? 0 : runs.back().start + runs.back().length;
    cx = prevX;
  } else {
    uint32_t d = found->start, c = found->start + found->length;
    uint32_t k = 0;
    if (found->rightToLeft) {
      FindXDescending(pos.data() + d, c - d, x, &k);
      idx = d + k;
      // The boundary left of x comes after the marks of the character under x.
      while (idx < c && kxlayout::IsMarkUnit(text[idx])) ++idx;
      cx = idx == c ? prevX : pos[idx];
    } else {
      FindXAscending(pos.data() + d, c - d, x, &k);
      idx = d + k;
      if (idx >= c) idx = c - 1;
      int32_t px = idx == d ? prevX : pos[idx - 1];
      if (nearest && x - px >= (pos[idx] - px) / 2) idx = NextCharInChunk(text, count, idx);
      cx = idx == d ? prevX : pos[idx - 1];
    }
  }
  if (index) *index = idx;
  if (caretX) *caretX = cx;
  return 1;
}

void CKxWinFontDevice::Release() {
  if (m_dc && m_initialFont) SelectObject(m_dc, m_initialFont);
  for (const CachedFont& f : m_fonts) DeleteObject(f.font);
  m_fonts.clear();
  m_createdFont = nullptr;
  m_selectedFont = nullptr;
  m_spaceWidth = -1;
  m_spacesNatural = -1;
  m_measuredValid = 0;
  m_dc = nullptr;
  m_initialFont = nullptr;
}

int FindXAscending(const int32_t* values, uint32_t count, int32_t x, uint32_t* index) {
  SearchResult r = BisectKeys(count, x, [&](int64_t i) { return values[i]; });
  if (index) *index = r.index;
  return r.found;
}

int FindXDescending(const int32_t* values, uint32_t count, int32_t x, uint32_t* index) {
  // Descending values are ascending once negated.
  SearchResult r = BisectKeys(count, -static_cast<int64_t>(x), [&](int64_t i) { return -static_cast<int64_t>(values[i]); });
  if (index) *index = r.index;
  return r.found;
}

int CKxWinFontDevice::DrawTextRun(HDC dc, int32_t x, int32_t y, UINT options, const RECT* rect, const KxChar* text,
                                  uint32_t count) {
  if (!m_dc || dc != m_dc) return 0;
  if (count == 0 || !rect || !text) return 1;
  SelectCurrentFont();
  if (IsPlacedAsGdiPlacesIt(text, count)) {
    ExtTextOutW(dc, x, y, options, rect, text, count, nullptr);
    return 1;
  }
  if (GetUnitAdvances(text, count)) {
    // Left-to-right text in one call: each unit at the place the pieces between blanks
    // would put it, blanks included in the rectangle; a TAB is drawn as a blank.
    m_drawn.assign(text, text + count);
    for (KxChar& u : m_drawn)
      if (u == 9) u = 32;
    // GDI's own advances where they are the ones wanted: drawing with a dx array is several
    // times slower under Wine.
    ExtTextOutW(dc, x, y, options, rect, m_drawn.data(), count, m_naturalAdvances ? nullptr : m_advances.data());
    return 1;
  }
  const int32_t space = SpaceWidth();
  const int32_t tab = m_tabWidth * space;
  RECT piece = *rect;
  auto draw = [&](uint32_t from, uint32_t to, int32_t advance, bool last) {
    SIZE s = {0, 0};
    if (to > from) GetTextExtentPointW(dc, text + from, static_cast<int>(to - from), &s);
    if (last) {
      piece.right = rect->right;
    } else {
      const int32_t end = x + s.cx + advance;
      piece.right = std::min<int32_t>(end, rect->right);
      if (piece.right <= piece.left) piece.right = piece.left;
    }
    ExtTextOutW(dc, x, y, options, &piece, text + from, to - from, nullptr);
    x += s.cx + advance;
    if (x > piece.left) piece.left = std::min<int32_t>(x, piece.right);
  };
  uint32_t from = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (text[i] != 9 && text[i] != 32) continue;
    draw(from, i, text[i] == 9 ? tab : space, false);
    from = i + 1;
  }
  if (count > from) draw(from, count, 0, true);
  return 1;
}

int CKxWinFontDevice::DrawTextRunClamped(HDC dc, int32_t x, int32_t y, UINT options, const RECT* rect,
                                         const KxChar* text, uint32_t count) {
  if (!m_dc || dc != m_dc) return 0;
  uint32_t n = 0;
  while (text && n < count && text[n] != 0) ++n;
  return DrawTextRun(dc, x, y, options, rect, text, n);
}

void CKxWinFontDevice::Detach() {
  if (m_dc && m_initialFont) SelectObject(m_dc, m_initialFont);
  m_createdFont = nullptr;
  m_selectedFont = nullptr;
  m_measuredValid = 0;
  m_dc = nullptr;
  m_initialFont = nullptr;
}
