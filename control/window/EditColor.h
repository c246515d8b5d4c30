// CEditColor: the rich-text edit control. The class template CEditColorT holds all the
// members and code; CEditColor instantiates it and adds nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "FontDevice.h"
#include "GlobalData.h"
#include "KxWindow.h"
#include "LineTable.h"
#include "ObjectRuns.h"
#include "RecursiveLock.h"
#include "RtfReader.h"
#include "StyleRecord.h"
#include "StyleRuns.h"
#include "TextBuffer.h"
#include "UndoHistory.h"

// Control options.
enum EditColorOptions : uint32_t {
  OptionMultiLine = 0x1,
  OptionFixedWidth = 0x10,
  OptionCopyRtf = 0x100,
  OptionDetectUrls = 0x200
};

typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0> CEditColorTraits;

template <class T, class TBase, class TWinTraits, class TGlobalData, class TStyleRuns, class TFontDevice>
class CEditColorT : public CWindowImpl<T, TBase, TWinTraits> {
 public:
  uint8_t m_bCreated = 0;
  uint8_t m_bCaretLineStart = 0;
  uint8_t m_bResizePending = 0;
  uint8_t m_bShiftDown = 0;
  uint8_t m_bCtrlDown = 0;
  uint8_t m_bOverwrite = 0;
  uint8_t m_bInsertKeyDown = 0;
  uint8_t m_bItemDrag = 0;
  uint8_t m_bNotifyLinkClick = 0;
  uint8_t m_bNotifyImageClick = 0;
  uint32_t m_nLength = 0;
  uint32_t m_nCaret = 0;
  uint32_t m_nSelStart = 0;
  uint32_t m_nSelLength = 0;
  uint32_t m_nAnchor = 0;
  uint32_t m_nItemStart = 0;
  uint32_t m_nItemEnd = 0;
  uint32_t m_uRtfFormat = 0;
  uint32_t m_uStyledFormat = 0;
  uint32_t m_nFirstRow = 0;
  uint8_t m_nLeftMargin = 10;
  uint8_t m_nRightMargin = 2;
  uint8_t m_nLineSpacing = 2;
  int32_t m_nFixedWidth = 0;
  uint16_t m_nAveCharWidth = 0;
  uint16_t m_nMaxCharWidth = 0;
  uint16_t m_nLineHeight = 0;
  uint16_t m_nDescent = 0;
  uint32_t m_dwOptions = 0;
  uint32_t m_dwImeProperty = 0;
  int32_t m_nCaretX = 0;
  uint16_t m_chPendingHigh = 0;
  int32_t m_nClientWidth = 0;
  int32_t m_nClientHeight = 0;
  int32_t m_nArmedWidth = 0;
  int32_t m_nArmedHeight = 0;
  TextBuffer m_text;
  TGlobalData* m_pGlobalData = nullptr;
  TStyleRuns m_styleRuns;
  ObjectRunList m_objectRuns;
  StyleRecord m_defaultStyle = {};
  RtfReader m_rtfReader;
  UndoHistory m_undo;
  RecursiveLock m_lock;
  LineTable m_lines;

  CEditColorT() = default;

  virtual ~CEditColorT() {
    // A window must not outlive the object its procedure calls into.
    if (this->m_hWnd && ::IsWindow(this->m_hWnd)) {
      if (::GetWindowThreadProcessId(this->m_hWnd, nullptr) == ::GetCurrentThreadId()) ::DestroyWindow(this->m_hWnd);
    }
    ClearDocument();
  }

