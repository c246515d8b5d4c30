#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <random>
#include <string>

#include "LayoutFixture.h"
#include "LayoutSupport.h"
#include "MemoryCanvas.h"

namespace {

class FontDeviceTest : public LayoutTest {};

TEST_F(FontDeviceTest, SetFontHeightAndLowByteOfPoints) {
  HDC dc = CreateCompatibleDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  CKxWinFontDevice d;
  EXPECT_EQ(d.m_tabWidth, 2);
  EXPECT_EQ(d.Attach(dc), 1);
  ASSERT_EQ(d.SetFont(Face().c_str(), 9, 0, 0, 0, 0), 1);
  LOGFONTW lf = {};
  GetObjectW(d.m_createdFont, sizeof(lf), &lf);
  EXPECT_EQ(lf.lfHeight, -MulDiv(9, dpi, 72));
  EXPECT_EQ(lf.lfWeight, 0);
  EXPECT_EQ(lf.lfPitchAndFamily, FIXED_PITCH | FF_DONTCARE);
  ASSERT_EQ(d.SetFont(Face().c_str(), 265, 1, 1, 1, 1), 1);
  GetObjectW(d.m_createdFont, sizeof(lf), &lf);
  EXPECT_EQ(lf.lfHeight, -MulDiv(9, dpi, 72));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(d.m_styleBits, 0x10 | 0x08 | 0x04 | 0x01);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), d.m_createdFont);
  HGDIOBJ initial = d.m_initialFont;
  d.Release();
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), initial);
  EXPECT_EQ(d.m_dc, nullptr);
  DeleteDC(dc);
}

TEST_F(FontDeviceTest, ExtentSplitsAtBlanks) {
  Ref ref(Face().c_str());
  CKxWinFontDevice d;
  d.Attach(ref.dc);  // the reference font is selected
  int32_t space = ref.Width(L" ");
  SIZE s = {0, 0};
  ASSERT_EQ(d.GetTextExtent(L"a\tb", 3, &s, 1), 1);
  EXPECT_EQ(s.cx, ref.Width(L"a") + 2 * space + ref.Width(L"b"));
  EXPECT_EQ(s.cy, ref.Metrics().tmHeight + ref.Metrics().tmExternalLeading);
  ASSERT_EQ(d.GetTextExtent(L"  ", 2, &s, 1), 1);
  EXPECT_EQ(s.cx, 2 * space);
  const KxChar three[] = {'a', 'b', 'c', 0, 'x', 'y', 'z', 'w', 'v', 'u'};
  ASSERT_EQ(d.GetTextExtent(three, 10, &s, 1), 1);
  EXPECT_EQ(s.cx, ref.Width(L"abc"));
  s.cx = 12345;
  EXPECT_EQ(d.GetTextExtent(three, 0, &s, 1), 1);
  EXPECT_EQ(s.cx, 12345);
  CKxWinFontDevice none;
  EXPECT_EQ(none.GetTextExtent(three, 3, &s, 1), 0);
}

