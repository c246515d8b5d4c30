// The test stub that stands in for the programs registered to open links and images:
// installing it in the test prefix, a private log for one test, and reading back what
// each start of it received.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "OpenLink.h"

// What one start of the stub received.
struct StubRun {
  std::string commandLine;
  int argc = 0;
  std::vector<std::string> args;  // after the program, UTF-8, escaped as the stub writes them
};

// 1 when ".htm" and ".bmp" lead to the stub in this prefix, so that nothing a test opens
// can reach a program of the host.
inline int StubIsRegistered() {
  KxChar htm[RegValueUnits], bmp[RegValueUnits], cmd[RegValueUnits];
  if (ReadRegDefault(L".htm", HKEY_CLASSES_ROOT, htm) || ReadRegDefault(L".bmp", HKEY_CLASSES_ROOT, bmp)) return 0;
  if (lstrcmpW(htm, L"KxOpenStub") || lstrcmpW(bmp, L"KxOpenStub")) return 0;
  if (ReadRegDefault(L"KxOpenStub\\shell\\open\\command", HKEY_CLASSES_ROOT, cmd)) return 0;
  return wcsstr(cmd, L"kx-open-stub.exe") != nullptr;
}

// Copies the stub built beside this test program to where the prefix's registration
// points; 1 when it is there.
inline int InstallOpenStub() {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (!n || n >= MAX_PATH) return 0;
  std::wstring from(self, n);
  from = from.substr(0, from.find_last_of(L"\\/") + 1) + L"kx_open_stub.exe";
  wchar_t win[MAX_PATH];
  UINT w = GetWindowsDirectoryW(win, MAX_PATH);
  if (!w || w >= MAX_PATH) return 0;
  std::wstring to = std::wstring(win) + L"\\kx-open-stub.exe";
  // Another test program of the same run may be copying it as well.
  for (int i = 0; i < 20; ++i) {
    if (CopyFileW(from.c_str(), to.c_str(), FALSE)) return 1;
    if (GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) return 1;
    Sleep(50);
  }
  return 0;
}

// A log of the stub's starts of its own, named to the stub through the environment that
// a started program inherits. Removed when done.
class StubLog {
 public:
  StubLog() {
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"kxs", 0, file);
    m_path = file;
    DeleteFileW(m_path.c_str());
    SetEnvironmentVariableW(L"KX_OPEN_STUB_LOG", m_path.c_str());
  }
  ~StubLog() {
    SetEnvironmentVariableW(L"KX_OPEN_STUB_LOG", nullptr);
    DeleteFileW(m_path.c_str());
  }

  // The complete records so far.
  std::vector<StubRun> Read() const {
    std::vector<StubRun> runs;
    HANDLE f = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return runs;
    std::string text;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof(buf), &got, nullptr) && got) text.append(buf, got);
    CloseHandle(f);
    StubRun cur;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t eol = text.find('\n', pos);
      if (eol == std::string::npos) break;  // a record still being written
      std::string line = text.substr(pos, eol - pos);
      pos = eol + 1;
      if (line.rfind("CMD ", 0) == 0) {
        cur = StubRun();
        cur.commandLine = line.substr(4);
      } else if (line.rfind("ARGC ", 0) == 0) {
        cur.argc = atoi(line.c_str() + 5);
      } else if (line.rfind("ARG ", 0) == 0) {
        cur.args.push_back(line.substr(4));
      } else if (line == "END") {
        runs.push_back(cur);
      }
    }
    return runs;
  }

  // Waits up to `ms` for `count` records (and a little more, so that an extra one shows).
  std::vector<StubRun> WaitFor(size_t count, DWORD ms = 15000) const {
    DWORD start = GetTickCount();
    std::vector<StubRun> runs = Read();
    while (runs.size() < count && GetTickCount() - start < ms) {
      Sleep(50);
      runs = Read();
    }
    Sleep(300);
    return Read();
  }

 private:
  std::wstring m_path;
};

// UTF-8 of a UTF-16 string, escaped as the stub writes its arguments.
inline std::string StubEscaped(const std::wstring& w) {
  std::wstring e;
  for (wchar_t c : w) {
    if (c == L'\\') {
      e += L"\\\\";
    } else {
      e += c;
    }
  }
  int n = WideCharToMultiByte(CP_UTF8, 0, e.data(), static_cast<int>(e.size()), nullptr, 0, nullptr, nullptr);
  std::string u(static_cast<size_t>(n), '\0');
  if (n) WideCharToMultiByte(CP_UTF8, 0, e.data(), static_cast<int>(e.size()), &u[0], n, nullptr, nullptr);
  return u;
}
