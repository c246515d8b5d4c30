#include "OpenLink.h"

#include <vector>

namespace {

bool IsControlUnit(KxChar c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool IsHigh(KxChar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(KxChar c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsAsciiLetter(KxChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(KxChar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
KxChar AsciiLower(KxChar c) { return (c >= 'A' && c <= 'Z') ? static_cast<KxChar>(c + 32) : c; }

// 1 when text[0..n) begins with the ASCII `prefix`, without regard to case.
bool StartsWithI(const KxChar* text, size_t n, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= n || AsciiLower(text[i]) != static_cast<KxChar>(prefix[i])) return false;
  }
  return true;
}

bool EqualsI(const std::wstring& s, const char* ascii) {
  return StartsWithI(s.data(), s.size(), ascii) && s.size() == std::char_traits<char>::length(ascii);
}

bool EndsWithI(const std::wstring& s, const char* ascii) {
  size_t n = std::char_traits<char>::length(ascii);
  if (s.size() < n) return false;
  return StartsWithI(s.data() + s.size() - n, n, ascii);
}

// Characters kept as they stand in a link: the unreserved ones and the delimiters that
// give a URL its parts. Everything else is percent-encoded.
bool IsUrlSafe(KxChar c) {
  if (IsAsciiLetter(c) || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case ':': case '/': case '?': case '#': case '[': case ']':
    case '@': case '!': case '$': case '&': case '(': case ')': case '*': case '+': case ',': case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

void AppendEscaped(std::wstring& out, unsigned byte) {
  static const char hex[] = "0123456789ABCDEF";
  out += L'%';
  out += static_cast<wchar_t>(hex[(byte >> 4) & 0xF]);
  out += static_cast<wchar_t>(hex[byte & 0xF]);
}

// Appends text[from..n) percent-encoded; false on a lone surrogate.
bool AppendEncoded(std::wstring& out, const KxChar* text, size_t from, size_t n, bool slashes) {
  for (size_t i = from; i < n; ++i) {
    KxChar c = text[i];
    if (c == '\\' && slashes) {
      out += L'/';
    } else if (c == '%' && i + 2 < n && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
      out += L'%';
    } else if (c < 0x80 && IsUrlSafe(c)) {
      out += static_cast<wchar_t>(c);
    } else {
      uint32_t cp = c;
      if (IsHigh(c)) {
        if (i + 1 >= n || !IsLow(text[i + 1])) return false;
        cp = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else if (IsLow(c)) {
        return false;
      }
      if (cp < 0x80) {
        AppendEscaped(out, cp);
      } else if (cp < 0x800) {
        AppendEscaped(out, 0xC0 | (cp >> 6));
        AppendEscaped(out, 0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        AppendEscaped(out, 0xE0 | (cp >> 12));
        AppendEscaped(out, 0x80 | ((cp >> 6) & 0x3F));
        AppendEscaped(out, 0x80 | (cp & 0x3F));
      } else {
        AppendEscaped(out, 0xF0 | (cp >> 18));
        AppendEscaped(out, 0x80 | ((cp >> 12) & 0x3F));
        AppendEscaped(out, 0x80 | ((cp >> 6) & 0x3F));
        AppendEscaped(out, 0x80 | (cp & 0x3F));
      }
    }
  }
  return true;
}

// A drive path "X:\" or "X:/" at text[0..n).
bool IsDrivePath(const KxChar* text, size_t n) {
  return n >= 3 && IsAsciiLetter(text[0]) && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

}  // namespace

namespace {

// A REG_EXPAND_SZ value with its environment variables put in ("%SystemRoot%\\..."), into
// `out` (RegValueUnits units); refused, with `out` untouched, when the result would not
// fit there with its NUL.
long ExpandRegValue(const KxChar* value, KxChar* out) {
  KxChar expanded[RegValueUnits] = {};
  const DWORD need = ::ExpandEnvironmentStringsW(value, expanded, RegValueUnits);
  if (need == 0) return static_cast<long>(::GetLastError());
  if (need > RegValueUnits) return ERROR_MORE_DATA;
  const size_t units = KxStrLen(expanded, RegValueUnits);
  if (units >= RegValueUnits) return ERROR_MORE_DATA;
  for (size_t i = 0; i < units; ++i) out[i] = expanded[i];
  out[units] = 0;
  return 0;
}

}  // namespace

long ReadRegDefault(const KxChar* subkey, HKEY root, KxChar* out) {
  HKEY key = nullptr;
  LONG rc = ::RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE, &key);
  if (rc != ERROR_SUCCESS) return rc;
  KxChar value[RegValueUnits + 1] = {};
  DWORD type = 0;
  DWORD bytes = RegValueUnits * sizeof(KxChar);
  rc = ::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  ::RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return rc;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  size_t units = bytes / sizeof(KxChar);
  // The value may come without its terminator; it must fit with one.
  while (units > 0 && value[units - 1] == 0) --units;
  if (units >= RegValueUnits) return ERROR_MORE_DATA;
  value[units] = 0;
  if (type == REG_EXPAND_SZ) return ExpandRegValue(value, out);
  for (size_t i = 0; i <= units; ++i) out[i] = value[i];
  return 0;
}

int PrepareLinkForOpening(const KxChar* text, size_t n, std::wstring& out) {
  out.clear();
  if (!text || n == 0) return 0;
  for (size_t i = 0; i < n; ++i) {
    if (IsControlUnit(text[i])) return 0;
  }
  std::wstring result;
  if (StartsWithI(text, n, "http://") || StartsWithI(text, n, "https://")) {
    size_t body = StartsWithI(text, n, "http://") ? 7 : 8;
    if (n == body) return 0;
    // The host part may not start with a slash of either kind: "http:\\\\host" and
    // "http:////host" are read as other things by some programs.
    if (text[body] == '/' || text[body] == '\\') return 0;
    for (size_t i = 0; i < body; ++i) result += static_cast<wchar_t>(AsciiLower(text[i]));
    if (!AppendEncoded(result, text, body, n, false)) return 0;
  } else if (StartsWithI(text, n, "www.")) {
    if (n == 4) return 0;
    result = L"http://www.";
    if (!AppendEncoded(result, text, 4, n, false)) return 0;
  } else if (StartsWithI(text, n, "file://")) {
    // Only a path on a local drive: file://X:/..., file:///X:/... (either slash).
    size_t p = 7;
    if (p < n && (text[p] == '/' || text[p] == '\\')) ++p;
    if (!IsDrivePath(text + p, n - p)) return 0;
    result = L"file:///";
    result += static_cast<wchar_t>(text[p]);
    result += L':';
    if (!AppendEncoded(result, text, p + 2, n, true)) return 0;
  } else {
    return 0;
  }
  out.swap(result);
  return 1;
}

int PrepareImagePathForOpening(const KxChar* path, std::wstring& out) {
  out.clear();
  if (!path) return 0;
  size_t n = KxStrLen(path, CommandLineUnits + 1);
  if (n > CommandLineUnits) return 0;
  if (!IsDrivePath(path, n)) return 0;
  for (size_t i = 0; i < n; ++i) {
    KxChar c = path[i];
    if (IsControlUnit(c)) return 0;
    // None of these can be in the name of a file.
    if (c == '"' || c == '<' || c == '>' || c == '|' || c == '?' || c == '*') return 0;
  }
  out.assign(path, path + n);
  return 1;
}

void AppendQuotedArgument(std::wstring& cmd, const std::wstring& arg) {
  cmd += L'"';
  size_t i = 0;
  while (i < arg.size()) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++backslashes;
      ++i;
    }
    if (i == arg.size()) {
      // Before the closing quote every backslash is doubled.
      cmd.append(backslashes * 2, L'\\');
    } else if (arg[i] == L'"') {
      cmd.append(backslashes * 2 + 1, L'\\');
      cmd += L'"';
      ++i;
    } else {
      cmd.append(backslashes, L'\\');
      cmd += arg[i];
      ++i;
    }
  }
  cmd += L'"';
}

int ComposeOpenCommand(const KxChar* command, const std::wstring& arg, std::wstring& cmdLine, std::wstring& program) {
  cmdLine.clear();
  program.clear();
  if (!command) return 0;
  std::wstring cmd(command, command + KxStrLen(command, RegValueUnits));
  // The program: the first token, quoted or up to a blank.
  size_t p = 0;
  while (p < cmd.size() && (cmd[p] == L' ' || cmd[p] == L'\t')) ++p;
  size_t tokenEnd;
  if (p < cmd.size() && cmd[p] == L'"') {
    size_t close = cmd.find(L'"', p + 1);
    if (close == std::wstring::npos) return 0;
    program = cmd.substr(p + 1, close - p - 1);
    tokenEnd = close + 1;
  } else {
    tokenEnd = p;
    while (tokenEnd < cmd.size() && cmd[tokenEnd] != L' ' && cmd[tokenEnd] != L'\t') ++tokenEnd;
    program = cmd.substr(p, tokenEnd - p);
  }
  if (program.empty()) return 0;
  // A command interpreter, or a batch file it would run, reads the argument again by
  // rules of its own ('&', '%', '^'), so quoting could not keep it one argument.
  size_t slash = program.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? program : program.substr(slash + 1);
  if (EqualsI(name, "cmd") || EqualsI(name, "cmd.exe") || EqualsI(name, "command.com") || EndsWithI(name, ".bat") ||
      EndsWithI(name, ".cmd")) {
    return 0;
  }
  // The cut: the first "%1" in quotes, before its opening quote; else the first "%1".
  size_t cut = std::wstring::npos;
  for (size_t i = cmd.find(L"%1"); i != std::wstring::npos; i = cmd.find(L"%1", i + 1)) {
    if (i > 0 && cmd[i - 1] == L'"' && i + 2 < cmd.size() && cmd[i + 2] == L'"') {
      cut = i - 1;
      break;
    }
  }
  if (cut == std::wstring::npos) cut = cmd.find(L"%1");
  // A placeholder inside the program's own name would make the argument the program.
  if (cut != std::wstring::npos && cut < tokenEnd) return 0;
  std::wstring line = cmd.substr(0, cut == std::wstring::npos ? cmd.size() : cut);
  if (cut == std::wstring::npos && !line.empty() && line.back() != L' ' && line.back() != L'\t') line += L' ';
  AppendQuotedArgument(line, arg);
  if (line.size() + 1 > CommandLineUnits) return 0;
  cmdLine.swap(line);
  return 1;
}

int OpenWithAssociatedProgram(const KxChar* extension, const KxChar* argument) {
  if (!extension || !argument) return OpenRefused;
  std::wstring arg;
  std::wstring ext(extension, extension + KxStrLen(extension, RegValueUnits));
  size_t n = KxStrLen(argument, CommandLineUnits + 1);
  if (n > CommandLineUnits) return OpenRefused;
  int ok = EqualsI(ext, ".htm") ? PrepareLinkForOpening(argument, n, arg) : PrepareImagePathForOpening(argument, arg);
  if (!ok) return OpenRefused;
  KxChar fileClass[RegValueUnits];
  if (ReadRegDefault(extension, HKEY_CLASSES_ROOT, fileClass) != 0 || !fileClass[0]) return OpenRefused;
  std::wstring key(fileClass);
  key += L"\\shell\\open\\command";
  KxChar command[RegValueUnits];
  if (ReadRegDefault(key.c_str(), HKEY_CLASSES_ROOT, command) != 0) return OpenRefused;
  std::wstring cmdLine, program;
  if (!ComposeOpenCommand(command, arg, cmdLine, program)) return OpenRefused;
  // The program is named to CreateProcessW on its own, so that a path with blanks is
  // never split into another program; a bare name is looked up as the system would.
  if (program.find_first_of(L"\\/") == std::wstring::npos) {
    wchar_t found[MAX_PATH];
    DWORD got = ::SearchPathW(nullptr, program.c_str(), L".exe", MAX_PATH, found, nullptr);
    if (got == 0 || got >= MAX_PATH) return OpenStartFailed;
    program = found;
  }
  std::vector<wchar_t> line(cmdLine.begin(), cmdLine.end());
  line.push_back(0);
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi = {};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return OpenStartFailed;
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return OpenStarted;
}