TEST_F(FontDeviceTest, PositionsAndDirectionRuns) {
  Ref ref(Face().c_str());
  std::vector<int32_t> p(3);
  const KxChar abc[] = {'a', 'W', 'm'};
  int32_t wa = ref.Width(L"a"), waw = ref.Width(L"aW"), total = ref.Width(L"aWm");
  EXPECT_EQ(GetCharPositions(ref.dc, abc, 3, p.data(), 100, 0), 100 + total);
  EXPECT_EQ(p[0], 100 + wa);
  EXPECT_EQ(p[1], 100 + waw);
  EXPECT_EQ(p[2], 100 + total);
  EXPECT_EQ(GetCharPositions(ref.dc, abc, 3, p.data(), 100, 1), 100 + total);
  EXPECT_EQ(p[0], 100 + total);
  EXPECT_EQ(p[1], 100 + total - wa);
  EXPECT_EQ(p[2], 100 + total - waw);

  CKxWinFontDevice d;
  d.Attach(ref.dc);
  const KxChar mixed[] = {'a', 'b', ' ', 0x05D0, 0x05D1, ' ', 'c'};
  std::vector<int32_t> pos(8);
  std::vector<DirectionRun> runs;
  ASSERT_EQ(d.MeasureRun(mixed, 7, 0, pos.data(), &runs), 1);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].start, 0u);
  EXPECT_EQ(runs[0].length, 3u);
  EXPECT_EQ(runs[0].rightToLeft, 0);
  EXPECT_EQ(runs[1].start, 3u);
  EXPECT_EQ(runs[1].length, 2u);
  EXPECT_EQ(runs[1].rightToLeft, 1);
  EXPECT_EQ(runs[2].start, 5u);
  EXPECT_EQ(runs[2].length, 2u);
  EXPECT_EQ(runs[2].rightToLeft, 0);
  EXPECT_GT(pos[3], pos[4]);

  // Greek and Cyrillic read left to right; Hebrew and Arabic right to left.
  EXPECT_EQ(IsComplexScriptChar(0x0391), 0);
  EXPECT_EQ(IsComplexScriptChar(0x0416), 0);
  EXPECT_EQ(IsComplexScriptChar(0x0531), 0);
  EXPECT_EQ(IsComplexScriptChar(0x058F), 0);
  EXPECT_EQ(IsComplexScriptChar(0x0590), 1);
  EXPECT_EQ(IsComplexScriptChar(0x0627), 1);
  EXPECT_EQ(IsComplexScriptChar(0x077F), 1);
  EXPECT_EQ(IsComplexScriptChar(0x0780), 1);  // Thaana, which the platform orders right to left
  EXPECT_EQ(IsComplexScriptChar(0xFB50), 1);
  EXPECT_EQ(IsComplexScriptChar(0xFDFF), 1);
  EXPECT_EQ(IsComplexScriptChar(0xFE00), 0);
  EXPECT_EQ(IsComplexScriptChar(0xFE8D), 1);  // presentation forms B
  EXPECT_EQ(IsComplexScriptChar(0x2013), 0);

  // Caret x and the index under an x.
  int32_t x = -1;
  const KxChar word[] = {'a', 'W', 'm'};
  ASSERT_EQ(d.GetCharX(word, 3, 0, &x), 1);
  EXPECT_EQ(x, 0);
  d.GetCharX(word, 3, 3, &x);
  EXPECT_EQ(x, total);
  d.GetCharX(mixed, 7, 5, &x);  // end of the Hebrew run: its left end
  EXPECT_EQ(x, pos[2]);
  uint32_t index = 99;
  int32_t cx = -1;
  d.CharFromX(word, 3, wa - 1, &index, &cx, 0);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(cx, 0);
  d.CharFromX(word, 3, (wa + 1) / 2, &index, &cx, 1);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(cx, wa);
  d.CharFromX(word, 3, total + 5, &index, &cx, 1);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(cx, total);
}

// A font made with CreateFontW the way SetFont makes it, selected into a DC of its own.
struct PlainFont {
  HDC dc;
  HFONT font;
  HGDIOBJ old;
  PlainFont(const KxChar* face, int points, int bold, int italic, int underline, int strike) {
    dc = CreateCompatibleDC(nullptr);
    font = CreateFontW(-MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, bold ? FW_BOLD : 0, italic,
                       underline, strike, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS,
                       DEFAULT_QUALITY, FIXED_PITCH | FF_DONTCARE, face);
    old = SelectObject(dc, font);
  }
  ~PlainFont() {
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
  TEXTMETRICW Metrics() const {
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc, &tm);
    return tm;
  }
  int32_t Width(const wchar_t* s) const {
    SIZE sz = {0, 0};
    GetTextExtentPoint32W(dc, s, static_cast<int>(wcslen(s)), &sz);
    return sz.cx;
  }
};

struct FontCase {
  const wchar_t* face;  // nullptr: the default face
  int points, bold, italic;
};
const FontCase kFontCases[] = {
    {nullptr, 9, 0, 0}, {nullptr, 20, 1, 0}, {L"DejaVu Sans", 9, 0, 1}, {L"DejaVu Sans", 14, 1, 1},
    {L"WenQuanYi Zen Hei", 12, 0, 0}, {L"DejaVu Sans", 36, 0, 0},
};

