// RTF figures: reading and importing a 10 MB document with a format change every 40
// characters, and writing the whole of it with GetRtf and the clipboard writer; then the
// import of documents whose font table or image count grows with their size, whose time
// should grow no faster than the size, and the writing of documents whose colour or image
// table grows with their size. The bars: import at most 1 s, writing at most 0.2 s.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "EditColor.h"
#include "RtfWriter.h"

namespace {

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// About `bytes` of RTF: every 40 characters a change of size, font, colour, bold, italic
// or underline, a paragraph every 200 characters.
std::string MakeDocument(size_t bytes) {
  std::string s =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}{\\f2 Times New Roman;}{\\f3 "
      "Tahoma;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\red0\\green0\\blue255;\\red90\\green90"
      "\\blue90;}\r\n";
  const char* text = "The quick brown fox jumps over the lazy ";  // 40 characters
  for (uint32_t i = 0; s.size() < bytes; ++i) {
    s += "\\f" + std::to_string(i % 4) + "\\fs" + std::to_string(18 + 2 * (i % 9)) + "\\cf" + std::to_string(i % 5);
    s += (i & 1) ? "\\b" : "\\b0";
    s += (i & 2) ? "\\i" : "\\i0";
    s += (i & 4) ? "\\ul " : "\\ulnone ";
    s += text;
    if (i % 5 == 4) s += "\\par\r\n";
  }
  s += "}";
  return s;
}

std::string ManyFaces(uint32_t n) {
  std::string s = "{\\rtf1{\\fonttbl";
  for (uint32_t i = 0; i < n; ++i) s += "{\\f" + std::to_string(i) + " Face" + std::to_string(i) + ";}";
  s += "}";
  for (uint32_t i = 0; i < n; ++i) s += "\\f" + std::to_string(n - 1 - i) + " x";
  return s + "}";
}

std::string ManyImages(uint32_t n) {
  std::string s = "{\\rtf1{\\*\\kximagetbl{\\kximg1 \\*\\panose Res://none/x;}}";
  for (uint32_t i = 0; i < n; ++i) s += "a\\kximg1 ";
  return s + "}";
}

// A document of `n` units, each a run of its own text colour or each an
// image of its own, the colours and ids in no order (multiplying by an odd number is a
// permutation modulo 2^24).
class DistinctDocument : public RtfDocument {
 public:
  DistinctDocument(uint32_t n, int images) : m_n(n), m_images(images) { m_def.Zero(); }
  static uint32_t Scramble(uint32_t i) { return (i * 2654435761u) & 0xFFFFFFu; }
  uint32_t GetTextLength() override { return m_n; }
  int GetStyleAt(uint32_t position, StyleRecord* record, uint32_t* remaining) override {
    if (remaining) *remaining = 1;
    if (m_images) return 0;
    const KxColor c = Scramble(position);
    record->Zero();
    record->flags = StyleTextColor;
    record->textR = KxRed(c), record->textG = KxGreen(c), record->textB = KxBlue(c);
    return 1;
  }
  int GetObjectAt(uint32_t position, int32_t* kind, int32_t* value, uint32_t* remaining) override {
    if (remaining) *remaining = 1;
    if (!m_images) return 0;
    *kind = ObjectImage;
    *value = static_cast<int32_t>(Scramble(position));
    return 1;
  }
  uint32_t GetText(uint32_t position, KxChar* dest, uint32_t count) override {
    count = std::min(count, m_n - position);
    for (uint32_t i = 0; i < count; ++i) dest[i] = m_images ? L' ' : L'a';
    return count;
  }
  void GetFaceName(uint32_t, KxChar out[32]) override { wcscpy(out, L"Arial"); }
  int GetImagePath(int32_t id, std::vector<KxChar>& out) override {
    const std::wstring path = L"C:\\img\\" + std::to_wstring(id) + L".png";
    out.insert(out.end(), path.begin(), path.end());
    return 1;
  }
  const StyleRecord& GetDefaultStyle() override { return m_def; }

 private:
  uint32_t m_n;
  int m_images;
  StyleRecord m_def;
};

struct Control {
  CKxGlobalDataManage data;
  CEditColor edit;
  explicit Control(HWND parent) {
    RECT rc = {0, 0, 600, 400};
    edit.Create(parent, rc, &data, OptionMultiLine, 128, -1, 3000);
    edit.m_nClientWidth = 600;
    edit.m_nClientHeight = 400;
  }
};

double Import(HWND parent, const std::string& rtf, uint32_t* length = nullptr) {
  std::wstring w(rtf.begin(), rtf.end());
  Control c(parent);
  double t = Now();
  c.edit.InsertRtf(w.c_str(), static_cast<uint32_t>(w.size()));
  t = Now() - t;
  if (length) *length = c.edit.m_nLength;
  return t;
}

}  // namespace

