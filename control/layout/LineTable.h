// LineTable: the control's laid-out lines, in text order, and the LinkRunList of the
// links that layout found in them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "FontDevice.h"
#include "GlobalData.h"
#include "LineRecords.h"
#include "ObjectRuns.h"
#include "RecursiveLock.h"
#include "StyleRecord.h"

class TextBuffer;

// One detected URL.
struct UrlRange {
  uint32_t start;
  uint32_t length;
};

// What the table reads of its control, by address.
struct LineOwnerView {
  const uint32_t* options = nullptr;
  const int32_t* clientWidth = nullptr;
  const int32_t* clientHeight = nullptr;
  const uint16_t* aveCharWidth = nullptr;
  const StyleRecord* defaultStyle = nullptr;
};

// What the layout measures with, kept from pass to pass for the life of its control: a
// memory DC compatible with the screen (made on first use), a font device on it that keeps
// the fonts it made, and the widths measured so far. Only LayoutLines uses it, under the
// line table's lock; nothing in it belongs to a thread. Freed with the control.
template <class TDevice>
class LayoutMeasurer {
 public:
  // Fonts the layout's device keeps: a document seldom uses more faces, sizes and weights.
  static const size_t kFonts = 64;
  // Widths kept before they are dropped at the start of a pass, so that the cache of a
  // document of many scripts and sizes does not grow without end.
  static const size_t kMaxWidths = 1u << 16;
  // Width not measured yet in a table of low units.
  static const uint16_t kUnknownWidth = 0xFFFF;

  LayoutMeasurer() = default;
  ~LayoutMeasurer() { Free(); }
  LayoutMeasurer(const LayoutMeasurer&) = delete;
  LayoutMeasurer& operator=(const LayoutMeasurer&) = delete;

  // The device, attached to the memory DC, which is made now when there is none. The
  // widths are dropped when they may not hold any more: another shared data (another font
  // table) or another default style than the last pass had, or too many of them.
  TDevice* Begin(const void* data, const StyleRecord& defaultStyle) {
    if (!m_attached) {
      HDC screen = ::GetDC(nullptr);
      m_dc = ::CreateCompatibleDC(screen);
      ::ReleaseDC(nullptr, screen);
      m_device.SetFontCacheSize(kFonts);
      m_device.Attach(m_dc);
      m_attached = 1;
    }
    if (data != m_data || !defaultStyle.Equals(m_defaultStyle) || widths.size() > kMaxWidths ||
        m_fontWidths.size() > kMaxWidths / 256)
      ClearWidths();
    m_data = data;
    m_defaultStyle = defaultStyle;
    return &m_device;
  }
  // What the layout knows of one font (a GlyphWidthKey's font index, style bits and size)
  // without selecting it: its metrics once read, the widths of units 0 to 0xFF and of the
  // ideograph probe, and, for the units below 0x100 that take the marks after them (an
  // accented letter), the extent of the unit alone as fitting it gave it, width and
  // height; kUnknownWidth until measured. It stays where it is until cleared.
  struct FontWidths {
    uint16_t low[256];
    uint16_t lowMarked[256];
    uint16_t lowMarkedHeight[256];
    uint16_t ideograph;
    uint16_t textHeight;
    uint16_t descent;
    uint16_t aveCharWidth;
    uint8_t proportional;
    uint8_t metricsKnown;
  };
  FontWidths* WidthsOf(const GlyphWidthKey& font) {
    const uint32_t k = static_cast<uint32_t>(font.fontIndex) | (static_cast<uint32_t>(font.styleBits) << 16) |
                       (static_cast<uint32_t>(font.size) << 24);
    auto it = m_fontWidths.find(k);
    if (it == m_fontWidths.end()) {
      FontWidths w;
      for (uint16_t& x : w.low) x = kUnknownWidth;
      for (uint16_t& x : w.lowMarked) x = kUnknownWidth;
      for (uint16_t& x : w.lowMarkedHeight) x = kUnknownWidth;
      w.ideograph = kUnknownWidth;
      w.textHeight = w.descent = w.aveCharWidth = 0;
      w.proportional = w.metricsKnown = 0;
      it = m_fontWidths.emplace(k, w).first;
    }
    return &it->second;
  }
  void ClearWidths() {
    widths.clear();
    m_fontWidths.clear();
  }
  void Free() {
    ClearWidths();
    if (m_attached) {
      m_device.Release();
      if (m_dc) ::DeleteDC(m_dc);
    }
    m_dc = nullptr;
    m_attached = 0;
    m_data = nullptr;
  }
  int IsMade() const { return m_attached; }

  GlyphWidthCache widths;

 private:
  HDC m_dc = nullptr;
  int m_attached = 0;
  TDevice m_device;
  const void* m_data = nullptr;
  StyleRecord m_defaultStyle = {};
  std::map<uint32_t, FontWidths> m_fontWidths;
};

class LineTable {
 public:
  LineTable() = default;
  ~LineTable();
  LineTable(const LineTable&) = delete;
  LineTable& operator=(const LineTable&) = delete;