// Going back to a font the device made takes the metrics it read then, and selects the font
// only when something is measured: the metrics and widths are those of the font selected.
TEST_F(FontDeviceTest, GoingBackToAFontKeepsItsMetricsAndSelectsItOnlyToMeasure) {
  HDC dc = CreateCompatibleDC(nullptr);
  CKxWinFontDevice d;
  d.Attach(dc);
  const std::wstring def = Face();
  auto faceOf = [&](const FontCase& c) { return c.face ? c.face : def.c_str(); };
  for (const FontCase& c : kFontCases) ASSERT_EQ(d.SetFont(faceOf(c), c.points, c.bold, c.italic, 0, 0), 1);
  const uint32_t created = CKxWinFontDevice::FontsCreated();
  // From the first, so that each font is another than the one the DC holds.
  for (size_t k = 0; k < sizeof(kFontCases) / sizeof(kFontCases[0]); ++k) {
    const FontCase& c = kFontCases[k];
    PlainFont ref(faceOf(c), c.points, c.bold, c.italic, 0, 0);
    const uint32_t selected = CKxWinFontDevice::FontsSelected();
    ASSERT_EQ(d.SetFont(faceOf(c), c.points, c.bold, c.italic, 0, 0), 1);
    EXPECT_EQ(CKxWinFontDevice::FontsSelected(), selected) << k;
    EXPECT_NE(GetCurrentObject(dc, OBJ_FONT), d.m_createdFont) << k;
    const TEXTMETRICW got = d.GetMetrics(), want = ref.Metrics();
    EXPECT_EQ(got.tmHeight, want.tmHeight) << k;
    EXPECT_EQ(got.tmDescent, want.tmDescent) << k;
    EXPECT_EQ(got.tmAveCharWidth, want.tmAveCharWidth) << k;
    EXPECT_EQ(got.tmMaxCharWidth, want.tmMaxCharWidth) << k;
    EXPECT_EQ(got.tmExternalLeading, want.tmExternalLeading) << k;
    EXPECT_EQ(got.tmPitchAndFamily, want.tmPitchAndFamily) << k;
    SIZE s = {0, 0};
    ASSERT_EQ(d.GetTextExtent(L"Wxyz a\x6211", 7, &s, 1), 1);
    EXPECT_EQ(s.cx, ref.Width(L"Wxyz") + ref.Width(L" ") + ref.Width(L"a\x6211")) << k;
    EXPECT_EQ(s.cy, want.tmHeight + want.tmExternalLeading) << k;
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), d.m_createdFont) << k;
    EXPECT_EQ(CKxWinFontDevice::FontsSelected(), selected + 1) << k;
    // Measuring again in the same font selects nothing.
    EXPECT_EQ(d.GetFitCount(L"Wxyz", 4, 10000, &s), 4u);
    EXPECT_EQ(s.cx, ref.Width(L"Wxyz")) << k;
    EXPECT_EQ(CKxWinFontDevice::FontsSelected(), selected + 1) << k;
  }
  EXPECT_EQ(CKxWinFontDevice::FontsCreated(), created);
  HGDIOBJ initial = d.m_initialFont;
  d.Release();
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), initial);
  DeleteDC(dc);
}

// A full device drops the font it used longest ago, never the one the DC holds.
TEST_F(FontDeviceTest, AFullDeviceDropsTheFontUsedLongestAgo) {
  HDC dc = CreateCompatibleDC(nullptr);
  CKxWinFontDevice d;
  d.SetFontCacheSize(3);
  d.Attach(dc);
  const std::wstring f = Face();
  auto set = [&](int points) {
    const uint32_t before = CKxWinFontDevice::FontsCreated();
    EXPECT_EQ(d.SetFont(f.c_str(), static_cast<uint32_t>(points), 0, 0, 0, 0), 1);
    return CKxWinFontDevice::FontsCreated() - before;
  };
  EXPECT_EQ(set(10), 1u);
  EXPECT_EQ(set(11), 1u);
  EXPECT_EQ(set(12), 1u);
  EXPECT_EQ(set(10), 0u);
  SIZE s = {0, 0};
  d.GetTextExtent(L"W", 1, &s, 1);  // 10 is in the DC now
  EXPECT_EQ(set(13), 1u);           // drops 11, the one longest unused
  EXPECT_EQ(set(12), 0u);
  EXPECT_EQ(set(10), 0u);
  EXPECT_EQ(set(11), 1u);  // 13 is the one longest unused, but the DC holds it: drops 12
  EXPECT_EQ(set(13), 0u);
  EXPECT_EQ(set(12), 1u);
  EXPECT_EQ(set(11), 0u);
  d.Release();
  DeleteDC(dc);
}

// Layout measures in fonts without underline and strike-out: they have the metrics and
// advances of the plain font.
TEST_F(FontDeviceTest, UnderlineAndStrikeOutChangeNoWidth) {
  const std::wstring def = Face();
  std::wstring units;
  for (wchar_t u = 0x21; u < 0x7F; ++u) units += u;
  units += L"\xE9\xDF\x6211\x4EEC\x3002";
  for (const FontCase& c : kFontCases) {
    const wchar_t* face = c.face ? c.face : def.c_str();
    PlainFont plain(face, c.points, c.bold, c.italic, 0, 0), marked(face, c.points, c.bold, c.italic, 1, 1);
    const TEXTMETRICW a = plain.Metrics(), b = marked.Metrics();
    EXPECT_EQ(a.tmHeight, b.tmHeight) << c.points;
    EXPECT_EQ(a.tmDescent, b.tmDescent) << c.points;
    EXPECT_EQ(a.tmExternalLeading, b.tmExternalLeading) << c.points;
    EXPECT_EQ(a.tmAveCharWidth, b.tmAveCharWidth) << c.points;
    EXPECT_EQ(a.tmPitchAndFamily, b.tmPitchAndFamily) << c.points;
    for (wchar_t u : units) {
      const wchar_t one[2] = {u, 0};
      EXPECT_EQ(plain.Width(one), marked.Width(one)) << face << " " << c.points << " U+" << std::hex << int(u);
    }
  }
}

