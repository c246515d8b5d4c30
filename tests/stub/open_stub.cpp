// Stands in, in the test Wine prefix, for the programs registered to open links (.htm)
// and images (.bmp). It opens nothing: it appends what it was started with to the file
// named by KX_OPEN_STUB_LOG (else %TEMP%\kx-open-stub.log) as UTF-8 lines:
//   CMD <the raw command line>
//   ARGC <number of arguments, the program included>
//   ARG <each argument after the program>
//   END
// with '\' written as "\\", CR and LF as "\r" and "\n" and other control units as "\xHH".
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

void AppendEscaped(std::string& out, const wchar_t* s) {
  std::wstring w;
  for (; *s; ++s) {
    wchar_t c = *s;
    if (c == L'\\') {
      w += L"\\\\";
    } else if (c == L'\r') {
      w += L"\\r";
    } else if (c == L'\n') {
      w += L"\\n";
    } else if (c < 0x20 || c == 0x7F) {
      wchar_t hex[8];
      wsprintfW(hex, L"\\x%02X", static_cast<unsigned>(c));
      w += hex;
    } else {
      w += c;
    }
  }
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string u(static_cast<size_t>(n), '\0');
  if (n) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &u[0], n, nullptr, nullptr);
  out += u;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // KX_OPEN_STUB_DELAY_MS: a program slow to start, for the test that the control does
  // not wait for it.
  wchar_t delay[16];
  DWORD d = GetEnvironmentVariableW(L"KX_OPEN_STUB_DELAY_MS", delay, 16);
  if (d > 0 && d < 16) Sleep(static_cast<DWORD>(_wtoi(delay)));
  wchar_t path[MAX_PATH * 2];
  DWORD got = GetEnvironmentVariableW(L"KX_OPEN_STUB_LOG", path, MAX_PATH * 2);
  if (got == 0 || got >= MAX_PATH * 2) {
    DWORD t = GetTempPathW(MAX_PATH, path);
    if (t == 0 || t >= MAX_PATH) return 1;
    lstrcatW(path, L"kx-open-stub.log");
  }
  const wchar_t* raw = GetCommandLineW();
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(raw, &argc);
  std::string text = "CMD ";
  AppendEscaped(text, raw);
  text += "\nARGC " + std::to_string(argc) + "\n";
  for (int i = 1; argv && i < argc; ++i) {
    text += "ARG ";
    AppendEscaped(text, argv[i]);
    text += "\n";
  }
  text += "END\n";
  if (argv) LocalFree(argv);
  // Appends under a share mode that lets readers look while another stub writes.
  for (int attempt = 0; attempt < 50; ++attempt) {
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      CloseHandle(f);
      return 0;
    }
    Sleep(20);
  }
  return 1;
}
