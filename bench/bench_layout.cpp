// Times the layout of large documents under the control's real fonts: the first screen,
// reaching the end by y, and re-laying after one typed character in the middle.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "EditColor.h"

namespace {

using bench::CParent;
using bench::Now;

// The array has to hold exactly 17 words, because bench::MakeText takes a reference to an array of
// that size and picks its words modulo 17.
std::vector<KxChar> MakeText(size_t units, bool lines) {
  static const char* const words[17] = {"layout", "of", "a", "long", "document", "measures", "every", "unit", "once",
                                "with", "the", "glyph", "cache", "and", "wraps", "at", "opportunities"};
  return bench::MakeText(units, lines, words);
}

// The control, 800 by 600, holding `text`, in `face` when one is given (e.g. a proportional
// one, whose widths estimates only guess); nothing laid out yet.
void Fill(CEditColor& edit, CKxGlobalDataManage& data, HWND parent, const std::vector<KxChar>& text,
          const KxChar* face) {
  RECT rc = {0, 0, 800, 600};
  edit.Create(parent, rc, &data, 0x201, 16, -1, 3000);
  // The client size is set by hand instead of being read from the window, so every run lays out
  // against the same width and height.
  edit.m_nClientWidth = 800;
  edit.m_nClientHeight = 600;
  // The text goes straight into the buffer, so the length must be set to match. It must also be
  // set before the style call below, which uses it as the end of its range.
  edit.m_text.Insert(0, text.data(), static_cast<uint32_t>(text.size()));
  edit.m_nLength = static_cast<uint32_t>(text.size());
  if (face) {
    StyleRecord st;
    st.Zero();
    st.flags = StyleFont;
    uint32_t index = data.m_fontNames.FindOrAdd(face);
    // A style record holds the font index as two bytes: index 258 is stored as high 1, low 2.
    st.fontHigh = static_cast<uint8_t>(index >> 8);
    st.fontLow = static_cast<uint8_t>(index);
    edit.m_styleRuns.SetStyleRange(0, edit.m_nLength, &st, 0);
  }
}

void Run(CKxGlobalDataManage& data, HWND parent, const char* name, size_t units, bool lines, const KxChar* face) {
  CEditColor edit;
  Fill(edit, data, parent, MakeText(units, lines), face);

  double t0 = Now();
  edit.EnsureLayout(0);
  double first = Now() - t0;
  uint32_t firstLines = edit.m_lines.LineCount();

  t0 = Now();
  int calls = 0;
  // Each call asks for layout down to the height known so far, and more lines raise that height
  // for the next call. The cap of 1000 calls ends the loop if layout stops advancing; the printed
  // "complete" flag then shows 0.
  while (!edit.m_lines.IsLayoutComplete() && calls < 1000) {
    edit.LayoutToY(edit.m_lines.GetDocumentHeight());
    ++calls;
  }
  double toEnd = Now() - t0;

  uint32_t mid = edit.m_nLength / 2;
  t0 = Now();
  edit.EnsureLayout(mid);
  double toMid = Now() - t0;

  // One typed character in the middle.
  uint32_t line = edit.m_lines.LineFromPosition(mid, 0);
  uint32_t firstLine = line > 0 ? line - 1 : 0;
  KxChar x = 'x';
  t0 = Now();
  // Text, both run tables, length and caret all have to reflect the new unit before the re-layout
  // reads them. No repaint is forced, so the figure is for the edit and its layout.
  edit.m_text.Insert(mid, &x, 1);
  edit.m_styleRuns.OnInsert(mid, 1);
  edit.m_objectRuns.OnInsert(mid, 1);
  edit.m_nLength += 1;
  edit.m_nCaret = mid + 1;
  edit.RelayoutAfterEdit(firstLine, line, 1, mid);
  double typed = Now() - t0;

  std::printf("  %-24s %9zu units: first screen %8.1f ms (%u lines); to the end by y %9.1f ms (%d calls, %u lines, "
              "complete %d); to the middle %7.1f ms; one keystroke %7.2f ms\n",
              name, units, first, firstLines, toEnd, calls, edit.m_lines.LineCount(),
              edit.m_lines.IsLayoutComplete(), toMid, typed);
  std::fflush(stdout);
  edit.DestroyWindow();
}

// Words with accented letters, which layout measures together with any marks after them.
std::vector<KxChar> MakeAccentedText(size_t units) {
  // A hex escape swallows any hex digits after it, so a letter from a to f must not directly
  // follow one in these literals.
  static const wchar_t* const words[17] = {L"\xE9quipe", L"\xE9t\xE9",   L"tr\xE8s",   L"\xE0",     L"o\xF9",
                                           L"gar\xE7on", L"na\xEFve",   L"fen\xEAtre", L"d\xE9j\xE0", L"le\xE7on",
                                           L"mise",      L"en",         L"page",      L"du",        L"texte",
                                           L"long",      L"c\xF4t\xE9"};
  std::vector<KxChar> t;
  t.reserve(units + 100);
  size_t column = 0;
  for (size_t w = 0; t.size() < units; ++w) {
    // The w / 3 term shifts the stride, so the word order repeats after 51 words rather than 17.
    const std::wstring word = words[(w * 7 + w / 3) % 17];
    // The trailing blank counts: at column 70 a seven-letter word ends at 78 and stays, at column
    // 71 it starts a new line.
    if (column + word.size() + 1 > 78) {
      t.push_back('\r');
      t.push_back('\n');
      column = 0;
    }
    t.insert(t.end(), word.begin(), word.end());
    t.push_back(' ');
    column += word.size() + 1;
  }
  // The loop can overshoot by a few units; this cuts the text to the exact size, even inside a
  // word.
  t.resize(units);
  return t;
}

// One exact pass over the whole text (what an import re-lays), first with no font or width
// known to the layout, then again with them known.
void ExactPass(CKxGlobalDataManage& data, HWND parent, const char* name, const std::vector<KxChar>& text,
               const KxChar* face) {
  CEditColor edit;
  Fill(edit, data, parent, text, face);
  std::vector<LineRecord> lines;
  double t0 = Now();
  edit.LayoutLines(0, edit.m_nLength, &lines, 0, 0xFFFFFFFFu, 0, nullptr, nullptr);
  double cold = Now() - t0;
  // The second pass must use the same control, which keeps the fonts and widths that the first one
  // measured.
  t0 = Now();
  edit.LayoutLines(0, edit.m_nLength, &lines, 0, 0xFFFFFFFFu, 0, nullptr, nullptr);
  double warm = Now() - t0;
  std::printf("  %-24s %9zu units: %8.1f ms, again %8.1f ms (%zu lines)\n", name, text.size(), cold, warm,
              lines.size());
  std::fflush(stdout);
  edit.DestroyWindow();
}

}  // namespace