// A click past the middle of a character puts the caret after the whole character: a
// surrogate pair and the marks after a letter go with it, and the step stays inside the
// chunk, whose buffer carries no terminator (what lies after it is another chunk's text).
TEST_F(FontDeviceTest, NearestBoundaryStepsOverWholeCharactersInsideTheChunk) {
  Ref ref(Face().c_str(), 20);
  CKxWinFontDevice d;
  d.Attach(ref.dc);
  struct Case {
    const wchar_t* buffer;  // the chunk and what follows it in memory
    uint32_t count;         // the chunk's length
    uint32_t unit;          // the unit clicked past its middle
    uint32_t after;         // the caret index expected
  };
  const Case cases[] = {
      {L"ae\x0301x", 4, 1, 3},         // e and its combining acute
      {L"ae\x0301\x0308x", 5, 1, 4},  // two marks
      {L"a\xD83D\xDE00" L"b", 4, 1, 3},  // a surrogate pair
      {L"ae\x0301", 2, 1, 2},          // the mark after the chunk is not the chunk's
      {L"a\xD83D\xDE00", 2, 1, 2},      // nor the low surrogate
  };
  for (const Case& c : cases) {
    std::vector<int32_t> pos(c.count + 1);
    ASSERT_EQ(d.MeasureRun(c.buffer, c.count, 0, pos.data(), nullptr), 1);
    // Just right of the middle of the character's cell, which ends at the last unit of
    // the character that is not zero wide.
    const int32_t left = c.unit == 0 ? 0 : pos[c.unit - 1];
    int32_t right = pos[c.unit];
    for (uint32_t k = c.unit + 1; k < c.after; ++k) right = std::max(right, pos[k]);
    const int32_t x = left + (right - left + 1) / 2;
    uint32_t index = 99;
    int32_t cx = -1;
    ASSERT_EQ(d.CharFromX(c.buffer, c.count, x, &index, &cx, 1), 1);
    EXPECT_EQ(index, c.after) << "case of " << c.count << " units, x " << x << " in [" << left << ", " << right << ")";
    EXPECT_EQ(cx, pos[c.after - 1]) << "the caret stands at the character's right edge";
  }
}

// A click anywhere on a right-to-left word with points puts the caret at a boundary
// between whole characters, never between a letter and its points, and at the x the caret
// of that position has (a click right of the word gives its end at the word's right end).
TEST_F(FontDeviceTest, AClickOnRightToLeftLettersWithPointsGivesAWholeCharacterBoundary) {
  Ref ref(Face().c_str(), 20);
  CKxWinFontDevice d;
  d.Attach(ref.dc);
  // Arabic letters with marks the platform types as such (the small v above, the dot below):
  // a letter with two, one with one, one with none.
  const std::wstring words[] = {L"\x0628\x065A\x0633\x065B\x065C\x0645", L"\x0645\x065B\x065A\x0628\x065C"};
  for (const std::wstring& w : words) {
    const uint32_t n = static_cast<uint32_t>(w.size());
    std::vector<int32_t> pos(n + 1, 0);
    ASSERT_EQ(d.MeasureRun(w.data(), n, 0, pos.data(), nullptr), 1);
    const int32_t right = *std::max_element(pos.begin(), pos.begin() + n);
    int inside = 0;
    for (int32_t x = 0; x < right; ++x) {
      uint32_t index = 99;
      int32_t cx = -1, caret = -2;
      ASSERT_EQ(d.CharFromX(w.data(), n, x, &index, &cx, 1), 1);
      ASSERT_LE(index, n);
      if (index < n && kxlayout::IsMarkUnit(w[index]) && ++inside == 1)
        ADD_FAILURE() << "x " << x << " gives " << index << ", between a letter and its point U+" << std::hex
                      << static_cast<int>(w[index]);
      ASSERT_EQ(d.GetCharX(w.data(), n, index, &caret), 1);
      EXPECT_EQ(cx, caret) << "x " << x << ", index " << index;
    }
    EXPECT_EQ(inside, 0) << "columns that give a position inside a character";
  }
}

