// CEditColor: the rich-text edit control. The class template CEditColorT holds all the
// members; CEditColor instantiates it and adds nothing.
//
// The members are declared here and defined by concern, one .cpp file each, every one of
// them compiled once for the one instantiation CEditColor:
//   window/EditColor.cpp      construction, Create, destruction
//   window/Messages.cpp       creation, focus, key release, input method, the six edit
//                             commands, the message map's small handlers
//   window/Painting.cpp       WM_PAINT, the line painter, marks, invalidation
//   window/HitTesting.cpp     positions and points, the caret
//   window/Scrolling.cpp      the scroll bar, WM_VSCROLL, the wheel, WM_SIZE, the timers
//   window/Selection.cpp      the selection and character stepping
//   window/Editing.cpp        the editing commands and the undo record builders
//   window/UndoRedo.cpp       undo and redo
//   window/Words.cpp          word boundaries
//   window/Keyboard.cpp       WM_KEYDOWN, WM_CHAR and typing
//   window/Mouse.cpp          the mouse buttons and moves, items, Ctrl+click, the cursor
//   window/ContextMenu.cpp    the right-click menu and its Select all command
//   window/OpenLink.cpp       opening links and images with the registered program
//   window/Clipboard.cpp      copy, cut and paste
//   window/RtfImport.cpp      RTF out (GetRtf) and in (the import)
//   window/TextFile.cpp       opening a text file, clearing the document
//   layout/LineLayout.cpp, layout/IncrementalLayout.cpp  layout of the lines (what needs
//                             no control: layout/LayoutSupport.cpp)
// To add a concern (Editing.cpp, UndoRedo.cpp, Keyboard.cpp, Mouse.cpp, ...):
//   1. declare its members in the class below, in a block of their own headed by the
//      file's name (a message handler also gets its entry in the message map);
//   2. create the file: it includes "EditColorImpl.h", defines each member as
//        KX_EDIT_TEMPLATE
//        int KX_EDIT_CLASS::Member(uint32_t a) { ... }
//      and ends with one explicit instantiation per member it defines:
//        template int KX_EDIT_INSTANCE::Member(uint32_t);
//      (a member defined but not instantiated there fails at link time);
//   3. add the file to kxcontrol in control/CMakeLists.txt.
// Short accessors may stay inline in the class; anything longer goes in its file.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "FontDevice.h"
#include "GlobalData.h"
#include "KxString.h"
#include "KxWindow.h"
#include "LineTable.h"
#include "ObjectRuns.h"
#include "RecursiveLock.h"
#include "RtfReader.h"
#include "StyleRecord.h"
#include "StyleRuns.h"
#include "StyledBlock.h"
#include "StyledItem.h"
#include "TextBuffer.h"
#include "DocumentEdit.h"
#include "UndoHistory.h"