  // Attaches the table to its control: owner, text, shared data, and the addresses of
  // the control's length and caret. A LinkRunList already enabled keeps its first wiring.
  void AttachControl(void* owner, TextBuffer* text, CKxGlobalDataManage* data, const uint32_t* length,
                     const uint32_t* caret);
  // The same, also wiring what the table reads of the control (options, client size,
  // average character width, default style).
  template <class TControl>
  void AttachControl(TControl* control) {
    LineOwnerView v;
    v.options = &control->m_dwOptions;
    v.clientWidth = &control->m_nClientWidth;
    v.clientHeight = &control->m_nClientHeight;
    v.aveCharWidth = &control->m_nAveCharWidth;
    v.defaultStyle = &control->m_defaultStyle;
    {
      KxLockGuard g(m_lock);
      m_view = v;
    }
    AttachControl(control, &control->m_text, control->m_pGlobalData, &control->m_nLength, &control->m_nCaret);
  }
  int IsAttached() const { return m_owner != nullptr; }

  // Locked queries.
  uint32_t LineCount();
  uint32_t LastLineEnd();
  uint32_t LastLineBottom();
  uint32_t LineBottom(uint32_t i);
  uint32_t LineStart(uint32_t i);
  uint32_t LineTop(uint32_t i);
  uint32_t LineHeight(uint32_t i);
  uint32_t LineWidth(uint32_t i);
  int IsParagraphEnd(uint32_t i);
  int IsWordContinuation(uint32_t i);
  int GetLine(uint32_t i, LineRecord* record, uint32_t* start, uint32_t* top);
  int IsLayoutComplete();
  uint32_t GetDocumentHeight();
  uint32_t FindParagraphEnd(uint32_t line, uint32_t position);
  void TruncateLines(uint32_t i);
  void ResetLines();

  // Unlocked queries; callers hold the table lock or the control lock. LineEnd,
  // LineBottomIn and FindLineBoundary read the table's records or a vector of new ones.
  template <class Records>
  static uint32_t LineEnd(const Records& records, uint32_t i) {
    if (records.empty()) return 0;
    return i < records.size() ? records[i].end : records.back().end;
  }
  template <class Records>
  static uint32_t LineBottomIn(const Records& records, uint32_t i) {
    if (records.empty()) return 0;
    return i < records.size() ? records[i].bottom : records.back().bottom;
  }
  void ShiftLines(uint32_t first, uint32_t count, int32_t yDelta, int32_t positionDelta);
  uint32_t LineFromPosition(uint32_t position, int preferNext) const;
  uint32_t LineOfPosition(uint32_t position, int preferNext) const { return LineFromPosition(position, preferNext); }
  uint32_t LineFromY(uint32_t y) const;
  uint32_t LineBottomAt(uint32_t position, int preferNext) const;
  template <class Records>
  static uint32_t FindLineBoundary(const Records& records, uint32_t i, int forward);
  uint32_t GetLayoutBatch() const;
  int IsUrlDetectionOn() const;

  // Turns detected URLs into link runs without target text.
  void ApplyUrlRanges(const std::vector<UrlRange>& ranges);

  // Width and height of one or two units in a style, through a per-pass cache; the
  // device (any type with GetTextHeight and GetTextExtent) already has the style's font.
  template <class TDevice>
  int MeasureCharCached(GlyphWidthCache* cache, TDevice* device, const StyleRecord* style, const KxChar* text,
                        uint32_t count, SIZE* size) const {
    if (!cache || !device || !text || count == 0 || !size || !style) return 0;
    const GlyphWidthKey key = MakeGlyphWidthKey(*style, text, count);
    auto it = cache->find(key);
    if (it != cache->end()) {
      size->cx = it->second;
      size->cy = device->GetTextHeight();
      return 1;
    }
    SIZE s = {0, device->GetTextHeight()};
    device->GetTextExtent(text, count, &s, 1);
    size->cx = s.cx;
    size->cy = s.cy;
    cache->insert({key, static_cast<uint16_t>(s.cx)});
    return 1;
  }
  // The cache key of one or two units in a style resolved against the default style.
  GlyphWidthKey MakeGlyphWidthKey(const StyleRecord& style, const KxChar* text, uint32_t count) const;

  uint32_t TextLength() const { return m_length ? *m_length : 0; }

  RecursiveLock m_lock;
  void* m_owner = nullptr;
  const uint32_t* m_length = nullptr;
  const uint32_t* m_caret = nullptr;
  TextBuffer* m_text = nullptr;
  LinkRunList m_links;
  CKxGlobalDataManage* m_data = nullptr;
  LineRecords m_records;
  LineOwnerView m_view;
};

template <class Records>
uint32_t LineTable::FindLineBoundary(const Records& records, uint32_t i, int forward) {
  auto continuation = [&](uint32_t k) {
    uint8_t f = records[k].flags;
    return (f & LineEstimated) && !(f & (LineWrapped | LineParagraphEnd));
  };
  uint32_t n = static_cast<uint32_t>(records.size());
  if (forward) {
    for (uint32_t k = i; k < n; ++k) {
      if (!continuation(k)) return k;
    }
    return n;
  }
  if (n == 0) return 0;
  for (uint32_t k = std::min(i, n - 1);; --k) {
    if (k == 0) return 0;
    if (!continuation(k)) return k;
  }
}