namespace {

// The platform's visual order of a string drawn in one piece (as ExtTextOutW reorders it):
// order[i] is the visual place of unit i.
std::vector<UINT> PlatformOrder(HDC dc, const std::wstring& s) {
  std::vector<UINT> order(s.size(), 0);
  GCP_RESULTSW r = {};
  r.lStructSize = sizeof(r);
  r.lpOrder = order.data();
  r.nGlyphs = static_cast<UINT>(s.size());
  GetCharacterPlacementW(dc, s.data(), static_cast<int>(s.size()), 0, &r, GCP_REORDER);
  return order;
}

// Each unit's cell [left, right) as MeasureRun places it, and whether its run reads right
// to left.
struct PlacedUnit {
  int32_t left, right;
  bool rightToLeft;
};
std::vector<PlacedUnit> Placed(CKxWinFontDevice& d, const std::wstring& s) {
  const uint32_t n = static_cast<uint32_t>(s.size());
  std::vector<int32_t> pos(n + 1, 0);
  std::vector<DirectionRun> runs;
  d.MeasureRun(s.data(), n, 0, pos.data(), &runs);
  std::vector<PlacedUnit> out(n);
  int32_t x0 = 0;
  for (const DirectionRun& run : runs) {
    const uint32_t end = run.start + run.length;
    for (uint32_t i = run.start; i < end; ++i) {
      if (run.rightToLeft)
        out[i] = {i + 1 < end ? pos[i + 1] : x0, pos[i], true};
      else
        out[i] = {i == run.start ? x0 : pos[i - 1], pos[i], false};
    }
    x0 = run.rightToLeft ? pos[run.start] : pos[end - 1];
  }
  return out;
}

// The units placed otherwise than the platform orders them: how many, and the first few.
struct DirectionMismatches {
  int count = 0;
  std::string first;
  void Note(uint32_t u, bool platformRightToLeft) {
    char hex[16];
    snprintf(hex, sizeof(hex), " U+%04X", u);
    if (++count <= 8) first += std::string(hex) + (platformRightToLeft ? " rtl" : " ltr");
  }
};

}  // namespace

// Every unit that the platform orders right to left is placed right to left, whatever its
// block: Hebrew, Arabic and their presentation forms, Syriac, Thaana, NKo, Samaritan,
// Mandaic, Arabic Extended-A, the right-to-left mark; and no other. Hit testing, the caret
// and the selection all go by these places.
TEST_F(FontDeviceTest, EveryUnitThePlatformOrdersRightToLeftIsPlacedSo) {
  Ref ref(Face().c_str(), 12);
  CKxWinFontDevice d;
  d.Attach(ref.dc);
  int checked = 0;
  DirectionMismatches wrong;
  for (uint32_t u = 0x21; u < 0xFFFE; ++u) {
    const bool rtlBlock = (u >= 0x0590 && u < 0x0900) || (u >= 0xFB1D && u < 0xFE00) || (u >= 0xFE70) || u == 0x200F;
    if ((u >= 0xD800 && u < 0xE000) || (!rtlBlock && u % 53 != 0)) continue;
    const std::wstring s = {L'a', static_cast<wchar_t>(u), static_cast<wchar_t>(u), L'b'};
    const std::vector<UINT> order = PlatformOrder(ref.dc, s);
    const bool platform = order[1] > order[2];
    const bool ours = Placed(d, s)[1].rightToLeft;
    ++checked;
    if (platform != ours) wrong.Note(u, platform);
  }
  EXPECT_GT(checked, 2000);
  EXPECT_EQ(wrong.count, 0) << "placed otherwise than the platform orders them:" << wrong.first;
}

