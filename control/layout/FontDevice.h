// CKxWinFontDevice: a device context with the font of the style being measured or drawn,
// and that font's metrics. Built on the stack wherever text is measured or drawn; the
// layout keeps one for the life of its control (LayoutMeasurer in LineTable.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "KxPlatform.h"

// Key of one cached glyph width: the font, the style bits and size that change widths,
// and the one or two units measured.
#pragma pack(push, 1)
struct GlyphWidthKey {
  uint16_t fontIndex;
  uint8_t styleBits;  // italic 1, bold 2
  uint8_t size;
  uint16_t character;
  uint16_t second;
};
#pragma pack(pop)
static_assert(sizeof(GlyphWidthKey) == 8, "GlyphWidthKey is 8 bytes");

// Byte-wise order of the keys as they lie in memory.
struct GlyphWidthKeyLess {
  bool operator()(const GlyphWidthKey& a, const GlyphWidthKey& b) const {
    return std::memcmp(&a, &b, sizeof(GlyphWidthKey)) < 0;
  }
};
typedef std::map<GlyphWidthKey, uint16_t, GlyphWidthKeyLess> GlyphWidthCache;

// A stretch of a measured string placed in one direction.
struct DirectionRun {
  uint32_t start;
  uint32_t length;
  uint8_t rightToLeft;
};

class CKxWinFontDevice {
 public:
  CKxWinFontDevice() = default;
  ~CKxWinFontDevice() { Release(); }
  CKxWinFontDevice(const CKxWinFontDevice&) = delete;
  CKxWinFontDevice& operator=(const CKxWinFontDevice&) = delete;

  int Attach(HDC dc);
  int Attach(HDC dc, void* /*shared data, unused*/) { return dc ? Attach(dc) : 0; }
  int SetFont(const KxChar* face, uint32_t points, int bold, int italic, int underline, int strikeOut);
  int GetTextExtent(const KxChar* text, uint32_t count, SIZE* size, int splitBlanks);
  uint32_t GetFitCount(const KxChar* text, uint32_t count, int32_t maxExtent, SIZE* size);
  int MeasureRun(const KxChar* text, uint32_t count, int32_t x0, int32_t* positions,
                 std::vector<DirectionRun>* runs);
  int GetCharX(const KxChar* text, uint32_t count, uint32_t index, int32_t* x);
  int CharFromX(const KxChar* text, uint32_t count, int32_t x, uint32_t* index, int32_t* caretX, int nearest);
  // Draws a string piece by piece between blanks at (x, y) with ExtTextOutW's options, each
  // piece's rectangle cut from `rect` (with ETO_OPAQUE the blanks are filled too). 0 when
  // the device has no DC or another one than `dc`.
  int DrawTextRun(HDC dc, int32_t x, int32_t y, UINT options, const RECT* rect, const KxChar* text, uint32_t count);
  // DrawTextRun of the units before the first NUL.
  int DrawTextRunClamped(HDC dc, int32_t x, int32_t y, UINT options, const RECT* rect, const KxChar* text,
                         uint32_t count);
  void Release();
  void Restore() { Release(); }
  // Gives the DC back its own font and lets it go; the fonts made stay, with their
  // metrics, for the next Attach.
  void Detach();

  HDC GetDC() const { return m_dc; }
  uint16_t GetTextHeight() const { return static_cast<uint16_t>(m_height + m_externalLeading); }
  // The metrics of the selected font, as a TEXTMETRIC with the fields the device keeps.
  TEXTMETRICW GetMetrics() const;
  int IsProportional() const { return (m_pitchAndFamily & TMPF_FIXED_PITCH) ? 1 : 0; }

  // Fonts made by SetFont so far, on every device of the process; a test reads it to see
  // that a paint makes no more fonts than it has fonts to draw in.
  static uint32_t FontsCreated() { return s_fontsCreated.load(); }
  // Fonts selected into a DC so far, on every device of the process: SetFont of a font the
  // device already made selects nothing until something is measured or drawn with it.
  static uint32_t FontsSelected() { return s_fontsSelected.load(); }
  // How many fonts the device keeps made (16 unless changed; at least 2).
  void SetFontCacheSize(size_t n) { m_fontCacheSize = n < 2 ? 2 : n; }

  HDC m_dc = nullptr;
  HGDIOBJ m_initialFont = nullptr;
  HFONT m_createdFont = nullptr;
  uint16_t m_aveCharWidth = 0;
  uint16_t m_maxCharWidth = 0;
  uint16_t m_height = 0;
  uint16_t m_descent = 0;
  uint16_t m_externalLeading = 0;
  uint16_t m_styleBits = 0;
  uint8_t m_points = 0;
  uint8_t m_pitchAndFamily = 0;
  uint8_t m_tabWidth = 2;

 private:
  void ReadMetrics();
  // Selects the font of the last SetFont into the DC when another one is there; every
  // platform call that measures or draws text comes after it.
  void SelectCurrentFont() {
    if (m_createdFont && m_selectedFont != m_createdFont) SelectFont(m_createdFont);
  }
  void SelectFont(HFONT font);
  int32_t SpaceWidth();
  int SpacesAreNatural();
  int IsPlacedAsGdiPlacesIt(const KxChar* text, uint32_t count);
  int GetUnitAdvances(const KxChar* text, uint32_t count);
  // A font the device made, with the metrics read when it was made and its space width
  // (-1 until measured), so that going back to it calls the platform for nothing.
  struct CachedFont {
    KxChar face[32];
    uint8_t points;
    uint16_t bits;
    HFONT font;
    uint32_t lastUse;
    TEXTMETRICW metrics;
    int32_t spaceWidth;
    int8_t spacesNatural;  // -1 until asked (SpacesAreNatural)
  };
  void TakeMetrics(const TEXTMETRICW& tm);
  std::vector<CachedFont> m_fonts;  // made by SetFont, deleted by Release
  size_t m_fontCacheSize = 16;
  size_t m_current = 0;     // index in m_fonts of m_createdFont, when there is one
  uint32_t m_useClock = 0;  // orders the fonts by their last SetFont
  HFONT m_selectedFont = nullptr;  // the font of m_fonts the DC holds; none while it has its own
  static std::atomic<uint32_t> s_fontsCreated;
  static std::atomic<uint32_t> s_fontsSelected;
  int32_t m_spaceWidth = -1;       // of the current font; -1 until measured
  int8_t m_spacesNatural = -1;     // of the current font; -1 until asked
  std::vector<INT> m_advances;     // of the units last measured by GetUnitAdvances
  std::vector<KxChar> m_measured;  // those units, valid while m_measuredValid and the font stay
  int m_measuredValid = 0;
  int m_naturalAdvances = 0;       // the advances are GDI's own (no TAB, spaces as measured)
  std::vector<KxChar> m_drawn;     // scratch of DrawTextRun
  std::vector<uint8_t> m_directions;  // scratch of MeasureRun: 1 for a unit placed right to left
};

// A unit that GDI shapes or orders itself: right to left (every unit the platform orders
// so), or of the Hebrew to Arabic Supplement and Arabic presentation form ranges.
int IsComplexScriptChar(KxChar unit);
int32_t GetCharPositions(HDC dc, const KxChar* text, uint32_t count, int32_t* positions, int32_t x0, int rightToLeft);
int FindXAscending(const int32_t* values, uint32_t count, int32_t x, uint32_t* index);
int FindXDescending(const int32_t* values, uint32_t count, int32_t x, uint32_t* index);