  // Creates the control window; 1 when it exists, else 0.
  int Create(HWND parent, RECT rect, TGlobalData* globalData, uint32_t options, uint32_t undoDepth,
             int32_t reserved, int32_t fixedWidth) {
    (void)reserved;
    if (m_bCreated) return 0;
    if (!parent || !globalData) return 0;
    // The style runs stay wired to the StyleTable they were first given; another shared
    // data object would leave them releasing into the wrong table.
    if (m_styleRuns.IsEnabled() && m_styleRuns.GetStyleTable() != &globalData->m_styleTable) return 0;
    m_pGlobalData = globalData;
    if (!m_styleRuns.IsEnabled()) m_styleRuns.Enable(&m_nLength, &globalData->m_styleTable);
    if (!m_objectRuns.IsEnabled()) m_objectRuns.Enable(&m_nLength);
    HWND h = CWindowImpl<T, TBase, TWinTraits>::Create(
        parent, rect, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP,
        WS_EX_STATICEDGE, 0, nullptr);
    if (!h) return 0;
    ::SetWindowLongW(parent, GWL_STYLE, ::GetWindowLongW(parent, GWL_STYLE) | WS_CLIPCHILDREN);
    m_dwOptions = options;
    m_defaultStyle.flags = static_cast<uint16_t>(m_defaultStyle.flags | StyleBackColor | StyleTextColor | StyleSize);
    m_defaultStyle.backR = m_defaultStyle.backG = m_defaultStyle.backB = 255;
    m_defaultStyle.textR = m_defaultStyle.textG = m_defaultStyle.textB = 0;
    m_defaultStyle.size = 9;
    m_nFixedWidth = fixedWidth;
    m_undo.SetCapacity(undoDepth);
    m_lines.AttachControl(this);
    return 1;
  }

  // Index of a face in the shared FontNameTable, added when new; 0 for no name.
  uint32_t GetFontIndex(const KxChar* name) {
    if (!name || !m_pGlobalData) return 0;
    return m_pGlobalData->m_fontNames.FindOrAdd(name);
  }

  // Resolution of styles against this control's default style (StyleRecord.h has the
  // rules).
  KxColor GetDefaultTextColor() const { return ::GetDefaultTextColor(m_defaultStyle); }
  KxColor GetDefaultBackColor() const { return ::GetDefaultBackColor(m_defaultStyle); }
  uint32_t GetDefaultFontIndex() const { return ::GetDefaultFontIndex(m_defaultStyle); }
  uint32_t GetDefaultSize() const { return ::GetDefaultSize(m_defaultStyle); }
  uint32_t ResolveFontIndex(const StyleRecord& style) const { return ::ResolveFontIndex(m_defaultStyle, style); }
  uint32_t ResolveSize(const StyleRecord& style) const { return ::ResolveSize(m_defaultStyle, style); }
  int IsStyleUnderlined(const StyleRecord& style) const { return ::IsStyleUnderlined(style); }
  // The style of text outside every run: bold, italic and underline of the default style.
  StyleRecord* GetDefaultBaseStyle(StyleRecord* out) const { return ::GetDefaultBaseStyle(m_defaultStyle, out); }
  int StylesNeedFontChange(const StyleRecord* a, const StyleRecord* b) const {
    return ::StylesNeedFontChange(m_defaultStyle, a, b);
  }
  // The styled pieces of [position, position + length) for undo data.
  void CollectStyleRuns(uint32_t position, uint32_t length, std::vector<SavedStyleRun>& out) {
    m_styleRuns.CollectStyleRuns(position, length, out);
  }
  // The object at a position (kind and value 0 outside every object); 0, outputs
  // untouched, past the text length.
  int ObjectAtPosition(uint32_t position, uint32_t* remaining, int32_t* kind, int32_t* value) {
    if (position > m_nLength) return 0;
    return m_objectRuns.GetKindAndValueAt(position, kind, value, remaining, nullptr);
  }
  // The link at a position; 0, outputs untouched, past the text length.
  int LinkAt(uint32_t position, uint32_t* remaining, const KxChar** target, uint32_t* runStart) {
    if (position > m_nLength) return 0;
    const KxChar* unused = nullptr;
    return m_lines.m_links.GetLinkAt(position, target ? target : &unused, remaining, runStart);
  }

  // Text files and clearing the document (TextFile.cpp). OpenTextFile replaces the
  // document with a file's text and puts the caret at min(caret, length); ClearDocument
  // empties text, runs, lines and undo history. Both leave the selection, the anchor and
  // the dragged item collapsed at the caret.
  void OpenTextFile(const KxChar* path, int32_t reserved, uint32_t caret);
  void ClearDocument() {
    m_lock.Lock();
    m_text.Clear();
    m_styleRuns.Clear();
    m_objectRuns.Clear();
    m_lines.ResetLines();
    m_nLength = 0;
    m_nCaret = 0;
    m_nFirstRow = 0;
    m_undo.Clear();
    CollapseSelectionToCaret();
    m_lock.Unlock();
  }
  // A selection, anchor or dragged item left from an old text could reach past a new
  // one, and a later deletion would then wrap its length.
  void CollapseSelectionToCaret() {
    m_nSelStart = m_nCaret;
    m_nSelLength = 0;
    m_nAnchor = m_nCaret;
    m_nItemStart = m_nCaret;
    m_nItemEnd = m_nCaret;
  }