// A unit without a strong direction of its own between two right-to-left letters reads
// right to left with them when the platform orders it so, whatever its kind: punctuation,
// white space (a thin or an ideographic space), and the format characters that have no
// direction (ZWNJ inside a Persian word, ZWJ, the soft hyphen, U+FEFF). The explicit
// embedding and isolate controls are not honoured and are left out.
TEST_F(FontDeviceTest, EveryNeutralBetweenRightToLeftLettersIsPlacedAsThePlatformOrdersIt) {
  Ref ref(Face().c_str(), 12);
  CKxWinFontDevice d;
  d.Attach(ref.dc);
  int checked = 0, joined = 0;
  DirectionMismatches wrong;
  for (uint32_t u = 1; u < 0xFFFE; ++u) {
    const bool explicitControl = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    if (u == 9 || u == 32 || (u >= 0xD800 && u < 0xE000) || explicitControl) continue;
    const wchar_t c = static_cast<wchar_t>(u);
    WORD type2 = 0;
    if (!GetStringTypeW(CT_CTYPE2, &c, 1, &type2) || type2 == C2_LEFTTORIGHT || type2 == C2_RIGHTTOLEFT) continue;
    const std::wstring s = {static_cast<wchar_t>(0x05D0), c, static_cast<wchar_t>(0x05D3)};
    const std::vector<UINT> order = PlatformOrder(ref.dc, s);
    const bool platform = order[0] > order[2];  // one run, read right to left
    const std::vector<PlacedUnit> placed = Placed(d, s);
    const bool ours = placed[1].rightToLeft && placed[0].left >= placed[2].right;
    ++checked;
    joined += platform;
    if (platform != ours) wrong.Note(u, platform);
  }
  EXPECT_GT(checked, 5000);
  EXPECT_GT(joined, 1000);
  EXPECT_EQ(wrong.count, 0) << "placed otherwise than the platform orders them:" << wrong.first;
}

// Strings of one piece (no blanks) of left-to-right and right-to-left letters of several
// blocks, marks and neutral punctuation: drawn unit by unit where MeasureRun places them,
// they give the picture that the platform draws of the whole piece (as DrawTextRun draws
// it). The letters are ones whose glyph does not change with the letters beside them.
TEST_F(FontDeviceTest, APieceIsPlacedAsThePlatformDrawsIt) {
  Ref ref(Face().c_str(), 12);
  CKxWinFontDevice d;
  d.Attach(ref.dc);
  MemoryCanvas canvas(400, 40);
  HDC mem = canvas.Dc();
  HGDIOBJ oldFont = SelectObject(mem, GetCurrentObject(ref.dc, OBJ_FONT));
  SetBkMode(mem, TRANSPARENT);
  auto picture = [&](const std::function<void()>& draw) {
    canvas.Fill(0xFFFFFF);
    draw();
    return canvas.Picture();
  };
  // One mark, drawn here as a box of its own width: Wine draws a piece that holds a Latin
  // combining mark without reordering it at all, and places rows of zero-width marks in a
  // right-to-left run by rules of its own.
  const wchar_t alphabet[] = {L'a', L'W', 0x05D0, 0x05D3, 0xFE8D, 0xFE91, 0xFEEA, 0xFB2A, 0xFB4B,
                              0x0780, 0x0783, 0x05B4, L'-', L'.', L'!', L'*', 0x2013};
  std::mt19937 rng(2025);
  int wrong = 0, rightToLeft = 0;
  std::string first;
  for (int k = 0; k < 300; ++k) {
    std::wstring s;
    const int n = 2 + static_cast<int>(rng() % 7);
    for (int i = 0; i < n; ++i) s += alphabet[rng() % (sizeof(alphabet) / sizeof(alphabet[0]))];
    const std::vector<PlacedUnit> placed = Placed(d, s);
    for (const PlacedUnit& u : placed) rightToLeft += u.rightToLeft;
    const std::vector<uint32_t> whole = picture([&] { ExtTextOutW(mem, 0, 0, 0, nullptr, s.data(), n, nullptr); });
    const std::vector<uint32_t> units = picture([&] {
      for (int i = 0; i < n; ++i) ExtTextOutW(mem, placed[i].left, 0, 0, nullptr, s.data() + i, 1, nullptr);
    });
    if (whole != units && ++wrong <= 5) {
      first += " [";
      for (wchar_t c : s) first += std::to_string(static_cast<int>(c)) + " ";
      first += "]";
    }
  }
  SelectObject(mem, oldFont);
  EXPECT_GT(rightToLeft, 300);
  EXPECT_EQ(wrong, 0) << "placed otherwise than drawn:" << first;
}

TEST_F(FontDeviceTest, FindXBisections) {
  const int32_t up[] = {10, 20, 30}, down[] = {30, 20, 10};
  uint32_t i = 99;
  EXPECT_EQ(FindXAscending(up, 3, 20, &i), 1);
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(FindXAscending(up, 3, 25, &i), 0);
  EXPECT_EQ(i, 2u);
  EXPECT_EQ(FindXAscending(up, 3, 5, &i), 0);
  EXPECT_EQ(i, 0u);
  EXPECT_EQ(FindXDescending(down, 3, 25, &i), 0);
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(FindXDescending(down, 3, 5, &i), 0);
  EXPECT_EQ(i, 3u);
  EXPECT_EQ(FindXDescending(down, 3, 30, &i), 1);
  EXPECT_EQ(i, 0u);
  EXPECT_EQ(FindXAscending(up, 0, 5, &i), 0);
  EXPECT_EQ(i, 0u);
}