int main() {
  CKxGlobalDataManage data;
  CParent parent;
  RECT rc = {0, 0, 900, 700};
  // The parent is never shown, so painting does not enter the timings.
  parent.Create(nullptr, rc, L"bench", WS_POPUP, 0);
  // Sizes count UTF-16 units, so "10 MB" is 10,485,760 units, twice that in bytes.
  const size_t big = 10u * 1024u * 1024u;
  std::printf("default face (fixed pitch under Wine):\n");
  Run(data, parent, "80-column lines, 1 MB", big / 10, true, nullptr);
  Run(data, parent, "80-column lines, 10 MB", big, true, nullptr);
  Run(data, parent, "one paragraph, 1 MB", big / 10, false, nullptr);
  Run(data, parent, "one paragraph, 10 MB", big, false, nullptr);
  std::printf("proportional face (DejaVu Sans):\n");
  Run(data, parent, "80-column lines, 1 MB", big / 10, true, L"DejaVu Sans");
  Run(data, parent, "80-column lines, 10 MB", big, true, L"DejaVu Sans");
  Run(data, parent, "one paragraph, 1 MB", big / 10, false, L"DejaVu Sans");
  Run(data, parent, "one paragraph, 10 MB", big, false, L"DejaVu Sans");
  std::printf("one exact pass over 80-column lines, DejaVu Sans:\n");
  ExactPass(data, parent, "plain words, 1 MB", MakeText(big / 10, true), L"DejaVu Sans");
  ExactPass(data, parent, "accented words, 1 MB", MakeAccentedText(big / 10), L"DejaVu Sans");
  parent.DestroyWindow();
  return 0;
}