  // Layout and measuring (LineLayout.h).
  int32_t GetTextAreaWidth() const;
  int SelectStyle(TFontDevice* device, const StyleRecord* style);
  int AttachWithStyle(HDC dc, TFontDevice* device, const StyleRecord* style);
  int MeasureStyledText(HDC dc, const StyleRecord* style, const KxChar* text, uint32_t count, SIZE* size);
  int GetObjectImageSize(int32_t id, int32_t* width, int32_t* height);
  int LayoutLines(uint32_t start, uint32_t count, std::vector<LineRecord>* out, uint32_t startY, uint32_t maxHeight,
                  int estimate, std::vector<UrlRange>* urls, const uint32_t* urlStart);
  void RelayoutLines(uint32_t a, uint32_t b, int detectUrls);
  void EnsureLayout(uint32_t pos);
  void LayoutToY(uint32_t y);
  void RelayoutAfterEdit(uint32_t first, uint32_t last, int32_t delta, uint32_t pos);

 private:
  struct LayoutStart {
    uint8_t prevClass;
    uint8_t leadingBlanks;
    uint8_t known;
    uint8_t descentFrom;  // 0 the base style's font, 1 `descent`, 2 the font at start - 1, 3 at start
    uint8_t fontAtPrev;   // the font of the unit before start stays in use (after a hard break)
    uint8_t descent;
    int32_t carry;  // width of the line before when a unit it could not hold comes first
    uint8_t urlPrevClass;  // the class before start, against which a URL may start there
  };
  uint8_t LayoutClassAt(uint32_t pos);
  LayoutStart LayoutStartAt(uint32_t start);
  uint32_t SpliceRelaid(uint32_t first, uint32_t count, std::vector<LineRecord>& fresh, int32_t delta);
  void SpliceAt(uint32_t first, std::vector<LineRecord>& fresh, int32_t delta);
  void AppendLines(std::vector<LineRecord>& fresh, std::vector<UrlRange>* urls);
  void ExtendLines(uint32_t count, uint32_t maxHeight, int keepLast, std::vector<UrlRange>* urls);
  void ApplyUrls(std::vector<UrlRange>* urls);
  static void DropLast(std::vector<LineRecord>& v) {
    if (!v.empty()) v.pop_back();
  }
  void WalkForward(uint32_t d, uint32_t target, uint32_t pos, uint32_t runLimit, uint32_t wrappedRun, int byY);

 public:

  BEGIN_MSG_MAP(CEditColorT)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    m_bCreated = 1;
    HDC dc = ::GetDC(this->m_hWnd);
    {
      TFontDevice device;
      if (dc && device.Attach(dc, m_pGlobalData)) {
        uint32_t size = (m_defaultStyle.flags & StyleSize) ? m_defaultStyle.size : 9;
        uint32_t index = (m_defaultStyle.flags & StyleFont)
                             ? (static_cast<uint32_t>(m_defaultStyle.fontHigh) << 8 | m_defaultStyle.fontLow)
                             : 0;
        KxChar face[32];
        m_pGlobalData->m_fontNames.GetName(index, face);
        if (device.SetFont(face, static_cast<int>(size), 0, 0, 0, 0)) {
          const TEXTMETRICW& tm = device.GetMetrics();
          m_nAveCharWidth = static_cast<uint16_t>(tm.tmAveCharWidth);
          m_nMaxCharWidth = static_cast<uint16_t>(tm.tmMaxCharWidth);
          m_nLineHeight = static_cast<uint16_t>(tm.tmHeight + tm.tmExternalLeading);
          m_nDescent = static_cast<uint16_t>(tm.tmDescent);
        }
      }
    }
    m_uRtfFormat = ::RegisterClipboardFormatW(L"Rich Text Format");
    m_uStyledFormat = ::RegisterClipboardFormatW(L"KXEDIT_STYLE_FORMAT");
    if (dc) ::ReleaseDC(this->m_hWnd, dc);
    return 0;
  }

  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
    m_bCreated = 0;
    return 0;
  }
};

class CEditColor : public CEditColorT<CEditColor, CWindow, CEditColorTraits, CKxGlobalDataManage,
                                      CKxEditStylePosManage, CKxWinFontDevice> {};

#include "LineLayout.h"
