// Text file figures: loading 10 MB of ANSI text (128-byte chunks through fixed buffers)
// and 10 MB of UTF-16 (one read) into a TextBuffer, and opening each in a control (its
// first screen laid out). No bar is set; the figures are for comparison.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "EditColor.h"
#include "TextFile.h"

namespace {

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::wstring WriteFile(const wchar_t* name, const std::string& bytes) {
  wchar_t dir[MAX_PATH];
  ::GetTempPathW(MAX_PATH, dir);
  std::wstring path = std::wstring(dir) + name;
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(h);
  return path;
}

}  // namespace

int wmain() {
  const size_t size = 10u << 20;
  const char* line = "The quick brown fox jumps over the lazy dog, www.example.com 0123456789\r\n";
  std::string ansi;
  while (ansi.size() < size) ansi += line;
  std::string utf16 = "\xFF\xFE";
  for (char c : ansi) {
    utf16 += c;
    utf16 += '\0';
    if (utf16.size() >= size) break;
  }
  struct File {
    const char* what;
    std::wstring path;
  } files[] = {{"ANSI", WriteFile(L"kx_bench_ansi.txt", ansi)}, {"UTF-16", WriteFile(L"kx_bench_utf16.txt", utf16)}};

  WNDCLASSW wc = {};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.lpszClassName = L"KxBenchParent";
  ::RegisterClassW(&wc);
  HWND parent = ::CreateWindowW(L"KxBenchParent", L"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  CKxGlobalDataManage data;
  CEditColor edit;
  RECT rc = {0, 0, 600, 400};
  int created = parent && edit.Create(parent, rc, &data, 0x201, 128, -1, 3000);

  for (const File& f : files) {
    TextBuffer text;
    double t0 = Now();
    uint32_t n = LoadTextFile(text, f.path.c_str());
    double t1 = Now();
    std::printf("LoadTextFile %-6s 10 MB: %8.1f ms (%u units)\n", f.what, t1 - t0, n);
    if (created) {
      t0 = Now();
      edit.OpenTextFile(f.path.c_str(), -1, 0);
      t1 = Now();
      std::printf("OpenTextFile %-6s 10 MB: %8.1f ms (%u units)\n", f.what, t1 - t0, edit.m_nLength);
    }
    ::DeleteFileW(f.path.c_str());
  }
  if (parent) ::DestroyWindow(parent);
  return 0;
}