namespace kxlayout {
class TextCursor;
class UrlScanner;
}  // namespace kxlayout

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
  // The text area width every line of the table was laid out at, or kMixedWrapWidths once
  // lines of another width joined them; the resize timer wraps the lines again unless they
  // are all of the width the control has when it runs.
  int32_t m_nWrapWidth = 0;
  TextBuffer m_text;
  TGlobalData* m_pGlobalData = nullptr;
  TStyleRuns m_styleRuns;
  ObjectRunList m_objectRuns;
  StyleRecord m_defaultStyle = {};
  RtfReader m_rtfReader;
  UndoHistory m_undo;
  RecursiveLock m_lock;
  LineTable m_lines;
  // The layout's device, fonts and widths, kept from pass to pass (layout/LineTable.h).
  LayoutMeasurer<TFontDevice> m_layoutMeasure;
  // Window-thread state beyond the document: a paint found the control busy; the client
  // area is asked for again once the lock is free.
  uint8_t m_bPaintMissed = 0;
  // The paint's device: attached to each paint's DC and let go at its end, keeping the
  // fonts it made from paint to paint (Painting.cpp).
  TFontDevice m_paintDevice;
  // The scroll bar is behind the document: an operation on another thread left it to the
  // window thread and posted it kScrollBarMessage, which has not yet been handled.
  uint8_t m_bScrollBarPending = 0;
  // Caret work that found the lock held (m_bCaretPending), with the remember-x request.
  uint8_t m_bCaretPending = 0;
  uint8_t m_bCaretRememberX = 0;
  // The focus came while the control was busy: Shift and Ctrl are read from the keyboard
  // with the caret work that waits for the lock.
  uint8_t m_bFocusKeysPending = 0;
  // This control created the system caret and has not lost the focus since.
  uint8_t m_bCaretOwned = 0;
  // What the window was last told, so that a keystroke tells it again only what changed
  // (HitTesting.cpp): the focus as WM_SETFOCUS and WM_KILLFOCUS report it, where the caret
  // of this control stands and how tall it is, and the HideCaret calls of this control that
  // no ShowCaret has answered yet.
  uint8_t m_bHasFocus = 0;
  uint8_t m_nCaretHides = 0;
  int32_t m_nCaretPlacedX = 0;
  int32_t m_nCaretPlacedY = 0;
  int32_t m_nCaretPlacedHeight = 0;
  // A move of the shown caret that waits for the paint already asked for (m_bPaintDue: the
  // control invalidated part of its client since its last paint), where BeginPaint has hidden
  // the caret and moving it draws nothing: the caret is drawn once, at its new place.
  uint8_t m_bCaretAtPaint = 0;
  uint8_t m_bPaintDue = 0;
  // The mouse capture this control took and has not lost (WM_CAPTURECHANGED).
  uint8_t m_bMouseCaptured = 0;
  // The device that hit testing and the caret measure with, kept from call to call like
  // the layout's (used under the control lock).
  LayoutMeasurer<TFontDevice> m_hitMeasure;

  CEditColorT() = default;

  virtual ~CEditColorT();

  // Creates the control window; 1 when it exists, else 0.
  int Create(HWND parent, RECT rect, TGlobalData* globalData, uint32_t options, uint32_t undoDepth,
             int32_t reserved, int32_t fixedWidth);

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
  // 1 when the unit at a position is an object's.
  int IsObjectUnit(uint32_t position) {
    int32_t kind = 0, value = 0;
    uint32_t remaining = 0;
    return ObjectAtPosition(position, &remaining, &kind, &value) && kind != 0;
  }
  // The link at a position; 0, outputs untouched, past the text length.
  int LinkAt(uint32_t position, uint32_t* remaining, const KxChar** target, uint32_t* runStart) {
    if (position > m_nLength) return 0;
    const KxChar* unused = nullptr;
    return m_lines.m_links.GetLinkAt(position, target ? target : &unused, remaining, runStart);
  }

  // TextFile.cpp: OpenTextFile replaces the document with a file's text and puts the
  // caret at min(caret, length): TextFileOpened (TextFile.h), TextFileNotOpened without a
  // path or a window, or TextFileTooLarge for a file too large for the process, which
  // leaves the document, the selection and the undo history as they were. ClearDocument
  // empties text, runs, lines and undo history. Both leave the selection, the anchor and
  // the dragged item collapsed at the caret (CollapseSelectionToCaret).
  int OpenTextFile(const KxChar* path, int32_t reserved, uint32_t caret);
  void ClearDocument();
  void ClearAllButText();
  void CollapseSelectionToCaret();

  // The most bytes the undo history keeps (kDefaultUndoByteBudget, 64 MB, unless set): the
  // oldest steps go first, and an edit that alone needs more is made without a way back
  // (the history is emptied).
  void SetUndoByteBudget(size_t bytes) {
    KxLockGuard g(m_lock);
    m_undo.SetByteBudget(bytes);
  }

  // Layout and measuring (layout/LineLayout.cpp, layout/IncrementalLayout.cpp).
  int32_t GetTextAreaWidth() const;
  void NoteWrapWidth();
  int LinesWrappedAtAnotherWidth();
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

  // Clipboard.cpp: Copy puts the selection on the clipboard as RTF (with OptionCopyRtf, up
  // to 10240 units), the styled block (when the selection has style or object items),
  // CF_TEXT and CF_UNICODETEXT, 1 when it did; a selection that the process has no memory
  // to copy leaves the clipboard empty (0). Cut copies and deletes; Paste inserts the
  // richest form the clipboard offers (the block with its text, RTF, plain text).
  int Copy();
  void CopyRtfToClipboard(uint32_t start, uint32_t length);
  void CopyStyledTextToClipboard(uint32_t start, uint32_t length);
  // The style items, then the object items, of [start, start + length): starts counted
  // from `start`, every stretch cut at the end of the range.
  void CollectStyledItems(uint32_t start, uint32_t length, StyledBlockWriter& out);
  void Cut();
  void Paste();
  // Pastes a valid styled block with its text (1), or, without a block, the Unicode text or
  // else the converted ANSI text (1); 0 when the block is not valid whole or there is no
  // text. The texts are `wideUnits` units and `ansiBytes` bytes, each up to its first NUL.
  int PasteStyledBlock(const char* ansi, size_t ansiBytes, const KxChar* wide, size_t wideUnits,
                       const uint8_t* block, size_t blockSize);
  // Inserts `n` units at the selection as one undo step, with the styles and images of
  // `styled` (the pasted range's own styles cleared first), or as plain text without it.
  // An insertion that the process has no memory for is taken back whole and its
  // std::bad_alloc passed on, for Paste to stop there.
  int InsertPasted(const KxChar* text, uint32_t n, const StyledPasteBlock* styled);
  // Id of an image named by a clipboard block or RTF (`count` units, no NUL among them),
  // or -1. A key the image table holds gives its id with no file opened, whatever form it
  // has (a network folder, "\\?\", a relative path); any other path is opened only when
  // CheckImportedImagePath allows it, and at most kMaxImportedImages times per import, as
  // `*lookups` counts.
  int32_t ImportedImageId(const KxChar* path, size_t count, uint32_t* lookups);
  // Index of a face named by a clipboard block or RTF in the shared FontNameTable, or -1
  // when it names none: no name, an index past the 16 bits a style holds, or a new face
  // past the kMaxImportedFaces of one import, as `*newFaces` counts.
  int32_t ImportedFaceIndex(const KxChar* name, uint32_t* newFaces);
  void InsertPastedRecorded(const KxChar* text, uint32_t n, const StyledPasteBlock* styled, UndoStep*& step,
                            uint32_t& p, uint32_t& d);

 private:
  struct LayoutStart {
    uint8_t prevClass;
    uint8_t leadingBlanks;
    uint8_t known;
    uint8_t descentFrom;  // 0 the base style's font, 1 `descent`, 2 the font of the unit at `fontAt`
    uint8_t descent;
    uint32_t fontAt;
    int32_t carry;  // width of the line before when a unit it could not hold comes first
  };
  struct LinePass;  // one pass of LayoutLines (LineLayout.cpp)
  uint8_t LayoutClassAt(uint32_t pos);
  LayoutStart LayoutStartAt(uint32_t start);
  uint32_t BreakStartBefore(uint32_t end, uint32_t lineStart);
  void ScanUrlsBefore(uint32_t start, kxlayout::UrlScanner& url, kxlayout::TextCursor& cur);
  uint32_t SpliceRelaid(uint32_t first, uint32_t count, std::vector<LineRecord>& fresh, int32_t delta);
  void SpliceAt(uint32_t first, std::vector<LineRecord>& fresh, int32_t delta);
  void MarkIfRelaidDiffers(uint32_t line);
  void AppendLines(std::vector<LineRecord>& fresh, std::vector<UrlRange>* urls);
  void ExtendLines(uint32_t count, uint32_t maxHeight, int keepLast, std::vector<UrlRange>* urls);
  void ApplyUrls(std::vector<UrlRange>* urls);
  static void DropLast(std::vector<LineRecord>& v) {
    if (!v.empty()) v.pop_back();
  }
  void WalkForward(uint32_t d, uint32_t target, uint32_t pos, uint32_t runLimit, uint32_t wrappedRun, int byY);

 public:

  // The private messages by which caret work (wParam: 1 to remember the caret x) and the
  // scroll bar asked for on another thread are done on the window thread.
  static const UINT kCaretMessage = WM_USER + 0x0C1;
  static const UINT kScrollBarMessage = WM_USER + 0x0C2;
  // Timer ids: the resize timer, and the timer that asks again for the paint, caret or bar
  // work that found the control busy (every kRetryDelay ms until the lock is free).
  static const UINT_PTR kResizeTimer = 1129;
  static const int32_t kMixedWrapWidths = -1;
  static const UINT_PTR kRetryTimer = 1130;
  static const UINT kRetryDelay = 30;

  BEGIN_MSG_MAP(CEditColorT)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_SETREDRAW, OnSetRedraw)
    MESSAGE_HANDLER(WM_VSCROLL, OnVScroll)
    MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
    MESSAGE_HANDLER(WM_CHAR, OnChar)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_RBUTTONUP, OnRButtonUp)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
    MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_IME_COMPOSITION, OnImeComposition)
    MESSAGE_HANDLER(WM_INPUTLANGCHANGE, OnInputLangChange)
    COMMAND_ID_HANDLER(0xE12B, OnEditUndo)
    COMMAND_ID_HANDLER(0xE12C, OnEditRedo)
    COMMAND_ID_HANDLER(0xE122, OnEditCopy)
    COMMAND_ID_HANDLER(0xE125, OnEditPaste)
    COMMAND_ID_HANDLER(0xE123, OnEditCut)
    COMMAND_ID_HANDLER(0xE12D, OnEditDelete)
    COMMAND_ID_HANDLER(0xE12A, OnEditSelectAll)
    MESSAGE_HANDLER(kCaretMessage, OnCaretMessage)
    MESSAGE_HANDLER(kScrollBarMessage, OnScrollBarMessage)
  END_MSG_MAP()

  // Messages.cpp
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnKeyUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnImeComposition(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnInputLangChange(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCaretMessage(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEditUndo(WORD, WORD, HWND, BOOL&);
  LRESULT OnEditRedo(WORD, WORD, HWND, BOOL&);
  LRESULT OnEditCopy(WORD, WORD, HWND, BOOL&);
  LRESULT OnEditPaste(WORD, WORD, HWND, BOOL&);
  LRESULT OnEditCut(WORD, WORD, HWND, BOOL&);
  LRESULT OnEditDelete(WORD, WORD, HWND, BOOL&);
  // Does the caret work that found the lock held (m_bCaretPending), and reads Shift and
  // Ctrl for a focus that found it held; the lock is held.
  void RunPendingCaret();
  // Shift and Ctrl as the keyboard holds them now (the focus has come).
  void ReadModifierKeys();
  // 1 when the calling thread is the one that owns the control's window.
  int IsWindowThread() const;


  // Painting.cpp
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
  // Default processing; redraw switched off makes a waiting caret move and ends m_bPaintDue.
  LRESULT OnSetRedraw(UINT, WPARAM, LPARAM, BOOL&);
  void FillMargins(HDC dc);
  void PaintLines(HDC dc, const RECT& clip);
  void FillSolid(HDC dc, const RECT& rect, COLORREF color);
  COLORREF GetTextColorOf(const StyleRecord& style) const;
  COLORREF GetBackColorOf(const StyleRecord& style) const;
  void InvertSelectionRect(HDC dc, const RECT& rect);
  void DrawParagraphMark(HDC dc, const RECT& rect, uint32_t descent, int selected);
  void DrawEndOfTextMark(HDC dc, const RECT& rect, uint32_t descent);
  void InvalidateLine(uint32_t line, int toBottom);
  void InvalidateLines(uint32_t first, uint32_t count);
  // InvalidateRect without erasing, noting that a paint is due (m_bPaintDue).
  void InvalidateClient(const RECT* rect);
  void RedrawRange(uint32_t start, uint32_t length);

  // HitTesting.cpp
  int32_t BaselineOffset(int32_t fontHeight, int32_t descent, int32_t lineHeight) const;
  // Where an image of a line stands, from the line's top (drawn and its caret placed there).
  int32_t ImageOffset(int32_t imageHeight, int32_t descent, int32_t lineHeight) const;
  int PositionToPoint(uint32_t position, int affinity, uint32_t* line, POINT* point, SIZE* size);
  int PositionFromPoint(int32_t x, int32_t y, int rounding, uint32_t* position, uint8_t* lineStart, uint32_t* line,
                        POINT* point, SIZE* size);
  void PlaceCaret(int32_t x, int32_t y, int32_t width, int32_t height);
  void UpdateCaret(int rememberX);
  // 1 when the control's window has the focus (window thread only); asks the system only
  // while no WM_SETFOCUS has said so.
  int HasFocus();
  // HideCaret on the control's caret, counted so that PlaceCaret shows it again.
  void HideOwnCaret();
  // Makes the caret move that waits for the paint now (m_bCaretAtPaint), for a reader of
  // GetCaretPos; window thread.
  void PlaceCaretNow();
  void EnsureCaretVisible();
  void ScrollPositionIntoView(uint32_t position);
  int IsCaretLineHidden(uint32_t position);

  // Scrolling.cpp
  // The bar's range and page in rows for the document as laid out; `fits` when the client
  // holds the whole document (nothing scrolls, the first row is 0).
  struct ScrollRows {
    int64_t max, page;
    int fits;
  };
  ScrollRows ScrollRange();
  void WriteScrollBar(SCROLLINFO& si);
  // The range, the page and the first row to the bar: at once on the window thread, else
  // left to it (PostScrollBar).
  void WriteScrollRows(const ScrollRows& rows);
  // The first row alone to the bar, in the same way.
  void WriteFirstRow();
  // Asks the window thread once, until it has done it, to bring the bar up to date.
  void PostScrollBar();
  LRESULT OnScrollBarMessage(UINT, WPARAM, LPARAM, BOOL&);
  void UpdateScrollBar();
  void ScrollByPixels(int32_t dy);
  // ScrollWindowEx of the client by dy pixels, the caret's noted place kept with the text.
  void ScrollClient(int32_t dy);
  void EnsureLineVisible(uint32_t line);
  LRESULT OnVScroll(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseWheel(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);

  // Selection.cpp
  void SnapToCharBoundary(uint32_t& position, int forward);
  uint32_t AlternatingRowStart(uint32_t last, uint32_t floor);
  uint32_t PairingStart(uint32_t last);
  // The start of the last long row of alternating CR and LF units that stepping followed
  // back whole, the unit up to which the row was followed, and the text's and the object
  // runs' change counts then: while neither changed, the row still starts there.
  struct LineEndRow {
    uint32_t start = 0, last = 0;
    uint32_t textChanges = 0, objectChanges = 0;
    bool known = false;
  };
  LineEndRow m_lineEndRow;
  uint32_t NextCharPosition(uint32_t position);
  uint32_t PrevCharPosition(uint32_t position);
  void SelectRange(uint32_t start, uint32_t length, int snap);
  void SetSelection(uint32_t start, uint32_t length, int scroll);
  // SetSelection without its scroll and caret (the caller holds the lock and places the
  // caret once it is done).
  void ApplySelection(uint32_t start, uint32_t length);
  void UpdateSelection();

  // Editing.cpp: the editing commands and the undo record builders.
  uint32_t DeleteSelectionOrChar(bool forward, bool relayout, UndoStep*& step);
  uint32_t Delete(bool forward, bool relayout);
  // 1 when the text was inserted; 0 when it was not (no text, a position past the end, or
  // not memory enough for it: the document, the selection and the undo history are then
  // as they were).
  int InsertTextAt(uint32_t position, const KxChar* text, bool scroll, bool select);
  int InsertImage(int32_t imageId);
  void SetFontSize(uint32_t start, uint32_t length, int32_t size);
  void SetTextBackColor(uint32_t start, uint32_t length, COLORREF color);
  void SetTextColor(uint32_t start, uint32_t length, COLORREF color);
  void SetUnderline(uint32_t start, uint32_t length, bool on);
  void SetBold(uint32_t start, uint32_t length, bool on);
  void SetItalic(uint32_t start, uint32_t length, bool on);
  void MakeInsertUndo(uint32_t position, const KxChar* units, uint32_t count, UndoRecord* record);
  void MakeInsertStringUndo(uint32_t position, const KxChar* text, UndoRecord* record);
  void MakeDeleteUndo(uint32_t position, uint32_t count, UndoRecord* record);
  void MakeObjectUndo(uint32_t position, int32_t imageId, UndoRecord* record, uint32_t length);
  void MakeAttributeUndo(uint32_t position, uint32_t count, uint32_t mask, uint32_t value, UndoRecord* record);
  void MakeStyleUndo(uint32_t position, uint32_t count, const StyleRecord* style, UndoRecord* record);
  // One typed character (1 or 2 units) of class `key`, recorded before it is inserted;
  // merges with the typing before it (UndoHistory::AppendTyping).
  void RecordTyping(uint32_t position, const KxChar* units, uint32_t count, int32_t key, UndoStep*& step);
  // The document parts that the recorded edits and the replays change.
  UndoDocument Document();
  // Lays out up to `position` when it lies beyond the table, before an edit there.
  void EnsureLayoutBefore(uint32_t position);
  // Re-lays out after `removed` units at `start` were replaced by `inserted` ones, from the
  // line before the edit's, and repaints from there down.
  void RelayoutEdit(uint32_t start, uint32_t removed, uint32_t inserted, int preferNextAtEnd);
  // The lines as an edit found them, from the first line it re-lays: what InvalidateEdited
  // compares the new layout with to repaint only the lines that changed.
  struct EditRepaint {
    uint32_t first = 0;
    uint32_t editStart = 0;
    uint32_t count = 0;
    uint32_t bottom = 0;
    std::vector<LineRecord> old;
    std::vector<std::pair<uint32_t, uint32_t>> links;  // link runs over those lines
  };
  std::vector<std::pair<uint32_t, uint32_t>> LinkSpans(uint32_t from, uint32_t to, int32_t shift);
  EditRepaint LinesBeforeEdit(uint32_t first, uint32_t editStart);
  // Asks for the repaint of an edit of `delta` units that ends at `editEnd` in the new text.
  void InvalidateEdited(const EditRepaint& before, uint32_t editEnd, int32_t delta);
  void ChangeAttribute(uint32_t start, uint32_t length, uint32_t mask, uint32_t recordValue, uint32_t value,
                       int relayout);
  // An edit whose memory cannot be had (std::bad_alloc) is taken back whole: what it
  // found (EditStart) is noted before it begins, and AbandonEdit reverts the records of
  // its step and removes the step, then puts the caret and the selection back.
  struct EditStart {
    uint32_t caret, selStart, selLength, anchor, length;
  };
  EditStart NoteEditStart() const { return EditStart{m_nCaret, m_nSelStart, m_nSelLength, m_nAnchor, m_nLength}; }
  void AbandonEdit(UndoStep* step, const EditStart& start);
  // Lays the lines out afresh (up to the caret, the caret and the selection first brought
  // inside the text) when a re-layout could not have its memory.
  void LayOutAfresh();
  // Runs the layout and caret steps that follow a finished edit, laying the lines out
  // afresh when their memory cannot be had.
  template <class Steps>
  void LayOutAfterEdit(Steps steps) {
    try {
      steps();
    } catch (const std::bad_alloc&) {
      LayOutAfresh();
    }
  }

  // RtfImport.cpp: RTF out (the writer over the document, GetRtf) and in (the import at
  // the selection as one undoable edit).
  uint32_t WriteRtf(uint32_t start, uint32_t length, std::vector<char>& out, int rawAnsi);
  uint32_t WriteClipboardRtf(uint32_t start, uint32_t length, std::vector<char>& out, int rawAnsi);
  // The RTF of [start, start + length), clipped to the text, with non-ASCII text escaped;
  // empty when the process has no memory for it.
  void GetRtf(uint32_t start, uint32_t length, CString& out);
  // Inserts UTF-16 RTF text (up to its NUL, at most `length` units) at the selection;
  // nothing changes when the process has no memory for it.
  void InsertRtf(const KxChar* text, uint32_t length);
  // Inserts the clipboard's RTF bytes (up to a NUL); the caller holds the control lock.
  // 1 when the RTF was imported; 0 when the reader refused it or found nothing to insert
  // (no run, or only runs of empty text), with nothing changed (Paste then pastes the
  // plain text beside it).
  int PasteRtf(const char* bytes, size_t size);
  int ParseRtfString(const KxChar* text, uint32_t length);
  int ConvertRtfRun(uint32_t i, StyledItem* item, std::vector<KxChar>& text, RtfImportCache& cache);
  void CollectRtfInsertion(std::vector<StyledItem>& items, std::vector<KxChar>& buffer);
  void InsertRtfItems(const std::vector<StyledItem>& items, const std::vector<KxChar>& buffer, UndoStep*& step,
                      uint32_t& p, uint32_t& d, uint32_t& n);
  // The reader's runs at the selection as one undoable edit.
  void InsertRtfRuns();

  // UndoRedo.cpp
  void Undo();
  void Redo();
  void EnsureLayoutForStep(const UndoStep& step);
  // Replays `step` against the document (reverted when `undo`, made again otherwise), the
  // lines it names laid out first: 1 when done. 0 when its memory cannot be had: before
  // the document changed (the lines could not be laid out), or part-way, and then the
  // history, which can no longer tell what the document holds, is emptied and the lines
  // are laid out afresh.
  int ReplayStep(const UndoStep& step, int undo, ReplaySpan& span);
  void FinishReplay(const ReplaySpan& span, int undo);

  // Words.cpp: word boundaries (the caller holds the control lock for ScanWord).
  uint32_t ScanWord(uint32_t position, uint32_t count, int forward);
  uint32_t WordStart(uint32_t position);
  uint32_t WordEnd(uint32_t position);

  // Keyboard.cpp
  LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnChar(UINT, WPARAM, LPARAM, BOOL&);
  void InsertTypedChar(uint32_t value);
  void HandleKey(uint32_t key);
  void VerticalMove(int32_t y);
  void SelectAll();
  int IsIgnoredChar(uint32_t unit);
  void InsertUnitsAtCaret(const KxChar* units, uint32_t count);
  void RelayoutAfterTyping(uint32_t b, uint32_t d, uint32_t n);

  // Mouse.cpp
  // Sent to the parent instead of opening, when the notify flags ask for it (wParam the
  // link text or the image path).
  static const UINT LinkClickNotify = 0xD01;
  static const UINT ImageClickNotify = 0xD02;
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
  // SetCapture, noted in m_bMouseCaptured.
  void TakeCapture();
  LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);
  void ItemRangeAt(uint32_t position, uint32_t* start, uint32_t* end);
  void SelectItemAt(uint32_t position);
  void ExtendItemSelection(uint32_t position);
  int LinkTextAt(uint32_t position, std::wstring& out);
  int ImagePathAt(uint32_t position, std::wstring& out);
  int32_t ScrollOffset() const;
  int HitOrOrigin(int32_t x, int32_t y, int rounding, uint32_t* position, uint8_t* lineStart, uint32_t* line,
                  POINT* point, SIZE* size);

  // ContextMenu.cpp
  LRESULT OnRButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEditSelectAll(WORD, WORD, HWND, BOOL&);
};

class CEditColor : public CEditColorT<CEditColor, CWindow, CEditColorTraits, CKxGlobalDataManage,
                                      CKxEditStylePosManage, CKxWinFontDevice> {};

