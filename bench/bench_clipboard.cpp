// Times Copy and Paste of a large styled range: 1 MB of UTF-16 (524,288 units) and twice
// that, with lines, a change of style every 40 units (bold, italic with a colour, a face
// with a size, underline with a background, plain) and 100 inline images, copied out of
// one control and pasted into an empty second one of the same program. Prints the median
// of a few runs of each, and of reading the block alone and of laying out the pasted text
// alone, the two large parts of a paste. Then the face names of a pasted block: blocks
// whose items each name a new face, and look-ups in a table of many faces. In a
// double-byte code page, also blocks that count in bytes of a double-byte text.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "EditColor.h"
#include "StyledBlock.h"

namespace {

using bench::CParent;
using bench::Now;

// A small 24-bit BMP in the temporary folder, for the inline images.
std::wstring WriteImage() {
  const int w = 16, h = 16, row = w * 3;
  std::vector<uint8_t> b(54 + row * h, 0);
  auto put32 = [&](size_t at, uint32_t v) { memcpy(&b[at], &v, 4); };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1, b[28] = 24;
  for (size_t i = 54; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7);
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring path = std::wstring(dir) + L"kx_bench_clip.bmp";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(f, b.data(), static_cast<DWORD>(b.size()), &written, nullptr);
  CloseHandle(f);
  return path;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Run(CKxGlobalDataManage& data, HWND parent, int image, uint32_t face, uint32_t units) {
  std::vector<KxChar> text(units);
  static const char words[] = "the quick brown fox jumps over the lazy dog ";
  for (uint32_t i = 0; i < units; ++i) text[i] = static_cast<KxChar>(words[i % (sizeof(words) - 1)]);
  for (uint32_t i = 78; i < units; i += 80) text[i] = '\r', text[i + 1] = '\n';
  const uint32_t imageStep = units / 100;
  for (uint32_t k = 0; k < 100; ++k) text[k * imageStep + 5] = ' ';

  RECT rc = {0, 0, 800, 600};
  std::vector<double> copyMs, pasteMs, decodeMs, layoutMs;
  size_t blockBytes = 0;
  uint32_t pasted = 0, pastedImages = 0, pastedRuns = 0;
  for (int run = 0; run < 5; ++run) {
    CEditColor source, target;
    source.Create(parent, rc, &data, 0x201, 16, -1, 3000);
    target.Create(parent, rc, &data, 0x201, 16, -1, 3000);
    source.m_text.Insert(0, text.data(), units);
    source.m_nLength = units;
    StyleRecord styles[5];
    for (StyleRecord& s : styles) s.Zero();
    styles[0].flags = StyleBold;
    styles[1].flags = StyleItalic | StyleTextColor;
    styles[1].textR = 200;
    styles[2].flags = StyleFont | StyleSize;
    styles[2].fontHigh = static_cast<uint8_t>(face >> 8), styles[2].fontLow = static_cast<uint8_t>(face);
    styles[2].size = 14;
    styles[3].flags = StyleUnderline | StyleBackColor;
    styles[3].backG = 255;
    for (uint32_t p = 0, k = 0; p < units; p += 40, ++k)
      if (k % 5 != 4) source.m_styleRuns.SetStyleRange(p, 40, &styles[k % 5], 0);
    source.m_styleRuns.Normalize();
    for (uint32_t k = 0; k < 100; ++k) source.m_objectRuns.SetObjectRange(k * imageStep + 5, 1, ObjectImage, image, 1);
    source.m_nSelStart = 0;
    source.m_nSelLength = units;

    double t0 = Now();
    source.Copy();
    copyMs.push_back(Now() - t0);

    t0 = Now();
    target.Paste();
    pasteMs.push_back(Now() - t0);
    // The same lines laid out again alone, as the paste's re-layout does.
    target.m_lines.ResetLines();
    t0 = Now();
    target.RelayoutAfterEdit(0, 0, static_cast<int32_t>(units), 0);
    layoutMs.push_back(Now() - t0);
    pasted = target.m_nLength;
    pastedImages = target.m_objectRuns.GetRunCount();
    pastedRuns = target.m_styleRuns.GetRunCount();
    if (OpenClipboard(parent)) {
      HANDLE b = GetClipboardData(source.m_uStyledFormat), w = GetClipboardData(CF_UNICODETEXT);
      blockBytes = b ? GlobalSize(b) : 0;
      const uint8_t* block = b ? static_cast<const uint8_t*>(GlobalLock(b)) : nullptr;
      const KxChar* wide = w ? static_cast<const KxChar*>(GlobalLock(w)) : nullptr;
      StyledPasteBlock contents;
      t0 = Now();
      DecodeStyledBlock(block, blockBytes, wide, ClipboardWideLength(wide, w ? GlobalSize(w) : 0), nullptr, 0,
                        &contents);
      decodeMs.push_back(Now() - t0);
      if (block) GlobalUnlock(b);
      if (wide) GlobalUnlock(w);
      CloseClipboard();
    }
  }
  printf("%u units (%u KiB of UTF-16), %u runs, 100 images:\n", units, units / 512, pastedRuns);
  printf("  copy  median %.1f ms (block %zu bytes)\n", Median(copyMs), blockBytes);
  printf("  paste median %.1f ms into an empty control (%u units, %u images)\n", Median(pasteMs), pasted,
         pastedImages);
  printf("    of which: reading the block %.1f ms; laying out the pasted lines alone %.1f ms\n", Median(decodeMs),
         Median(layoutMs));
}

// A block whose style items each name a face of their own, none of them in the table yet:
// the paste resolves every name (at most the import's number become new faces).
void RunFaces(HWND parent, uint32_t faces) {
  CKxGlobalDataManage data;
  StyledBlockWriter w;
  std::vector<std::wstring> names;
  for (uint32_t i = 0; i < faces; ++i) names.push_back(L"Bench Face " + std::to_wstring(i));
  StyleRecord font;
  font.Zero();
  font.flags = StyleFont | StyleBold;
  for (uint32_t i = 0; i < faces; ++i)
    w.Add(StyleItemFromRecord(i, 1, font), names[i].c_str(), static_cast<uint32_t>(names[i].size()));
  std::vector<uint8_t> block(w.GetBlockSize());
  w.Write(block.data(), block.size());
  const std::wstring text(faces, L'x');
  RECT rc = {0, 0, 800, 600};
  CEditColor target;
  target.Create(parent, rc, &data, 0x201, 16, -1, 3000);
  const double t0 = Now();
  target.PasteStyledBlock(nullptr, 0, text.c_str(), faces, block.data(), block.size());
  const double ms = Now() - t0;
  printf("  %u new faces in one block (%zu bytes): paste %.1f ms, %u faces in the table after it\n", faces,
         block.size(), ms, data.m_fontNames.GetCount());
}

// Look-ups in a table that holds many faces, each name found in another letter case.
void RunFaceLookups(uint32_t faces) {
  FontNameTable table;
  std::vector<std::wstring> names;
  for (uint32_t i = 0; i < faces; ++i) names.push_back(L"Face Name " + std::to_wstring(i));
  double t0 = Now();
  for (const std::wstring& n : names) table.FindOrAdd(n.c_str());
  const double addMs = Now() - t0;
  for (std::wstring& n : names)
    for (wchar_t& c : n) c = static_cast<wchar_t>(towupper(c));
  t0 = Now();
  uint32_t sum = 0;
  for (const std::wstring& n : names) sum += table.FindOrAdd(n.c_str());
  const double findMs = Now() - t0;
  printf("  a table of %u faces: %.1f ms to add them, %.1f ms to find them all again (%u)\n", faces, addMs, findMs,
         sum % 7);
}

// A block that counts in bytes of a CF_TEXT made only of double-byte characters (U+3042),
// its items spread over the text: the time to read it. Only in a double-byte ANSI code
// page (run the program with LANG=ja_JP.UTF-8, code page 932).
void RunNarrow(uint32_t characters, uint32_t items) {
  const std::wstring wide(characters, static_cast<wchar_t>(0x3042));
  std::vector<char> ansi;
  const size_t bytes = KxWideToAnsi(wide.data(), wide.size(), ansi);
  StyledBlockWriter w;
  StyleRecord bold;
  bold.Zero();
  bold.flags = StyleBold;
  const uint32_t step = characters / items;
  for (uint32_t i = 0; i < items; ++i) w.Add(StyleItemFromRecord(2 * i * step, 2 * (step / 2), bold), nullptr, 0);
  std::vector<uint8_t> block(w.GetBlockSize());
  w.Write(block.data(), block.size());
  block[12] = 0;  // the items count bytes of the ANSI text
  std::vector<double> ms;
  size_t decoded = 0;
  for (int run = 0; run < 3; ++run) {
    StyledPasteBlock contents;
    const double t0 = Now();
    DecodeStyledBlock(block.data(), block.size(), nullptr, 0, ansi.data(), bytes, &contents);
    ms.push_back(Now() - t0);
    decoded = contents.m_items.size();
  }
  printf("  %u double-byte characters (%zu bytes), %u items: read in %.1f ms (%zu items)\n", characters, bytes, items,
         Median(ms), decoded);
}

}  // namespace

int wmain() {
  CKxGlobalDataManage data;
  CParent parent;
  RECT prc = {0, 0, 900, 700};
  parent.Create(nullptr, prc, L"bench", WS_POPUP, 0);
  const std::wstring imagePath = WriteImage();
  const int image = data.m_imageTable.AddImage(imagePath.c_str());
  const uint32_t face = data.m_fontNames.FindOrAdd(L"Times New Roman");
  Run(data, parent, image, face, 1 << 19);
  Run(data, parent, image, face, 1 << 20);
  DeleteFileW(imagePath.c_str());
  printf("face names of a pasted block:\n");
  for (uint32_t faces : {2000u, 4000u, 8000u, 16000u}) RunFaces(parent, faces);
  for (uint32_t faces : {4000u, 16000u, 65536u}) RunFaceLookups(faces);
  if (KxAnsiMaxCharBytes() == 2) {
    printf("narrow blocks in code page %u:\n", KxAnsiCodePage());
    for (uint32_t items : {500u, 1000u, 2000u, 4000u}) RunNarrow(100000, items);
    RunNarrow(500000, 40000);
  } else {
    printf("narrow blocks: not measured, code page %u is not double-byte\n", KxAnsiCodePage());
  }
  return 0;
}