TEST_F(FontDeviceTest, SelectStyleAndCachedWidths) {
  Make(0x201);
  HDC dc = CreateCompatibleDC(nullptr);
  CKxWinFontDevice d;
  StyleRecord st;
  st.Zero();
  st.flags = StyleFont;
  st.fontHigh = 0x01;  // index 256, far past the table
  ASSERT_EQ(edit.AttachWithStyle(dc, &d, &st), 1);
  LOGFONTW lf = {};
  GetObjectW(d.m_createdFont, sizeof(lf), &lf);
  EXPECT_EQ(std::wstring(lf.lfFaceName), Face());
  EXPECT_EQ(GetTextColor(dc), 0u);
  EXPECT_EQ(GetBkColor(dc), 0xFFFFFFu);
  EXPECT_EQ(edit.SelectStyle(nullptr, &st), 0);
  EXPECT_EQ(edit.SelectStyle(&d, nullptr), 0);

  GlyphWidthCache cache;
  StyleRecord red, under, bold;
  red.Zero();
  red.flags = StyleTextColor;
  red.textR = 255;
  under.Zero();
  under.flags = StyleUnderline;
  bold.Zero();
  bold.flags = StyleBold;
  SIZE s1 = {0, 0}, s2 = {0, 0};
  edit.SelectStyle(&d, &red);
  ASSERT_EQ(edit.m_lines.MeasureCharCached(&cache, &d, &red, L"W", 1, &s1), 1);
  edit.SelectStyle(&d, &under);
  ASSERT_EQ(edit.m_lines.MeasureCharCached(&cache, &d, &under, L"W", 1, &s2), 1);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(s1.cx, s2.cx);
  edit.SelectStyle(&d, &bold);
  edit.m_lines.MeasureCharCached(&cache, &d, &bold, L"W", 1, &s2);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(edit.m_lines.MeasureCharCached(&cache, &d, &bold, L"W", 0, &s2), 0);
  d.Release();
  DeleteDC(dc);

  SIZE m = {0, 0};
  ASSERT_EQ(edit.MeasureStyledText(nullptr, nullptr, L"ab cd", 5, &m), 1);
  Ref ref(Face().c_str());
  EXPECT_EQ(m.cx, ref.Width(L"ab") + ref.Width(L" ") + ref.Width(L"cd"));
  EXPECT_EQ(edit.MeasureStyledText(nullptr, nullptr, L"ab", 2, nullptr), 0);
}

// The CJK font of the setup is found: an ideograph has a glyph of its own, about one em
// wide, not the missing-glyph box.
TEST_F(FontDeviceTest, IdeographHasAGlyph) {
  Ref ref(L"WenQuanYi Zen Hei", 20);
  WORD glyph = 0;
  ASSERT_EQ(GetGlyphIndicesW(ref.dc, L"\x6211", 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS), 1u);
  EXPECT_NE(glyph, 0xFFFF);
  TEXTMETRICW tm = ref.Metrics();
  int32_t w = ref.Width(L"\x6211");
  EXPECT_GE(w, (tm.tmHeight - tm.tmInternalLeading) * 9 / 10);
  EXPECT_GT(w, ref.Width(L"a") * 3 / 2);
  // The default face reaches it too, through the platform's font fallback.
  Ref def(Face().c_str(), 20);
  EXPECT_GT(def.Width(L"\x6211"), def.Width(L"a") * 3 / 2);
}


// A device let go of its DC gives the DC its own font back and keeps the fonts it made:
// attached to another DC, going back to one makes none and measures as before.
TEST_F(FontDeviceTest, DetachKeepsTheFontsForTheNextDc) {
  HDC first = CreateCompatibleDC(nullptr);
  HDC second = CreateCompatibleDC(nullptr);
  const HGDIOBJ own = GetCurrentObject(first, OBJ_FONT);
  CKxWinFontDevice d;
  d.Attach(first);
  ASSERT_EQ(d.SetFont(Face().c_str(), 14, 1, 0, 0, 0), 1);
  SIZE before = {0, 0};
  ASSERT_EQ(d.GetTextExtent(L"Wide words", 10, &before, 1), 1);
  const HGDIOBJ made = GetCurrentObject(first, OBJ_FONT);
  EXPECT_NE(made, own);
  d.Detach();
  EXPECT_EQ(GetCurrentObject(first, OBJ_FONT), own);
  EXPECT_EQ(d.GetDC(), nullptr);
  const uint32_t created = CKxWinFontDevice::FontsCreated();
  const HGDIOBJ secondOwn = GetCurrentObject(second, OBJ_FONT);
  d.Attach(second);
  ASSERT_EQ(d.SetFont(Face().c_str(), 14, 1, 0, 0, 0), 1);
  SIZE after = {0, 0};
  ASSERT_EQ(d.GetTextExtent(L"Wide words", 10, &after, 1), 1);
  EXPECT_EQ(CKxWinFontDevice::FontsCreated(), created);
  EXPECT_EQ(GetCurrentObject(second, OBJ_FONT), made);
  EXPECT_EQ(after.cx, before.cx);
  EXPECT_EQ(d.GetTextHeight(), before.cy);
  d.Release();
  EXPECT_EQ(GetCurrentObject(second, OBJ_FONT), secondOwn);
  DeleteDC(second);
  DeleteDC(first);
}


