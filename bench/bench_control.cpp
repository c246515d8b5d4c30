// Times the control on a shown window: painting, scrolling and memory of large documents;
// and its editing commands, each with its re-layout and its repaint (UpdateWindow): one
// character typed in the middle of a large document, one backspace, the undo and redo of
// each; and the undo of an attribute change over half of a document with many style runs.
// And typing through the window messages: WM_CHAR in the middle of 1, 10 and 100 MB of
// 80-column lines with the repaint that follows, per key over 1,000 keys; and per key after
// edits that left steps of many records in the undo history.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "EditColor.h"

namespace {

using bench::CParent;
using bench::Now;

std::vector<KxChar> MakeText(size_t units, bool lines) {
  static const char* const words[17] = {"editing", "of", "a", "long", "document", "records", "every", "change", "once",
                                "with", "the", "undo", "history", "and", "lays", "out", "again"};
  return bench::MakeText(units, lines, words);
}

struct Timer {
  std::vector<double> samples;
  void Add(double ms) { samples.push_back(ms); }
  double Median() {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
  }
};

// The control on a shown parent, with `text` put in and laid out around the middle.
void Fill(CEditColor& edit, HWND parent, CKxGlobalDataManage& data, const std::vector<KxChar>& text) {
  RECT rc = {0, 0, 800, 600};
  edit.Create(parent, rc, &data, 0x201, 128, -1, 3000);
  RECT client;
  ::GetClientRect(edit, &client);
  edit.m_nClientWidth = client.right;
  edit.m_nClientHeight = client.bottom;
  edit.m_text.Insert(0, text.data(), static_cast<uint32_t>(text.size()));
  edit.m_nLength = static_cast<uint32_t>(text.size());
}

void Keystrokes(CKxGlobalDataManage& data, HWND parent, const char* name, size_t units, bool lines) {
  CEditColor edit;
  Fill(edit, parent, data, MakeText(units, lines));
  // With the focus, as where one types: the caret is made and moved with every key.
  edit.SetFocus();
  const uint32_t mid = edit.m_nLength / 2;
  edit.SetSelection(mid, 0, 1);
  {
    // The caret's line in the middle of the view, as where one types.
    KxLockGuard g(edit.m_lock);
    const uint32_t pitch = edit.m_nLineHeight + edit.m_nLineSpacing;
    const uint32_t row = edit.m_lines.LineTop(edit.m_lines.LineFromPosition(edit.m_nCaret, 0)) / pitch;
    const uint32_t rows = static_cast<uint32_t>(edit.m_nClientHeight) / pitch;
    edit.m_nFirstRow = row > rows / 2 ? row - rows / 2 : 0;
    edit.UpdateScrollBar();
    ::InvalidateRect(edit, nullptr, FALSE);
  }
  ::UpdateWindow(edit);
  Timer type, back, undoType, redoType, undoBack, redoBack;
  const KxChar x[] = {'x', 0};
  for (int i = 0; i < 15; ++i) {
    double t0 = Now();
    edit.InsertTextAt(edit.m_nCaret, x, true, false);
    ::UpdateWindow(edit);
    type.Add(Now() - t0);
    t0 = Now();
    edit.Undo();
    ::UpdateWindow(edit);
    undoType.Add(Now() - t0);
    t0 = Now();
    edit.Redo();
    ::UpdateWindow(edit);
    redoType.Add(Now() - t0);
    edit.SetSelection(edit.m_nCaret, 0, 0);
    t0 = Now();
    edit.Delete(false, true);
    ::UpdateWindow(edit);
    back.Add(Now() - t0);
    t0 = Now();
    edit.Undo();
    ::UpdateWindow(edit);
    undoBack.Add(Now() - t0);
    t0 = Now();
    edit.Redo();
    ::UpdateWindow(edit);
    redoBack.Add(Now() - t0);
  }
  // A character typed as the keyboard's road has it: recorded (merging with the typing
  // before), inserted at the caret, the lines re-laid and invalidated, the caret scrolled
  // into view and placed, then painted; and its backspace.
  Timer keyType, keyBack;
  for (int i = 0; i < 15; ++i) {
    double t0 = Now();
    {
      KxLockGuard g(edit.m_lock);
      const uint32_t at = edit.m_nCaret;
      UndoStep* step = nullptr;
      edit.RecordTyping(at, x, 1, data.m_charClasses.GetCharClass(x[0]), step);
      UndoDocument doc = edit.Document();
      InsertDocumentUnits(doc, at, x, 1);
      edit.m_nCaret = edit.m_nAnchor = at + 1;
      edit.m_bCaretLineStart = 1;
      edit.RelayoutEdit(at, 0, 1, 0);
      edit.EnsureCaretVisible();
      edit.UpdateCaret(1);
    }
    ::UpdateWindow(edit);
    keyType.Add(Now() - t0);
    t0 = Now();
    edit.Delete(false, true);
    edit.EnsureCaretVisible();
    edit.UpdateCaret(1);
    ::UpdateWindow(edit);
    keyBack.Add(Now() - t0);
  }
  printf("%s: a character typed as the keyboard does it %.3f ms, its backspace with the caret placed %.3f ms "
         "(medians of 15, each with its paint)\n",
         name, keyType.Median(), keyBack.Median());
  // Where a keystroke's time goes: the edit with its re-layout alone, and a paint of the
  // whole client alone.
  Timer editOnly, paintOnly;
  for (int i = 0; i < 15; ++i) {
    double t0 = Now();
    edit.InsertTextAt(edit.m_nCaret, x, true, false);
    editOnly.Add(Now() - t0);
    ::UpdateWindow(edit);
    edit.Undo();
    ::UpdateWindow(edit);
    ::InvalidateRect(edit, nullptr, FALSE);
    t0 = Now();
    ::UpdateWindow(edit);
    paintOnly.Add(Now() - t0);
  }
  // What moving every later line record costs on each edit.
  Timer shift;
  for (int i = 0; i < 15; ++i) {
    const double t0 = Now();
    {
      KxLockGuard g(edit.m_lines.m_lock);
      const uint32_t n = edit.m_lines.LineCount();
      edit.m_lines.ShiftLines(n / 2, n - n / 2, 0, i % 2 ? 1 : -1);
    }
    shift.Add(Now() - t0);
  }
  printf("%s: shifting the later half of the line records %.3f ms\n", name, shift.Median());
  // The pieces of the typed character's path, each alone on the same state.
  Timer sel, relayout, visible, caret, textOnly;
  for (int i = 0; i < 15; ++i) {
    double t0 = Now();
    edit.SetSelection(edit.m_nCaret, 0, 0);
    sel.Add(Now() - t0);
    uint32_t line = 0;
    {
      KxLockGuard g(edit.m_lines.m_lock);
      line = edit.m_lines.LineFromPosition(edit.m_nCaret, 0);
    }
    t0 = Now();
    edit.RelayoutAfterEdit(line > 0 ? line - 1 : 0, line, 0, edit.m_nCaret);
    relayout.Add(Now() - t0);
    t0 = Now();
    edit.EnsureCaretVisible();
    visible.Add(Now() - t0);
    t0 = Now();
    edit.UpdateCaret(0);
    caret.Add(Now() - t0);
    t0 = Now();
    edit.m_text.Insert(edit.m_nCaret, x, 1);
    edit.m_text.Delete(edit.m_nCaret, 1);
    textOnly.Add(Now() - t0);
  }
  printf("%s: collapsing the selection %.3f ms, re-laying the caret's paragraph %.3f ms, caret into view %.3f ms, "
         "placing the caret %.3f ms, text insert and delete %.3f ms\n",
         name, sel.Median(), relayout.Median(), visible.Median(), caret.Median(), textOnly.Median());
  printf("%s: the typed character without its paint %.3f ms; a paint of the whole client %.3f ms\n", name,
         editOnly.Median(), paintOnly.Median());
  printf("%s (%u units, %u lines in the table): typed character %.3f ms, backspace %.3f ms, undo typing %.3f ms, "
         "redo typing %.3f ms, undo backspace %.3f ms, redo backspace %.3f ms (medians of 15, each with its paint)\n",
         name, edit.m_nLength, edit.m_lines.LineCount(), type.Median(), back.Median(), undoType.Median(),
         redoType.Median(), undoBack.Median(), redoBack.Median());
}

// The control filled with `runs` * 8 units whose text alternates between styled and
// unstyled pieces of 4 units, `runs` style runs in all.
void FillStyled(CEditColor& edit, HWND parent, CKxGlobalDataManage& data, uint32_t runs, bool lines) {
  Fill(edit, parent, data, MakeText(static_cast<size_t>(runs) * 8, lines));
  StyleRecord a, b;
  a.Zero();
  a.flags = StyleTextColor;
  a.textR = 200;
  b.Zero();
  b.flags = StyleItalic;
  for (uint32_t i = 0; i < runs; ++i) edit.m_styleRuns.SetStyleRange(i * 8, 4, i % 2 ? &a : &b, 0);
}

// Undo of SetBold over the first half of a document whose text alternates between styled
// and unstyled pieces, `runs` style runs in all.
double AttributeUndo(CKxGlobalDataManage& data, HWND parent, uint32_t runs, double* replayOnly) {
  CEditColor edit;
  FillStyled(edit, parent, data, runs, false);
  edit.SetBold(0, edit.m_nLength / 2, true);
  const double t0 = Now();
  edit.Undo();
  ::UpdateWindow(edit);
  const double ms = Now() - t0;
  if (edit.m_styleRuns.GetRunCount() != runs) printf("run count after undo: %u, not %u\n", edit.m_styleRuns.GetRunCount(), runs);
  // The replay of the step alone (the styles put back), without the re-layout and paint.
  edit.SetBold(0, edit.m_nLength / 2, true);
  UndoStep* step = edit.m_undo.GetCurrentStep();
  UndoDocument doc = edit.Document();
  const double t1 = Now();
  if (step) RevertUndoStep(doc, *step);
  *replayOnly = Now() - t1;
  return ms;
}

// ---------------------------------------------------------------------------------------
// The control on screen: an 800 x 600 control, painting, scrolling and memory. Each
// measurement is a function of the filled control returning milliseconds; to add one,
// write the function and add a row to kScreenMeasures (what it times, and its bar in ms,
// or 0 when it has none).

// A full repaint of the client area where the view stands (median of 15).
double FullRepaint(CEditColor& edit) {
  Timer t;
  for (int i = 0; i < 15; ++i) {
    ::InvalidateRect(edit, nullptr, FALSE);
    const double t0 = Now();
    ::UpdateWindow(edit);
    t.Add(Now() - t0);
  }
  return t.Median();
}

double RepaintAtMiddle(CEditColor& edit) {
  edit.ScrollPositionIntoView(edit.m_nLength / 2);
  ::UpdateWindow(edit);
  return FullRepaint(edit);
}

double RepaintAtEnd(CEditColor& edit) {
  ::SendMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
  ::UpdateWindow(edit);
  return FullRepaint(edit);
}

// SB_PAGEDOWN and the repaint it asks for, from the middle on (median of 15).
double PageDown(CEditColor& edit) {
  edit.ScrollPositionIntoView(edit.m_nLength / 2);
  ::UpdateWindow(edit);
  Timer t;
  for (int i = 0; i < 15; ++i) {
    const double t0 = Now();
    ::SendMessageW(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
    ::UpdateWindow(edit);
    t.Add(Now() - t0);
  }
  return t.Median();
}

// The repaint of one line in the middle of the view alone, as a keystroke asks for it
// (median of 15).
double LineRepaint(CEditColor& edit) {
  edit.ScrollPositionIntoView(edit.m_nLength / 2);
  ::UpdateWindow(edit);
  uint32_t line = 0;
  {
    KxLockGuard g(edit.m_lines.m_lock);
    line = edit.m_lines.LineFromPosition(edit.m_nLength / 2, 0);
  }
  Timer t;
  for (int i = 0; i < 15; ++i) {
    edit.InvalidateLine(line, 0);
    const double t0 = Now();
    ::UpdateWindow(edit);
    t.Add(Now() - t0);
  }
  return t.Median();
}

struct ScreenMeasure {
  const char* what;
  double (*run)(CEditColor&);
  double bar;
};
const ScreenMeasure kScreenMeasures[] = {
    {"full repaint at the middle", RepaintAtMiddle, 5},
    {"full repaint at the end", RepaintAtEnd, 5},
    {"SB_PAGEDOWN with its repaint", PageDown, 0},
    {"repaint of one line at the middle", LineRepaint, 0},
};

double MegaBytes(SIZE_T bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

void ScreenFigures(CKxGlobalDataManage& data, HWND parent, const char* name, size_t units, bool lines) {
  CEditColor edit;
  Fill(edit, parent, data, MakeText(units, lines));
  // From the moment the text is in the buffer: the first screen laid out, the bar set and
  // the whole client painted.
  const double t0 = Now();
  edit.EnsureLayout(0);
  edit.UpdateScrollBar();
  ::InvalidateRect(edit, nullptr, FALSE);
  ::UpdateWindow(edit);
  const double first = Now() - t0;
  printf("%s: first full paint %.2f ms (bar 75 ms)\n", name, first);
  for (const ScreenMeasure& m : kScreenMeasures) {
    const double ms = m.run(edit);
    if (m.bar > 0)
      printf("%s: %s %.2f ms (bar %.0f ms)\n", name, m.what, ms, m.bar);
    else
      printf("%s: %s %.2f ms\n", name, m.what, ms);
  }
  PROCESS_MEMORY_COUNTERS pmc = {};
  pmc.cb = sizeof(pmc);
  if (K32GetProcessMemoryInfo(::GetCurrentProcess(), &pmc, sizeof(pmc)))
    printf("%s: working set %.1f MB, peak %.1f MB (bar 90 MB), %u lines laid out\n", name,
           MegaBytes(pmc.WorkingSetSize), MegaBytes(pmc.PeakWorkingSetSize), edit.m_lines.LineCount());
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A window that does for a key only what the window system asks of any window that
// types on screen: it asks for the key's line to be painted, fills that line in its paint
// and moves its caret there. Its time per key is the window system's share of the
// control's figure.
class CPaintOnly : public CWindowImpl<CPaintOnly, CWindow, CWinTraits<WS_CHILD | WS_VISIBLE, 0>> {
 public:
  int32_t x = 10, y = 288;
  BEGIN_MSG_MAP(CPaintOnly)
    MESSAGE_HANDLER(WM_CHAR, OnChar)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
  END_MSG_MAP()
  LRESULT OnChar(UINT, WPARAM, LPARAM, BOOL&) {
    x = x < 700 ? x + 7 : 10;
    RECT line = {0, y, 800, y + 16};
    ::InvalidateRect(m_hWnd, &line, FALSE);
    return 0;
  }
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    ::SetCaretPos(x, y + 1);
    ::PatBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
             ps.rcPaint.bottom - ps.rcPaint.top, WHITENESS);
    ::EndPaint(m_hWnd, &ps);
    return 0;
  }
  LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
};

double PaintOnlyKeys(HWND parent, int keys) {
  CPaintOnly window;
  RECT rc = {0, 0, 800, 600};
  window.Create(parent, rc, L"", 0, 0);
  window.SetFocus();
  ::CreateCaret(window, nullptr, 1, 14);
  ::SetCaretPos(window.x, window.y + 1);
  ::ShowCaret(window);
  ::UpdateWindow(window);
  PumpMessages();
  const double t0 = Now();
  for (int i = 0; i < keys; ++i) {
    window.SendMessage(WM_CHAR, L'a' + i % 26, 1);
    ::UpdateWindow(window);
  }
  const double perKey = (Now() - t0) / keys;
  ::DestroyCaret();
  window.DestroyWindow();
  PumpMessages();
  return perKey;
}

// The per-key time of WM_CHAR and its repaint, as typing reaches the control, in the middle
// of `megabytes` MiUnits of 80-column lines laid out to the end (as after a look at the
// end), so that the table holds every line, also the half after the caret; words and
// blanks, so that typing merge opens an undo step now and then as it would. A keystroke
// costs what it changes, not what follows it: the larger documents are bound to the
// figures of the smallest.
double TypedKeys(CKxGlobalDataManage& data, HWND parent, uint32_t megabytes) {
  CEditColor edit;
  Fill(edit, parent, data, MakeText(static_cast<size_t>(megabytes) << 20, true));
  // The re-wrap that the window's first size arms comes first (it lays out anew).
  for (const double t0 = Now(); edit.m_bResizePending && Now() - t0 < 2000;) {
    PumpMessages();
    ::Sleep(5);
  }
  edit.EnsureLayout(edit.m_nLength);
  edit.SetFocus();
  edit.SetSelection(edit.m_nLength / 2, 0, 1);
  ::UpdateWindow(edit);
  PumpMessages();
  const uint32_t startLength = edit.m_nLength;
  const int keys = 1000;
  double inChar = 0, inPaint = 0, worst = 0;
  Timer perKey;
  for (int i = 0; i < keys; ++i) {
    const WPARAM c = (i % 6 == 5) ? L' ' : static_cast<WPARAM>(L'a' + i % 26);
    const double t0 = Now();
    edit.SendMessage(WM_CHAR, c, 1);
    const double t1 = Now();
    ::UpdateWindow(edit);
    const double t2 = Now();
    inChar += t1 - t0;
    inPaint += t2 - t1;
    worst = std::max(worst, t2 - t0);
    perKey.Add(t2 - t0);
  }
  PumpMessages();
  const double median = perKey.Median();  // sorts the samples
  const double p90 = perKey.samples[perKey.samples.size() * 9 / 10];
  printf("WM_CHAR in the middle of %u MB laid out (%u units, %u lines in the table), %d keys: %.3f ms per key (WM_CHAR "
         "%.3f ms, repaint %.3f ms; median key %.3f ms, 9 in 10 keys within %.3f ms, worst key %.3f ms); %u units "
         "typed; bar 1 ms per key, worst key 2 ms\n",
         megabytes, startLength, edit.m_lines.LineCount(), keys, (inChar + inPaint) / keys, inChar / keys,
         inPaint / keys, median, p90, worst, edit.m_nLength - startLength);
  return inChar / keys;
}

// The per-key time of WM_CHAR and its repaint after edits that left a large undo history
// behind: a document of `runs` style runs (as AttributeUndo's, in 80-column lines), three
// attribute changes over all of it (a record each, with every run's old styles), then,
// when `rtfReplacements`, as many replacements of the whole text by its own RTF (a record
// per style run each). Words and blanks, so that typing opens a step now and then.
double KeysAfterLargeSteps(CKxGlobalDataManage& data, HWND parent, uint32_t runs, int rtfReplacements) {
  CEditColor edit;
  FillStyled(edit, parent, data, runs, true);
  edit.EnsureLayout(edit.m_nLength);
  edit.SetBold(0, edit.m_nLength, true);
  edit.SetItalic(0, edit.m_nLength, true);
  edit.SetBold(0, edit.m_nLength, false);
  for (int k = 0; k < rtfReplacements; ++k) {
    CString rtf;
    edit.GetRtf(0, edit.m_nLength, rtf);
    edit.SetSelection(0, edit.m_nLength, 0);
    edit.InsertRtf(rtf.GetString(), static_cast<uint32_t>(rtf.GetLength()));
  }
  const UndoStep* last = edit.m_undo.GetCurrentStep();
  const size_t records = last ? last->size() : 0;
  const uint32_t steps = edit.m_undo.GetStepCount();
  const size_t bytes = edit.m_undo.GetByteCount();
  edit.SetFocus();
  edit.SetSelection(edit.m_nLength / 2, 0, 1);
  ::UpdateWindow(edit);
  PumpMessages();
  const int keys = 200;
  Timer perKey;
  double total = 0;
  for (int i = 0; i < keys; ++i) {
    const WPARAM c = (i % 6 == 5) ? L' ' : static_cast<WPARAM>(L'a' + i % 26);
    const double t0 = Now();
    edit.SendMessage(WM_CHAR, c, 1);
    ::UpdateWindow(edit);
    const double ms = Now() - t0;
    total += ms;
    perKey.Add(ms);
  }
  PumpMessages();
  printf("WM_CHAR after 3 attribute changes%s over %u style runs (%u undo steps of %.1f MB, %u records in the "
         "last before typing), %d keys: %.3f ms per key (median %.3f ms), each with its paint\n",
         rtfReplacements ? " and 3 replacements by the text's own RTF" : "", runs, steps,
         MegaBytes(bytes), static_cast<unsigned>(records), keys, total / keys, perKey.Median());
  return total / keys;
}

// Left and Right at the end of 1,000,000 units of CR LF (a file of empty lines, or of mixed
// line ends), each with its repaint, and the step over a character alone there (medians of
// 15): a long row of line ends is followed back once, for the first step after the text
// changed (timed alone), and its start serves the steps after it, so that those cost
// there what they cost anywhere.
void ArrowStepsAfterLineBreaks(CKxGlobalDataManage& data, HWND parent) {
  CEditColor edit;
  std::vector<KxChar> text;
  text.reserve(1000000);
  for (int i = 0; i < 500000; ++i) {
    text.push_back(13);
    text.push_back(10);
  }
  Fill(edit, parent, data, text);
  edit.SetFocus();
  edit.SetSelection(edit.m_nLength, 0, 1);
  ::UpdateWindow(edit);
  PumpMessages();
  double first = Now();
  edit.PrevCharPosition(edit.m_nLength);
  first = Now() - first;
  Timer left, right, prev, next;
  for (int i = 0; i < 15; ++i) {
    double t0 = Now();
    edit.SendMessage(WM_KEYDOWN, VK_LEFT, 1);
    ::UpdateWindow(edit);
    left.Add(Now() - t0);
    t0 = Now();
    edit.SendMessage(WM_KEYDOWN, VK_RIGHT, 1);
    ::UpdateWindow(edit);
    right.Add(Now() - t0);
    t0 = Now();
    const uint32_t before = edit.PrevCharPosition(edit.m_nLength);
    prev.Add(Now() - t0);
    t0 = Now();
    edit.NextCharPosition(before - 1);
    next.Add(Now() - t0);
  }
  PumpMessages();
  printf("arrow step at the end of 1,000,000 units of CR LF (caret at %u of %u): Left %.3f ms, Right %.3f ms "
         "(each with its paint); PrevCharPosition %.4f ms, NextCharPosition %.4f ms; the first step %.3f ms\n",
         edit.m_nCaret, edit.m_nLength, left.Median(), right.Median(), prev.Median(), next.Median(), first);
}

}  // namespace

int wmain() {
  CKxGlobalDataManage data;
  CParent parent;
  RECT rc = {0, 0, 900, 700};
  parent.Create(nullptr, rc, L"bench", WS_OVERLAPPEDWINDOW, 0);
  parent.ShowWindow(SW_SHOWNA);
  parent.UpdateWindow();
  // The screen figures first, while the process has held nothing larger.
  ScreenFigures(data, parent, "10 MB of 80-column lines", 10u << 20, true);
  ScreenFigures(data, parent, "10 MB single paragraph", 10u << 20, false);
  const double oneMB = TypedKeys(data, parent, 1);
  TypedKeys(data, parent, 10);
  const double hundredMB = TypedKeys(data, parent, 100);
  printf("WM_CHAR per key at 100 MB against 1 MB: ratio %.2f (bar 1.5)\n", oneMB > 0 ? hundredMB / oneMB : 0.0);
  ArrowStepsAfterLineBreaks(data, parent);
  KeysAfterLargeSteps(data, parent, 100000, 0);
  KeysAfterLargeSteps(data, parent, 100000, 3);
  printf("the same 1000 keys to a window that only has its line painted, fills it and moves its caret there: %.3f ms "
         "per key (the window system's share of the figure above)\n",
         PaintOnlyKeys(parent, 1000));
  Keystrokes(data, parent, "10 MB of 80-column lines", 10u << 20, true);
  Keystrokes(data, parent, "10 MB single paragraph", 10u << 20, false);
  double smallReplay = 0, largeReplay = 0;
  const double small = AttributeUndo(data, parent, 10000, &smallReplay);
  const double large = AttributeUndo(data, parent, 100000, &largeReplay);
  printf("undo of bold over half the document: 10,000 runs %.3f ms, 100,000 runs %.3f ms (ratio %.1f); "
         "the styles put back alone: %.3f ms and %.3f ms (ratio %.1f)\n",
         small, large, small > 0 ? large / small : 0.0, smallReplay, largeReplay,
         smallReplay > 0 ? largeReplay / smallReplay : 0.0);
  parent.DestroyWindow();
  return 0;
}
