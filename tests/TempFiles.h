// Files written for a test in a folder of its own under the temporary folder, removed
// with it, and the bytes of the files that tests write there (UTF-16 text, BMP images).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, base);
    wchar_t name[64];
    swprintf(name, 64, L"kx%lu_%lu", ::GetCurrentProcessId(), static_cast<unsigned long>(Counter()++));
    m_path = std::wstring(base) + name;
    ::CreateDirectoryW(m_path.c_str(), nullptr);
  }
  ~TempFolder() {
    for (const std::wstring& f : m_files) ::DeleteFileW(f.c_str());
    ::RemoveDirectoryW(m_path.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Writes `bytes` to a file called `name` in the folder; its full path.
  std::wstring Write(const std::wstring& name, const std::string& bytes) {
    std::wstring path = m_path + L"\\" + name;
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      if (!bytes.empty()) ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      ::CloseHandle(h);
    }
    m_files.push_back(path);
    return path;
  }
  // Writes `bytes` and makes the file `size` bytes long without writing the rest (a
  // sparse file: a size of gigabytes costs no disk); its full path.
  std::wstring WriteSparse(const std::wstring& name, const std::string& bytes, long long size) {
    std::wstring path = Write(name, bytes);
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER at;
      at.QuadPart = size;
      if (::SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) ::SetEndOfFile(h);
      ::CloseHandle(h);
    }
    return path;
  }
  std::wstring Path(const std::wstring& name) const { return m_path + L"\\" + name; }
  void Track(const std::wstring& path) { m_files.push_back(path); }
  const std::wstring& Folder() const { return m_path; }

 private:
  static unsigned& Counter() {
    static unsigned n = 0;
    return n;
  }
  std::wstring m_path;
  std::vector<std::wstring> m_files;
};

// Bytes of a UTF-16LE file: the byte-order mark (when asked) and the units.
inline std::string Utf16File(const std::wstring& units, bool mark = true) {
  std::string s;
  if (mark) s += "\xFF\xFE";
  for (wchar_t c : units) {
    s += static_cast<char>(c & 0xFF);
    s += static_cast<char>((c >> 8) & 0xFF);
  }
  return s;
}

// `bytes` converted in one piece from `codePage`.
inline std::wstring Convert(const std::string& bytes, UINT codePage) {
  if (bytes.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n);
  return out;
}

// The bytes of a 24-bit BMP file of w x h pixels in one colour.
inline std::string BmpFile(int w, int h) {
  int row = (w * 3 + 3) & ~3;
  BITMAPFILEHEADER fh = {};
  BITMAPINFOHEADER ih = {};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof(fh) + sizeof(ih);
  fh.bfSize = fh.bfOffBits + static_cast<DWORD>(row * h);
  ih.biSize = sizeof(ih);
  ih.biWidth = w;
  ih.biHeight = h;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  std::string s(reinterpret_cast<const char*>(&fh), sizeof(fh));
  s.append(reinterpret_cast<const char*>(&ih), sizeof(ih));
  for (int y = 0; y < h; ++y) {
    std::string line(static_cast<size_t>(row), '\0');
    for (int x = 0; x < w; ++x) line[static_cast<size_t>(x * 3 + 2)] = '\xC0';
    s += line;
  }
  return s;
}