// Text without a TAB is measured and drawn as the pieces between its blanks are, each
// blank advancing by the space width: the extent is the pieces' widths and the blanks',
// and the pixels are those of each piece drawn at its own place.
TEST_F(FontDeviceTest, TextIsMeasuredAndDrawnAsItsPiecesBetweenBlanks) {
  const wchar_t* texts[] = {L"editing of a long document", L"  two  blanks ", L"a.b,c;d!", L"\x65E5\x672C \x8A9E ab",
                            L"x", L"fff yyy Wj"};
  struct Font {
    int points, bold;
  } fonts[] = {{9, 0}, {14, 1}, {20, 0}};
  for (const Font& f : fonts) {
    Ref ref(Face().c_str(), f.points, f.bold);
    const int32_t space = ref.Width(L" ");
    for (const wchar_t* t : texts) {
      SCOPED_TRACE(testing::Message() << f.points << (f.bold ? " bold: " : ": ") << static_cast<const void*>(t));
      const std::wstring text = t;
      // The pieces between blanks, each with the x it starts at.
      std::vector<std::pair<std::wstring, int32_t>> pieces;
      int32_t x = 0;
      std::wstring piece;
      for (wchar_t c : text) {
        if (c == L' ') {
          if (!piece.empty()) pieces.push_back({piece, x});
          x += ref.Width(piece) + space;
          piece.clear();
        } else {
          piece += c;
        }
      }
      if (!piece.empty()) pieces.push_back({piece, x});
      x += ref.Width(piece);
      CKxWinFontDevice d;
      d.Attach(ref.dc);
      SIZE size = {0, 0};
      ASSERT_EQ(d.GetTextExtent(text.data(), static_cast<uint32_t>(text.size()), &size, 1), 1);
      EXPECT_EQ(size.cx, x);
      // Drawn by the device and piece by piece on two bitmaps of the same size.
      const int32_t w = x + 20, h = ref.Metrics().tmHeight + 4;
      HDC screen = ::GetDC(nullptr);
      HBITMAP a = ::CreateCompatibleBitmap(screen, w, h), b = ::CreateCompatibleBitmap(screen, w, h);
      ::ReleaseDC(nullptr, screen);
      const RECT all = {0, 0, w, h};
      HGDIOBJ old = ::SelectObject(ref.dc, a);
      ::SetBkColor(ref.dc, RGB(255, 255, 255));
      ::SetTextColor(ref.dc, RGB(0, 0, 0));
      ::ExtTextOutW(ref.dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
      ASSERT_EQ(d.DrawTextRun(ref.dc, 2, 1, 0, &all, text.data(), static_cast<uint32_t>(text.size())), 1);
      std::vector<COLORREF> drawn, pieceWise;
      for (int32_t yy = 0; yy < h; ++yy)
        for (int32_t xx = 0; xx < w; ++xx) drawn.push_back(::GetPixel(ref.dc, xx, yy));
      ::SelectObject(ref.dc, b);
      ::ExtTextOutW(ref.dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
      for (const auto& p : pieces)
        ::ExtTextOutW(ref.dc, 2 + p.second, 1, 0, nullptr, p.first.data(), static_cast<UINT>(p.first.size()), nullptr);
      for (int32_t yy = 0; yy < h; ++yy)
        for (int32_t xx = 0; xx < w; ++xx) pieceWise.push_back(::GetPixel(ref.dc, xx, yy));
      ::SelectObject(ref.dc, old);
      ::DeleteObject(a);
      ::DeleteObject(b);
      int black = 0;
      for (COLORREF c : drawn) black += c == 0;
      EXPECT_GT(black, 0);
      EXPECT_TRUE(drawn == pieceWise);
      d.Release();
    }
  }
}

}  // namespace