// The writer's tables alone with the argument "tables".
void WriteDistinct() {
  for (int images = 0; images < 2; ++images) {
    for (uint32_t n : {100000u, 1000000u}) {
      DistinctDocument d(n, images);
      std::vector<char> out;
      double t = Now();
      uint32_t bytes = WriteRtfDocument(d, 0, n, out, 0);
      std::printf("%7u distinct %s: write %8.1f ms, %u bytes\n", n, images ? "images " : "colours", Now() - t, bytes);
    }
  }
}

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && wcscmp(argv[1], L"tables") == 0) {
    WriteDistinct();
    return 0;
  }
  HWND parent = CreateWindowExW(0, L"STATIC", L"bench", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  const std::string doc = MakeDocument(10u << 20);
  std::printf("document: %zu bytes of RTF\n", doc.size());

  {
    RtfReader reader;
    double t = Now();
    reader.ParseRtf(doc.data(), doc.size());
    std::printf("read only (ParseRtf):            %8.1f ms, %u runs, %u units\n", Now() - t, reader.GetRunCount(),
                reader.GetFlushedCount());
  }
  {
    Control c(parent);
    std::wstring w(doc.begin(), doc.end());
    double t = Now();
    c.edit.InsertRtf(w.c_str(), static_cast<uint32_t>(w.size()));
    double import = Now() - t;
    std::printf("import (InsertRtf, undo on):      %8.1f ms (bar 1000), %u units, %u style runs\n", import,
                c.edit.m_nLength, c.edit.m_styleRuns.GetRunCount());
    // The share of the layout: the import re-lays the inserted text exactly, in one pass,
    // with no font or width known to the layout yet; the same pass again.
    c.edit.m_layoutMeasure.Free();
    std::vector<LineRecord> lines;
    t = Now();
    c.edit.LayoutLines(0, c.edit.m_nLength, &lines, 0, 0xFFFFFFFFu, 0, nullptr, nullptr);
    double layout = Now() - t;
    std::printf("  of which the layout of the text:  %8.1f ms (%u lines), the import proper %8.1f ms\n", layout,
                static_cast<uint32_t>(lines.size()), import - layout);
    // Laying out to the caret from an empty line table, with the fonts and widths known.
    c.edit.m_lines.ResetLines();
    t = Now();
    c.edit.EnsureLayout(c.edit.m_nLength);
    std::printf("  laying out to the caret again:    %8.1f ms (%u lines)\n", Now() - t,
                static_cast<uint32_t>(c.edit.m_lines.m_records.size()));
    CString out;
    t = Now();
    c.edit.GetRtf(0, c.edit.m_nLength, out);
    double get = Now() - t;
    std::printf("write (GetRtf, escaped):          %8.1f ms (bar 200), %d units of RTF\n", get, out.GetLength());
    std::vector<char> bytes;
    t = Now();
    uint32_t n = c.edit.WriteClipboardRtf(0, c.edit.m_nLength, bytes, 1);
    std::printf("write (clipboard writer, raw):    %8.1f ms, %u bytes\n", Now() - t, n);
    t = Now();
    c.edit.Undo();
    std::printf("undo of the import:               %8.1f ms, %u units left\n", Now() - t, c.edit.m_nLength);
  }
  for (uint32_t n : {5000u, 20000u, 80000u}) {
    RtfReader reader;
    std::string s = ManyFaces(n);
    double t = Now();
    reader.ParseRtf(s.data(), s.size());
    std::vector<KxChar> name;
    for (uint32_t i = 0; i < reader.GetRunCount(); ++i) {
      name.clear();
      reader.FindFontName(reader.GetRun(i)->format.fontNumber, name);
    }
    double read = Now() - t;
    std::printf("%6u faces, one run each: read and look up %8.1f ms, import %8.1f ms\n", n, read, Import(parent, s));
  }
  for (uint32_t n : {10000u, 40000u}) {
    uint32_t length = 0;
    double t = Import(parent, ManyImages(n), &length);
    std::printf("%6u image references: import %8.1f ms (%u units)\n", n, t, length);
  }
  for (uint32_t runs : {50000u, 200000u}) {
    // One face name as long as the rest of the document, named by every run.
    std::string s = "{\\rtf1{\\fonttbl{\\f1 " + std::string(2000000, 'A') + ";}}";
    for (uint32_t i = 0; i < runs; ++i) s += "\\f1 x";
    std::printf("a face of 2,000,000 units named by %6u runs: import %8.1f ms\n", runs, Import(parent, s + "}"));
  }
  WriteDistinct();
  DestroyWindow(parent);
  return 0;
}
